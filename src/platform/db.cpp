#include "platform/db.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <QAtomicInteger>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <cerrno>
#include <climits>
#include <limits>
#include <optional>
#include <unordered_set>

#include "platform/sqlitefunctions.h"

namespace {
QAtomicInteger<int> connectionCounter;
}  // namespace

AppError dbError(const QSqlError& e) {
    QString code = e.nativeErrorCode();
    if (code.isEmpty()) code = QString::number(errnum::ProviderError);
    QString text = e.text().trimmed();
    if (text.isEmpty()) text = "Database error";
    return AppError(code, text);
}

QString diskFullText() {
    return QStringLiteral("磁碟空間不足,資料未能寫入資料庫,請清出磁碟空間或通知系統管理人員後再試一次");
}

QString readOnlyText() {
    return QStringLiteral("資料庫為唯讀,無法寫入資料,請系統管理人員檢查資料庫檔案的權限及資料庫的設定");
}

QString noReplyText(int seconds) {
    return QStringLiteral(
               "資料庫伺服器 %1 秒沒有回應,與資料庫的連線已中斷,請確認網路及資料庫伺服器後再試一次")
        .arg(seconds);
}

namespace {
enum class Engine { Other, Sqlite, Pg };

// A failure the user can act on is said in Chinese, the database's own words kept after it.
AppError explained(const AppError& e, Engine engine) {
    const QString& n = e.number();
    const QString& text = e.description();
    QString said;
    if (engine == Engine::Sqlite) {
        // Primary or extended result codes; Qt's driver gives some failures (the commit's) by text only.
        bool ok = false;
        const int code = n.toInt(&ok);
        const int primary = ok && code >= 0 && code < 0x10000 ? code & 0xFF : -1;
        if (primary == SQLITE_FULL || text.contains(QLatin1String("database or disk is full")))
            said = diskFullText();
        else if (primary == SQLITE_READONLY || text.contains(QLatin1String("readonly database")))
            said = readOnlyText();
    } else if (engine == Engine::Pg) {
        // disk_full, read_only_sql_transaction
        if (n == QLatin1String("53100"))
            said = diskFullText();
        else if (n == QLatin1String("25006"))
            said = readOnlyText();
    }
    if (said.isEmpty()) return e;
    return AppError(n, said + "(" + text + ")");
}
}  // namespace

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

namespace {
class SqliteReader;
class PgReader;
}  // namespace

struct DbConnection::Native {
    sqlite3* sqlite = nullptr;
    PGconn* pg = nullptr;
    // How long a PostgreSQL statement waits for the server's answer; once the server stayed silent
    // longer, the connection is shut and every later failure tells that.
    int replyLimitSeconds = kReplyLimitSeconds;
    bool silent = false;
    // Statements of SQLite record sets still open: finalized when the connection closes.
    std::unordered_set<SqliteReader*> open;
    // The PostgreSQL record set whose rows are still coming: it holds the connection until read.
    PgReader* pgStream = nullptr;
    // Takes the rest of the streamed rows into their record set, so that the connection is free.
    void settle();
    // Waits until the server's answer to what was sent can be read without blocking, or the limit
    // passed: the socket is then shut, so that reading fails at once.
    void awaitReply();
    // Runs statements with the wait bounded: the last result (the caller clears it), or the first
    // failure thrown.
    PGresult* run(const QString& sql);
};

namespace {
AppError noCurrentRecord() {
    return AppError(errnum::NoCurrentRecord,
                    "Either BOF or EOF is True, or the current record has been deleted.");
}

class QueryReader : public RowReader {
  public:
    explicit QueryReader(std::unique_ptr<QSqlQuery> q) : q_(std::move(q)) {}
    bool next() override { return q_->next(); }
    QVariant value(int i) override { return q_->value(i); }
    QString text(int i) override { return fieldText(q_->value(i)); }

