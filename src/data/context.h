#pragma once
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/db.h"

// What differs between the databases the program runs on, answered once from the connection
// (SetDBType): callers ask these questions, never the database's or the driver's name.
struct Dialect {
    QString dbType;                           // SQLITE, PG_SQL, MS_SQL, ORACLE, ACCESS or SQL_DB
    QString dbNow = QStringLiteral("now()");  // the server's time in a statement
    QString dateQuote = QStringLiteral("'");  // how a date's text is quoted ("TO_DATE" on Oracle)
    QString likeChar = QStringLiteral("%");
    QString identitySQL;  // the query that answers the row number an insert gave
    // The connection's route: reads may go on beside on a second connection of the same string
    // (SQLite, PostgreSQL directly), and other buyers' saves are heard as they commit (LISTEN, on
    // PostgreSQL directly).
    bool besideReads = false;
    bool notifications = false;

    bool sqlite() const { return dbType == QLatin1String("SQLITE"); }
    bool pg() const { return dbType == QLatin1String("PG_SQL"); }
    // Copies of quotation rows go in one statement (INSERT ... SELECT from the source rows).
    bool setBasedCopies() const { return sqlite() || pg(); }
    // A computed text compares as the code columns do: SQLite's are declared NOCASE.
    QString nocase() const { return sqlite() ? QStringLiteral(" COLLATE NOCASE") : QString(); }
    // Put before a column, keeps SQLite's planner from reading through that column's index (a unary
    // plus) where another index reads fewer rows; nothing elsewhere.
    QString noIndex() const { return sqlite() ? QStringLiteral("+") : QString(); }
    // What a query with no table needs after its select list.
    QString noTable() const {
        return dbType == QLatin1String("ORACLE") ? QStringLiteral(" from dual") : QString();
    }
};

// The part of the global settings record that the data layer reads and sets.
// The program's one record (startup/globals.h) extends it; tests build one of their own.
struct DataContext {
    QString programTitle = QStringLiteral("供應商比價作業");
    QString programName = QStringLiteral("SPCQ31");
    QString programFolder;

    QString gvParamFile;
    QString gvErrFile;
    QString gvCustName;
    QString gvLogoFile;

    // Date forms (display form and separator) and the dialect.
    QString gvCalendar = QStringLiteral("YYYY/MM/DD");
    QString gvDateSep = QStringLiteral("/");
    Dialect dialect;

    QString gvCntStr;
    QString gvDBPwd;
    std::unique_ptr<DbConnection> gvConn;

    // Shared buffer: meaningful only between the statement that sets it and the one that uses it.
    QVariant gvMsg;

    DbConnection& conn() const { return *gvConn; }
};
