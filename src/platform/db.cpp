/*
 * Opens a named Qt SQL connection from an OLE DB connection string and runs statements on it,
 * reaching SQLite's or PostgreSQL's own handle when Qt's driver exposes one. Sql values carry
 * statement text with its bound values. query and execute send them by the native route when a
 * handle was found, else through runQt and Qt's driver. Recordset walks rows through a RowReader.
 * Every failure becomes an AppError that dbFaultOf sorts into a DbFault, with a user text from
 * dbFaultText. open must succeed before statements or transactions, and close ends native
 * statements before Qt's connection is removed.
 */
#include "platform/db.h"

#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

#include "platform/dbnative.h"
#include "platform/sqlitefunctions.h"

namespace {
// Gives each DbConnection a distinct Qt connection name; being atomic, two connections built on
// different threads never get the same number, and relaxed order is enough since only uniqueness
// matters.
QAtomicInteger<int> connectionCounter;
}  // namespace

// Falls back to the ProviderError number when the driver gives no native code, and to a generic
// text when it gives none, so classification always has a number and words to test.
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

// The seconds fill the %1 mark; dbFaultText passes kReplyLimitSeconds while notOpen passes the
// connection's own limit, so the two texts differ after setReplyLimit.
QString noReplyText(int seconds) {
    return QStringLiteral(
               "資料庫伺服器 %1 秒沒有回應,與資料庫的連線已中斷,請確認網路及資料庫伺服器後再試一次")
        .arg(seconds);
}

// None gives empty text; Other, and any value the switch does not list, falls out of the switch to
// the generic text at the end.
QString dbFaultText(DbFault fault) {
    switch (fault) {
        case DbFault::None:
            return {};
        case DbFault::LockWait:
            return QStringLiteral("其他使用者正在使用相同的資料,等候逾時,請稍後再試");
        case DbFault::DiskFull:
            return diskFullText();
        case DbFault::ReadOnly:
            return readOnlyText();
        case DbFault::Damaged:
            return QStringLiteral(
                "資料庫檔案已損壞或不是資料庫檔案,請系統管理人員檢查資料庫檔案或由備份還原");
        case DbFault::NoAccess:
            return QStringLiteral("無法開啟或讀取資料庫檔案,請系統管理人員檢查資料庫檔案及其資料夾的權限");
        case DbFault::ConnectionLost:
            return QStringLiteral("與資料庫的連線中斷,請確認網路及資料庫伺服器後再試一次");
        case DbFault::NoReply:
            return noReplyText(DbConnection::kReplyLimitSeconds);
        case DbFault::Permission:
            return QStringLiteral("資料庫登入帳號沒有這項作業的權限,請系統管理人員檢查帳號的權限");
        case DbFault::Login:
            return QStringLiteral("資料庫登入失敗:使用者代號或密碼錯誤");
        case DbFault::Refused:
            return QStringLiteral(
                "資料庫伺服器拒絕連線:伺服器未啟動或連接埠錯誤,請確認連線設定及資料庫伺服器");
        case DbFault::UnknownHost:
            return QStringLiteral("找不到資料庫伺服器:請確認連線設定中的伺服器名稱及網路");
        case DbFault::NoDatabase:
            return QStringLiteral("資料庫伺服器上沒有指定的資料庫:請確認連線設定中的資料庫名稱");
        case DbFault::Other:
            break;
    }
    return QStringLiteral("資料庫作業失敗,詳細訊息已記入錯誤記錄檔,請通知系統管理人員");
}