  private:
    std::unique_ptr<QSqlQuery> q_;
};

// The types Qt's SQLite driver gives the fields, from their declared types.
QMetaType sqliteFieldType(const char* declared, int storage) {
    if (declared && *declared) {
        const QString t = QString::fromUtf8(declared).toLower();
        if (t == QLatin1String("integer") || t == QLatin1String("int")) return QMetaType(QMetaType::Int);
        if (t == QLatin1String("double") || t == QLatin1String("float") || t == QLatin1String("real") ||
            t.startsWith(QLatin1String("numeric")))
            return QMetaType(QMetaType::Double);
        if (t == QLatin1String("blob")) return QMetaType(QMetaType::QByteArray);
        if (t == QLatin1String("boolean") || t == QLatin1String("bool")) return QMetaType(QMetaType::Bool);
        return QMetaType(QMetaType::QString);
    }
    switch (storage) {
        case SQLITE_INTEGER:
            return QMetaType(QMetaType::Int);
        case SQLITE_FLOAT:
            return QMetaType(QMetaType::Double);
        case SQLITE_BLOB:
            return QMetaType(QMetaType::QByteArray);
        case SQLITE_TEXT:
            return QMetaType(QMetaType::QString);
        default:
            return QMetaType();
    }
}

QSqlError sqliteError(sqlite3* h, const char* what, QSqlError::ErrorType type, int code) {
    return QSqlError(QString::fromLatin1(what), QString::fromUtf8(sqlite3_errmsg(h)), type,
                     QString::number(code));
}

// A SQLite statement stepped by hand; values are converted as Qt's driver does, and only when asked.
class SqliteReader : public RowReader {
  public:
    SqliteReader(std::shared_ptr<DbConnection::Native> native, sqlite3_stmt* st)
        : native_(std::move(native)), st_(st), h_(native_->sqlite) {
        native_->open.insert(this);
    }
    ~SqliteReader() override { finalize(); }
    void finalize() {
        if (!st_) return;
        sqlite3_finalize(st_);
        st_ = nullptr;
        native_->open.erase(this);
    }
    sqlite3_stmt* statement() const { return st_; }

    bool next() override {
        if (!st_) return false;
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            finalize();
            return false;
        }
        const int code = rc == SQLITE_ERROR || rc == SQLITE_CONSTRAINT ? sqlite3_reset(st_) : rc;
        const QSqlError e = sqliteError(h_, "Unable to fetch row", QSqlError::ConnectionError, code);
        finalize();
        throw explained(dbError(e), Engine::Sqlite);
    }

    QVariant value(int i) override {
        if (!st_ || i < 0 || i >= sqlite3_column_count(st_)) return {};
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_BLOB:
                return QByteArray(static_cast<const char*>(sqlite3_column_blob(st_, i)),
                                  sqlite3_column_bytes(st_, i));
            case SQLITE_INTEGER:
                return qlonglong(sqlite3_column_int64(st_, i));
            case SQLITE_FLOAT:
                return sqlite3_column_double(st_, i);
            case SQLITE_NULL:
                return QVariant(QMetaType::fromType<QString>());
            default:
                return textOf(i);
        }
    }

    QString text(int i) override {
        if (!st_ || i < 0 || i >= sqlite3_column_count(st_)) return {};
        switch (sqlite3_column_type(st_, i)) {
            case SQLITE_TEXT:
                return textOf(i);
            case SQLITE_NULL:
                return {};
            default:
                return fieldText(value(i));
        }
    }

  private:
    QString textOf(int i) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, i));
        return QString::fromUtf8(p, sqlite3_column_bytes(st_, i));
    }

    std::shared_ptr<DbConnection::Native> native_;
    sqlite3_stmt* st_;
    sqlite3* h_;
};

// PostgreSQL type numbers (pg_type.h).
enum PgOid : Oid {
    kBool = 16,
    kBytea = 17,
    kInt8 = 20,
    kInt2 = 21,
    kInt4 = 23,
    kRegproc = 24,
    kOid = 26,
    kXid = 28,
    kCid = 29,
    kFloat4 = 700,
    kFloat8 = 701,
    kAbstime = 702,
    kReltime = 703,
    kDate = 1082,
    kTime = 1083,
    kTimestamp = 1114,
    kTimestampTz = 1184,
    kTimeTz = 1266,
    kNumeric = 1700,
};

