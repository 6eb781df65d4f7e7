#pragma once
#include <QString>

struct sqlite3;

// What the program's SQL needs of a SQLite connection that SQLite lacks.

// Registers len(), spc_left(), now(), getDate() and spc_log_writer() on an open connection.
void registerSqliteFunctions(sqlite3* db);

// LEFT is a join keyword to SQLite's parser, so "left(x, n)" cannot be a function call there.
// Outside quoted literals, such calls are renamed to the registered spc_left.
QString sqliteDialect(const QString& sql);
