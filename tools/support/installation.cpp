/*
 * Prepares a demo installation folder and the hand-over that lets the program use it.
 * createInstallation makes the BIN, DAT and LOG folders and writes the parameter file, message
 * catalogue and menu database only when they are absent. It rebuilds the business database
 * whenever businessFits rejects it, and copies the program binary in. Every file it touches is
 * reported in InstallReport as created or reused. The other helpers split a password out of an OLE
 * DB connection string or add one to it, take a password from standard input or the environment,
 * store the hand-over in the settings with the password encrypted under the installation's PwdKey,
 * and start the program detached from the caller's streams.
 */
#include "support/installation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>

#include "data/connection.h"
#include "data/conversions.h"
#include "data/schema.h"
#include "platform/db.h"
#include "platform/inifile.h"
#include "platform/oledb.h"
#include "platform/settingsstore.h"

// The root is made absolute and cleaned, so relative paths or a trailing slash give the same
// folders.
InstallPaths::InstallPaths(const QString& r)
    : root(QDir::cleanPath(QDir(r).absolutePath())),
      bin(root + "/BIN"),
      dat(root + "/DAT"),
      log(root + "/LOG") {}

// These connection strings carry no password.
QString InstallPaths::businessCntStr() const {
    return "Provider=SQLite;Data Source=" + businessDb();
}
QString InstallPaths::menuCntStr() const {
    return "Provider=SQLite;Data Source=" + menuDb();
}

namespace {

void mkdir(const QString& path, InstallReport& r) {
    // A folder that already exists is not reported. mkpath also creates missing parent folders.
    if (QFileInfo(path).isDir()) return;
    if (!QDir().mkpath(path)) throw AppError(errnum::FileAccess, "cannot create folder " + path);
    r.created << path;
}

// A new, empty SQLite file with the suite's tables of `which`, left open in `db`.
void newDatabase(const QString& file, const QString& which, DbConnection& db) {
    // Any existing file is truncated first, so the schema is created in an empty database.
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(errnum::FileAccess, "cannot create " + file + ": " + f.errorString());
    f.close();
    db.open("Provider=SQLite;Data Source=" + file);
    createSuiteSchema(db, which);
}

}  // namespace

void writeCatalogue(const QString& file) {
    DbConnection db;
    newDatabase(file, "catalogue", db);
    // ProgStopRun is the message that commandline::openDatabase adds after a refused rights check.
    const char* const rows[][2] = {
        {"ProgStopRun", "程式停止執行!"},
        {"ErrorNoUserRec", "查無此使用者資料,請洽系統管理人員!"},
        {"ErrorNoRunRight", "您沒有執行本程式的權限!"},
        {"Connect_VXMENU_Fail", "無法連接主選單資料庫!"},
    };
    for (const auto& row : rows)
        db.execute("insert into Msg (MsgID, MsgText) values (" + textValue(QString::fromUtf8(row[0])) + ", " +
                   textValue(QString::fromUtf8(row[1])) + ")");
}

namespace {

void writeMenu(const QString& file) {
    DbConnection db;
    newDatabase(file, "menu", db);
    // The demo user and U02 are in the demo group, which gets every flag on SPCQ31. U03 is in
    // GUEST, whose only Y flag is QFlag.
    db.execute(
        QString::fromUtf8("insert into VX_User (UserID, UserName, GrpID) values ('%1', '王小明', '%2')")
            .arg(demoUser(), demoGroup()));
    db.execute(
        QString::fromUtf8("insert into VX_User (UserID, UserName, GrpID) values ('U02', '李美玲', '%1')")
            .arg(demoGroup()));
    db.execute(
        QString::fromUtf8("insert into VX_User (UserID, UserName, GrpID) values ('U03', '陳志豪', 'GUEST')"));
    db.execute(QString("insert into VX_Right (GrpID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
                       "values ('%1', 'SPCQ31', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')")
                   .arg(demoGroup()));
    db.execute(
        "insert into VX_Right (GrpID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) "
        "values ('GUEST', 'SPCQ31', 'N', 'N', 'N', 'N', 'Y', 'N')");
}

void writeParamFile(const QString& file) {
    QString key;
    const QString alphabet = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    // The alphabet has 32 symbols and leaves out I, O, 0 and 1. Each writing makes a new key, but
    // createInstallation writes this file only when it is absent. That keeps the key under which a
    // stored password was encrypted.
    for (int i = 0; i < 6; ++i) key += alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size())));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw AppError(errnum::FileAccess, "cannot create " + file + ": " + f.errorString());
    QTextStream out(&f);
    out << "[PARAM]\n"
        << QString::fromUtf8("CustName=威克斯實業股份有限公司\n")
        << QString::fromUtf8("CorpName=威克斯實業\n") << "Calendar=YYYY/MM/DD\n"
        << "DateSep=/\n"
        << "LogoFile=\n"
        << "VXMSG=VXMSG.MDB\n"
        << "PwdKey=" << key << "\n";
}