// The types Qt's PostgreSQL driver gives the fields.
QMetaType pgFieldType(Oid type) {
    switch (type) {
        case kBool:
            return QMetaType(QMetaType::Bool);
        case kInt8:
            return QMetaType(QMetaType::LongLong);
        case kInt2:
        case kInt4:
        case kOid:
        case kRegproc:
        case kXid:
        case kCid:
            return QMetaType(QMetaType::Int);
        case kNumeric:
        case kFloat4:
        case kFloat8:
            return QMetaType(QMetaType::Double);
        case kAbstime:
        case kReltime:
        case kDate:
            return QMetaType(QMetaType::QDate);
        case kTime:
        case kTimeTz:
            return QMetaType(QMetaType::QTime);
        case kTimestamp:
        case kTimestampTz:
            return QMetaType(QMetaType::QDateTime);
        case kBytea:
            return QMetaType(QMetaType::QByteArray);
        default:
            return QMetaType(QMetaType::QString);
    }
}

bool digits(const char* p, int n) {
    for (int i = 0; i < n; ++i)
        if (p[i] < '0' || p[i] > '9') return false;
    return true;
}

QSqlError pgError(PGconn* c, PGresult* r, const char* what) {
    QString msg = QString::fromUtf8(PQerrorMessage(c));
    QString code;
    if (r) {
        code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        msg += QString::fromLatin1("(%1)").arg(code);
    }
    return QSqlError(QLatin1String("QPSQL: ") + QLatin1String(what), msg, QSqlError::StatementError, code);
}

// A failure on the native PostgreSQL route as the program reports it.
AppError pgFailure(const DbConnection::Native& n, PGresult* r, const char* what) {
    const QSqlError e = pgError(n.pg, r, what);
    if (n.silent)
        return AppError(errnum::NoReply, noReplyText(n.replyLimitSeconds) + "(" + e.text().trimmed() + ")");
    return explained(dbError(e), Engine::Pg);
}

// Reads and drops whatever results of the last query the connection still has.
void discardResults(PGconn* c) {
    while (PGresult* more = PQgetResult(c)) PQclear(more);
}

// A PostgreSQL result read row by row (libpq's single-row mode), a batch of rows kept at a time:
// a result of any size takes little memory. While its rows come the connection can run nothing
// else, so any other statement first takes the rest of them in (Native::settle). Values are
// converted as Qt's driver does, and only when asked. A date reads as text straight from the
// server's ISO form: no local-time conversion, no time-zone look-up.
class PgReader : public RowReader {
  public:
    static constexpr size_t kBatch = 2000;

    // `first` is the query's first result: a row of a streamed result or a whole one.
    PgReader(std::shared_ptr<DbConnection::Native> native, PGresult* first)
        : native_(std::move(native)), cols_(PQnfields(first)) {
        types_.reserve(cols_);
        for (int i = 0; i < cols_; ++i) types_.push_back(PQftype(first, i));
        lastStamp_.resize(cols_);
        const bool more = PQresultStatus(first) == PGRES_SINGLE_TUPLE;
        append(first);
        PQclear(first);
        if (more) {
            native_->pgStream = this;
            streaming_ = true;
            pull(kBatch);
        } else {
            discardResults(native_->pg);  // only the first result counts, as with Qt's driver
        }
    }
    ~PgReader() override {
        if (streaming_) endStream();
    }
    int rows() const { return rows_; }
    // The error that ended the rows, if they ended so; it is thrown when reading comes to it.
    const std::optional<AppError>& failure() const { return error_; }

    bool next() override {
        if (++row_ < rows_) return true;
        data_.clear();
        cells_.clear();
        row_ = rows_ = 0;
        if (streaming_) pull(kBatch);
        if (rows_ > 0) return true;
        if (error_) {
            const AppError e = *error_;
            error_.reset();
            throw e;
        }
        return false;
    }

    // Reads every row still to come.
    void drain() { pull(std::numeric_limits<size_t>::max()); }

