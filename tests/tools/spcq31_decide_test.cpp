// spcq31-decide run as a scheduled job would run it, on both databases.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "data/connection.h"
#include "data/schema.h"
#include "decisionfixture.h"
#include "platform/sysinfo.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
// The quotations of one period in the warehouse's department, codes partly in lower case.
const char* kQuotations =
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'A01', 'I01', 'S1', 12.5, 'Y');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P2', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'b01', 'i01', 's1', 11, '');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P3', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'B01', 'I02', 'S1', 0.75, 'Y');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P4', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'C01', 'I02', 'S1', 0.5, '');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P5', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'A01', 'I02', 'S1', 0.9, '')";

// Result of one tool run. The exit code is -1 when the process did not exit normally. Output and
// errors are kept apart because refusals are checked on standard error and successes on standard
// output.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Each test gets its own database, seeded before every test, and a Globals opened on it. The test
// uses that connection to seed the data and read the winners, while the tool under test runs as a
// separate process.
class DecideTool : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        ASSERT_TRUE(QFile::exists(tool())) << "build the target spcq31-decide";
        // Held through a pointer because the backend is only known from GetParam once SetUp runs.
        db = std::make_unique<TestDatabase>(GetParam());
        openOn(g, *db, dir.path());
        // kQuotations has no trailing ";\n", so the ";\n" added between the two texts is what lets
        // the split separate kMaster's last statement from the first quotation.
        for (const QString& s : (kMaster + QString(";\n") + kQuotations).split(";\n")) g.conn().execute(s);
    }
    // The tool is looked for in the tools folder beside the test binary's folder.
    static QString tool() { return QCoreApplication::applicationDirPath() + "/../tools/spcq31-decide"; }
    ToolRun run(QStringList args, const QString& user = {}) const {
        QProcess p;
        p.setProgram(tool());
        // The password reaches the tool the way a scheduled job gives it, not on its command line.
        QString cs = db->connectionString();
        QString pw;
        for (const QString& part : cs.split(';'))
            if (part.trimmed().startsWith("Password=", Qt::CaseInsensitive)) pw = part.trimmed().mid(9);
        // Removes the password pair with its separator, leaving the rest of the connection intact
        // for --cnt.
        cs.replace("Password=" + pw + ";", "");
        // Every run gets the February 2024 period first. A case's own options come after it, and
        // the reversed-period case depends on the later --from and --to being the ones that count.
        p.setArguments(QStringList{"--cnt", cs, "--from", "2024/02/01", "--to", "2024/02/29"} + args);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("SPC_DB_PASSWORD", pw);
        // USER is overridden only when a test asks. The logging test sets it to show that the log
        // ignores it.
        if (!user.isEmpty()) env.insert("USER", user);
        p.setProcessEnvironment(env);
        p.start();
        p.waitForFinished(120000);
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
    }
    // The winners of the period as "department/item:supplier", codes in upper case.
    QStringList winners() const {
        // All codes are upper-cased because the seeded quotations mix cases. Comparing
        // upper(BestBuy) makes a stored 'y' count as a winner.
        QStringList w;
        for (Recordset rs =
                 g.conn().query("select upper(DeptNo) , upper(STKNo) , upper(SuppNo) from SUPP_PO where "
                                "upper(BestBuy) = 'Y' order by upper(DeptNo) , upper(STKNo)");
             !rs.eof(); rs.moveNext())
            w << rs.text(0) + "/" + rs.text(1) + ":" + rs.text(2);
        return w;
    }

    // Owned through a pointer because the backend is only known from GetParam when SetUp runs.
    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    // The test's own connection, used to seed the quotations and read the winners back.
    Globals g;
};

