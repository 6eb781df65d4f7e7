#include "platform/db.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <unordered_set>

namespace {

QString get(const QMap<QString, QString>& m, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        auto it = m.find(QString::fromLatin1(k));
        if (it != m.end()) return it.value();
    }
    return {};
}

QString odbcValue(const QString& v) {
    // Values with separators must be braced in an ODBC string.
    if (v.contains(';') || v.contains('{') || v.contains('}') || v.contains('=')) {
        QString e = v;
        e.replace("}", "}}");
        return "{" + e + "}";
    }
    return v;
}

// The rest of an MSDASQL string is an ODBC connection string or a DSN; SQLOLEDB and MSDAORA
// name their ODBC driver here and give the server under `serverKey`.
QString odbcStringFrom(const QMap<QString, QString>& m, const QString& driver, const QString& serverKey) {
    QStringList parts;
    QMap<QString, QString> rest = m;
    rest.remove("provider");
    rest.remove("persist security info");
    // ADO also accepts the whole ODBC string inside Extended Properties.
    const QString extended = rest.take("extended properties");
    if (!extended.isEmpty()) {
        const auto inner = parseOleDb(extended);
        for (auto it = inner.begin(); it != inner.end(); ++it)
            if (!rest.contains(it.key())) rest.insert(it.key(), it.value());
    }
    if (!driver.isEmpty()) {
        parts << "DRIVER={" + driver + "}";
        const QString server = get(rest, {"data source", "server"});
        if (!server.isEmpty()) parts << serverKey + "=" + odbcValue(server);
        const QString dbName = get(rest, {"initial catalog", "database"});
        if (!dbName.isEmpty()) parts << "DATABASE=" + odbcValue(dbName);
        for (const char* k : {"data source", "server", "initial catalog", "database", "driver"})
            rest.remove(k);
    } else if (rest.contains("driver")) {
        parts << "DRIVER={" + rest.take("driver") + "}";
    } else {
        // The DSN goes first: the ODBC layer reads it before the attributes that override it.
        const QString dsn = rest.contains("dsn") ? rest.take("dsn") : rest.take("data source");
        rest.remove("data source");
        if (!dsn.isEmpty()) parts << "DSN=" + odbcValue(dsn);
    }
    for (auto it = rest.begin(); it != rest.end(); ++it) {
        QString k = it.key();
        if (k == "user id")
            k = "uid";
        else if (k == "password")
            k = "pwd";
        else if (k == "data source")
            k = "dsn";
        parts << k.toUpper() + "=" + odbcValue(it.value());
    }
    return parts.join(';') + ";";
}

// Functions the program's SQL expects of every database.
void sqlLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == ' ') --n;  // trailing blanks do not count
    sqlite3_result_int64(ctx, n);
}

void sqlLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    const QByteArray out = s.left(qMax<qint64>(0, sqlite3_value_int64(argv[1]))).toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void sqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
    const QByteArray out = QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss").toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void registerSqliteFunctions(QSqlDatabase& db) {
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0) return;
    sqlite3* h = *static_cast<sqlite3**>(v.data());
    if (!h) return;
    const int flags = SQLITE_UTF8;
    sqlite3_create_function(h, "len", 1, flags | SQLITE_DETERMINISTIC, nullptr, sqlLen, nullptr, nullptr);
    sqlite3_create_function(h, "spc_left", 2, flags | SQLITE_DETERMINISTIC, nullptr, sqlLeft, nullptr,
                            nullptr);
    sqlite3_create_function(h, "now", 0, flags, nullptr, sqlNow, nullptr, nullptr);
    sqlite3_create_function(h, "getDate", 0, flags, nullptr, sqlNow, nullptr, nullptr);
}

QAtomicInteger<int> connectionCounter;

// LEFT is a join keyword to SQLite's parser, so "left(x, n)" cannot be a function call there.
// Outside quoted literals, such calls are renamed to the registered spc_left.
QString sqliteDialect(const QString& sql) {
    if (!sql.contains(QLatin1String("left"), Qt::CaseInsensitive)) return sql;
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        if ((c == 'l' || c == 'L') &&
            (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == '_')) &&
            QStringView(sql).mid(i, 4).compare(QLatin1String("left"), Qt::CaseInsensitive) == 0) {
            qsizetype j = i + 4;
            while (j < n && sql.at(j).isSpace()) ++j;
            if (j < n && sql.at(j) == '(' &&
                !(i + 4 < n && (sql.at(i + 4).isLetterOrNumber() || sql.at(i + 4) == '_'))) {
                out += QLatin1String("spc_left");
                i += 4;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}
}  // namespace