// The business database fits when it was made for this size, has the tables of this version (the
// award log kept by the database) and holds next month's quotations.
bool businessFits(const InstallPaths& paths, const InstallOptions& o) {
    if (!QFileInfo(paths.businessDb()).isFile()) return false;
    try {
        DbConnection db;
        db.open(paths.businessCntStr());
        // These two queries throw when the log tables are missing. The catch then turns that into
        // false, and the business database is rebuilt.
        db.query("select count(*) from SUPP_PO_LOG");
        db.query("select count(*) from SUPP_PO_LOG_ROWS");
        Recordset rs = db.query("select ParamValue from xxPARAM where ParamID = 'DemoSize'");
        // A database made for another size, or one without the DemoSize row, does not fit.
        if (rs.eof() || rs.text(0) != o.sizeName) return false;
        const QString b = nextMonthBegin(o.today).toString("yyyy/MM/dd") + " 00:00:00";
        Recordset n = db.query("select count(*) from SUPP_PO where PODateB = " + textValue(b));
        // The text compared is the same midnight form the generator stores. A database generated
        // in an earlier month has no rows for the new next month, so it is rebuilt.
        return !n.eof() && n.value(0).toLongLong() > 0;
    } catch (const AppError&) {
        return false;
    }
}

void writeBusiness(const InstallPaths& paths, const InstallOptions& o) {
    QFile::remove(paths.businessDb());
    {
        DbConnection db;
        newDatabase(paths.businessDb(), "business", db);
    }
    generateBusinessData(paths.businessDb(), o.size, o.today);
    DbConnection db;
    db.open(paths.businessCntStr());
    // DemoSize is written only after generation succeeds. A database whose generation threw
    // therefore lacks it, and businessFits rejects it the next time.
    db.execute("insert into xxPARAM (ParamID, ParamValue) values ('DemoSize', " + textValue(o.sizeName) +
               ")");
    // The award log kept by the database, as a site installs it once its data is there.
    createSuiteSchema(db, "audit");
}

// A copy, not a link: the program finds DAT and LOG beside the folder of its resolved file.
void copyProgram(const InstallPaths& paths, const QString& binary, InstallReport& r) {
    if (binary.isEmpty() || !QFileInfo(binary).isFile()) return;
    const QFileInfo source(binary), target(paths.program());
    // A real file of the same size and no older than the source is kept. A symbolic link is always
    // replaced by a copy.
    if (target.isFile() && !target.isSymLink() && target.size() == source.size() &&
        target.lastModified() >= source.lastModified()) {
        r.reused << paths.program();
        return;
    }
    // The copy goes to a .new file first, so a failed copy leaves the existing program in place.
    const QString part = paths.program() + ".new";
    QFile::remove(part);
    if (!QFile::copy(source.absoluteFilePath(), part))
        throw AppError(errnum::FileAccess, "cannot copy " + binary + " to " + part);
    QFile::remove(paths.program());
    if (!QFile::rename(part, paths.program()))
        throw AppError(errnum::FileAccess, "cannot write " + paths.program());
    r.created << paths.program();
}

}  // namespace

