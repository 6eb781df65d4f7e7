#include <gtest/gtest.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "data/connection.h"
#include "installation.h"
#include "platform/settingsstore.h"

namespace {
struct Ran {
    int exitCode = -1;
    QString out;
};

Ran run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {}) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setProcessEnvironment(env.isEmpty() ? QProcessEnvironment::systemEnvironment() : env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start();
    // A window that waits for an answer would hang here; the limit turns that into a failure.
    if (!p.waitForFinished(90000)) p.kill();
    p.waitForFinished();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAll())};
}
}  // namespace

// The package scripts/test builds (SPC_PACKAGE_DEB), unpacked into a scratch folder: its files are where
// the desktop expects them, and its program, handed a user by its own vxmenu, starts to its main window.
TEST(InstalledPackage, UnpackedProgramStartsToItsMainWindow) {
    const QString deb = qEnvironmentVariable("SPC_PACKAGE_DEB");
    if (deb.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "SPC_PACKAGE_DEB not set";
        GTEST_SKIP() << "no package (scripts/test builds one and sets SPC_PACKAGE_DEB)";
    }
    QTemporaryDir scratch;
    const Ran unpack = run("dpkg-deb", {"-x", deb, scratch.path()});
    ASSERT_EQ(unpack.exitCode, 0) << unpack.out.toStdString();
    const QString usr = scratch.path() + "/usr";
    const QString root = usr + "/lib/spcq31";
    for (const QString& f : {root + "/BIN/SPCQ31", usr + "/bin/vxmenu", usr + "/bin/spcq31-report"})
        EXPECT_TRUE(QFileInfo(f).isExecutable()) << f.toStdString();
    for (const QString& f : {root + "/BIN/VXMSG.MDB", usr + "/share/applications/tw.vexor.spcq31.desktop",
                             usr + "/share/metainfo/tw.vexor.spcq31.metainfo.xml",
                             usr + "/share/icons/hicolor/48x48/apps/tw.vexor.spcq31.png",
                             usr + "/share/icons/hicolor/scalable/apps/tw.vexor.spcq31.svg"})
        EXPECT_TRUE(QFileInfo(f).isFile()) << f.toStdString();
    EXPECT_EQ(QFileInfo(root + "/DAT").symLinkTarget(), "/etc/spcq31");
    EXPECT_EQ(QFileInfo(root + "/LOG").symLinkTarget(), "/var/log/spcq31");

    // A site with one buyer; the unpacked vxmenu hands him over from the command line.
    TestDatabase business(Backend::Sqlite, "business");
    TestDatabase menu(Backend::Sqlite, "menu");
    {
        DbConnection db;
        db.open(menu.connectionString());
        db.execute("INSERT INTO VX_User (UserID, GrpID) VALUES ('U01', 'G1')");
        db.execute(
            "INSERT INTO VX_Right (GrpID, ProgID, RFlag, AFlag, DFlag, UFlag, QFlag, PFlag) VALUES "
            "('G1', 'SPCQ31', 'Y', 'Y', 'Y', 'Y', 'Y', 'Y')");
    }
    const Ran handOver = run(usr + "/bin/vxmenu", {"--root", root, "--cnt", business.connectionString(),
                                                   "--menu-cnt", menu.connectionString(), "--key", "ABC123",
                                                   "--password", "", "--user", "U01", "--no-start"});
    ASSERT_EQ(handOver.exitCode, 0) << handOver.out.toStdString();
    EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "U01");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SPCQ31_STARTED_FILE", scratch.filePath("started"));
    const Ran program = run(root + "/BIN/SPCQ31", {}, env);
    EXPECT_EQ(program.exitCode, 0) << program.out.toStdString();
    QFile started(scratch.filePath("started"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << program.out.toStdString();
    EXPECT_EQ(QString::fromUtf8(started.readAll()), "fmSPCQ31\n供應商比價作業\n");
}

// The installed package shares its folders with the program's users only: the members of the system
// group spcq31 write one error log and read the parameter file; another user does neither. What
// the version before left in the log folder is taken over or removed, never followed, even by a
// member who swaps names in the folder while the package is configured. The steps
// are in package-three-users.sh.
TEST(InstalledPackage, ScriptsShareTheFoldersWithTheGroupOnly) {
    const QString deb = qEnvironmentVariable("SPC_PACKAGE_DEB");
    if (deb.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "SPC_PACKAGE_DEB not set";
        GTEST_SKIP() << "no package (scripts/test builds one and sets SPC_PACKAGE_DEB)";
    }
#if defined(__SANITIZE_ADDRESS__)
    // The package holds the plain build's program, which cannot load this build's instrumented key
    // plugin.
    GTEST_SKIP() << "the package's program cannot load a sanitizer build's plugin";
#endif
    if (geteuid() != 0 || QStandardPaths::findExecutable("unshare").isEmpty() ||
        QStandardPaths::findExecutable("setpriv").isEmpty())
        GTEST_SKIP() << "needs root, unshare and setpriv: the scripts run as dpkg runs them";
    QTemporaryDir scratch;
    QFile::setPermissions(scratch.path(), QFileDevice::Permissions(0x7755));
    ASSERT_EQ(run("dpkg-deb", {"-x", deb, scratch.filePath("pkg")}).exitCode, 0);
    ASSERT_EQ(run("dpkg-deb", {"-e", deb, scratch.filePath("control")}).exitCode, 0);
    const QString script = QStringLiteral(SPC_SOURCE_DIR) + "/tests/tools/package-three-users.sh";
    const Ran r =
        run("unshare", {"--mount", "--propagation", "private", "sh", script, scratch.path(),
                        scratch.filePath("control"), scratch.filePath("pkg/usr"), SPC_TEST_PLUGINS});
    ASSERT_EQ(r.exitCode, 0) << r.out.toStdString();
    const QStringList facts = r.out.split('\n', Qt::SkipEmptyParts);
    const auto has = [&](const QString& fact) { return facts.contains(fact); };
    EXPECT_TRUE(has("group spcq31")) << r.out.toStdString();
    EXPECT_TRUE(has("mode /var/log/spcq31 2770 root spcq31")) << r.out.toStdString();
    EXPECT_TRUE(has("mode /var/log/spcq31/SPCQ31.ERR 660 root spcq31")) << r.out.toStdString();
    EXPECT_TRUE(has("mode /etc/spcq31/VXPARAM.INI 640 root spcq31")) << r.out.toStdString();
    EXPECT_TRUE(has("victim 600 root root")) << r.out.toStdString();
    EXPECT_FALSE(has("link kept")) << r.out.toStdString();
    EXPECT_TRUE(has("race target kept")) << r.out.toStdString();
    // Each program stops at its connection, which fails; both buyers' records are in the one log.
    for (const char* u : {"4301", "4302", "4303"})
        EXPECT_TRUE(has(QString("program %1 2").arg(u))) << r.out.toStdString();
    EXPECT_TRUE(has("reads 4301 0") && has("reads 4302 0")) << r.out.toStdString();
    EXPECT_TRUE(has("reads parameters 4301 0") && has("reads parameters 4302 0")) << r.out.toStdString();
    EXPECT_FALSE(has("reads 4303 0")) << r.out.toStdString();
    EXPECT_FALSE(has("reads parameters 4303 0")) << r.out.toStdString();
    EXPECT_TRUE(has("records 2")) << r.out.toStdString();
    EXPECT_FALSE(has("purge kept the group")) << r.out.toStdString();
    EXPECT_FALSE(has("purge kept a folder")) << r.out.toStdString();
    EXPECT_TRUE(has("done")) << r.out.toStdString();
}
