#pragma once
// Inside the database access only (db.cpp and its two native readers, dbsqlite.cpp and dbpg.cpp):
// the connection's own SQLite and PostgreSQL handles under Qt's driver.
#include <libpq-fe.h>
#include <sqlite3.h>
#include <QSqlError>
#include <memory>
#include <unordered_set>

#include "platform/db.h"

// ---- Reading rows ----

// Reads the rows of one record set: through Qt's driver, or straight from SQLite's or
// PostgreSQL's own interface, which converts only the values asked for.
class RowReader {
  public:
    virtual ~RowReader() = default;
    // Moves to the next row; false after the last. Throws AppError when the database fails.
    virtual bool next() = 0;
    virtual QVariant value(int i) = 0;
    // The value as fieldText gives it.
    virtual QString text(int i) = 0;
};

namespace dbnative {
class SqliteReader;
class PgReader;
}  // namespace dbnative

struct DbConnection::Native {
    sqlite3* sqlite = nullptr;
    PGconn* pg = nullptr;
    PGcancel* pgCancel = nullptr;  // what a cancel request from another thread needs
    // How long a PostgreSQL statement waits for the server's answer; once the server stayed silent
    // longer, the connection is shut and every later failure tells that.
    int replyLimitSeconds = kReplyLimitSeconds;
    bool silent = false;
    // Statements of SQLite record sets still open: finalized when the connection closes.
    std::unordered_set<dbnative::SqliteReader*> open;
    // The PostgreSQL record set whose rows are still coming: it holds the connection until read.
    dbnative::PgReader* pgStream = nullptr;
    // Takes the rest of the streamed rows into their record set, so that the connection is free.
    void settle();
    // Waits until the server's answer to what was sent can be read without blocking, or the limit
    // passed: the socket is then shut, so that reading fails at once.
    void awaitReply();
    // Runs statements with the wait bounded: the last result (the caller clears it), or the first
    // failure thrown.
    PGresult* run(const Sql& sql);
    // Sends the statement, its values bound when it has any; false when it could not be sent.
    bool send(const Sql& sql);
};

namespace dbnative {
enum class Engine { Other, Sqlite, Pg };
// A failure the user can act on is said in Chinese, the database's own words kept after it.
AppError explained(const AppError& e, Engine engine);
AppError noCurrentRecord();

// SQLite (dbsqlite.cpp): finalizes the statements still open, so that the file can close.
void finalizeOpenStatements(DbConnection::Native& native);

// PostgreSQL (dbpg.cpp).
// A failure on the native PostgreSQL route as the program reports it.
AppError pgFailure(const DbConnection::Native& n, PGresult* r, const char* what);
// Reads and drops whatever results of the last query the connection still has.
void discardResults(PGconn* c);
}  // namespace dbnative