    QVariant value(int i) override {
        if (!valid(i)) return {};
        const QMetaType type = pgFieldType(types_[i]);
        const Cell& cell = cellAt(i);
        if (cell.len < 0) return QVariant(type, nullptr);
        const char* val = data_.data() + cell.off;
        switch (type.id()) {
            case QMetaType::Bool:
                return QVariant(bool(val[0] == 't'));
            case QMetaType::QString:
                return QString::fromUtf8(val, cell.len);
            case QMetaType::LongLong:
                if (val[0] == '-') return QByteArray::fromRawData(val, qstrlen(val)).toLongLong();
                return QByteArray::fromRawData(val, qstrlen(val)).toULongLong();
            case QMetaType::Int:
                return atoi(val);
            case QMetaType::Double: {
                bool ok = false;
                double d = QByteArray::fromRawData(val, qstrlen(val)).toDouble(&ok);
                if (!ok) {
                    if (qstricmp(val, "NaN") == 0)
                        d = qQNaN();
                    else if (qstricmp(val, "Infinity") == 0)
                        d = qInf();
                    else if (qstricmp(val, "-Infinity") == 0)
                        d = -qInf();
                    else
                        return QVariant();
                }
                return d;
            }
            case QMetaType::QDate:
                return QVariant(QDate::fromString(QString::fromLatin1(val), Qt::ISODate));
            case QMetaType::QTime:
                return QVariant(QTime::fromString(QString::fromLatin1(val), Qt::ISODate));
            case QMetaType::QDateTime: {
                // Periods repeat from row to row: the last one converted is kept per column.
                Stamp& last = lastStamp_[i];
                if (last.text != val) {
                    last.text = val;
                    last.value = QDateTime::fromString(QString::fromLatin1(val), Qt::ISODate).toLocalTime();
                }
                return QVariant(last.value);
            }
            case QMetaType::QByteArray: {
                size_t len = 0;
                unsigned char* data = PQunescapeBytea(reinterpret_cast<const unsigned char*>(val), &len);
                QByteArray ba(reinterpret_cast<const char*>(data), qsizetype(len));
                PQfreemem(data);
                return QVariant(ba);
            }
            default:
                return QVariant();
        }
    }

    QString text(int i) override {
        if (!valid(i) || cellAt(i).len < 0) return {};
        const char* val = data_.data() + cellAt(i).off;
        const int len = cellAt(i).len;
        switch (pgFieldType(types_[i]).id()) {
            case QMetaType::QString:
                return QString::fromUtf8(val, len);
            case QMetaType::QDateTime:
                // "2024-02-01 00:00:00[.fff]": without a zone the wall-clock time as stored.
                if (types_[i] == kTimestamp && len >= 19 && isIsoStamp(val)) return dateText(val, 19);
                break;
            case QMetaType::QDate:
                if (types_[i] == kDate && len == 10 && isIsoDate(val)) return dateText(val, 10);
                break;
            default:
                break;
        }
        return fieldText(value(i));
    }

  private:
    struct Stamp {
        QByteArray text;
        QDateTime value;
    };
    // A value's place in data_ (NUL-terminated there); len -1 for NULL.
    struct Cell {
        qsizetype off;
        int len;
    };
    bool valid(int i) const { return row_ >= 0 && row_ < rows_ && i >= 0 && i < cols_; }
    const Cell& cellAt(int i) const { return cells_[size_t(row_) * size_t(cols_) + size_t(i)]; }

    void append(PGresult* r) {
        const int n = PQntuples(r);
        for (int row = 0; row < n; ++row) {
            for (int i = 0; i < cols_; ++i) {
                if (PQgetisnull(r, row, i)) {
                    cells_.push_back({0, -1});
                    continue;
                }
                const int len = PQgetlength(r, row, i);
                const char* val = PQgetvalue(r, row, i);
                cells_.push_back({qsizetype(data_.size()), len});
                data_.insert(data_.end(), val, val + len + 1);
            }
        }
        rows_ += n;
    }