InstallReport createInstallation(const InstallPaths& paths, const InstallOptions& o) {
    InstallReport r;
    mkdir(paths.bin, r);
    mkdir(paths.dat, r);
    mkdir(paths.log, r);
    // `make` receives the file path. Only files that did not exist before are reported as created.
    auto once = [&](const QString& file, auto make) {
        if (QFileInfo(file).isFile()) {
            r.reused << file;
        } else {
            make(file);
            r.created << file;
        }
    };
    once(paths.paramFile(), writeParamFile);
    once(paths.catalogue(), writeCatalogue);
    once(paths.menuDb(), writeMenu);
    if (businessFits(paths, o)) {
        r.reused << paths.businessDb();
    } else {
        writeBusiness(paths, o);
        r.created << paths.businessDb();
    }
    copyProgram(paths, o.programBinary, r);
    return r;
}

QString installationPwdKey(const InstallPaths& paths) {
    return readIniValue(paths.paramFile(), "PARAM", "PwdKey");
}

QString splitPassword(const QString& connectionString, QString* password) {
    QStringList kept;
    // Password and pwd segments are taken out; if several are present, the last one's value is
    // kept. The other segments are cut from the original text by their offsets, so their quoting
    // is preserved. The result has no trailing ';'.
    for (const OleDbSegment& seg : oleDbSegments(connectionString)) {
        if (seg.key == "password" || seg.key == "pwd") {
            if (password) *password = seg.value;
        } else {
            kept << connectionString.mid(seg.keyFrom, seg.valueTo - seg.keyFrom);
        }
    }
    return kept.join(';');
}

bool passwordFromStdinOrEnvironment(bool fromStdin, QString* password) {
    if (fromStdin) {
        // The first line is taken even when it is empty, and true is returned.
        QTextStream in(stdin);
        *password = in.readLine();
        return true;
    }
    // A variable that is set but empty still counts, and gives an empty password.
    if (!qEnvironmentVariableIsSet("SPC_DB_PASSWORD")) return false;
    *password = qEnvironmentVariable("SPC_DB_PASSWORD");
    return true;
}

QString addPassword(const QString& connectionString, const QString& password) {
    if (parseOleDb(connectionString).contains(QStringLiteral("password"))) return connectionString;
    QString out = connectionString.trimmed();
    // A separator is added only when one is needed. For example, "Provider=SQLite;Data Source=x"
    // becomes "Provider=SQLite;Data Source=x;Password=…;", with the value quoted.
    if (!out.isEmpty() && !out.endsWith(';')) out += ';';
    return out + "Password=" + quoteOleDbValue(password) + ";";
}

void writeHandOver(const HandOver& h) {
    // The password is stored encrypted with the installation's PwdKey. The root is stored as an
    // absolute path, or left empty, and commandline::openDatabase compares it canonically with
    // --root.
    settings::setConnection(h.apid, h.cntStr, Encrypt(h.password, h.pwdKey));
    settings::setConnectionRoot(h.apid, h.root.isEmpty() ? QString() : QFileInfo(h.root).absoluteFilePath());
    settings::setHandOver({h.apid, h.userId, h.grpId, h.menuCntStr});
}

HandOver demoHandOver(const InstallPaths& paths) {
    HandOver h;
    h.cntStr = paths.businessCntStr();
    h.password = demoDbPassword();
    h.pwdKey = installationPwdKey(paths);
    h.menuCntStr = paths.menuCntStr();
    h.userId = demoUser();
    h.grpId = demoGroup();
    h.root = paths.root;
    return h;
}

bool startProgram(const QString& programFile) {
    // The program keeps none of the starter's standard streams: `vxdemo ... | tee log` ends when the
    // starter does, not when the program ends. The program tells its faults in boxes and its log.
    QProcess p;
    p.setProgram(programFile);
    // The working directory is the program's own folder.
    p.setWorkingDirectory(QFileInfo(programFile).absolutePath());
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

bool displayAvailable() {
    // A non-empty DISPLAY or WAYLAND_DISPLAY counts as a display, and so does a QT_QPA_PLATFORM
    // that is set, even to an empty value.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariableIsSet("QT_QPA_PLATFORM");
}

QString noDisplayAdvice() {
    return QStringLiteral(
        "No display to show the program on. Start it from a desktop session, or from a VNC viewer\n"
        "connected to a desktop session on this machine, so that you can see and use its windows.\n"
        "To only prepare an installation and the hand-over, pass --no-start.");
}
