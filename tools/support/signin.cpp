/*
 * Checks whether a user may sign in to an installation and gathers what the program needs to
 * connect to it. prepareSignIn works through a fixed chain: the user id, the program file, the
 * parameter file and its PwdKey, and the connections from siteConnections or the caller. It then
 * resolves the password, makes sure no SQLite file is missing, looks up the user in the menu
 * database and opens the business database. The first failing step sets out.message and returns
 * with ok false; only a full pass fills the hand-over. Nothing is written here; the caller stores
 * the hand-over.
 */
#include "support/signin.h"

#include <QDir>
#include <QFileInfo>

#include "data/connection.h"
#include "data/conversions.h"
#include "data/menuqueries.h"
#include "platform/apperror.h"
#include "platform/db.h"
#include "platform/inifile.h"
#include "platform/oledb.h"
#include "platform/settingsstore.h"
#include "startup/rights.h"

// Example: a toolFolder of /opt/x/bin gives /opt/x/lib/spcq31. That folder is returned only when
// its BIN/SPCQ31 is a file; otherwise the result is empty.
QString packagedRoot(const QString& toolFolder) {
    const QString root = QDir::cleanPath(toolFolder + "/../lib/spcq31");
    return QFileInfo(InstallPaths(root).program()).isFile() ? root : QString();
}

QString programToCopy(const QString& toolFolder) {
    const QString packaged = packagedRoot(toolFolder);
    if (!packaged.isEmpty()) return InstallPaths(packaged).program();
    return QDir::cleanPath(toolFolder + "/../app/SPCQ31");
}

QString userDemoRoot() {
    return QDir::homePath() + "/spcq31-demo";
}

SiteConnections siteConnections(const InstallPaths& paths) {
    SiteConnections c;
    // A connection string with host, database, user and password is often longer than 127 characters.
    c.cntStr = readIniValue(paths.paramFile(), "VXMENU", "CntStr", 4096);
    c.menuCntStr = readIniValue(paths.paramFile(), "VXMENU", "MenuCntStr", 4096);
    // An empty or absent key in the parameter file falls back to the installation's own SQLite
    // files under DAT, one key at a time.
    if (c.cntStr.isEmpty()) c.cntStr = paths.businessCntStr();
    if (c.menuCntStr.isEmpty()) c.menuCntStr = paths.menuCntStr();
    return c;
}

namespace {
// An SQLite database that is not there would be created empty by opening it.
QString missingSqliteFile(const QString& cntStr) {
    // Only SQLite and Microsoft.Jet providers are checked, because for them the data source is a
    // local file. Any other provider, and any file that exists, yields an empty string.
    const auto fields = parseOleDb(cntStr);
    const QString provider = fields.value("provider");
    if (provider.compare("SQLite", Qt::CaseInsensitive) != 0 &&
        !provider.startsWith("Microsoft.Jet", Qt::CaseInsensitive))
        return QString();
    const QString file = fields.value("data source");
    return QFileInfo(file).isFile() ? QString() : file;
}
}  // namespace

QString withStoredPassword(const QString& cntStr, const QString& password) {
    // As the program adds the deciphered password to the stored string.
    if (cntStr.contains("Password=", Qt::CaseInsensitive)) return cntStr;
    const QString pwd = quoteOleDbValue(password);
    // Jet providers take the password under their own "Jet OLEDB:Database Password" key; every
    // other provider gets a plain Password=.
    if (cntStr.indexOf(".Jet.", 1, Qt::CaseInsensitive) >= 1)
        return cntStr + ";Jet OLEDB:Database Password=" + pwd + ";";
    return cntStr + ";Password=" + pwd + ";";
}

QString connectFailureText(const QString& cntStr, const QString& password, const QString& driverText) {
    const QString t = driverText.toLower();
    QString why = "無法連接業務資料庫";
    // The tests run in order and the first match wins. A PostgreSQL "relation ... does not exist"
    // therefore counts as a missing table, not a missing database, because "relation" is tested
    // before "does not exist".
    if (t.contains("password authentication failed") || t.contains("no password supplied") ||
        t.contains("authentication failed") || t.contains("28p01"))
        why = "業務資料庫的使用者或密碼不正確,請重新輸入密碼";
    else if (t.contains("no such table") || t.contains("relation") || t.contains("42p01"))
        why = "業務資料庫中沒有報價資料 (SUPP_PO),請檢查資料庫連線";
    else if (t.contains("does not exist") || t.contains("3d000"))
        why = "業務資料庫不存在,請檢查資料庫連線";
    else if (t.contains("could not connect") || t.contains("connection refused") ||
             t.contains("could not translate host name") || t.contains("timeout") ||
             t.contains("timed out") || t.contains("no route to host") ||
             t.contains("network is unreachable"))
        why = "連不上業務資料庫的伺服器,請檢查資料庫連線或洽系統管理人員";
    else if (t.contains("not a database") || t.contains("file is not") || t.contains("malformed"))
        why = "業務資料庫檔案無法讀取";
    // The driver's own words stay for the administrator, without the password.
    QString detail = driverText.trimmed();
    // Every occurrence of the password in the driver's text is replaced, not just the first.
    if (!password.isEmpty()) detail.replace(password, "****");
    return why + "\n" + maskPassword(cntStr) + (detail.isEmpty() ? QString() : "\n(" + detail + ")");
}

