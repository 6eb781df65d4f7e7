#include <gtest/gtest.h>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <functional>

#include "boxes.h"
#include "installation.h"
#include "platform/settingsstore.h"
#include "startup/bmmain.h"
#include "startup/globals.h"
#include "startup/rights.h"

namespace {
// A stand-in main window with the six standard buttons; remembers whether it was ever shown.
class ProbeWindow : public QWidget {
  public:
    explicit ProbeWindow(bool* shown) : shown_(shown) {
        for (const char* name :
             {"cmdAddnew", "cmdQuery", "cmdBrowse", "cmdUpdate", "cmdDelete", "cmdPrint"}) {
            auto* b = new QPushButton(name, this);
            b->setObjectName(name);
        }
    }

  protected:
    void showEvent(QShowEvent* e) override {
        *shown_ = true;
        QWidget::showEvent(e);
    }

  private:
    bool* shown_;
};

const QString kStop = "\r\n" + Installation::msgText("ProgStopRun");

struct Start {
    Globals g;
    bool created = false;
    bool shown = false;
    StartResult r;
    std::unique_ptr<QWidget> window;
    void run(const Installation& inst) {
        r = runStartup(g, inst.programFile(), [this] {
            created = true;
            return new ProbeWindow(&shown);
        });
        window.reset(r.window);
    }
};
}  // namespace

class StartupTest : public testing::TestWithParam<Backend> {};

TEST_P(StartupTest, StartsWithTheHandedOverUserAndEmptiesTheHandOver) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 0);
    EXPECT_TRUE(s.shown);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(s.g.gvUserID, "U01");
    EXPECT_EQ(s.g.gvGrpID, "G1");
    EXPECT_EQ(s.g.gvMenuCntStr, inst.menu->connectionString());
    EXPECT_EQ(s.g.gvDBType, GetParam() == Backend::Pg ? "PG_SQL" : "SQLITE");
    EXPECT_EQ(s.g.gvErrFile, inst.errFile());
    EXPECT_EQ(s.g.gvCustName, "測試公司");
    for (const char* key : {"VXMENUCNTSTR", "GrpID", "UserID"})
        EXPECT_EQ(settings::get("SYS", "VX", key), "") << key;
    // Flags of the fixture: A=Y, D=N, U=Y, Q=N, P=Y.
    const std::pair<const char*, bool> hidden[] = {{"cmdAddnew", false}, {"cmdQuery", true},
                                                   {"cmdBrowse", true},  {"cmdUpdate", false},
                                                   {"cmdDelete", true},  {"cmdPrint", false}};
    for (const auto& [name, isHidden] : hidden)
        EXPECT_EQ(s.window->findChild<QWidget*>(name)->isHidden(), isHidden) << name;

    // The hand-over served this start only: the next start stops at the menu connection.
    Start again;
    Boxes boxes2;
    s.r.lock.reset();
    again.run(inst);
    EXPECT_EQ(again.r.exitCode, exitcode::Refused);
    EXPECT_FALSE(again.shown);
}

struct StopCase {
    const char* name;
    std::function<void(Installation&)> setUp;
    // Box texts in order; "{rights}" stands for the rights query of group G2.
    QStringList texts;
    QList<msgbox::Icon> icons;
    int exitCode;
    bool windowCreated;
};

TEST_P(StartupTest, EveryStopShowsItsBoxAndNeverTheWindow) {
    SPC_REQUIRE_BACKEND(GetParam());
    const QString menuFail = Installation::msgText("Connect_VXMENU_Fail") + "\r\n";
    const QString noUser = Installation::msgText("ErrorNoUserRec") + kStop;
    const StopCase cases[] = {
        {"no connection string",
         [](Installation& i) {
             i.makeReady();
             settings::set("SYS", "VX", "APID", "NOSUCHKEY");
         },
         {"未設定連線字串!\r\n請系統管理人員檢查主選單系統設定"},
         {msgbox::Icon::Error},
         2,
         false},
        {"no menu database (started without the menu)",
         [](Installation& i) {
             i.makeReady();
             for (const char* k : {"VXMENUCNTSTR", "GrpID", "UserID"}) settings::set("SYS", "VX", k, "");
         },
         {menuFail, menuFail + kStop},
         {msgbox::Icon::Error, msgbox::Icon::Error},
         exitcode::Refused,
         true},
        {"unknown user",
         [](Installation& i) {
             i.makeReady();
             i.handOver("U99", "G1");
         },
         {noUser},
         {msgbox::Icon::Error},
         exitcode::Refused,
         true},
        {"user name with quotes",
         [](Installation& i) {
             i.makeReady();
             i.handOver("U01' OR '1'='1", "G1");
         },
         {noUser},
         {msgbox::Icon::Error},
         exitcode::Refused,
         true},
        {"no rights row for the group",
         [](Installation& i) {
             i.makeReady();
             i.addUser("U02", "G2");
             i.handOver("U02", "G2");
         },
         {"Select * from VX_Right  Where GrpID = 'G2' And ProgID = 'SPCQ31'" + kStop},
         {msgbox::Icon::Error},
         exitcode::Refused,
         true},
        {"run flag N",
         [](Installation& i) {
             i.makeReady();
             i.addUser("U03", "G3");
             i.addRight("G3", "SPCQ31", "N");
             i.handOver("U03", "G3");
         },
         {Installation::msgText("ErrorNoRunRight") + kStop},
         {msgbox::Icon::Error},
         exitcode::Refused,
         true},
    };
    for (const StopCase& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst(GetParam());
        c.setUp(inst);
        Boxes boxes;
        Start s;
        s.run(inst);
        EXPECT_EQ(s.r.exitCode, c.exitCode);
        EXPECT_EQ(s.created, c.windowCreated);
        EXPECT_FALSE(s.shown);
        EXPECT_EQ(s.r.window, nullptr);
        ASSERT_EQ(boxes.shown.size(), c.texts.size());
        for (int i = 0; i < c.texts.size(); ++i) {
            EXPECT_EQ(boxes.shown[i].text, c.texts[i]);
            EXPECT_EQ(boxes.shown[i].icon, c.icons[i]);
            EXPECT_EQ(boxes.shown[i].title, "供應商比價作業");
        }
    }
}

