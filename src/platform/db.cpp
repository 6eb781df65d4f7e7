#include "platform/db.h"

#include <sqlite3.h>
#include <QAtomicInteger>
#include <QDateTime>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>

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

// ---- Recordset ----

Recordset::Recordset(std::unique_ptr<QSqlQuery> q) : q_(std::move(q)) {
    rec_ = q_->record();
    eof_ = !q_->next();
}

void Recordset::moveNext() {
    if (!q_ || eof_)
        throw AppError(errnum::NoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted.");
    eof_ = !q_->next();
}

void Recordset::close() {
    q_.reset();
    rec_.clear();
    eof_ = true;
}

QVariant Recordset::value(int i) const {
    if (!q_ || eof_)
        throw AppError(errnum::NoCurrentRecord,
                       "Either BOF or EOF is True, or the current record has been deleted.");
    return q_->value(i);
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
    return fieldText(field(name));
}

QString Recordset::text(int i) const {
    return fieldText(value(i));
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
    }
}

void DbConnection::close() {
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
    auto q = std::make_unique<QSqlQuery>(database());
    q->setForwardOnly(streamResults());
    if (!q->exec(target_.driver == "QSQLITE" ? sqliteDialect(sql) : sql)) throw dbError(q->lastError());
    return Recordset(std::move(q));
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
