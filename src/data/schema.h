#pragma once
#include <QString>

class DbConnection;

// Runs a script of statements separated by ";" at line ends (dollar-quoted bodies kept whole).
void runSqlScript(DbConnection& db, const QString& scriptText);
// Creates the suite's tables of one database ("business", "menu" or "catalogue"), or installs the
// award log kept by the business database ("audit", after "business"), in the dialect of
// the connection (PostgreSQL or SQLite). Used by the demo installation and the tests, never by the program.
void createSuiteSchema(DbConnection& db, const QString& which);