TEST_P(StartupTest, FailedConnectionShowsTheStringWithoutItsPassword) {
    SPC_REQUIRE_BACKEND(GetParam());
    Installation inst(GetParam());
    inst.makeReady();
    const QString bad =
        GetParam() == Backend::Pg
            ? QString(inst.business->connectionString()).replace("Location=", "Location=nosuchdb_")
            : "Provider=SQLite;Data Source=" + inst.root() + "/nosuch.db;";
    settings::set("VEXOR", "ADOCntStr", settings::get("SYS", "VX", "APID"), bad);
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 2);
    EXPECT_FALSE(s.created);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("連線失敗!\r\n")) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Error);
    if (GetParam() == Backend::Pg) {
        EXPECT_TRUE(boxes.shown[0].text.contains("nosuchdb_"));
        EXPECT_FALSE(boxes.shown[0].text.contains(qEnvironmentVariable("SPC_PG_PASSWORD")));
    }
}

TEST_P(StartupTest, RunFlagOtherThanCapitalNAllows) {
    SPC_REQUIRE_BACKEND(GetParam());
    const QVariant flags[] = {QString("n"), QString(""), QVariant(), QString("Y")};
    Installation inst(GetParam());
    inst.makeReady();
    int n = 0;
    for (const QVariant& flag : flags) {
        SCOPED_TRACE(flag.isNull() ? std::string("NULL") : flag.toString().toStdString());
        const QString group = QString("F%1").arg(++n);
        inst.addUser("V" + group, group);
        inst.addRight(group, "SPCQ31", flag);
        inst.handOver("V" + group, group);
        Boxes boxes;
        Start s;
        s.run(inst);
        EXPECT_EQ(s.r.exitCode, 0);
        EXPECT_TRUE(s.shown);
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

SPC_INSTANTIATE_BACKENDS(StartupTest);

TEST(StartupCopy, SecondCopyEndsSilently) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    QLockFile first(runningCopyLockFile(inst.programFile()));
    ASSERT_TRUE(first.tryLock(0));
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, exitcode::SecondCopy);
    EXPECT_FALSE(s.created);
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "U01");  // the hand-over stays for the running copy
    first.unlock();
    Start next;
    next.run(inst);
    EXPECT_EQ(next.r.exitCode, 0);
}

TEST(StartupCatalogue, MissingCatalogueIsReportedAndTheProgramStillStarts) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    QFile::remove(inst.catalogueFile());
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 0);
    EXPECT_TRUE(s.shown);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "Error Open MSGDB:" + inst.catalogueFile());
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Information);
}

TEST(StartupCatalogue, MissingCatalogueLeavesTheReasonsEmpty) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    inst.handOver("U99", "G1");
    QFile::remove(inst.catalogueFile());
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, exitcode::Refused);
    ASSERT_EQ(boxes.shown.size(), 2);
    EXPECT_EQ(boxes.shown[1].text, "\r\n");
}

TEST(StartupCatalogue, CatalogueThatIsNoDatabaseGoesToTheErrorLogAndStartContinues) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    {
        QFile f(inst.catalogueFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(4096, 'x'));
    }
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 0);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Warning);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("處理程序: (InitMsgDB)\r\n"))
        << boxes.shown[0].text.toStdString();
    QFile log(inst.errFile());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains("處理程序: (InitMsgDB)"));
}

TEST(StartupRights, QueriesReadAsTheMenuProgramExpects) {
    EXPECT_EQ(userQuery("U01"), "Select * from VX_User  Where UserID = 'U01'");
    EXPECT_EQ(rightQuery("G1", "SPCQ31"), "Select * from VX_Right  Where GrpID = 'G1' And ProgID = 'SPCQ31'");
    EXPECT_EQ(userQuery("O'Brien"), "Select * from VX_User  Where UserID = 'O''Brien'");
}
