#pragma once

#include "data/context.h"

class PickListModel;

// Copies a record set into a list under a header of field names: one column per field, one row per
// record from the current position, every value as plain text (NULL as empty). The record set is left
// at its end. False, with the list as it was, when the record set is closed or at its end, or on an
// error (logged and shown under "FGLoadRST"). `count`, when given, receives the number of rows loaded.
bool FGLoadRST(const DataContext& ctx, PickListModel& grid, Recordset& rs, int* count = nullptr);
