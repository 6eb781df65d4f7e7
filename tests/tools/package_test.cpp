#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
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
    const Ran handOver =
        run(usr + "/bin/vxmenu",
            {"--root", root, "--cnt", business.connectionString(), "--menu-cnt", menu.connectionString(),
             "--key", "ABC123", "--password", "", "--user", "U01", "--group", "G1", "--no-start"});
    ASSERT_EQ(handOver.exitCode, 0) << handOver.out.toStdString();
    EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "U01");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SPCQ31_STARTED_FILE", scratch.filePath("started"));
    const Ran program = run(root + "/BIN/SPCQ31", {}, env);
    EXPECT_EQ(program.exitCode, 0) << program.out.toStdString();
    QFile started(scratch.filePath("started"));
    ASSERT_TRUE(started.open(QIODevice::ReadOnly)) << program.out.toStdString();
    EXPECT_EQ(QString::fromUtf8(started.readAll()), "fmSPCQ31\nfmSPCQ31\n");
}