SignInOutcome prepareSignIn(const SignIn& s) {
    SignInOutcome out;
    const QString user = s.userId.trimmed();
    if (user.isEmpty()) {
        out.message = "請輸入使用者代號";
        return out;
    }
    const InstallPaths paths(s.root);
    if (!QFileInfo(paths.program()).isExecutable()) {
        out.message = "此安裝位置沒有程式: " + paths.program();
        return out;
    }
    if (QFileInfo(paths.paramFile()).isFile() && !QFileInfo(paths.paramFile()).isReadable()) {
        // The installed package lets the members of its group read it.
        out.message =
            "無法讀取參數檔 " + paths.paramFile() + ",請系統管理人員將您加入程式使用者的群組 (spcq31)";
        return out;
    }
    const SiteConnections site = siteConnections(paths);
    const QString pwdKey = installationPwdKey(paths);
    // The key length is checked before any password is deciphered with it.
    if (pwdKey.size() != 6) {
        out.message = "參數檔 " + paths.paramFile() + " 的 [PARAM] PwdKey 須為六個字元";
        return out;
    }
    QString password;
    const QString cntStr =
        splitPassword(s.cntStr.trimmed().isEmpty() ? site.cntStr : s.cntStr.trimmed(), &password);
    // Order of precedence: a password typed in the window, then a Password= split out of the
    // connection string, then the value stored at the last sign-in for this apid, run through
    // Encrypt with the installation's key.
    if (!s.password.isEmpty()) {
        password = s.password;
    } else if (password.isEmpty()) {
        // The password stored at the last sign-in, deciphered with this installation's key.
        password = Encrypt(settings::cipheredPassword(s.apid), pwdKey);
    }
    // The menu database is checked before the business one, so a missing menu file is reported
    // first.
    for (const QString& cs : {site.menuCntStr, cntStr}) {
        const QString missing = missingSqliteFile(cs);
        if (!missing.isEmpty()) {
            out.message = "找不到資料庫 " + missing + ",請系統管理人員在參數檔 " + paths.paramFile() +
                          " 的 [VXMENU] 設定連線";
            return out;
        }
    }
    QString userId, group;
    try {
        DbConnection menu;
        menu.open(site.menuCntStr);
        DataContext dialect;
        SetDBType(dialect, &menu);
        // The id as the user's record spells it ("u01" is U01), with his group.
        for (const MenuUser& u : menureads::users(menu, dialect, user)) {
            // The first record is kept unless a later one spells the id exactly as typed. For
            // "u01" with only "U01" on file, userId becomes "U01".
            if (userId.isEmpty() || u.userId == user) {
                userId = u.userId;
                group = u.grpId;
            }
        }
        if (userId.isEmpty()) {
            out.message = "查無此使用者資料: " + user;
            return out;
        }
    } catch (const AppError& e) {
        out.message = "無法連接主選單資料庫: " + maskPassword(site.menuCntStr) + "\n" + e.description();
        return out;
    }
    // The business connection is tried here, so that a wrong password is said in this window and
    // never stored for the next sign-in.
    try {
        DbConnection business;
        business.open(withStoredPassword(cntStr, password));
        // An SQLite file is only read at the first statement.
        business.query("select count(*) from SUPP_PO where 1 = 0");
    } catch (const AppError& e) {
        out.message = connectFailureText(cntStr, password, e.description());
        return out;
    }
    out.handOver.apid = s.apid;
    out.handOver.cntStr = cntStr;
    out.handOver.password = password;
    out.handOver.pwdKey = pwdKey;
    out.handOver.menuCntStr = site.menuCntStr;
    out.handOver.userId = userId;
    out.handOver.grpId = group;
    out.handOver.root = paths.root;
    out.program = paths.program();
    out.ok = true;
    return out;
}
