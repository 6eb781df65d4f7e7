#include "platform/oledb.h"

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
        // Doubled quotes must stay the only escape in literals. Keepalives find a broken network
        // within about a minute, also while a statement waits for its answer.
        t.options =
            "connect_timeout=10;keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;"
            "options='-c standard_conforming_strings=on'";
    } else if (up.startsWith("MSDASQL")) {
        t.driver = "QODBC";
        t.reportedProvider = "MSDASQL";
        t.databaseName = odbcStringFrom(m, QString(), QString());
        // psqlODBC's keepalives, unless the string sets its own; other drivers ignore the keys.
        const auto odbcKeys = parseOleDb(t.databaseName);
        if (!odbcKeys.contains("keepalivetime")) t.databaseName += "KeepaliveTime=30;";
        if (!odbcKeys.contains("keepaliveinterval")) t.databaseName += "KeepaliveInterval=10;";
        // Nor does psqlODBC write its communication and debug logs to /tmp on every connection (a
        // driver installed with CommLog=1), unless the site's string asks for them.
        if (!odbcKeys.contains("commlog")) t.databaseName += "CommLog=0;";
        if (!odbcKeys.contains("debug")) t.databaseName += "Debug=0;";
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
