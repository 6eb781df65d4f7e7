#pragma once
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>

#include "platform/apperror.h"
#include "platform/oledb.h"

// The database connection opened from an OLE DB connection string, its forward-only record sets
// and its transactions.

// A value as text the way record-set fields are read: NULL gives "", a date and time
// "YYYY/MM/DD HH:MM:SS", a date "YYYY/MM/DD", anything else its plain text.
QString fieldText(const QVariant& v);

class RowReader;

// A statement: its text, in which each "?" (outside quotes) stands for the next of its values. The
// values reach the database apart from the text (bound), so no value ever reads as SQL. Parts join
// with "+", their values in the order of their marks.
class Sql {
  public:
    Sql() = default;
    Sql(const QString& text) : text_(text) {}
    Sql(QString&& text) : text_(std::move(text)) {}
    Sql(const char* text) : text_(QString::fromUtf8(text)) {}
    Sql(QLatin1String text) : text_(text) {}
    // "?" bound to `value`: text as text, a number as a number, NULL as NULL.
    static Sql value(const QVariant& value);

    const QString& text() const { return text_; }
    const QVariantList& values() const { return values_; }
    bool isEmpty() const { return text_.isEmpty(); }

    Sql& operator+=(const Sql& other);
    friend Sql operator+(Sql a, const Sql& b) {
        a += b;
        return a;
    }
    bool operator==(const Sql&) const = default;
    // The parts with `separator` between them.
    static Sql join(const QList<Sql>& parts, const QString& separator);
    // The text with "?" numbered "$1", "$2"... as PostgreSQL marks its parameters.
    QString numberedText() const;
    // The statement as a person reads it, each value in its place as a quoted literal: for messages
    // and the error log, never to be run.
    QString shown() const;

  private:
    // The text with each "?" outside quotes replaced by mark(1), mark(2)...
    QString marked(const std::function<QString(int)>& mark) const;

    QString text_;
    QVariantList values_;
};

// A forward-only record set. Field look-up by name ignores case; NULL stays distinct from "".
class Recordset {
  public:
    Recordset();
    ~Recordset();
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;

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

    // Opens synchronously with a 10 s connection time-out. A PostgreSQL session is set up as the
    // program needs it (see below); one that cannot be is closed again and refused.
    void open(const QString& connectionString, const OdbcDriverNames& names = {});
    void close();
    bool isOpen() const;

    QString provider() const { return target_.reportedProvider; }
    QString connectionString() const { return connectionString_; }
    QString dataSource() const { return target_.dataSource; }
    QString driverName() const { return target_.driver; }

    Recordset query(const Sql& sql);
    // Runs a statement; returns the number of rows it changed.
    int execute(const Sql& sql);

    void beginTransaction();
    void commit();
    void rollback();

    // Stops the statement running on the connection, from any thread (SQLite's interrupt, a
    // PostgreSQL cancel request): the statement fails with the database's error, and the caller's
    // transaction guard rolls back what it wrote. Nothing happens when no statement runs. Not for
    // connections through ODBC, whose statements end by their own time-outs.
    void cancel();

    QSqlDatabase database() const;
    const QString& name() const { return name_; }
    bool isPostgres() const { return postgres_; }

    // Every PostgreSQL session: a backslash in a literal is no escape, whatever the server's
    // settings (standard_conforming_strings on, checked); the server gives up waiting for a lock or
    // on a statement after these times, longer than the program's own lock waits, which therefore
    // govern; it notices a client gone from the network, so that its locks go with it.
    static constexpr int kPgLockTimeoutSeconds = 60;
    static constexpr int kPgStatementTimeoutSeconds = 300;
    // How long a statement on the direct PostgreSQL route waits for the server's answer before the
    // connection counts as lost (a broken network, a stopped server): longer than the server's own
    // statement time-out, so that a live server always answers first.
    static constexpr int kReplyLimitSeconds = kPgStatementTimeoutSeconds + 30;
    void setReplyLimit(int seconds);
    // Whether record sets read through Qt's driver read rows as they come. Its PostgreSQL results
    // are taken whole instead: a streamed result there ends as soon as another statement runs on
    // the connection, and the program runs statements while it walks a record set (the export,
    // the look-ups). The native PostgreSQL reader streams and takes the rest in at such a point.
    bool streamResults() const;

    struct Native;  // the database's own interface under Qt's driver, when it is SQLite or PostgreSQL

  private:
    Recordset querySqlite(const Sql& sql);
    Recordset queryPg(const Sql& sql);
    // A query of Qt's driver with the statement's values bound.
    std::unique_ptr<QSqlQuery> runQt(const Sql& sql, bool forwardOnly);
    void setUpPgSession();
    // A failure of Qt's driver as the program reports it.
    AppError failure(const QSqlError& e) const;
    AppError notOpen() const;

    QString name_;
    QString connectionString_;
    OleDbTarget target_;
    std::shared_ptr<Native> native_;
    bool postgres_ = false;
    int replyLimitSeconds_ = kReplyLimitSeconds;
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
    DbConnection& connection() const { return db_; }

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

// The texts of failures a user can act on, said before the database's own words (which the error
// log then keeps): a full disk, a read-only database, a server that stopped answering.
QString diskFullText();
QString readOnlyText();
QString noReplyText(int seconds);

// The one Chinese text of each kind of database fault (NoReply's names the program's limit).
QString dbFaultText(DbFault fault);
// The kind of a database failure, from the engine's code (SQLite's result code, PostgreSQL's
// SQLSTATE) or, where a driver gives neither (a failed connect, ODBC), its words.
DbFault dbFaultOf(const QString& number, const QString& text, bool sqlite);
// `e` with its kind and text set; one whose kind is known already stays as it is.
AppError classified(AppError e, bool sqlite = false);