AppError dbError(const QSqlError& e) {
    QString code = e.nativeErrorCode();
    if (code.isEmpty()) code = QString::number(errnum::ProviderError);
    QString text = e.text().trimmed();
    if (text.isEmpty()) text = "Database error";
    return AppError(code, text);
}

// The OLE DB reading: a value in double or single quotes (the quote doubled inside) or in braces
// ("}}" inside) may hold ";"; a value without them ends at the next ";", blanks trimmed.
QList<OleDbSegment> oleDbSegments(const QString& s) {
    QList<OleDbSegment> out;
    qsizetype i = 0;
    while (i < s.size()) {
        // Empty segments (";;", a leading ";") are skipped, as OLE DB does.
        while (i < s.size() && (s.at(i) == ';' || s.at(i).isSpace())) ++i;
        if (i >= s.size()) break;
        const qsizetype eq = s.indexOf('=', i);
        const qsizetype semi0 = s.indexOf(';', i);
        if (eq < 0) break;
        if (semi0 >= 0 && semi0 < eq) {  // a segment without "=": ignored
            i = semi0 + 1;
            continue;
        }
        OleDbSegment seg;
        seg.keyFrom = i;
        seg.key = s.mid(i, eq - i).trimmed().toLower();
        qsizetype j = eq + 1;
        while (j < s.size() && s.at(j) == ' ') ++j;
        seg.valueFrom = j;
        if (j < s.size() && (s.at(j) == '"' || s.at(j) == '\'' || s.at(j) == '{')) {
            const QChar close = s.at(j) == '{' ? QChar('}') : s.at(j);
            qsizetype k = j + 1;
            for (; k < s.size(); ++k) {
                if (s.at(k) != close) {
                    seg.value += s.at(k);
                } else if (k + 1 < s.size() && s.at(k + 1) == close) {
                    seg.value += close;
                    ++k;
                } else {
                    break;
                }
            }
            // Whatever follows the closing quote up to the ";" is no part of the value, but it is
            // part of the value's text: masking covers it too.
            const qsizetype semi = s.indexOf(';', qMin(k + 1, s.size()));
            seg.valueTo = semi < 0 ? s.size() : semi;
            j = semi < 0 ? s.size() : semi + 1;
        } else {
            const qsizetype semi = s.indexOf(';', j);
            seg.valueTo = semi < 0 ? s.size() : semi;
            seg.value = s.mid(j, seg.valueTo - j).trimmed();
            j = semi < 0 ? s.size() : semi + 1;
        }
        out.push_back(seg);
        i = j;
    }
    return out;
}

namespace {
// "Password", "PWD" and keys ending in them after a blank ("Jet OLEDB:Database Password").
bool isPasswordKey(const QString& key) {
    for (const QLatin1String name : {QLatin1String("password"), QLatin1String("pwd")}) {
        if (key == name) return true;
        if (key.endsWith(name) && key.size() > name.size() && key.at(key.size() - name.size() - 1).isSpace())
            return true;
    }
    return false;
}
}  // namespace

QMap<QString, QString> parseOleDb(const QString& connectionString) {
    QMap<QString, QString> out;
    for (const OleDbSegment& seg : oleDbSegments(connectionString))
        if (!seg.key.isEmpty()) out.insert(seg.key, seg.value);
    return out;
}

QString quoteOleDbValue(const QString& value) {
    const bool plain = !value.contains(';') && !value.startsWith('"') && !value.startsWith('\'') &&
                       !value.startsWith('{') && value.trimmed().size() == value.size();
    if (plain) return value;
    if (!value.contains('"')) return '"' + value + '"';
    if (!value.contains('\'')) return '\'' + value + '\'';
    return '"' + QString(value).replace("\"", "\"\"") + '"';
}