TEST_P(DecideTool, DecidesSavesAndCopiesWithOneWinnerPerItem) {
    struct Case {
        const char* name;
        QStringList args;
        int exitCode;
        const char* says;  // on standard output, or standard error when the run is refused
        QStringList winners;
    };
    const Case cases[] = {
        {"the lowest prices",
         {"--dept", "s1", "--auto"},
         0,
         "2 項已決標, 4 筆已寫入",
         {"S1/I01:B01", "S1/I02:C01"}},
        {"a choice in lower case",
         {"--dept", "S1", "--choose", "i01=a01"},
         0,
         "1 項已決標, 2 筆已寫入",
         {"S1/I01:A01", "S1/I02:C01"}},
        {"entered suppliers, another one holding the decision",
         {"--dept", "S1", "--supp", "A01", "--choose", "I02=A01"},
         0,
         "1 項已決標, 2 筆已寫入",
         {"S1/I01:A01", "S1/I02:A01"}},
        {"then copied to the warehouse's departments",
         {"--export-stock", "1"},
         0,
         "展開完成",
         {"D01/I01:A01", "D01/I02:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"a clear in one department",
         {"--dept", "D01", "--clear", "i02"},
         0,
         "0 項已決標, 1 筆已寫入",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"an item the grid does not have",
         {"--dept", "S1", "--choose", "I09=A01"},
         1,
         "比價資料中沒有此物料: I09",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"a supplier unknown to the checks",
         {"--dept", "S1", "--supp", "Z99", "--auto"},
         1,
         "廠商代號錯誤",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        // Refused as the window refuses them, before anything is written.
        {"a warehouse that does not exist",
         {"--dept", "S1", "--auto", "--export-stock", "9"},
         1,
         "無此倉庫別",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"a reversed period",
         {"--dept", "S1", "--auto", "--from", "2024/02/29", "--to", "2024/02/01"},
         1,
         "報價有效日期迄日不可以早於起日",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"a reversed item range",
         {"--dept", "S1", "--auto", "--item-from", "I02", "--item-to", "I01"},
         1,
         "物料代號迄號不可以小於起號",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
        {"a note longer than its column",
         {"--dept", "S1", "--choose", "I02=C01", "--reason", "02", "--note", QString(256, QChar(0x8aaa))},
         1,
         "說明不可超過 255 個字(目前 256 個字)",
         {"D01/I01:A01", "D02/I01:A01", "D02/I02:A01", "S1/I01:A01", "S1/I02:A01"}},
    };
    // SCOPED_TRACE names the case in any failure, since all the cases share one test.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const ToolRun r = run(k.args);
        EXPECT_EQ(r.exitCode, k.exitCode) << r.err.toStdString();
        // Success text is looked for on standard output, and a refusal's text on standard error.
        EXPECT_TRUE((k.exitCode == 0 ? r.out : r.err).contains(QString::fromUtf8(k.says)))
            << r.out.toStdString() << r.err.toStdString();
        // Checked after every case, so a refused run that still wrote something shows up at once.
        EXPECT_EQ(winners(), k.winners);
    }
}

// Where the site requires reasons, --choose of a price above the lowest needs --reason; the log keeps
// the reason, the note and that the tool made the change.
TEST_P(DecideTool, AChoiceAboveTheLowestPriceTakesItsReason) {
    // Turns on the site rule that a choice above the lowest price needs a reason.
    g.conn().execute("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('AwardReasonRequired', 'Y')");
    const QStringList choose{"--dept", "S1", "--choose", "I02=A01"};  // 0.9 over C01's 0.5
    // count(*) with max() over an empty log gives 0 and NULL, and NULL reads as empty text. So an
    // empty log reads "0 ".
    const auto logged = [&] {
        Recordset rs = g.conn().query(
            "select count(*) , max(STKNo || ' ' || NewSuppNo || ' ' || How || ' ' || Reason || '/' || Note) "
            "from SUPP_PO_LOG");
        return rs.text(0) + " " + rs.text(1);
    };
    // Refused without a reason; the log must stay empty.
    ToolRun r = run(choose);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("有 1 項非最低價決標未填原因")) << r.err.toStdString();
    EXPECT_EQ(logged(), "0 ");
    // 價格 is no reason code, so it is refused. Code 02 is then accepted and logged under its name
    // 品質, with the note and "tool" as the way the change was made.
    r = run(choose + QStringList{"--reason", "價格"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("沒有此決標原因: 價格")) << r.err.toStdString();
    r = run(choose + QStringList{"--reason", "02", "--note", "樣品合格"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(logged(), "1 I02 A01 tool 品質/樣品合格");
    EXPECT_EQ(winners(), (QStringList{"S1/I01:A01", "S1/I02:A01"}));
}

// SQLite locked by another process beyond the wait: the lock is told in Chinese with status 3, never
// as a grid without items; nothing is written. A winner stored as "y" counts as decided and is copied.
TEST_P(DecideTool, ALockThatOutlastsTheWaitEndsWithStatusThree) {
    // Only SQLite has a whole-file lock that another connection can hold.
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "SQLite's file lock";
    DbConnection other;
    other.open(db->connectionString());
    // BEGIN EXCLUSIVE takes the write lock. The update matches no row (WHERE 1 = 0) and only makes
    // sure the transaction holds it.
    other.execute("BEGIN EXCLUSIVE");
    other.execute("UPDATE SUPP_PO SET Remark = 'held' WHERE 1 = 0");
    const ToolRun r = run({"--dept", "S1", "--auto"});
    // The rollback comes only after the tool has finished, so the lock outlasts the tool's whole
    // wait.
    other.execute("ROLLBACK");
    EXPECT_EQ(r.exitCode, 3) << r.err.toStdString();
    // The lock must be told with the program's own lock text, never as SQLite's raw message or as
    // a "no data" (沒有) message.
    EXPECT_TRUE(r.err.contains(dbFaultText(DbFault::LockWait))) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("database is locked")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("沒有")) << r.err.toStdString();
    // The winners are still the seeded ones, P1's A01 and P3's B01.
    EXPECT_EQ(winners(), (QStringList{"S1/I01:A01", "S1/I02:B01"}));
}

TEST_P(DecideTool, AWinnerStoredInLowerCaseIsExportedAsTheGridShowsIt) {
    // The lower-case 'y' on P3 must still count as I02's winner, so B01 is what the export copies
    // to D01 and D02.
    g.conn().execute("UPDATE SUPP_PO SET BestBuy = 'y' WHERE PONo = 'P3'");
    const ToolRun r = run({"--export-stock", "1"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(winners(), (QStringList{"D01/I01:A01", "D01/I02:B01", "D02/I01:A01", "D02/I02:B01",
                                      "S1/I01:A01", "S1/I02:B01"}));
}

// With a connection string the log names the login (the database's, or the system's on SQLite),
// never the environment's USER; --verify-log says whether the log agrees: not guarded before the
// site installs the log kept by the database, whole after, and a record edited past the guard breaks
// the chain.
TEST_P(DecideTool, TheLogNamesTheLoginAndTheCheckTellsWhetherItAgrees) {
    const bool pg = GetParam() == Backend::Pg;
    // On PostgreSQL the login is the session user; on SQLite it is the system login name.
    const QString login = pg ? g.conn().query("select session_user").text(0) : sysinfo::loginName();
    ASSERT_FALSE(login.isEmpty());
    // USER is set to U02, which the log must ignore.
    ToolRun r = run({"--dept", "S1", "--choose", "I01=B01"}, "U02");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Before the audit schema, UserID holds the login cut to its first 20 characters.
    EXPECT_EQ(g.conn().query("select UserID from SUPP_PO_LOG").text(0), login.left(20));
    // With the log not yet guarded by the database, the check answers status 5.
    r = run({"--verify-log"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(r.out.contains("決標紀錄未受資料庫保護")) << r.out.toStdString();

    // Once the audit schema is installed, the login moves to LoginName and UserID is left empty.
    createSuiteSchema(g.conn(), "audit");
    r = run({"--dept", "S1", "--choose", "I01=A01"}, "U02");
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    Recordset last = g.conn().query("select UserID , LoginName , How from SUPP_PO_LOG order by LogNo desc");
    EXPECT_EQ(last.text(0), "");
    EXPECT_EQ(last.text(1), login);
    EXPECT_EQ(last.text(2), "tool");
    r = run({"--verify-log"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("決標紀錄與報價單決標一致")) << r.out.toStdString();

    // The earliest record is edited past its guard: on PostgreSQL by disabling the trigger around
    // the update, on SQLite by dropping the update trigger. The check must then name that record
    // as where the chain breaks.
    const QString first = g.conn().query("select min(LogNo) from SUPP_PO_LOG").text(0);
    if (pg) {
        g.conn().execute("ALTER TABLE SUPP_PO_LOG DISABLE TRIGGER spcq31_log_guard");
        g.conn().execute("UPDATE SUPP_PO_LOG SET Note = 'later' WHERE LogNo = " + first);
        g.conn().execute("ALTER TABLE SUPP_PO_LOG ENABLE TRIGGER spcq31_log_guard");
    } else {
        g.conn().execute("DROP TRIGGER SUPP_PO_LOG_Guard_Update");
        g.conn().execute("UPDATE SUPP_PO_LOG SET Note = 'later' WHERE LogNo = " + first);
    }
    r = run({"--verify-log"});
    EXPECT_EQ(r.exitCode, 5);
    EXPECT_TRUE(r.out.contains(QStringLiteral("雜湊鏈斷於第 %1 筆紀錄").arg(first))) << r.out.toStdString();
}
}  // namespace

// Instantiates the suite once for each backend the build supports.
SPC_INSTANTIATE_BACKENDS(DecideTool);