// The first matching test wins, so order matters: on PostgreSQL a message holding both "lock
// timeout" and "connection to server" counts as LockWait, not ConnectionLost.
DbFault dbFaultOf(const QString& number, const QString& text, bool sqlite) {
    const auto says = [&text](const char* words) {
        return text.contains(QLatin1String(words), Qt::CaseInsensitive);
    };
    if (sqlite) {
        // Primary or extended result codes; Qt's driver gives some failures (the commit's) by text only.
        bool ok = false;
        const int code = number.toInt(&ok);
        // A number that is not an integer, is negative, or is 0x10000 or more gives -1 and matches
        // no case; otherwise the low byte turns an extended code into its primary one, e.g. 0x105
        // & 0xFF = 5, SQLITE_BUSY, giving LockWait.
        switch (ok && code >= 0 && code < 0x10000 ? code & 0xFF : -1) {
            case SQLITE_BUSY:
            case SQLITE_LOCKED:
                return DbFault::LockWait;
            case SQLITE_FULL:
                return DbFault::DiskFull;
            case SQLITE_READONLY:
                return DbFault::ReadOnly;
            case SQLITE_CORRUPT:
            case SQLITE_NOTADB:
                return DbFault::Damaged;
            case SQLITE_CANTOPEN:
            case SQLITE_PERM:
            case SQLITE_AUTH:
            case SQLITE_IOERR:
                return DbFault::NoAccess;
            default:
                break;
        }
        // The phrases are tried only after the code matched nothing, covering failures the driver
        // reports by text alone.
        if (says("database is locked")) return DbFault::LockWait;
        if (says("database or disk is full")) return DbFault::DiskFull;
        if (says("readonly database")) return DbFault::ReadOnly;
        if (says("malformed") || says("file is not a database")) return DbFault::Damaged;
        if (says("unable to open database")) return DbFault::NoAccess;
        return DbFault::Other;
    }
    // PostgreSQL's SQLSTATE where the driver gives it, else its words (libpq's own, and the
    // server's as psqlODBC passes them on).
    const QString n = number.trimmed();
    if (n == QLatin1String("55P03") || n == QLatin1String("57014") || says("lock timeout") ||
        says("could not obtain lock"))
        return DbFault::LockWait;
    if (n == QLatin1String("53100") || says("could not extend file")) return DbFault::DiskFull;
    if (n == QLatin1String("25006") || says("read-only transaction")) return DbFault::ReadOnly;
    if (n == QLatin1String("42501") || says("permission denied")) return DbFault::Permission;
    // A role that does not exist counts as a failed login; both phrases must appear, so a message
    // about a database that does not exist falls through to the NoDatabase test below.
    if (n == QLatin1String("28P01") || n == QLatin1String("28000") ||
        says("password authentication failed") || says("no password supplied") ||
        (says("role \"") && says("does not exist")))
        return DbFault::Login;
    if (n == QLatin1String("3D000") || (says("database \"") && says("does not exist")))
        return DbFault::NoDatabase;
    // Host-name and refused tests come before the broad connection-lost list, so a message that
    // also says "could not connect to server" keeps its more specific kind.
    if (says("could not translate host name") || says("name or service not known") ||
        says("temporary failure in name resolution"))
        return DbFault::UnknownHost;
    if (says("connection refused")) return DbFault::Refused;
    // 3709 is the number notOpen uses, so a closed connection classified here reads as
    // ConnectionLost; any SQLSTATE starting "57P" or "08" counts the same.
    if (n.startsWith(QLatin1String("57P")) || n.startsWith(QLatin1String("08")) ||
        n == QLatin1String("3709") || says("terminating connection") ||
        says("server closed the connection") || says("connection to server") ||
        says("no connection to the server") || says("could not receive data") ||
        says("could not send data") || says("the database system is") || says("connection cannot be used") ||
        says("could not connect to server") || says("timeout expired") || says("connection not open") ||
        says("communication link failure") || says("broken pipe") || says("connection reset"))
        return DbFault::ConnectionLost;
    return DbFault::Other;
}

// An error whose fault is set already, such as the ones open and setUpPgSession build, is returned
// untouched so its own text survives; otherwise its number and words pick the fault, and tell
// stores it with that fault's text.
AppError classified(AppError e, bool sqlite) {
    if (e.fault() != DbFault::None) return e;
    const DbFault f = dbFaultOf(e.number(), e.description(), sqlite);
    e.tell(f, dbFaultText(f));
    return e;
}

