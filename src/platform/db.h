#pragma once
#include <QMap>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <memory>

#include "platform/apperror.h"

// Database access from OLE DB connection strings ("Provider=...;Data Source=...;").
// Each provider maps onto a Qt SQL driver; the reported provider name picks the dialect.

// ODBC drivers for the server kinds that are only reachable through ODBC here.
struct OdbcDriverNames {
    QString sqlServer;  // used for Provider=SQLOLEDB
    QString oracle;     // used for Provider=MSDAORA
};

struct OleDbTarget {
    QString driver;            // QSQLITE, QPSQL or QODBC
    QString reportedProvider;  // what the open connection reports as its provider
    QString databaseName;      // file, database name, or the whole ODBC connection string
    QString host;
    int port = -1;
    QString user;
    QString password;
    QString options;     // driver connect options
    QString dataSource;  // the "Data Source" property
};

// One "key=value" of a connection string: the key in lower case, the value without its quotes, and
// where the segment and the text of its value (up to the ";" that ends it) stand.
struct OleDbSegment {
    QString key;
    QString value;
    qsizetype keyFrom = 0, valueFrom = 0, valueTo = 0;
};
QList<OleDbSegment> oleDbSegments(const QString& connectionString);
// Keys in lower case; values as written, without their quotes. A later key replaces an earlier one.
QMap<QString, QString> parseOleDb(const QString& connectionString);
// A value as a connection string must hold it: quoted by the OLE DB rules when it has a ";", begins
// with a quote or a brace, or has blanks at either end.
QString quoteOleDbValue(const QString& value);
// Throws AppError for a string that names no provider this platform can reach.
OleDbTarget translateOleDb(const QString& connectionString, const OdbcDriverNames& names = {});
// The connection string with every password value replaced by "****", for boxes and logs.
QString maskPassword(const QString& connectionString);

class DbConnection;

// A value as text the way record-set fields are read: NULL gives "", a date and time
// "YYYY/MM/DD HH:MM:SS", a date "YYYY/MM/DD", anything else its plain text.
QString fieldText(const QVariant& v);

// Reads the rows of one record set (db.cpp): through Qt's driver, or straight from SQLite's or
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

// A forward-only record set. Field look-up by name ignores case; NULL stays distinct from "".
class Recordset {
  public:
    Recordset() = default;
    Recordset(Recordset&&) noexcept = default;
    Recordset& operator=(Recordset&&) noexcept = default;

    bool isOpen() const { return r_ != nullptr; }
    bool eof() const { return eof_; }
    void moveNext();
    void close();

    int fieldCount() const { return rec_.count(); }
    QString fieldName(int i) const { return rec_.fieldName(i); }
    QVariant value(int i) const;
    QMetaType type(int i) const;
    // Throws AppError when the record set has no such column or no current row.
    QVariant field(const QString& name) const;
    int indexOf(const QString& name) const { return rec_.indexOf(name); }
    // The field joined to empty text: NULL reads as "", dates as "YYYY/MM/DD HH:MM:SS".
    QString text(const QString& name) const;
    QString text(int i) const;

  private:
    friend class DbConnection;
    friend class PreparedCommand;
    explicit Recordset(std::unique_ptr<QSqlQuery> q);
    Recordset(std::unique_ptr<RowReader> r, QSqlRecord rec, bool hasRow);
    void check(int i) const;

    std::unique_ptr<RowReader> r_;
    QSqlRecord rec_;
    bool eof_ = true;
};

class DbConnection {
  public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens synchronously with a 10 s connection time-out and no command time-out.
    void open(const QString& connectionString, const OdbcDriverNames& names = {});
    void close();
    bool isOpen() const;

    QString provider() const { return target_.reportedProvider; }
    QString connectionString() const { return connectionString_; }
    QString dataSource() const { return target_.dataSource; }
    QString driverName() const { return target_.driver; }

    Recordset query(const QString& sql);
    // Runs a statement; returns the number of rows it changed.
    int execute(const QString& sql);

    void beginTransaction();
    void commit();
    void rollback();

    QSqlDatabase database() const;
    const QString& name() const { return name_; }
    // Whether record sets read rows as they come. PostgreSQL results are taken whole instead:
    // a streamed result there ends as soon as another statement runs on the connection, and
    // the program runs statements while it walks a record set (the export, the look-ups).
    bool streamResults() const;

    struct Native;  // the database's own interface under Qt's driver, when it is SQLite or PostgreSQL

  private:
    Recordset querySqlite(const QString& sql);
    Recordset queryPg(const QString& sql);

    QString name_;
    QString connectionString_;
    OleDbTarget target_;
    std::shared_ptr<Native> native_;
};

// Scope guard: rolls back unless committed.
class DbTransaction {
  public:
    explicit DbTransaction(DbConnection& db) : db_(db) { db_.beginTransaction(); }
    ~DbTransaction() {
        if (!done_) {
            try {
                db_.rollback();
            } catch (...) {
            }
        }
    }
    void commit() {
        db_.commit();
        done_ = true;
    }

  private:
    DbConnection& db_;
    bool done_ = false;
};

// The one prepared command: a query with one "?" holding a text parameter of at most `length` characters.
class PreparedCommand {
  public:
    PreparedCommand(DbConnection& db, const QString& sql, int length);
    Recordset execute(const QString& parameter);

  private:
    DbConnection& db_;
    QString sql_;
    int length_;
};

AppError dbError(const QSqlError& e);
