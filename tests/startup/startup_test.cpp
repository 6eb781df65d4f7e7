/*
 * Tests runStartup end to end on a prepared Installation for each backend: it reads the hand-over
 * left in settings, connects, checks the user's run right in the menu database, and then either
 * creates and shows the main window or stops with a box and an exit code. Start wraps one run,
 * recording whether the window factory was called and whether the window was shown, and takes
 * ownership of the window. Further tests cover the single-copy lock and its folder, raising the
 * running copy, failures of the message catalogue, the rights queries and checkRunRight, and the
 * PostgreSQL roles.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QPointer>
#include <QPushButton>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <functional>

#include "boxes.h"
#include "data/connection.h"
#include "data/menuqueries.h"
#include "data/schema.h"
#include "installation.h"
#include "platform/oledb.h"
#include "platform/settingsstore.h"
#include "platform/sysinfo.h"
#include "startup/bmmain.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"

namespace {
// A stand-in main window with the six standard buttons; remembers whether it was ever shown.
class ProbeWindow : public QWidget {
  public:
    // Each button gets its text as object name so tests can find it and see whether startup hid
    // it.
    explicit ProbeWindow(bool* shown) : shown_(shown) {
        for (const char* name :
             {"cmdAddnew", "cmdQuery", "cmdBrowse", "cmdUpdate", "cmdDelete", "cmdPrint"}) {
            auto* b = new QPushButton(name, this);
            b->setObjectName(name);
        }
    }

  protected:
    // The flag is set before the base handler runs, recording that showing was reached at all.
    void showEvent(QShowEvent* e) override {
        *shown_ = true;
        QWidget::showEvent(e);
    }

  private:
    // Points at the shown flag of the Start that built the window; Start declares window last, so
    // the window is destroyed before the flag.
    bool* shown_;
};

// Every refusal text ends with a CRLF and this message, as the expected texts below show.
const QString kStop = "\r\n" + Installation::msgText("ProgStopRun");

struct Start {
    Globals g;
    bool created = false;
    bool shown = false;
    StartResult r;
    std::unique_ptr<QWidget> window;
    // The factory only marks created and builds a window; runStartup decides whether to call it,
    // and the window it returns is put into window so it is deleted with the Start.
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
    EXPECT_EQ(s.g.dialect.dbType, GetParam() == Backend::Pg ? "PG_SQL" : "SQLITE");
    EXPECT_EQ(s.g.gvErrFile, inst.errFile());
    EXPECT_EQ(s.g.gvCustName, "測試公司");
    // All three hand-over keys are emptied once startup has read them.
    for (const char* key : {"VXMENUCNTSTR", "GrpID", "UserID"})
        EXPECT_EQ(settings::get("SYS", "VX", key), "") << key;
    // Flags of the fixture: A=Y, D=N, U=Y, Q=N, P=Y.
    const std::pair<const char*, bool> hidden[] = {{"cmdAddnew", false}, {"cmdQuery", true},
                                                   {"cmdBrowse", true},  {"cmdUpdate", false},
                                                   {"cmdDelete", true},  {"cmdPrint", false}};
    // Each button is looked up by its object name; a null result would crash here, so all six must
    // exist.
    for (const auto& [name, isHidden] : hidden)
        EXPECT_EQ(s.window->findChild<QWidget*>(name)->isHidden(), isHidden) << name;

    // The hand-over served this start only: the next start stops at the menu connection.
    Start again;
    Boxes boxes2;
    // Releasing the first run's lock lets the second start get past the single-copy check and
    // reach the hand-over.
    s.r.lock.reset();
    again.run(inst);
    EXPECT_EQ(again.r.exitCode, exitcode::Refused);
    EXPECT_FALSE(again.shown);
}

// windowCreated tells whether the factory ran before the stop; in no case may the window be shown
// or returned.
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
    const QString noUser = Installation::msgText("ErrorNoUserRec") + kStop;
    // Refusals over the user or the rights come after the window is built and discard it; a
    // missing connection string stops before.
    const StopCase cases[] = {
        {"no connection string",
         [](Installation& i) {
             i.makeReady();
             // An APID that names no stored connection string stops with exit code 2 and an error
             // box.
             settings::set("SYS", "VX", "APID", "NOSUCHKEY");
         },
         {"未設定連線字串!\r\n請系統管理人員檢查主選單系統設定"},
         {msgbox::Icon::Error},
         2,
         false},
        {"no user handed over (started without the menu, or a second time)",
         [](Installation& i) {
             i.makeReady();
             for (const char* k : {"VXMENUCNTSTR", "GrpID", "UserID"}) settings::set("SYS", "VX", k, "");
         },
         {noHandOverText() + kStop},
         {msgbox::Icon::Error},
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
             // A quoted id finds no user instead of matching every row, as menusql::user doubles
             // the quote.
             i.handOver("U01' OR '1'='1", "G1");
         },
         {noUser},
         {msgbox::Icon::Error},
         exitcode::Refused,
         true},
        {"no rights row for the group",
         [](Installation& i) {
             // With a user record but no rights row for the group, the box shows the rights query
             // itself.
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
        // Exactly the listed boxes must appear, in order, each with the same title.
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
    // The connection is broken at its database: for PostgreSQL by prefixing the database name, for
    // SQLite by pointing at a file that does not exist.
    const QString bad =
        GetParam() == Backend::Pg
            ? QString(inst.business->connectionString()).replace("Location=", "Location=nosuchdb_")
            : "Provider=SQLite;Data Source=" + inst.root() + "/nosuch.db;";
    // ADOCntStr under the current APID is the business connection string that startup reads.
    settings::set("VEXOR", "ADOCntStr", settings::get("SYS", "VX", "APID"), bad);
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 2);
    EXPECT_FALSE(s.created);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_TRUE(boxes.shown[0].text.startsWith("連線失敗!\r\n")) << boxes.shown[0].text.toStdString();
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Error);
    // The fault in Chinese, never the driver's words.
    EXPECT_TRUE(boxes.shown[0].text.endsWith(GetParam() == Backend::Pg
                                                 ? dbFaultText(DbFault::NoDatabase)
                                                 : "找不到資料庫檔案: " + inst.root() + "/nosuch.db"))
        << boxes.shown[0].text.toStdString();
    if (GetParam() == Backend::Pg) {
        EXPECT_TRUE(boxes.shown[0].text.contains("nosuchdb_"));
        // The box names the broken database but must not contain the password taken from the
        // environment.
        EXPECT_FALSE(boxes.shown[0].text.contains(qEnvironmentVariable("SPC_PG_PASSWORD")));
    }
}

TEST_P(StartupTest, RunFlagOtherThanCapitalNAllows) {
    SPC_REQUIRE_BACKEND(GetParam());
    // Only a capital N refuses: lower-case n, empty, NULL and Y all let the program start.
    const QVariant flags[] = {QString("n"), QString(""), QVariant(), QString("Y")};
    Installation inst(GetParam());
    inst.makeReady();
    int n = 0;
    for (const QVariant& flag : flags) {
        SCOPED_TRACE(flag.isNull() ? std::string("NULL") : flag.toString().toStdString());
        // Each flag gets its own group and user, F1 to F4, so earlier rows cannot decide the later
        // cases.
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

// While another holder has the lock, a start exits with SecondCopy, builds no window, shows no box
// and leaves the hand-over in settings; once unlocked, the next start runs.
TEST(StartupCopy, SecondCopyEndsSilently) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    QLockFile first(runningCopyLockFile(inst.programFile()));
    // tryLock(0) fails at once instead of waiting if the lock is held.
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
    // A missing catalogue gives an information box naming the file, and startup still exits 0 with
    // the window shown.
    EXPECT_EQ(boxes.shown[0].text, "Error Open MSGDB:" + inst.catalogueFile());
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Information);
}

// With no catalogue every message looks up empty, so after the box about the catalogue the refusal
// box holds only the CRLF that joins the reason to the stop text.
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
        // 4096 bytes of x make a file that exists but is no database, so the failure is logged
        // under InitMsgDB and shown as a warning while startup goes on.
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

// The user query depends on the dialect: SQLite adds COLLATE NOCASE, PostgreSQL compares
// UPPER(UserID) with the id upper-cased, others compare as written; quotes in an id are doubled.
TEST(StartupRights, QueriesReadAsTheMenuProgramExpects) {
    DataContext sqlite, pg, other;
    sqlite.dialect.dbType = "SQLITE";
    pg.dialect.dbType = "PG_SQL";
    other.dialect.dbType = "MS_SQL";
    // User ids follow the code-case rule of the menu database's dialect.
    EXPECT_EQ(menusql::user(other, "U01").shown(), "Select * from VX_User  Where UserID = 'U01'");
    EXPECT_EQ(menusql::user(sqlite, "u01").shown(),
              "Select * from VX_User  Where UserID = 'u01' COLLATE NOCASE");
    EXPECT_EQ(menusql::user(pg, "u01").shown(), "Select * from VX_User  Where UPPER(UserID) = 'U01'");
    EXPECT_EQ(menusql::right("G1", "SPCQ31").shown(),
              "Select * from VX_Right  Where GrpID = 'G1' And ProgID = 'SPCQ31'");
    EXPECT_EQ(menusql::user(other, "O'Brien").shown(), "Select * from VX_User  Where UserID = 'O''Brien'");
}

namespace {
// How the menu database is reached: SQLite, PostgreSQL directly, PostgreSQL through ODBC.
enum class MenuRoute { Sqlite, Pg, PgOdbc };
// Names the instances Sqlite, Pg and PgOdbc in the test names.
std::string routeName(const testing::TestParamInfo<MenuRoute>& info) {
    return info.param == MenuRoute::Sqlite ? "Sqlite" : info.param == MenuRoute::Pg ? "Pg" : "PgOdbc";
}
}  // namespace

class StartupRights : public testing::TestWithParam<MenuRoute> {
  protected:
    // Both PostgreSQL routes use the Pg backend and the same fixture; only the menu connection
    // string differs, the ODBC one built from the menu database.
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam() == MenuRoute::Sqlite ? Backend::Sqlite : Backend::Pg);
        inst =
            std::make_unique<Installation>(GetParam() == MenuRoute::Sqlite ? Backend::Sqlite : Backend::Pg);
        inst->makeReady();
        inst->addUser("U03", "GUEST");
        // U03 is in GUEST, whose run flag is N; U04 is in G1, and G3 gets an N row so handing U04
        // over as G3 can be tested.
        inst->addRight("GUEST", "SPCQ31", "N");
        inst->addUser("U04", "G1");
        inst->addRight("G3", "SPCQ31", "N");
        menuCntStr = GetParam() == MenuRoute::PgOdbc ? odbcConnectionString(*inst->menu)
                                                     : inst->menu->connectionString();
    }
    std::unique_ptr<Installation> inst;
    QString menuCntStr;
};

// The hand-over is written by whoever starts the program: the group in it decides nothing.
TEST_P(StartupRights, TheGroupComesFromTheUsersRecordNotFromTheHandOver) {
    const struct {
        const char* name;
        const char* user;
        const char* handedGroup;
        bool allowed;
        const char* userId;  // as the program goes on with it
        const char* grpId;
    } cases[] = {
        {"a guest handed over as a buyer", "U03", "G1", false, "U03", "GUEST"},
        {"a buyer handed over with a refused group", "U04", "G3", true, "U04", "G1"},
        {"a buyer handed over with no group", "U01", "", true, "U01", "G1"},
        {"a user id in lower case", "u01", "G1", true, "U01", "G1"},
        {"a guest in lower case", "u03", "G1", false, "U03", "GUEST"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All three keys are written before each run because a start empties them.
        settings::set("SYS", "VX", "VXMENUCNTSTR", menuCntStr);
        settings::set("SYS", "VX", "GrpID", c.handedGroup);
        settings::set("SYS", "VX", "UserID", c.user);
        Boxes boxes;
        Start s;
        s.run(*inst);
        EXPECT_EQ(s.r.exitCode, c.allowed ? 0 : exitcode::Refused);
        EXPECT_EQ(s.shown, c.allowed);
        // The user id comes back upper-cased and the group is the one from the user's record,
        // whatever was handed over.
        EXPECT_EQ(s.g.gvUserID, c.userId);
        EXPECT_EQ(s.g.gvGrpID, c.grpId);
        if (!c.allowed) {
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, Installation::msgText("ErrorNoRunRight") + kStop);
        }
    }
}

// The one check the tools call: allowed, or the reason the program would give.
TEST_P(StartupRights, TheCheckOnAMenuConnectionGivesTheProgramsAnswer) {
    Globals g;
    setProgramLocation(g, inst->programFile());
    InitGlobal(g);
    ASSERT_TRUE(InitMsgDB(g));
    // The id is given padded and in lower case; the answer carries it trimmed and upper-cased,
    // with the group and flags from the user's records.
    const RunRight u01 = checkRunRight(g, menuCntStr, " u01 ", "SPCQ31");
    EXPECT_TRUE(u01.allowed);
    EXPECT_TRUE(u01.reason.isEmpty());
    EXPECT_EQ(u01.userId, "U01");
    EXPECT_EQ(u01.grpId, "G1");
    EXPECT_EQ(u01.aFlag, "Y");
    EXPECT_EQ(u01.dFlag, "N");
    const RunRight u03 = checkRunRight(g, menuCntStr, "U03", "SPCQ31");
    EXPECT_FALSE(u03.allowed);
    EXPECT_EQ(u03.reason, Installation::msgText("ErrorNoRunRight"));
    const RunRight u99 = checkRunRight(g, menuCntStr, "U99", "SPCQ31");
    EXPECT_FALSE(u99.allowed);
    EXPECT_EQ(u99.reason, Installation::msgText("ErrorNoUserRec"));
    // With no rights row for the program, the reason is the rights query's text.
    const RunRight other = checkRunRight(g, menuCntStr, "U01", "OTHER");
    EXPECT_FALSE(other.allowed);
    EXPECT_EQ(other.reason, menusql::right("G1", "OTHER").shown());
    // An empty menu connection string gives menuReached false and a reason starting with the
    // connect-failure message and a CRLF.
    const RunRight noMenu = checkRunRight(g, QString(), "U01", "SPCQ31");
    EXPECT_FALSE(noMenu.allowed);
    EXPECT_FALSE(noMenu.menuReached);
    EXPECT_TRUE(noMenu.reason.startsWith(Installation::msgText("Connect_VXMENU_Fail") + "\r\n"));
    closeConnections(g);
}

INSTANTIATE_TEST_SUITE_P(Routes, StartupRights,
                         testing::Values(MenuRoute::Sqlite, MenuRoute::Pg, MenuRoute::PgOdbc), routeName);

namespace {
// Sets (or, given a null value, removes) an environment variable for its lifetime.
class EnvVar {
  public:
    // had_ tells an unset variable from one set to an empty value, so the destructor restores
    // exactly the earlier state.
    EnvVar(const char* name, const QByteArray& value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~EnvVar() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name passed in must outlive the object, as string literals
    // do.
    const char* name_;
    QByteArray old_;
    bool had_;
};
}  // namespace

// Without a session's runtime folder the lock used to lie in the temporary folder every user shares,
// where anyone's lock stopped everyone's program. It lies in a folder of the user's own.
TEST(StartupCopy, TheLockIsTheUsersOwnWithoutARuntimeFolder) {
    QTemporaryDir shared, cache;
    const EnvVar noSession("XDG_RUNTIME_DIR", QByteArray());
    const EnvVar tmp("TMPDIR", shared.path().toUtf8());
    const EnvVar home("XDG_CACHE_HOME", cache.path().toUtf8());
    Installation inst(Backend::Sqlite);
    // The per-user folder name, spcq31- followed by the effective user id, inside the shared
    // temporary folder.
    const QString own = shared.filePath("spcq31-" + QString::number(geteuid()));
    struct Case {
        const char* name;
        std::function<void()> plant;  // what was left in the shared folder first
        QString folder;               // where the lock must then lie
    };
    std::vector<Case> cases = {
        {"nothing", [] {}, own},
        {"a folder of the user's name open to all",
         [&] {
             QDir().mkdir(own);
             ::chmod(QFile::encodeName(own).constData(), 0777);
         },
         own},
        {"a link in the user's name", [&] { QFile::link(cache.path(), own); }, cache.filePath("spcq31")},
    };
    // Only root can hand a folder to another owner, so that case is added only when running as
    // root.
    if (geteuid() == 0)
        cases.push_back({"a folder of the user's name made by another user",
                         [&] {
                             QDir().mkdir(own);
                             ASSERT_EQ(::chown(QFile::encodeName(own).constData(), 4242, 4242), 0);
                             ::chmod(QFile::encodeName(own).constData(), 0700);
                         },
                         cache.filePath("spcq31")});
    inst.makeReady();
    // other must report running so the lock text planted below names a live holder.
    const OtherRunningCopy other;
    ASSERT_TRUE(other.running());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the last case left: a folder, file or link at own, and the spcq31 folder in
        // the cache.
        QDir(own).removeRecursively();
        QFile::remove(own);
        QDir(cache.filePath("spcq31")).removeRecursively();
        c.plant();
        // The hand-over is renewed because each successful start empties it.
        inst.handOver("U01", "G1");
        const QString lock = runningCopyLockFile(inst.programFile());
        const QFileInfo folder(QFileInfo(lock).absolutePath());
        // When own is unusable the lock moves to spcq31 under the cache home; either way the
        // folder must be a real folder of the user's, closed to group and others, and the socket
        // must lie beside the lock.
        EXPECT_EQ(folder.absoluteFilePath(), c.folder);
        EXPECT_FALSE(folder.isSymLink());
        EXPECT_EQ(folder.ownerId(), geteuid());
        EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                  0);
        EXPECT_EQ(QFileInfo(runningCopySocket(inst.programFile())).absolutePath(), c.folder);

        // Another user's live lock under the same name in the shared folder stops nothing.
        QFile planted(shared.filePath(QFileInfo(lock).fileName()));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly | QIODevice::Truncate));
        planted.write(other.lockText());
        planted.close();
        Boxes boxes;
        Start s;
        s.run(inst);
        EXPECT_EQ(s.r.exitCode, 0);
        EXPECT_TRUE(s.shown);
    }
}

// A second start while the program runs ends at once, and brings the running copy's window up.
TEST(StartupCopy, ASecondStartBringsTheRunningWindowToTheFront) {
    Installation inst(Backend::Sqlite);
    inst.makeReady();
    Start first;
    first.run(inst);
    ASSERT_EQ(first.r.exitCode, 0);
    QWidget* running = first.window.get();
    QWidget other;
    // Two rounds show the running window can be brought forward more than once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        // The buyer put the program away and works in another window.
        running->showMinimized();
        other.show();
        other.activateWindow();
        // Waits until the window system has really made other active before the second start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }));
        Boxes boxes;
        Start second;
        second.run(inst);
        EXPECT_EQ(second.r.exitCode, exitcode::SecondCopy);
        EXPECT_FALSE(second.created);
        EXPECT_TRUE(boxes.shown.isEmpty());
        // The running copy's window must end up restored and active.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !running->isMinimized() && running->isActiveWindow(); }));
    }
}

// On a server the boundary is the database's own roles: a buyer's login decides and exports, a
// reader's only reads, and neither changes items, users or rights, whatever program it uses.
TEST(RolesPg, ABuyerDecidesAReaderReadsAndNeitherChangesUsersOrRights) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    Installation inst(Backend::Pg);
    inst.makeReady();
    QFile f(QStringLiteral(SPC_SOURCE_DIR) + "/schema/roles.pg.sql");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString script = QString::fromUtf8(f.readAll());
    for (TestDatabase* db : {inst.business.get(), inst.menu.get()}) {
        DbConnection owner;
        owner.open(db->connectionString());
        // The roles script is run twice over the same database, so it must run again without
        // failing.
        for (int twice = 0; twice < 2; ++twice) runSqlScript(owner, script);
        // A stock item and an order go into the business database for the updates tried below.
        if (db == inst.business.get())
            runSqlScript(
                owner,
                "INSERT INTO STK (STKNo, STKName) VALUES ('I01', 'bolt');\n"
                "INSERT INTO SUPP_PO (PONo, SuppNo, STKNo, DeptNo, BestBuy) VALUES ('P1', 'A01', 'I01', "
                "'D01', '');");
    }
    // A login of each kind, dropped again at the end.
    const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(12);
    const QString password = "pw-" + QUuid::createUuid().toString(QUuid::Id128);
    const QString buyer = "spct_buyer_" + tag, reader = "spct_reader_" + tag;
    // Drops both roles when the test ends, failed assertions included; errors while dropping are
    // swallowed so the destructor never throws.
    struct Logins {
        QStringList names;
        ~Logins() {
            try {
                DbConnection admin;
                admin.open(pgAdminConnectionString());
                for (const QString& n : names) admin.execute("DROP ROLE IF EXISTS " + n);
            } catch (...) {
            }
        }
    } logins{{buyer, reader}};
    {
        DbConnection admin;
        admin.open(pgAdminConnectionString());
        // The role names carry a fresh UUID fragment, so each run makes new logins that take the
        // privileges of spcq31_buyer or spcq31_reader.
        admin.execute("CREATE ROLE " + buyer + " LOGIN PASSWORD '" + password + "' IN ROLE spcq31_buyer");
        admin.execute("CREATE ROLE " + reader + " LOGIN PASSWORD '" + password + "' IN ROLE spcq31_reader");
    }
    // Rebuilds a connection string from the host, port and database of the owner's string, with
    // the given login and the shared password.
    const auto as = [&](const TestDatabase& db, const QString& login) {
        const auto k = parseOleDb(db.connectionString());
        return QString(
                   "Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User "
                   "ID=%4;Password=%5;")
            .arg(k.value("data source"), k.value("port"), k.value("location"), login, password);
    };
    const struct {
        const char* who;
        bool business;
        const char* sql;
        bool allowed;
    } cases[] = {
        {"buyer", true, "SELECT count(*) FROM STK", true},
        {"buyer", true, "UPDATE SUPP_PO SET BestBuy = 'Y' WHERE PONo = 'P1'", true},
        {"buyer", true, "SELECT RNo FROM SUPP_PO WHERE PONo = 'P1' FOR UPDATE NOWAIT", true},
        {"buyer", true, "INSERT INTO SUPP_PO (PONo, DeptNo) VALUES ('copy', 'D02')", true},
        {"buyer", true, "DELETE FROM SUPP_PO WHERE PONo = 'copy'", true},
        {"buyer", true, "UPDATE STK SET STKName = 'x'", false},
        {"buyer", true, "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('a', 'b')", false},
        {"buyer", true, "DROP TABLE SUPP_PO", false},
        {"buyer", true, "CREATE TABLE mine (a int)", false},
        {"buyer", true,
         "INSERT INTO SUPP_PO_LOG (LogTime, STKNo, NewSuppNo, How) VALUES (now(), 'I01', 'A01', 'hand')",
         true},
        {"buyer", true, "SELECT count(*) FROM SUPP_PO_LOG", true},
        {"buyer", true, "UPDATE SUPP_PO_LOG SET NewSuppNo = 'B01'", false},
        {"buyer", true, "DELETE FROM SUPP_PO_LOG", false},
        {"reader", true, "SELECT count(*) FROM SUPP_PO_LOG", true},
        {"reader", true, "INSERT INTO SUPP_PO_LOG (LogTime, How) VALUES (now(), 'hand')", false},
        {"reader", true, "SELECT count(*) FROM SUPP_PO", true},
        {"reader", true, "UPDATE SUPP_PO SET BestBuy = ''", false},
        {"reader", true, "DELETE FROM SUPP_PO", false},
        {"buyer", false, "SELECT count(*) FROM VX_Right", true},
        {"buyer", false, "UPDATE VX_User SET GrpID = 'G1' WHERE UserID = 'U01'", false},
        {"buyer", false, "INSERT INTO VX_Right (GrpID, ProgID, RFlag) VALUES ('GUEST', 'X', 'Y')", false},
        {"reader", false, "SELECT count(*) FROM VX_User", true},
        {"reader", false, "UPDATE VX_Right SET RFlag = 'Y'", false},
    };
    // A statement counts as refused only when it throws AppError; any other exception ends the
    // test.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.who) + ": " + c.sql);
        DbConnection db;
        db.open(as(c.business ? *inst.business : *inst.menu, c.who == std::string("buyer") ? buyer : reader));
        bool ran = true;
        try {
            db.execute(c.sql);
        } catch (const AppError&) {
            ran = false;
        }
        EXPECT_EQ(ran, c.allowed);
    }

    // The program runs on these logins: the buyer's own to the business database, a reader's to the
    // menu database.
    settings::set("VEXOR", "ADOCntStr", settings::get("SYS", "VX", "APID"),
                  as(*inst.business, buyer).remove(";Password=" + password));
    // The business string is stored without its password, which goes under DBPWD encrypted with
    // the installation's key; the menu string keeps its password.
    settings::set("VEXOR", "DBPWD", settings::get("SYS", "VX", "APID"), Encrypt(password, inst.pwdKey()));
    settings::set("SYS", "VX", "VXMENUCNTSTR", as(*inst.menu, reader));
    Boxes boxes;
    Start s;
    s.run(inst);
    EXPECT_EQ(s.r.exitCode, 0);
    EXPECT_TRUE(s.shown);
    EXPECT_TRUE(boxes.shown.isEmpty());
    // The window is deleted before the connections held for s.g are closed.
    s.window.reset();
    closeConnections(s.g);
}
