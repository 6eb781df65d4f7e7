/*
 * Tests the sign-in step on a fixture installation. prepareSignIn turns a typed user and
 * connection into a SignInOutcome: either a hand-over with the user's group, the split connection
 * and password, or a message. SignInWindow wraps that step; its replaceable start and makeDemo
 * callbacks let the tests see which program would be launched and when the demo would be built,
 * without launching or building anything real. The settings store outlives each test, so
 * clearRemembered empties the remembered sign-in, stored password and handed-over user before and
 * after the tests that read them.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "data/connection.h"
#include "installation.h"
#include "platform/settingsstore.h"
#include "support/signin.h"
#include "support/signinwindow.h"

namespace {
// An installation whose parameter file names its two databases under [VXMENU], with a program file.
struct Site {
    // The fixture installation; its root, parameter file, program file and two databases are what
    // the assertions compare against.
    Installation inst;
    // The parameter file is written with CRLF line ends and names both databases under [VXMENU].
    // The program file is a shell stub that is only made owner-executable, because prepareSignIn
    // refuses an installation without its program (see SaysWhatIsMissing).
    explicit Site(Backend backend = Backend::Sqlite) : inst(backend) {
        inst.writeParams("[VXMENU]\r\nCntStr=" + inst.business->connectionString() +
                         "\r\nMenuCntStr=" + inst.menu->connectionString() + "\r\n");
        inst.addUser("U01", "G1");
        QFile program(inst.programFile());
        program.open(QIODevice::WriteOnly);
        program.write("#!/bin/sh\n");
        program.close();
        // Adds the owner's execute bit to whatever permissions the new file already has.
        program.setPermissions(program.permissions() | QFile::ExeOwner);
    }
    // Only the root and the user are filled in. cntStr and password stay empty, so prepareSignIn
    // takes the connection from the parameter file, as the cleared cntStr later in the first test
    // shows.
    SignIn signIn(const QString& user) const {
        SignIn s;
        s.root = inst.root();
        s.userId = user;
        return s;
    }
};

// Empty strings stand for "nothing remembered": the three sign-in keys, the stored database
// password and the user the last hand-over wrote.
void clearRemembered() {
    for (const char* key : {"UserID", "Root", "Roots"}) settings::set("VXMENU", "SignIn", key, "");
    settings::set("VEXOR", "DBPWD", "SPCQ31", "");
    settings::set("SYS", "VX", "UserID", "");
}
}  // namespace

// The padded " U01 " must be trimmed before the lookup. The typed connection carries its password
// inline, which the hand-over has to split off.
TEST(SignIn, FindsTheUsersGroupAndPreparesTheHandOver) {
    clearRemembered();
    Site site;
    SignIn s = site.signIn(" U01 ");
    s.cntStr = "Provider=SQLite;Data Source=/x/a.db;Password=secret";
    // The business file of the typed connection must be there.
    s.cntStr.replace("/x/a.db", site.inst.business->file());
    const SignInOutcome o = prepareSignIn(s);
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(o.handOver.userId, "U01");
    EXPECT_EQ(o.handOver.grpId, "G1");
    // The Password part is gone from the handed-over connection and reappears on its own in
    // handOver.password.
    EXPECT_EQ(o.handOver.cntStr, "Provider=SQLite;Data Source=" + site.inst.business->file());
    EXPECT_EQ(o.handOver.password, "secret");
    EXPECT_EQ(o.handOver.pwdKey, site.inst.pwdKey());
    EXPECT_EQ(o.handOver.menuCntStr, site.inst.menu->connectionString());
    EXPECT_EQ(o.program, site.inst.programFile());

    // Without a password the one stored at the last sign-in stays.
    writeHandOver(o.handOver);
    // With cntStr cleared, the connection comes from the parameter file's CntStr. splitPassword
    // with a null target drops any password from it, which gives the expected string.
    s.cntStr.clear();
    const SignInOutcome again = prepareSignIn(s);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.handOver.cntStr, splitPassword(site.inst.business->connectionString(), nullptr));
    EXPECT_EQ(again.handOver.password, "secret");
}

// A lower-case u01 still finds the record, and the hand-over carries the stored upper-case code.
TEST(SignIn, UserIdsFollowTheCodeCaseRule) {
    clearRemembered();
    Site site;
    const SignInOutcome o = prepareSignIn(site.signIn("u01"));
    ASSERT_TRUE(o.ok) << o.message.toStdString();
    EXPECT_EQ(o.handOver.userId, "U01");
    EXPECT_EQ(o.handOver.grpId, "G1");
}

// A user of spaces only counts as none typed. An unknown code is named back in the message.
TEST(SignIn, SaysWhatIsMissing) {
    clearRemembered();
    Site site;
    EXPECT_EQ(prepareSignIn(site.signIn("  ")).message, "請輸入使用者代號");
    EXPECT_EQ(prepareSignIn(site.signIn("U99")).message, "查無此使用者資料: U99");

    // No databases named: the installation's own SQLite files, which are not there.
    site.inst.writeParams();
    const SignInOutcome noDb = prepareSignIn(site.signIn("U01"));
    EXPECT_FALSE(noDb.ok);
    EXPECT_TRUE(noDb.message.startsWith("找不到資料庫 " + site.inst.root() + "/DAT/VXMENU.DB"))
        << noDb.message.toStdString();
    // A failed sign-in must not create the database file it was looking for.
    EXPECT_FALSE(QFile::exists(site.inst.root() + "/DAT/VXMENU.DB"));

    // Each removal builds on the one before. Once the program is removed too, the program message
    // wins over the PwdKey one, so the program is checked first.
    QFile::remove(site.inst.paramFile());
    EXPECT_TRUE(prepareSignIn(site.signIn("U01")).message.contains("PwdKey"));
    QFile::remove(site.inst.programFile());
    EXPECT_TRUE(prepareSignIn(site.signIn("U01")).message.startsWith("此安裝位置沒有程式"));
}

// The window: the user and installation are remembered; 登入 hands over and starts the program.
TEST(SignInWindow, SignsInHandsOverAndRemembers) {
    clearRemembered();
    Site site;
    QTemporaryDir tools;
    QStringList started;
    {
        // The tools folder is empty, so no package is found beside it and only the demo is
        // offered.
        SignInWindow w(tools.path());
        EXPECT_EQ(w.txtUserID->text(), "U01");
        EXPECT_EQ(w.cboRoot->count(), 1);  // the demo; no package beside these tools
        // Replaces the launch: the path is recorded, and returning true reports a successful
        // start.
        w.start = [&](const QString& p) {
            started << p;
            return true;
        };
        // Choosing the root fills the connection box from that installation's parameter file.
        w.chooseRoot(site.inst.root());
        EXPECT_EQ(w.txtCntStr->text(), site.inst.business->connectionString());
        w.txtUserID->setText("U99");
        // A refused sign-in returns false, shows the message in lblMsg and never reaches start.
        EXPECT_FALSE(w.cmdOK_Click());
        EXPECT_EQ(w.lblMsg->text(), "查無此使用者資料: U99");
        EXPECT_TRUE(started.isEmpty());

        w.txtUserID->setText("U01");
        // Going through the real button checks that it reaches the same handler and accepts the
        // dialog. The hand-over then lands in the SYS/VX keys.
        w.cmdOK->click();
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(started, QStringList{site.inst.programFile()});
        EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "U01");
        EXPECT_EQ(settings::get("SYS", "VX", "GrpID"), "G1");
        EXPECT_EQ(settings::get("SYS", "VX", "VXMENUCNTSTR"), site.inst.menu->connectionString());
    }
    // A fresh window, after the first one is destroyed, reads back the remembered user and root.
    // The chosen root is now offered beside the demo, which makes two entries.
    SignInWindow again(tools.path());
    EXPECT_EQ(again.txtUserID->text(), "U01");
    EXPECT_EQ(again.root(), site.inst.root());
    EXPECT_EQ(again.cboRoot->count(), 2);
    // Every label with an & mnemonic needs a buddy, or its shortcut would move focus nowhere.
    for (QLabel* l : again.findChildren<QLabel*>())
        if (l->text().contains("&")) {
            EXPECT_NE(l->buddy(), nullptr) << l->text().toStdString();
        }
    clearRemembered();
}

// HOME points at an empty temporary folder, so the demo root resolves to a demo installation that
// does not exist yet. That makes the first OK press call makeDemo.
TEST(SignInWindow, TheDemoIsMadeBeforeItsFirstSignIn) {
    clearRemembered();
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QTemporaryDir tools;
    QString started;
    int made = 0;
    {
        SignInWindow w(tools.path());
        ASSERT_EQ(w.root(), home.path() + "/spcq31-demo");
        // Stands in for building the demo: it writes a shell-stub program and creates the
        // installation with these options, counting each call.
        w.makeDemo = [&](const InstallPaths& paths) {
            ++made;
            InstallOptions o;
            o.size = {30, 3, 7, 95, 130, 4, true};
            o.sizeName = "T";
            o.programBinary = tools.filePath("SPCQ31");
            QFile program(o.programBinary);
            program.open(QIODevice::WriteOnly);
            program.write("#!/bin/sh\n");
            program.close();
            program.setPermissions(program.permissions() | QFile::ExeOwner);
            createInstallation(paths, o);
        };
        w.start = [&](const QString& p) {
            started = p;
            return true;
        };
        // One press builds the demo once, then starts its BIN/SPCQ31. The demo's group BUYER is
        // what gets handed over.
        EXPECT_TRUE(w.cmdOK_Click()) << w.lblMsg->text().toStdString();
    }
    EXPECT_EQ(made, 1);
    EXPECT_EQ(started, home.path() + "/spcq31-demo/BIN/SPCQ31");
    EXPECT_EQ(settings::get("SYS", "VX", "GrpID"), "BUYER");
    // Restores the real HOME so later tests see their own settings location.
    qputenv("HOME", oldHome);
    clearRemembered();
}

// The business connection is tried before the hand-over: a wrong password is said in the window, in
// Chinese and without the password, and is never stored for the next sign-in.
class SignInConnection : public testing::TestWithParam<Backend> {};

// Runs once per backend. Each failing connection must be reported without leaking the password and
// without filling the hand-over.
TEST_P(SignInConnection, AFailedConnectionIsSaidAndNothingIsHandedOver) {
    SPC_REQUIRE_BACKEND(GetParam());
    clearRemembered();
    Site site(GetParam());
    QString good;
    // Splits the fixture's connection into a password-free string and the real password in good.
    const QString cntStr = splitPassword(site.inst.business->connectionString(), &good);
    QTemporaryDir scratch;
    // 8192 bytes of 'x' make a file that exists but is not an SQLite database.
    const QString notADatabase = scratch.filePath("SPCDATA.DB");
    {
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
    }
    struct Case {
        const char* name;
        QString cntStr, password;
        const char* says;
    };
    std::vector<Case> cases;
    // On PostgreSQL there are three faults: a wrong password, a database name given the nosuch_
    // prefix with the right password, and port 1 in place of the server's port. SQLite has only
    // the unreadable file.
    if (GetParam() == Backend::Pg) {
        cases = {{"a wrong password", cntStr, "wrong-Pw#1", "使用者或密碼不正確"},
                 {"no such database", QString(cntStr).replace("Location=", "Location=nosuch_"), good,
                  "業務資料庫不存在"},
                 {"no server there", QString(cntStr).replace(QRegularExpression("Port=\\d+"), "Port=1"),
                  "wrong-Pw#1", "連不上業務資料庫"}};
    } else {
        cases = {{"a file that is no database", "Provider=SQLite;Data Source=" + notADatabase, "wrong-Pw#1",
                  "無法讀取"}};
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignIn s = site.signIn("U01");
        s.cntStr = c.cntStr;
        s.password = c.password;
        const SignInOutcome o = prepareSignIn(s);
        EXPECT_FALSE(o.ok);
        EXPECT_TRUE(o.message.contains(QString::fromUtf8(c.says))) << o.message.toStdString();
        // The message may name the fault but must never echo the password typed for it.
        EXPECT_FALSE(o.message.contains(c.password)) << o.message.toStdString();
        EXPECT_TRUE(o.handOver.userId.isEmpty());
    }

    // Through the window: the wrong password leaves the window open and nothing stored; the right
    // one signs in.
    QTemporaryDir tools;
    QStringList started;
    SignInWindow w(tools.path());
    w.start = [&](const QString& p) {
        started << p;
        return true;
    };
    w.chooseRoot(site.inst.root());
    // The first case goes through the window as well. It must leave the window open, start
    // nothing, and store neither the password nor the user.
    w.txtCntStr->setText(cases.front().cntStr);
    w.txtPassword->setText(cases.front().password);
    EXPECT_FALSE(w.cmdOK_Click());
    EXPECT_TRUE(w.lblMsg->text().contains(QString::fromUtf8(cases.front().says)))
        << w.lblMsg->text().toStdString();
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(settings::get("VEXOR", "DBPWD", "SPCQ31"), "");
    EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "");
    // The fixture's full connection string carries its own password, so the password box is
    // cleared before the successful sign-in.
    w.txtCntStr->setText(site.inst.business->connectionString());
    w.txtPassword->clear();
    EXPECT_TRUE(w.cmdOK_Click()) << w.lblMsg->text().toStdString();
    EXPECT_EQ(started, QStringList{site.inst.programFile()});
    clearRemembered();
}

// Instantiates the suite once for each backend the build supports.
SPC_INSTANTIATE_BACKENDS(SignInConnection);
