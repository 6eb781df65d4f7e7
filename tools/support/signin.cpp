#include "support/signin.h"

#include <QDir>
#include <QFileInfo>

#include "data/connection.h"
#include "data/conversions.h"
#include "platform/apperror.h"
#include "platform/db.h"
#include "platform/inifile.h"
#include "platform/settingsstore.h"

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
    c.cntStr = readIniValue(paths.paramFile(), "VXMENU", "CntStr");
    c.menuCntStr = readIniValue(paths.paramFile(), "VXMENU", "MenuCntStr");
    if (c.cntStr.isEmpty()) c.cntStr = paths.businessCntStr();
    if (c.menuCntStr.isEmpty()) c.menuCntStr = paths.menuCntStr();
    return c;
}

namespace {
// An SQLite database that is not there would be created empty by opening it.
QString missingSqliteFile(const QString& cntStr) {
    const auto fields = parseOleDb(cntStr);
    const QString provider = fields.value("provider");
    if (provider.compare("SQLite", Qt::CaseInsensitive) != 0 &&
        !provider.startsWith("Microsoft.Jet", Qt::CaseInsensitive))
        return QString();
    const QString file = fields.value("data source");
    return QFileInfo(file).isFile() ? QString() : file;
}
}  // namespace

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
    const SiteConnections site = siteConnections(paths);
    const QString pwdKey = installationPwdKey(paths);
    if (pwdKey.size() != 6) {
        out.message = "參數檔 " + paths.paramFile() + " 的 [PARAM] PwdKey 須為六個字元";
        return out;
    }
    QString password;
    const QString cntStr =
        splitPassword(s.cntStr.trimmed().isEmpty() ? site.cntStr : s.cntStr.trimmed(), &password);
    if (!s.password.isEmpty()) {
        password = s.password;
    } else if (password.isEmpty()) {
        // The password stored at the last sign-in, deciphered with this installation's key.
        password = Encrypt(settings::get("VEXOR", "DBPWD", s.apid), pwdKey);
    }
    for (const QString& cs : {site.menuCntStr, cntStr}) {
        const QString missing = missingSqliteFile(cs);
        if (!missing.isEmpty()) {
            out.message = "找不到資料庫 " + missing + ",請系統管理人員在參數檔 " + paths.paramFile() +
                          " 的 [VXMENU] 設定連線";
            return out;
        }
    }
    QString group;
    try {
        DbConnection menu;
        menu.open(site.menuCntStr);
        Recordset rs = menu.query("select GrpID from VX_User where UserID = " + QuotStr(user));
        if (rs.eof()) {
            out.message = "查無此使用者資料: " + user;
            return out;
        }
        group = rs.text(0);
    } catch (const AppError& e) {
        out.message = "無法連接主選單資料庫: " + maskPassword(site.menuCntStr) + "\n" + e.description();
        return out;
    }
    out.handOver.apid = s.apid;
    out.handOver.cntStr = cntStr;
    out.handOver.password = password;
    out.handOver.pwdKey = pwdKey;
    out.handOver.menuCntStr = site.menuCntStr;
    out.handOver.userId = user;
    out.handOver.grpId = group;
    out.program = paths.program();
    out.ok = true;
    return out;
}