    // Takes rows from the connection until `limit` are kept or the result ends.
    void pull(size_t limit) {
        PGconn* c = native_->pg;
        while (streaming_ && size_t(rows_) < limit) {
            if (c) native_->awaitReply();
            PGresult* r = c ? PQgetResult(c) : nullptr;
            const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
                append(r);
                PQclear(r);
                if (status == PGRES_TUPLES_OK) endStream();
                continue;
            }
            error_ = pgFailure(*native_, r, "Unable to create query");
            PQclear(r);
            endStream();
        }
    }

    // The rows of this result are over: the connection is free once the rest is dropped.
    void endStream() {
        streaming_ = false;
        if (native_->pgStream == this) native_->pgStream = nullptr;
        if (native_->pg) discardResults(native_->pg);
    }

    std::shared_ptr<DbConnection::Native> native_;
    bool streaming_ = false;
    std::optional<AppError> error_;
    std::vector<char> data_;
    std::vector<Cell> cells_;
    static bool isIsoDate(const char* v) {
        return digits(v, 4) && v[4] == '-' && digits(v + 5, 2) && v[7] == '-' && digits(v + 8, 2);
    }
    static bool isIsoStamp(const char* v) {
        return isIsoDate(v) && v[10] == ' ' && digits(v + 11, 2) && v[13] == ':' && digits(v + 14, 2) &&
               v[16] == ':' && digits(v + 17, 2) && (v[19] == 0 || v[19] == '.');
    }
    static QString dateText(const char* v, int n) {
        QString s = QString::fromLatin1(v, n);
        s[4] = '/';
        s[7] = '/';
        return s;
    }

    int rows_ = 0, cols_;
    int row_ = 0;
    std::vector<Oid> types_;
    std::vector<Stamp> lastStamp_;
};
}  // namespace

void DbConnection::Native::settle() {
    if (pgStream) pgStream->drain();
}

void DbConnection::Native::awaitReply() {
    const int fd = pg ? PQsocket(pg) : -1;
    if (fd < 0 || silent) return;
    const QDeadlineTimer deadline(qint64(replyLimitSeconds) * 1000);
    while (PQisBusy(pg)) {
        pollfd p{fd, POLLIN, 0};
        const int n = ::poll(&p, 1, int(qMin<qint64>(deadline.remainingTime(), INT_MAX)));
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
            // Keepalives cannot tell a stopped server from a busy one, nor would the server's own
            // time-out reach us: the silence itself ends the connection.
            silent = true;
            ::shutdown(fd, SHUT_RDWR);
            return;
        }
        if (n < 0 || !PQconsumeInput(pg)) return;  // reading the result tells the failure
    }
}

PGresult* DbConnection::Native::run(const QString& sql) {
    settle();
    if (!PQsendQuery(pg, sql.toUtf8().constData())) throw pgFailure(*this, nullptr, "Unable to send query");
    PGresult* last = nullptr;
    PGresult* failed = nullptr;
    for (;;) {
        awaitReply();
        PGresult* r = PQgetResult(pg);
        if (!r) break;
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_FATAL_ERROR || status == PGRES_BAD_RESPONSE) {
            if (failed)
                PQclear(r);
            else
                failed = r;
            continue;
        }
        PQclear(last);
        last = r;
    }
    if (failed || !last) {
        const AppError e = pgFailure(*this, failed, "Unable to execute statement");
        PQclear(failed);
        PQclear(last);
        throw e;
    }
    return last;
}

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

Recordset::Recordset(std::unique_ptr<QSqlQuery> q) {
    rec_ = q->record();
    auto* raw = q.get();
    r_ = std::make_unique<QueryReader>(std::move(q));
    eof_ = !raw->next();
}

Recordset::Recordset(std::unique_ptr<RowReader> r, QSqlRecord rec, bool hasRow)
    : r_(std::move(r)), rec_(std::move(rec)), eof_(!hasRow) {}

void Recordset::moveNext() {
    if (!r_ || eof_) throw noCurrentRecord();
    eof_ = !r_->next();
}

void Recordset::close() {
    r_.reset();
    rec_.clear();
    eof_ = true;
}

void Recordset::check(int) const {
    if (!r_ || eof_) throw noCurrentRecord();
}

QVariant Recordset::value(int i) const {
    check(i);
    return r_->value(i);
}

QMetaType Recordset::type(int i) const {
    return rec_.field(i).metaType();
}

