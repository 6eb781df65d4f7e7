#include "data/connection.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <vector>

#include "data/codecase.h"
#include "data/conversions.h"
#include "data/locking.h"
#include "platform/errorlog.h"
#include "platform/inifile.h"
#include "platform/settingsstore.h"

Dialect dialectForCode(const QString& code) {
    if (code == "SQLOLED") return {"MS_SQL", "getDate()", "'", "%", " SELECT @@IDENTITY AS 'NewRNo' "};
    if (code == "MSDAORA") return {"ORACLE", "SYSDATE", "TO_DATE", "%", " SELECT @@IDENTITY AS 'NewRNo' "};
    if (code == "MSDASQL") return {"PG_SQL", "now()", "'", "%", " SELECT lastval() AS NewRNo "};
    if (code == "MICROSO") return {"ACCESS", "now()", "#", "%", " SELECT @@IDENTITY AS 'NewRNo' "};
    if (code == "POSTGRE") return {"PG_SQL", "now()", "'", "%", " SELECT lastval() AS NewRNo "};
    if (code == "SQLITE")
        return {"SQLITE", "strftime('%Y/%m/%d %H:%M:%S','now','localtime')", "'", "%",
                " SELECT last_insert_rowid() AS NewRNo "};
    return {"SQL_DB", "getDate()", "'", "%", " SELECT @@IDENTITY AS 'NewRNo' "};
}

QString providerCode(const QString& providerName, const QString& connectionString) {
    if (connectionString.indexOf("PostgreSQL", 1, Qt::CaseInsensitive) >= 1) return "POSTGRE";
    return providerName.left(7).toUpper();
}

bool ConnectADO(const DataContext& ctx, const QString& connectionString, std::unique_ptr<DbConnection>& out,
                AppError* failure) {
    out = std::make_unique<DbConnection>();
    try {
        OdbcDriverNames names;
        names.sqlServer = readIniValue(ctx.gvParamFile, "PARAM", "SQLServerODBC");
        names.oracle = readIniValue(ctx.gvParamFile, "PARAM", "OracleODBC");
        out->open(connectionString, names);
        return true;
    } catch (...) {
        // A driver may quote the connection string back; the log never shows a password.
        AppError err = errorlog::fromException(std::current_exception());
        QString text = err.description();
        const auto keys = parseOleDb(connectionString);
        for (const char* k : {"password", "pwd", "jet oledb:database password"}) {
            const QString pw = keys.value(QString::fromLatin1(k));
            if (!pw.isEmpty()) text.replace(pw, "****");
        }
        AppError masked(err.number(), text);
        if (err.fault() != DbFault::None) masked.tell(err.fault(), err.told());
        errorlog::write(ctx.gvErrFile, "ConnectADO", masked);
        if (failure) *failure = masked;
        return false;
    }
}

bool reopenIfLost(DataContext& ctx) {
    if (!locking::isConnectionLost(ctx)) return true;
    if (ctx.gvCntStr.isEmpty()) return false;
    std::unique_ptr<DbConnection> fresh;
    if (!ConnectADO(ctx, ctx.gvCntStr, fresh)) return false;
    ctx.gvConn = std::move(fresh);
    return true;
}

QString connectionLostText() {
    return dbFaultText(DbFault::ConnectionLost);
}

void SetDBType(DataContext& ctx, const DbConnection* conn, const QString& overrideCode) {
    const DbConnection* c = conn ? conn : ctx.gvConn.get();
    if (!c) throw AppError(91, "Object variable or With block variable not set");
    QString code = providerCode(c->provider(), c->connectionString());
    if (!overrideCode.isEmpty()) code = overrideCode;
    ctx.dialect = dialectForCode(code);
    const QString driver = c->driverName();
    ctx.dialect.besideReads = driver == QLatin1String("QSQLITE") || driver == QLatin1String("QPSQL");
    ctx.dialect.notifications = driver == QLatin1String("QPSQL") && ctx.dialect.pg();
}