OleDbTarget translateOleDb(const QString& cs, const OdbcDriverNames& names) {
    const auto m = parseOleDb(cs);
    const QString provider = get(m, {"provider"});
    const QString up = provider.toUpper();
    OleDbTarget t;
    t.dataSource = get(m, {"data source"});
    if (up.startsWith("SQLITE") || up.startsWith("MICROSOFT.JET")) {
        // File databases on this platform are SQLite files; a Jet password has no meaning here.
        t.driver = "QSQLITE";
        t.reportedProvider = "SQLite";
        t.databaseName = t.dataSource;
    } else if (cs.indexOf("postgresql", 1, Qt::CaseInsensitive) >= 1 && up != "MSDASQL" &&
               !up.startsWith("MSDASQL")) {
        t.driver = "QPSQL";
        t.reportedProvider = provider;
        t.host = t.dataSource;
        t.databaseName = get(m, {"location", "initial catalog", "database"});
        t.user = get(m, {"user id", "uid", "user"});
        t.password = get(m, {"password", "pwd"});
        bool ok = false;
        const int port = get(m, {"port"}).toInt(&ok);
        if (ok) t.port = port;
        // Doubled quotes must stay the only escape in literals.
        t.options = "connect_timeout=10;options='-c standard_conforming_strings=on'";
    } else if (up.startsWith("MSDASQL")) {
        t.driver = "QODBC";
        t.reportedProvider = "MSDASQL";
        t.databaseName = odbcStringFrom(m, QString(), QString());
        if (t.dataSource.isEmpty())
            t.dataSource = get(parseOleDb(t.databaseName), {"dsn", "server", "servername"});
        t.options = "SQL_ATTR_LOGIN_TIMEOUT=10";
    } else if (up.startsWith("SQLOLEDB")) {
        t.driver = "QODBC";
        t.reportedProvider = "SQLOLEDB.1";
        t.databaseName = odbcStringFrom(
            m, names.sqlServer.isEmpty() ? "ODBC Driver 18 for SQL Server" : names.sqlServer, "SERVER");
        t.options = "SQL_ATTR_LOGIN_TIMEOUT=10";
    } else if (up.startsWith("MSDAORA")) {
        t.driver = "QODBC";
        t.reportedProvider = "MSDAORA.1";
        t.databaseName = odbcStringFrom(m, names.oracle.isEmpty() ? "Oracle" : names.oracle, "DBQ");
        t.options = "SQL_ATTR_LOGIN_TIMEOUT=10";
    } else {
        throw AppError(errnum::ProviderError,
                       "Provider cannot be found. It may not be properly installed. (" +
                           (provider.isEmpty() ? QString("<none>") : provider) + ")");
    }
    return t;
}

QString maskPassword(const QString& cs) {
    QString out;
    qsizetype copied = 0;
    for (const OleDbSegment& seg : oleDbSegments(cs)) {
        QString replacement;
        if (isPasswordKey(seg.key)) {
            replacement = "****";
        } else if (seg.key == "extended properties") {
            // ADO passes a whole ODBC string here, passwords included.
            const QString inner = maskPassword(seg.value);
            if (inner == seg.value) continue;
            replacement = quoteOleDbValue(inner);
        } else {
            continue;
        }
        out += QStringView(cs).mid(copied, seg.valueFrom - copied);
        out += replacement;
        copied = seg.valueTo;
    }
    out += QStringView(cs).mid(copied);
    return out;
}

// ---- Reading rows ----

namespace {
class SqliteReader;
}

struct DbConnection::Native {
    sqlite3* sqlite = nullptr;
    PGconn* pg = nullptr;
    // Statements of SQLite record sets still open: finalized when the connection closes.
    std::unordered_set<SqliteReader*> open;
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
        throw dbError(e);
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

// A whole PostgreSQL result, as Qt's driver takes it; values are converted as that driver does,
// and only when asked. A date reads as text straight from the server's ISO form: no local-time
// conversion, no time-zone look-up.
class PgReader : public RowReader {
  public:
    explicit PgReader(PGresult* r) : r_(r), rows_(PQntuples(r)), cols_(PQnfields(r)) {
        types_.reserve(cols_);
        for (int i = 0; i < cols_; ++i) types_.push_back(PQftype(r, i));
        lastStamp_.resize(cols_);
    }
    ~PgReader() override { PQclear(r_); }
    int rows() const { return rows_; }

    bool next() override { return ++row_ < rows_; }