QVariant Recordset::field(const QString& name) const {
    const int i = rec_.indexOf(name);
    if (i < 0)
        throw AppError(
            3265, "Item cannot be found in the collection corresponding to the requested name or ordinal. (" +
                      name + ")");
    return value(i);
}

QString Recordset::text(const QString& name) const {
    const int i = rec_.indexOf(name);
    if (i < 0)
        throw AppError(
            3265, "Item cannot be found in the collection corresponding to the requested name or ordinal. (" +
                      name + ")");
    return text(i);
}

QString Recordset::text(int i) const {
    check(i);
    return r_->text(i);
}

QString fieldText(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return {};
    // Dates read the same on every backend: the stored text form of SQLite.
    switch (v.typeId()) {
        case QMetaType::QDateTime:
            return v.toDateTime().toString("yyyy/MM/dd HH:mm:ss");
        case QMetaType::QDate:
            return v.toDate().toString("yyyy/MM/dd");
        default:
            return v.toString();
    }
}

// ---- DbConnection ----

DbConnection::DbConnection() : name_(QStringLiteral("spc-%1").arg(connectionCounter.fetchAndAddRelaxed(1))) {}

DbConnection::~DbConnection() {
    close();
}

void DbConnection::open(const QString& connectionString, const OdbcDriverNames& names) {
    close();
    target_ = translateOleDb(connectionString, names);
    connectionString_ = connectionString;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(target_.driver, name_);
        if (!db.isValid()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw AppError(errnum::ProviderError, "Database driver " + target_.driver + " is not available");
        }
        QString dbName = target_.databaseName;
        // Qt's ODBC driver puts "DSN=" before a string that names neither a driver nor a server.
        if (target_.driver == "QODBC" && !dbName.contains("DRIVER=", Qt::CaseInsensitive) &&
            !dbName.contains("SERVER=", Qt::CaseInsensitive) &&
            dbName.startsWith("DSN=", Qt::CaseInsensitive))
            dbName = dbName.mid(4);
        db.setDatabaseName(dbName);
        if (!target_.host.isEmpty()) db.setHostName(target_.host);
        if (target_.port > 0) db.setPort(target_.port);
        if (!target_.user.isEmpty()) db.setUserName(target_.user);
        if (!target_.password.isEmpty()) db.setPassword(target_.password);
        if (target_.driver == "QSQLITE")
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        else
            db.setConnectOptions(target_.options);
        // ADO never creates a missing database file; neither do we.
        if (target_.driver == "QSQLITE" && !QFileInfo(target_.databaseName).isFile()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw AppError(3044, "'" + target_.databaseName + "' is not a valid path.");
        }
        if (!db.open()) {
            AppError err = dbError(db.lastError());
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw err;
        }
        // Record sets read straight from the database's own interface where there is one.
        const QVariant h = db.driver()->handle();
        auto native = std::make_shared<Native>();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            native->sqlite = *static_cast<sqlite3* const*>(h.constData());
        else if (h.isValid() &&
                 (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
            native->pg = *static_cast<PGconn* const*>(h.constData());
        if (target_.driver == "QSQLITE") registerSqliteFunctions(native->sqlite);
        native->replyLimitSeconds = replyLimitSeconds_;
        if (native->sqlite || native->pg) native_ = std::move(native);
        postgres_ = db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    }
    if (postgres_) {
        try {
            setUpPgSession();
        } catch (...) {
            close();
            throw;
        }
    }
}

void DbConnection::setUpPgSession() {
    const auto refused = [](const QString& why) {
        return AppError(errnum::UnsafeSettings,
                        QStringLiteral("資料庫連線無法設定 standard_conforming_strings = on(%1),"
                                       "查詢條件中的反斜線可能被當成 SQL 指令的一部分,程式不使用此連線;"
                                       "請系統管理人員檢查資料庫伺服器的設定")
                            .arg(why));
    };
    QString shown;
    try {
        execute(QStringLiteral("SET standard_conforming_strings = on"));
        shown = query(QStringLiteral("SHOW standard_conforming_strings")).text(0);
    } catch (const AppError& e) {
        throw refused(e.description());
    }
    if (shown.compare(QLatin1String("on"), Qt::CaseInsensitive) != 0) throw refused(shown);
    // A server too old for one of these still works, only without it.
    for (const QString& sql :
         {QStringLiteral("SET lock_timeout = '%1s'").arg(kPgLockTimeoutSeconds),
          QStringLiteral("SET statement_timeout = '%1s'").arg(kPgStatementTimeoutSeconds),
          QStringLiteral("SET tcp_keepalives_idle = 30"), QStringLiteral("SET tcp_keepalives_interval = 10"),
          QStringLiteral("SET tcp_keepalives_count = 3")}) {
        try {
            execute(sql);
        } catch (const AppError&) {
        }
    }
}

AppError DbConnection::notOpen() const {
    // A connection shut for a silent server keeps telling that.
    if (native_ && native_->silent) return AppError(errnum::NoReply, noReplyText(native_->replyLimitSeconds));
    return AppError(3709,
                    "The connection cannot be used to perform this operation. It is either closed or "
                    "invalid in this context.");
}

void DbConnection::setReplyLimit(int seconds) {
    replyLimitSeconds_ = seconds;
    if (native_) native_->replyLimitSeconds = seconds;
}

AppError DbConnection::failure(const QSqlError& e) const {
    return explained(dbError(e), target_.driver == QLatin1String("QSQLITE") ? Engine::Sqlite
                                 : postgres_                                ? Engine::Pg
                                                                            : Engine::Other);
}

void DbConnection::close() {
    if (native_) {
        // Record sets keep their rows; open statements would keep SQLite from closing the file.
        native_->settle();
        while (!native_->open.empty()) (*native_->open.begin())->finalize();
        native_->sqlite = nullptr;
        native_->pg = nullptr;
        native_.reset();
    }
    postgres_ = false;
    if (!QSqlDatabase::contains(name_)) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool DbConnection::streamResults() const {
    return target_.driver != "QPSQL";
}

bool DbConnection::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase DbConnection::database() const {
    // Whatever runs through Qt's driver needs the connection free.
    if (native_) native_->settle();
    return QSqlDatabase::database(name_, false);
}

Recordset DbConnection::query(const QString& sql) {
    if (!isOpen()) throw notOpen();
    if (native_ && native_->sqlite) return querySqlite(sqliteDialect(sql));
    if (native_ && native_->pg) {
        native_->settle();
        return queryPg(sql);
    }
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(streamResults());
    if (!q->exec(target_.driver == "QSQLITE" ? sqliteDialect(sql) : sql)) throw failure(q->lastError());
    return Recordset(std::move(q));
}

Recordset DbConnection::querySqlite(const QString& sql) {
    sqlite3* h = native_->sqlite;
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    const int rc =
        sqlite3_prepare16_v2(h, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &st, &tail);
    if (rc != SQLITE_OK) {
        const QSqlError e = sqliteError(h, "Unable to execute statement", QSqlError::StatementError, rc);
        sqlite3_finalize(st);
        throw explained(dbError(e), Engine::Sqlite);
    }
    if (tail && !QString(static_cast<const QChar*>(tail)).trimmed().isEmpty()) {
        const QSqlError e = sqliteError(h, "Unable to execute multiple statements at a time",
                                        QSqlError::StatementError, SQLITE_MISUSE);
        sqlite3_finalize(st);
        throw dbError(e);
    }
    // Names and declared types are known before the first step; the step may finish the statement.
    struct Column {
        QString name, table;
        QByteArray declared;
    };
    std::vector<Column> cols(size_t(sqlite3_column_count(st)));
    for (int i = 0; i < int(cols.size()); ++i) {
        const char* table = sqlite3_column_table_name(st, i);
        const char* declared = sqlite3_column_decltype(st, i);
        cols[size_t(i)] = {QString::fromUtf8(sqlite3_column_name(st, i)).remove('"'),
                           QString::fromUtf8(table ? table : "").remove('"'),
                           QByteArray(declared ? declared : "")};
    }
    auto reader = std::make_unique<SqliteReader>(native_, st);
    const bool hasRow = reader->next();
    QSqlRecord rec;
    for (int i = 0; i < int(cols.size()); ++i) {
        const int storage = hasRow ? sqlite3_column_type(reader->statement(), i) : -1;
        rec.append(QSqlField(cols[size_t(i)].name,
                             sqliteFieldType(cols[size_t(i)].declared.constData(), storage),
                             cols[size_t(i)].table));
    }
    return Recordset(std::move(reader), std::move(rec), hasRow);
}

Recordset DbConnection::queryPg(const QString& sql) {
    PGconn* c = native_->pg;
    if (!PQsendQuery(c, sql.toUtf8().constData())) throw pgFailure(*native_, nullptr, "Unable to send query");
    // Rows one by one: without it libpq takes the whole result into memory. Should the mode be
    // refused, the result comes whole, which reads the same.
    PQsetSingleRowMode(c);
    native_->awaitReply();
    PGresult* r = PQgetResult(c);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_SINGLE_TUPLE && status != PGRES_COMMAND_OK) {
        // Only the first result counts, as with Qt's driver; the rest is read and dropped.
        const AppError e = pgFailure(*native_, r, "Unable to create query");
        discardResults(c);
        PQclear(r);
        throw e;
    }
    QSqlRecord rec;
    for (int i = 0; i < PQnfields(r); ++i)
        rec.append(QSqlField(QString::fromUtf8(PQfname(r, i)), pgFieldType(PQftype(r, i))));
    auto reader = std::make_unique<PgReader>(native_, r);
    if (reader->rows() == 0 && reader->failure()) throw *reader->failure();
    const bool hasRow = reader->rows() > 0;
    return Recordset(std::move(reader), std::move(rec), hasRow);
}

int DbConnection::execute(const QString& sql) {
    if (!isOpen()) throw notOpen();
    if (native_ && native_->pg) {
        PGresult* r = native_->run(sql);
        const int changed = QByteArray(PQcmdTuples(r)).toInt();
        PQclear(r);
        return changed;
    }
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(target_.driver == "QSQLITE" ? sqliteDialect(sql) : sql)) throw failure(q.lastError());
    return q.numRowsAffected();
}