ConnectOutcome openProgramConnection(DataContext& ctx, const QString& keyArg) {
    const auto refused = [&ctx](const QString& text) {
        ctx.gvMsg = text;
        return ConnectOutcome{false, text};
    };
    const QString key = keyArg.isEmpty() ? settings::handOver().apid : keyArg;
    ctx.gvCntStr = settings::connectionString(key);
    const QString stored = settings::cipheredPassword(key);
    if (ctx.gvCntStr.isEmpty()) return refused("未設定連線字串!\r\n請系統管理人員檢查主選單系統設定");
    if (!stored.isEmpty()) {
        // The key that deciphers the stored password is a setting of the installation.
        const QString pwdKey = readIniValue(ctx.gvParamFile, "PARAM", "PwdKey");
        if (pwdKey.isEmpty())
            return refused("未設定密碼金鑰!\r\n請系統管理人員檢查參數檔 " + ctx.gvParamFile +
                           " 的 [PARAM] PwdKey");
        ctx.gvDBPwd = Encrypt(stored, pwdKey);
    } else {
        ctx.gvDBPwd.clear();
    }
    if (!ctx.gvCntStr.contains("Password=", Qt::CaseInsensitive)) {
        // Quoted where the password has a ";", a leading quote or brace, or blanks at its ends.
        const QString pwd = quoteOleDbValue(ctx.gvDBPwd);
        if (ctx.gvCntStr.indexOf(".Jet.", 1, Qt::CaseInsensitive) >= 1)
            ctx.gvCntStr += ";Jet OLEDB:Database Password=" + pwd + ";";
        else
            ctx.gvCntStr += ";Password=" + pwd + ";";
    }
    // The password never shows in the box; the fault is told in its own words, the driver's in the log.
    AppError failure(0, QString());
    if (!ConnectADO(ctx, ctx.gvCntStr, ctx.gvConn, &failure))
        return refused("連線失敗!\r\n" + maskPassword(ctx.gvCntStr) + "\r\n" + failure.told());
    return {true, QString()};
}

namespace {
// The suite's workstations cipher in their ANSI code page, Big5: a character's code is one byte for
// ASCII and two for a Big5 character; anything else keeps its UTF-16 value. Both directions are
// kept for every UTF-16 unit, so a cipher step is two look-ups.
struct CodePage {
    std::vector<char16_t> codeOf = std::vector<char16_t>(0x10000);  // unit -> code
    std::vector<char16_t> unitOf = std::vector<char16_t>(0x10000);  // code -> unit

    CodePage() {
        for (uint u = 0; u < 0x10000; ++u) {
            codeOf[u] = char16_t(u);
            if (u >= 0x80) {
                QStringEncoder enc("Big5");
                const QChar c{char16_t(u)};
                const QByteArray b = enc.isValid() ? enc.encode(QStringView(&c, 1)) : QByteArray();
                if (enc.isValid() && !enc.hasError() && b.size() == 2)
                    codeOf[u] = char16_t((uchar(b[0]) << 8) | uchar(b[1]));
            }
            unitOf[u] = char16_t(u);
            if (u >= 0x8140 && u <= 0xFEFE) {
                QStringDecoder dec("Big5");
                const char b[2] = {char(u >> 8), char(u & 0xFF)};
                const QString t = dec.isValid() ? dec.decode(QByteArrayView(b, 2)) : QString();
                if (dec.isValid() && !dec.hasError() && t.size() == 1 &&
                    t.at(0) != QChar::ReplacementCharacter)
                    unitOf[u] = t.at(0).unicode();
            }
        }
    }
    // The XOR of the two codes, read back as a character.
    char16_t xorStep(char16_t unit, char16_t keyCode) const {
        return unitOf[char16_t(codeOf[unit] ^ keyCode)];
    }
};

const CodePage& codePage() {
    static const CodePage page;
    return page;
}

// One key character's cipher, an involution on UTF-16 units. Where the XOR step gives a character
// whose own XOR step comes back, it is the XOR step, as always. For the rest (Big5 codes and UTF-16
// values overlap, so the step does not always come back) the units of each block of 256 that do
// not come back are paired among themselves in order; a surrogate half pairs only with its like.
char16_t cipherUnit(char16_t u, char16_t keyCode) {
    const CodePage& cp = codePage();
    const auto comesBack = [&](uint v) { return cp.xorStep(cp.xorStep(char16_t(v), keyCode), keyCode) == v; };
    const char16_t once = cp.xorStep(u, keyCode);
    if (cp.xorStep(once, keyCode) == u) return once;
    const uint block = u & 0xFF00;
    int open = -1;  // the first of a pair, waiting for its second
    for (uint v = block; v < u; ++v)
        if (!comesBack(v)) open = open < 0 ? int(v) : -1;
    if (open >= 0) return char16_t(open);
    for (uint v = uint(u) + 1; v <= (block | 0xFF); ++v)
        if (!comesBack(v)) return char16_t(v);
    return u;  // the last of an odd number
}
}  // namespace

QString Encrypt(const QString& text, const QString& key) {
    if (text.isEmpty() || key.isEmpty()) return text.isEmpty() ? QString() : text;
    const CodePage& cp = codePage();
    QString out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        out[i] = QChar(cipherUnit(text.at(i).unicode(), cp.codeOf[key.at(i % key.size()).unicode()]));
    return out;
}

bool getParamValue(const DataContext& ctx, const QString& paramId, QString& value) {
    try {
        const Sql sql =
            "Select * " + QString(" from xxPARAM") + " WHERE " + codecase::equals(ctx, "ParamID", paramId);
        Recordset rs = ctx.conn().query(sql);
        if (rs.eof()) return false;
        value = rs.text("ParamValue");
        return !value.isEmpty();
    } catch (...) {
        errorlog::write(ctx.gvErrFile, "getParamValue", errorlog::fromException(std::current_exception()));
        return false;
    }
}