namespace dbnative {
// For a full disk or read-only database, the user text goes before the database's words, which
// stay in parentheses. The original number is kept, so classified still finds the same fault.
// Engine::Other skips both branches and goes straight to classification with the PostgreSQL rules.
AppError explained(const AppError& e, Engine engine) {
    const QString& n = e.number();
    const QString& text = e.description();
    QString said;
    if (engine == Engine::Sqlite) {
        // Primary or extended result codes; Qt's driver gives some failures (the commit's) by text only.
        bool ok = false;
        const int code = n.toInt(&ok);
        const int primary = ok && code >= 0 && code < 0x10000 ? code & 0xFF : -1;
        // These phrase tests are case-sensitive, unlike the ones in dbFaultOf; a code of -1 from a
        // non-numeric number leaves only the phrase test.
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
    if (said.isEmpty()) return classified(e, engine == Engine::Sqlite);
    // The database's words stay inside the new description, so dbFaultOf's phrase tests still find
    // them.
    return classified(AppError(n, said + "(" + text + ")"), engine == Engine::Sqlite);
}

// Thrown by Recordset whenever it has no reader or stands past the last row.
AppError noCurrentRecord() {
    return AppError(errnum::NoCurrentRecord,
                    "Either BOF or EOF is True, or the current record has been deleted.");
}
}  // namespace dbnative

using namespace dbnative;

// ---- Statements ----

Sql Sql::value(const QVariant& value) {
    // A bare "?" whose value marked() numbers by its position among all marks once parts are
    // joined.
    Sql s(QStringLiteral("?"));
    // NULL as a null text: every driver binds that one.
    s.values_.append(value.isValid() ? value : QVariant(QMetaType::fromType<QString>()));
    return s;
}

// Texts join with nothing between them and values append in order, e.g. "a = " + value(1) + " AND
// b = " + value(2) gives "a = ? AND b = ?" with values [1, 2].
Sql& Sql::operator+=(const Sql& other) {
    text_ += other.text_;
    values_ += other.values_;
    return *this;
}

// An empty list gives an empty Sql; the separator goes only between parts, so three parts get two
// separators, and it adds text but no values.
Sql Sql::join(const QList<Sql>& parts, const QString& separator) {
    Sql out;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) out.text_ += separator;
        out += parts[i];
    }
    return out;
}

namespace {
// Only Int, LongLong, UInt and Double print bare; null or invalid prints NULL, and everything else
// is quoted through fieldText with single quotes doubled, e.g. O'Neil becomes 'O''Neil'.
QString shownValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return QStringLiteral("NULL");
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Double:
            return v.toString();
        default: {
            QString t = fieldText(v);
            t.replace(u'\'', QLatin1String("''"));
            return u'\'' + t + u'\'';
        }
    }
}
}  // namespace

// E.g. "a = ? AND b = '?'" with one value gives "a = $1 AND b = '?'", the quoted "?" left alone.
QString Sql::numberedText() const {
    return marked([](int n) { return u'$' + QString::number(n); });
}

// values_.value(n - 1) gives an invalid QVariant for a mark with no value, so such a mark shows as
// NULL.
QString Sql::shown() const {
    return marked([this](int n) { return shownValue(values_.value(n - 1)); });
}

