#pragma once
#include <QString>

#include "data/context.h"

// Opens the program's connection and sets the dialect. A refusal (no connection string, no password
// key, the database out of reach) shows its text in a box with the error icon and throws
// StopProgram; an unexpected failure shows the error-log box and answers false.
bool InitGCNT(DataContext& ctx, const QString& key = QString());