    QVariant value(int i) override {
        if (!valid(i)) return {};
        const QMetaType type = pgFieldType(types_[i]);
        if (PQgetisnull(r_, row_, i)) return QVariant(type, nullptr);
        const char* val = PQgetvalue(r_, row_, i);
        switch (type.id()) {
            case QMetaType::Bool:
                return QVariant(bool(val[0] == 't'));
            case QMetaType::QString:
                return QString::fromUtf8(val, PQgetlength(r_, row_, i));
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
        if (!valid(i) || PQgetisnull(r_, row_, i)) return {};
        const char* val = PQgetvalue(r_, row_, i);
        const int len = PQgetlength(r_, row_, i);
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
    bool valid(int i) const { return row_ >= 0 && row_ < rows_ && i >= 0 && i < cols_; }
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

    PGresult* r_;
    int rows_, cols_;
    int row_ = 0;
    std::vector<Oid> types_;
    std::vector<Stamp> lastStamp_;
};

QSqlError pgError(PGconn* c, PGresult* r, const char* what) {
    QString msg = QString::fromUtf8(PQerrorMessage(c));
    QString code;
    if (r) {
        code = QString::fromLatin1(PQresultErrorField(r, PG_DIAG_SQLSTATE));
        msg += QString::fromLatin1("(%1)").arg(code);
    }
    return QSqlError(QLatin1String("QPSQL: ") + QLatin1String(what), msg, QSqlError::StatementError, code);
}
}  // namespace

// ---- Recordset ----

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
        if (target_.driver == "QSQLITE") registerSqliteFunctions(db);
        // Record sets read straight from the database's own interface where there is one.
        const QVariant h = db.driver()->handle();
        auto native = std::make_shared<Native>();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3*") == 0)
            native->sqlite = *static_cast<sqlite3* const*>(h.constData());
        else if (h.isValid() &&
                 (qstrcmp(h.typeName(), "PGconn*") == 0 || qstrcmp(h.typeName(), "pg_conn*") == 0))
            native->pg = *static_cast<PGconn* const*>(h.constData());
        if (native->sqlite || native->pg) native_ = std::move(native);
    }
}

void DbConnection::close() {
    if (native_) {
        // Open statements would keep SQLite from closing the file.
        while (!native_->open.empty()) (*native_->open.begin())->finalize();
        native_->sqlite = nullptr;
        native_->pg = nullptr;
        native_.reset();
    }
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
    return QSqlDatabase::database(name_, false);
}

Recordset DbConnection::query(const QString& sql) {
    if (!isOpen())
        throw AppError(3709,
                       "The connection cannot be used to perform this operation. It is either closed or "
                       "invalid in this context.");
    if (native_ && native_->sqlite) return querySqlite(sqliteDialect(sql));
    if (native_ && native_->pg) return queryPg(sql);
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(streamResults());
    if (!q->exec(target_.driver == "QSQLITE" ? sqliteDialect(sql) : sql)) throw dbError(q->lastError());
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
        throw dbError(e);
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
    if (!PQsendQuery(c, sql.toUtf8().constData())) throw dbError(pgError(c, nullptr, "Unable to send query"));
    PGresult* r = PQgetResult(c);
    // Only the first result counts, as with Qt's driver; the rest is read and dropped.
    while (PGresult* more = PQgetResult(c)) PQclear(more);
    const ExecStatusType status = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
        const QSqlError e = pgError(c, r, "Unable to create query");
        PQclear(r);
        throw dbError(e);
    }
    QSqlRecord rec;
    if (status == PGRES_TUPLES_OK)
        for (int i = 0; i < PQnfields(r); ++i)
            rec.append(QSqlField(QString::fromUtf8(PQfname(r, i)), pgFieldType(PQftype(r, i))));
    auto reader = std::make_unique<PgReader>(r);
    const bool hasRow = reader->rows() > 0;
    return Recordset(std::move(reader), std::move(rec), hasRow);
}

int DbConnection::execute(const QString& sql) {
    if (!isOpen())
        throw AppError(3709,
                       "The connection cannot be used to perform this operation. It is either closed or "
                       "invalid in this context.");
    QSqlQuery q(database());
    q.setForwardOnly(true);
    if (!q.exec(target_.driver == "QSQLITE" ? sqliteDialect(sql) : sql)) throw dbError(q.lastError());
    return q.numRowsAffected();
}

void DbConnection::beginTransaction() {
    QSqlDatabase db = database();
    if (!db.transaction()) throw dbError(db.lastError());
}

void DbConnection::commit() {
    QSqlDatabase db = database();
    if (!db.commit()) throw dbError(db.lastError());
}

void DbConnection::rollback() {
    QSqlDatabase db = database();
    if (!db.rollback()) throw dbError(db.lastError());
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