// With no values the text comes back unchanged, so its "?" marks are neither numbered nor filled.
// The reserve allows about two extra characters per mark, as in "$1". n is raised before each
// call, so the first mark gets 1.
QString Sql::marked(const std::function<QString(int)>& mark) const {
    if (values_.isEmpty()) return text_;
    QString out;
    out.reserve(text_.size() + 2 * values_.size());
    int n = 0;
    const qsizetype size = text_.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text_.at(i);
        // Single and double quotes both open a span, and a doubled quote inside is taken as part
        // of it rather than its end.
        if (c == u'\'' || c == u'"') {
            // A quoted literal or name, its doubled quotes included, is copied as it stands.
            qsizetype j = i + 1;
            while (j < size) {
                if (text_.at(j) == c) {
                    if (j + 1 < size && text_.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // With no closing quote j reaches size, and qMin clips the copy to the end of the
            // text.
            out += QStringView(text_).mid(i, qMin(j + 1, size) - i);
            // i lands on the closing quote, and the loop's ++i then steps past it.
            i = j;
            continue;
        }
        if (c == u'?') {
            out += mark(++n);
            continue;
        }
        out += c;
    }
    return out;
}

// ---- Reading rows ----

namespace {
// Owns its QSqlQuery, so the query lives exactly as long as the record set's reader.
class QueryReader : public RowReader {
  public:
    explicit QueryReader(std::unique_ptr<QSqlQuery> q) : q_(std::move(q)) {}
    bool next() override { return q_->next(); }
    QVariant value(int i) override { return q_->value(i); }
    QString text(int i) override { return fieldText(q_->value(i)); }

  private:
    std::unique_ptr<QSqlQuery> q_;
};
}  // namespace

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::~Recordset() = default;
Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;

// The column record is read before the query moves into the reader, and the raw pointer lets the
// first next() run afterwards; an empty result leaves eof_ true at once.
Recordset::Recordset(std::unique_ptr<QSqlQuery> q) {
    rec_ = q->record();
    auto* raw = q.get();
    r_ = std::make_unique<QueryReader>(std::move(q));
    eof_ = !raw->next();
}

// This constructor calls no next(); hasRow says whether the reader already stands on a row.
Recordset::Recordset(std::unique_ptr<RowReader> r, QSqlRecord rec, bool hasRow)
    : r_(std::move(r)), rec_(std::move(rec)), eof_(!hasRow) {}

// Throws at end of file rather than staying put, so a loop that overruns the last row fails
// loudly.
void Recordset::moveNext() {
    if (!r_ || eof_) throw noCurrentRecord();
    eof_ = !r_->next();
}

// After close, isOpen is false, eof is true and fieldCount is 0; value and text throw.
void Recordset::close() {
    r_.reset();
    rec_.clear();
    eof_ = true;
}

// Only the state is checked; the index goes unchecked to the reader.
void Recordset::check(int) const {
    if (!r_ || eof_) throw noCurrentRecord();
}

QVariant Recordset::value(int i) const {
    check(i);
    return r_->value(i);
}

// Reads the column record alone, so it works with no current row.
QMetaType Recordset::type(int i) const {
    return rec_.field(i).metaType();
}

// Look-up goes through QSqlRecord::indexOf; an unknown name throws 3265 with the name appended,
// and a known one still throws when there is no current row.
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

// NULL and invalid both give empty text, so through this function a NULL reads the same as "".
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

// Closing here removes the Qt connection name, so a later connection never meets a stale one.
DbConnection::~DbConnection() {
    close();
}

// close() first, so reopening reuses name_. On each failure below, db is reset before
// removeDatabase, because Qt expects no QSqlDatabase copy of the connection to remain when it is
// removed.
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
        // SQLite gets a fixed busy wait of 10000 ms and ignores target_.options.
        if (target_.driver == "QSQLITE")
            db.setConnectOptions("QSQLITE_BUSY_TIMEOUT=10000");
        else
            db.setConnectOptions(target_.options);
        // ADO never creates a missing database file; neither do we.
        if (target_.driver == "QSQLITE" && !QFileInfo(target_.databaseName).isFile()) {
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw AppError(3044, "'" + target_.databaseName + "' is not a valid path.")
                .tell(DbFault::NoDatabase, QStringLiteral("找不到資料庫檔案: ") + target_.databaseName);
        }
        // The open failure uses the SQLite rules only for QSQLITE.
        if (!db.open()) {
            AppError err = classified(dbError(db.lastError()), target_.driver == QLatin1String("QSQLITE"));
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(name_);
            throw err;
        }
        // Record sets read straight from the database's own interface where there is one.
        const QVariant h = db.driver()->handle();
        // Native is kept only when one handle was found; with none, native_ stays null and every
        // call goes through Qt's driver.
        auto native = std::make_shared<Native>();
        // PostgreSQL's handle is taken under either type name the driver may report.
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            native->sqlite = *static_cast<sqlite3* const*>(h.constData());
        else if (h.isValid() &&
                 (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
            native->pg = *static_cast<PGconn* const*>(h.constData());
        if (target_.driver == "QSQLITE") registerSqliteFunctions(native->sqlite);
        // The cancel object is made once here, so cancel() from another thread only reads it.
        if (native->pg) native->pgCancel = PQgetCancel(native->pg);
        // Copies the limit held now, so a setReplyLimit made before open carries over.
        native->replyLimitSeconds = replyLimitSeconds_;
        if (native->sqlite || native->pg) native_ = std::move(native);
        // Taken from the driver's DBMS type, so PostgreSQL through ODBC counts too and gets the
        // session setup.
        postgres_ = db.driver()->dbmsType() == QSqlDriver::PostgreSQL;
    }
    // Runs after the block so no db copy is alive when a failed setup's close() removes the
    // connection.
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
        const QString text = QStringLiteral(
            "資料庫連線無法設定 standard_conforming_strings = on,查詢條件中的反斜線可能被當成 SQL "
            "指令的一部分,程式不使用此連線;請系統管理人員檢查資料庫伺服器的設定");
        // The error carries a fault already, so classified leaves its text as is.
        return AppError(errnum::UnsafeSettings, text + "(" + why + ")").tell(DbFault::Other, text);
    };
    QString shown;
    try {
        execute(QStringLiteral("SET standard_conforming_strings = on"));
        // The value is read back rather than trusting that the SET succeeded.
        shown = query(QStringLiteral("SHOW standard_conforming_strings")).text(0);
    } catch (const AppError& e) {
        // Only a server that answered and refused the setting is blamed on it; a connection that
        // broke meanwhile is told as such.
        const DbFault f = e.fault();
        // These faults are rethrown unchanged; any other failure counts as the server refusing the
        // setting.
        if (f == DbFault::ConnectionLost || f == DbFault::NoReply || f == DbFault::LockWait ||
            f == DbFault::Login || f == DbFault::Refused || f == DbFault::NoDatabase)
            throw;
        throw refused(e.description());
    }
    // Any answer but "on", in any case, is refused with the answer in parentheses.
    if (shown.compare(QLatin1String("on"), Qt::CaseInsensitive) != 0) throw refused(shown);
    // A server too old for one of these still works, only without it.
    for (const QString& sql :
         {QStringLiteral("SET lock_timeout = '%1s'").arg(kPgLockTimeoutSeconds),
          QStringLiteral("SET statement_timeout = '%1s'").arg(kPgStatementTimeoutSeconds),
          QStringLiteral("SET tcp_keepalives_idle = 30"), QStringLiteral("SET tcp_keepalives_interval = 10"),
          QStringLiteral("SET tcp_keepalives_count = 3")}) {
        // Each SET runs in turn and its failure is dropped, e.g. lock_timeout becomes '60s' from
        // kPgLockTimeoutSeconds.
        try {
            execute(sql);
        } catch (const AppError&) {
        }
    }
}

// A Native still held and marked silent gives the no-reply error. Otherwise the 3709 error
// classifies as ConnectionLost, by its number and by its words "connection cannot be used".
AppError DbConnection::notOpen() const {
    // A connection shut for a silent server keeps telling that.
    if (native_ && native_->silent)
        return AppError(errnum::NoReply, noReplyText(native_->replyLimitSeconds))
            .tell(DbFault::NoReply, noReplyText(native_->replyLimitSeconds));
    return classified(
        AppError(3709,
                 "The connection cannot be used to perform this operation. It is either closed or "
                 "invalid in this context."));
}

// Stored for the next open and copied into the live Native, so both carry the new value.
void DbConnection::setReplyLimit(int seconds) {
    replyLimitSeconds_ = seconds;
    if (native_) native_->replyLimitSeconds = seconds;
}

// The engine is picked by driver name first, then by postgres_, so PostgreSQL through ODBC gets
// the PostgreSQL explanations.
AppError DbConnection::failure(const QSqlError& e) const {
    return explained(dbError(e), target_.driver == QLatin1String("QSQLITE") ? Engine::Sqlite
                                 : postgres_                                ? Engine::Pg
                                                                            : Engine::Other);
}

// The Native is torn down before Qt's connection. Its handles are nulled before the reset because
// cancel() may hold its own copy of the shared pointer, and that copy must then find no handle to
// use.
void DbConnection::close() {
    if (native_) {
        // Record sets keep their rows; open statements would keep SQLite from closing the file.
        native_->settle();
        finalizeOpenStatements(*native_);
        if (native_->pgCancel) PQfreeCancel(native_->pgCancel);
        native_->pgCancel = nullptr;
        native_->sqlite = nullptr;
        native_->pg = nullptr;
        native_.reset();
    }
    postgres_ = false;
    // Returns when the name was never added or is gone already, so calling close twice, as open
    // and the destructor may, does nothing more.
    if (!QSqlDatabase::contains(name_)) return;
    {
        // false keeps it from reopening, and the block ends this copy before removeDatabase.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        if (db.isOpen()) db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

// True for every driver but QPSQL, ODBC included.
bool DbConnection::streamResults() const {
    return target_.driver != "QPSQL";
}

// database(name, false) only looks the connection up and never opens it.
bool DbConnection::isOpen() const {
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

QSqlDatabase DbConnection::database() const {
    // Whatever runs through Qt's driver needs the connection free.
    if (native_) native_->settle();
    return QSqlDatabase::database(name_, false);
}

// SQLite text passes through sqliteDialect. Without values it runs at once; otherwise it is
// prepared and the values bound by position in their order. Every failure goes through failure().
std::unique_ptr<QSqlQuery> DbConnection::runQt(const Sql& sql, bool forwardOnly) {
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(forwardOnly);
    const QString text = target_.driver == "QSQLITE" ? sqliteDialect(sql.text()) : sql.text();
    if (sql.values().isEmpty()) {
        if (!q->exec(text)) throw failure(q->lastError());
        return q;
    }
    if (!q->prepare(text)) throw failure(q->lastError());
    for (const QVariant& v : sql.values()) q->addBindValue(v);
    if (!q->exec()) throw failure(q->lastError());
    return q;
}

// The native SQLite route is tried first, then native PostgreSQL after settle(), and Qt's driver
// last, streaming unless the driver is QPSQL.
Recordset DbConnection::query(const Sql& sql) {
    if (!isOpen()) throw notOpen();
    if (native_ && native_->sqlite) return querySqlite(sql);
    if (native_ && native_->pg) {
        native_->settle();
        return queryPg(sql);
    }
    return Recordset(runQt(sql, streamResults()));
}

// Only the PostgreSQL handle has a native route here; SQLite statements go through runQt, whose
// database() call settles the native state first.
int DbConnection::execute(const Sql& sql) {
    if (!isOpen()) throw notOpen();
    if (native_ && native_->pg) {
        PGresult* r = native_->run(sql);
        // PQcmdTuples gives empty text for a command without a row count, which toInt reads as 0.
        const int changed = QByteArray(PQcmdTuples(r)).toInt();
        PQclear(r);
        return changed;
    }
    // numRowsAffected gives -1 when the driver cannot tell.
    return runQt(sql, true)->numRowsAffected();
}

// On the direct PostgreSQL route the transaction statements wait for the server as every other
// statement does, within the reply limit.
void DbConnection::beginTransaction() {
    // No isOpen test here; on the Qt route a closed connection fails in transaction() and is
    // reported through failure().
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
        // The thrown error has no fault set, so classifying it sorts it by its words.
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

// A local copy of native_ keeps Native alive even if close runs meanwhile on another thread.
void DbConnection::cancel() {
    const std::shared_ptr<Native> n = native_;
    if (!n) return;
    if (n->sqlite) sqlite3_interrupt(n->sqlite);
    if (n->pgCancel) {
        // Holds PQcancel's error text; whether the request succeeded is not checked.
        char why[256];
        PQcancel(n->pgCancel, why, int(sizeof why));
    }
}

// ---- PreparedCommand ----

PreparedCommand::PreparedCommand(DbConnection& db, const QString& sql, int length)
    : db_(db), sql_(sql), length_(length) {
    // The probe only brings a syntax error to light when the command is built; it is dropped, and
    // execute prepares again each call.
    QSqlQuery probe(db_.database());
    if (!probe.prepare(db_.driverName() == "QSQLITE" ? sqliteDialect(sql_) : sql_))
        throw classified(dbError(probe.lastError()), db_.driverName() == "QSQLITE");
}

Recordset PreparedCommand::execute(const QString& parameter) {
    auto q = std::make_unique<QSqlQuery>(db_.database());
    q->setForwardOnly(db_.streamResults());
    const bool sqlite = db_.driverName() == "QSQLITE";
    if (!q->prepare(sqlite ? sqliteDialect(sql_) : sql_)) throw classified(dbError(q->lastError()), sqlite);
    // The parameter is cut to length_ characters, e.g. 12 characters with a length of 10 keep the
    // first 10.
    q->addBindValue(parameter.left(length_));
    // Failures here go straight to classified, so they get no disk-full or read-only prefix as
    // explained gives.
    if (!q->exec()) throw classified(dbError(q->lastError()), sqlite);
    // The Recordset constructor reads the first row, so eof() is right at once.
    return Recordset(std::move(q));
}
