#pragma once
#include <QString>

class DbConnection;

// Copies every row of the business tables of a SQLite file (made by generateBusinessData) into the
// business database `target`, whose tables exist and are emptied first. PostgreSQL is loaded with
// COPY and its indexes are rebuilt afterwards; anything else with multi-row inserts, all in one
// transaction. Row numbers stay as they are. Returns the number of quotation rows. Throws AppError.
qint64 copyBusinessData(const QString& sqliteFile, DbConnection& target);

// Opens the PostgreSQL database the connection string names, creating it first (through the
// server's maintenance database "postgres") when it does not exist yet. Throws AppError.
void openCreatingPgDatabase(DbConnection& db, const QString& connectionString);
