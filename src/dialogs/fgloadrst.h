#pragma once

#include "data/context.h"
#include "data/textrows.h"

class PickListModel;

// Copies rows into a list under a header of field names: one column per field, one row per row.
// False, with the list as it was, when there are no rows, or on an error (logged and shown under
// "FGLoadRST"). `count`, when given, receives the number of rows loaded.
bool FGLoadRST(const DataContext& ctx, PickListModel& grid, const TextRows& rows, int* count = nullptr);