// On the direct PostgreSQL route the transaction statements wait for the server as every other
// statement does, within the reply limit.
void DbConnection::beginTransaction() {
    if (native_ && native_->pg) {
        PQclear(native_->run(QStringLiteral("BEGIN")));
        return;
    }
    QSqlDatabase db = database();
    if (!db.transaction()) throw failure(db.lastError());
}

void DbConnection::commit() {
    if (native_ && native_->pg) {
        PGresult* r = native_->run(QStringLiteral("COMMIT"));
        // A transaction that failed earlier ends in a rollback: nothing was written.
        const bool rolledBack = qstrcmp(PQcmdStatus(r), "ROLLBACK") == 0;
        PQclear(r);
        if (rolledBack)
            throw AppError(errnum::ProviderError,
                           QStringLiteral("資料庫已取消這筆交易,資料沒有存入(Could not commit transaction)"));
        return;
    }
    QSqlDatabase db = database();
    if (!db.commit()) throw failure(db.lastError());
}

void DbConnection::rollback() {
    if (native_ && native_->pg) {
        PQclear(native_->run(QStringLiteral("ROLLBACK")));
        return;
    }
    QSqlDatabase db = database();
    if (!db.rollback()) throw failure(db.lastError());
}

// ---- PreparedCommand ----

PreparedCommand::PreparedCommand(DbConnection& db, const QString& sql, int length)
    : db_(db), sql_(sql), length_(length) {
    QSqlQuery probe(db_.database());
    if (!probe.prepare(db_.driverName() == "QSQLITE" ? sqliteDialect(sql_) : sql_))
        throw dbError(probe.lastError());
}

Recordset PreparedCommand::execute(const QString& parameter) {
    auto q = std::make_unique<QSqlQuery>(db_.database());
    q->setForwardOnly(db_.streamResults());
    if (!q->prepare(db_.driverName() == "QSQLITE" ? sqliteDialect(sql_) : sql_))
        throw dbError(q->lastError());
    q->addBindValue(parameter.left(length_));
    if (!q->exec()) throw dbError(q->lastError());
    return Recordset(std::move(q));
}
