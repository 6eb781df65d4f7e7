/*
 * Lays out a test installation: the folders, a message catalogue holding the four texts of
 * msgText, business and menu databases, a parameter file, the stored connection, and a user with
 * rights. makeReady runs the steps a normal start needs in order. OtherRunningCopy keeps a process
 * named like the program alive and gives the lock text that process would own.
 */
#include "installation.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QSysInfo>

#include "data/connection.h"
#include "data/conversions.h"
#include "data/schema.h"
#include "platform/settingsstore.h"

namespace {
// Program id under which storeConnection files the connection settings and the connection root.
const char* kApid = "SPCQ31T";
}

// Each id the constructor seeds; any other id gives an empty string.
QString Installation::msgText(const QString& id) {
    if (id == "ProgStopRun") return "程式停止執行";
    if (id == "ErrorNoUserRec") return "使用者資料不存在";
    if (id == "ErrorNoRunRight") return "無執行此程式的權限";
    if (id == "Connect_VXMENU_Fail") return "主選單資料庫連線失敗";
    return QString();
}

Installation::Installation(Backend backend) {
    QDir(root()).mkpath("BIN");
    QDir(root()).mkpath("DAT");
    QDir(root()).mkpath("LOG");
    {
        // The empty catalogue file is created and closed before the connection opens it.
        QFile f(catalogueFile());
        f.open(QIODevice::WriteOnly);
    }
    DbConnection cat;
    cat.open("Provider=SQLite;Data Source=" + catalogueFile() + ";");
    createSuiteSchema(cat, "catalogue");
    // Texts come from msgText, so tests can compare the program's messages against that same
    // function.
    for (const char* id : {"ProgStopRun", "ErrorNoUserRec", "ErrorNoRunRight", "Connect_VXMENU_Fail"})
        cat.execute("INSERT INTO Msg (MsgID, MsgText) VALUES (" + QuotStr(QString(id)) + ", " +
                    QuotStr(msgText(id)) + ")");
    cat.close();
    business = std::make_unique<TestDatabase>(backend, "business");
    menu = std::make_unique<TestDatabase>(backend, "menu");
}

void Installation::writeParams(const QString& extraLines) {
    QFile f(paramFile());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // Lines end in CRLF; extraLines is appended as it is, after the PwdKey line.
    f.write(("[PARAM]\r\nCustName=測試公司\r\nPwdKey=" + pwdKey() + "\r\n" + extraLines).toUtf8());
}

void Installation::storeConnection() {
    const QString cs = business->connectionString();
    const auto fields = parseOleDb(cs);
    const QString password = fields.value("password");
    QString stripped = cs;
    // Removes the password pair case-insensitively, e.g. "Provider=X;Password=pw;Data Source=y;"
    // becomes "Provider=X;Data Source=y;".
    stripped.remove(QRegularExpression("Password=[^;]*;?", QRegularExpression::CaseInsensitiveOption));
    settings::set("SYS", "VX", "APID", kApid);
    settings::set("VEXOR", "ADOCntStr", kApid, stripped);
    // Enciphered with pwdKey, the same key writeParams puts in the parameter file.
    settings::set("VEXOR", "DBPWD", kApid, Encrypt(password, pwdKey()));
    settings::setConnectionRoot(kApid, root());
}

void Installation::handOver(const QString& user, const QString& group) {
    settings::set("SYS", "VX", "VXMENUCNTSTR", menu->connectionString());
    settings::set("SYS", "VX", "GrpID", group);
    settings::set("SYS", "VX", "UserID", user);
}

void Installation::addUser(const QString& user, const QString& group) {
    DbConnection db;
    db.open(menu->connectionString());
    db.execute("INSERT INTO VX_User (UserID, GrpID) VALUES (" + QuotStr(user) + ", " + QuotStr(group) + ")");
}

void Installation::addRight(const QString& group, const QString& progId, const QVariant& rFlag) {
    DbConnection db;
    db.open(menu->connectionString());
    // A null QVariant writes SQL NULL; any other value is put in single quotes, e.g. "Y" gives
    // 'Y'.
    const QString flag = rFlag.isNull() ? QString("NULL") : "'" + rFlag.toString() + "'";
    db.execute("INSERT INTO VX_Right (GrpID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) VALUES (" +
               QuotStr(group) + ", " + QuotStr(progId) + ", " + flag + ", 'Y', 'N', 'Y', 'N', 'Y')");
}

// Parameters and stored connection first, then the menu rows, and the hand-over last.
void Installation::makeReady() {
    writeParams();
    storeConnection();
    addUser("U01", "G1");
    addRight("G1", "SPCQ31", "Y");
    handOver("U01", "G1");
}

OtherRunningCopy::OtherRunningCopy() {
    const QString copy = dir_.filePath("SPCQ31");
    // A copy of sleep named SPCQ31, so the process's name matches the program's; the argument 600
    // keeps it running through the test.
    QFile::copy(QStandardPaths::findExecutable("sleep"), copy);
    QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner);
    p_.start(copy, {"600"});
    p_.waitForStarted();
}

OtherRunningCopy::~OtherRunningCopy() {
    // Killed and waited for, so the process does not outlive the test.
    p_.kill();
    p_.waitForFinished();
}

QByteArray OtherRunningCopy::lockText() const {
    // Process id, program name and host name, one per line, each ending in a newline.
    return QByteArray::number(p_.processId()) + "\nSPCQ31\n" + QSysInfo::machineHostName().toUtf8() + "\n";
}
