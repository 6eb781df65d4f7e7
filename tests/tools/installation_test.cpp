/*
 * Tests the demo installation builder and the vxdemo command-line tool. The DemoInstallation tests
 * build a small installation in a temporary folder with createInstallation and write the settings
 * hand-over with writeHandOver. They then check the result through the program's own start-up
 * calls, the rights check and direct SQL counts made by scalar. The HandOver tests check the exact
 * keys that are written and how passwords are split out of connection strings. The DemoTool tests
 * run the built vxdemo binary as a child process, and the Pg ones run only when the PostgreSQL
 * backend is available.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include "data/connection.h"
#include "platform/settingsstore.h"
#include "platform/widgets/msgbox.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"
#include "support/installation.h"
#include "testenv.h"

namespace {

// Small enough to build in a moment, large enough that every count rule is exercised.
DataSize tinySize(bool twoWarehouses) {
    return {30, 3, 7, 95, 130, 4, twoWarehouses};
}

// Today is fixed at 2024-01-15, so the preset period is the following month, 2024/02/01 to
// 2024/02/29, which is the range the queries below look for.
InstallOptions tinyOptions(bool twoWarehouses = true) {
    InstallOptions o;
    o.size = tinySize(twoWarehouses);
    o.sizeName = "T";
    o.today = QDate(2024, 1, 15);
    return o;
}

// Opens a fresh connection for each call and returns the first column of the first row as text.
// When there are no rows it returns a null QString, which callers' toInt turns into 0.
QString scalar(const QString& cnt, const QString& sql) {
    DbConnection db;
    db.open(cnt);
    Recordset rs = db.query(sql);
    return rs.eof() ? QString() : rs.text(0);
}

class DemoInstallation : public testing::Test {
  protected:
    // Removing the settings folder stops hand-over keys from an earlier test leaking in. The
    // handler turns any message box into a test failure but still answers Ok, so the code under
    // test keeps running.
    void SetUp() override {
        QDir(settings::folder()).removeRecursively();
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    // Both calls undo process-wide state. cwd_ was captured when the fixture was constructed,
    // before the test body ran.
    void TearDown() override {
        msgbox::setHandler({});
        QDir::setCurrent(cwd_);
    }
    QString cwd_ = QDir::currentPath();
    QTemporaryDir dir_;
    // This works because dir_ is declared before paths_, so the temporary folder already exists
    // when the path is built.
    InstallPaths paths_{dir_.path() + "/demo"};
};

// The program's own start-up steps accept what the demo leaves behind.
TEST_F(DemoInstallation, StartUpAcceptsTheInstallationAndTheHandOver) {
    createInstallation(paths_, tinyOptions());
    writeHandOver(demoHandOver(paths_));

    // A fresh Globals reads back what the two calls above left, in the program's start order:
    // location, globals, message catalogue, connection parameters, then rights.
    Globals g;
    setProgramLocation(g, paths_.program());
    InitGlobal(g);
    EXPECT_EQ(installationPwdKey(paths_).size(), 6);
    ASSERT_TRUE(InitMsgDB(g));
    // A message equal to its own id counts as missing, so each of these ids must be found in the
    // installed catalogue.
    for (const char* id : {"ProgStopRun", "ErrorNoUserRec", "ErrorNoRunRight", "Connect_VXMENU_Fail"})
        EXPECT_NE(LocalMsg(g, id), QString::fromLatin1(id)) << id;
    ASSERT_TRUE(InitGCNT(g));
    EXPECT_EQ(g.gvDBPwd, demoDbPassword());
    EXPECT_EQ(g.dialect.dbType, "SQLITE");
    QString header;
    EXPECT_TRUE(getParamValue(g, "ReportHeader", header));

    QVariant reason;
    // SetRight checks whether the handed-over user may run SPCQ31. On refusal, reason carries the
    // explanation, which is printed with the failure.
    EXPECT_TRUE(SetRight(g, "SPCQ31", reason)) << reason.toString().toStdString();
    EXPECT_EQ(g.gvUserID, demoUser());

    // Next month's period, as the program presets it, holds quotations with some decisions made.
    Recordset rs = g.conn().query(
        "select count(*), sum(case when BestBuy = 'Y' then 1 else 0 end) from SUPP_PO "
        "where PODateB = '2024/02/01 00:00:00' and PODateE = '2024/02/29 00:00:00'");
    // Column 0 counts the period's quotations. Column 1 counts those marked BestBuy 'Y', which
    // must be at least one.
    EXPECT_EQ(rs.value(0).toInt(), tinySize(true).periodRows);
    EXPECT_GT(rs.value(1).toInt(), 0);
}

TEST_F(DemoInstallation, OnlyTheBuyersGroupMayRunTheProgram) {
    createInstallation(paths_, tinyOptions());
    const struct {
        const char* user;
        const char* group;
        bool allowed;
    } cases[] = {{"U01", "BUYER", true}, {"U03", "GUEST", false}};
    for (const auto& c : cases) {
        HandOver h = demoHandOver(paths_);
        h.userId = c.user;
        h.grpId = c.group;
        writeHandOver(h);
        Globals g;
        QVariant reason;
        EXPECT_EQ(SetRight(g, "SPCQ31", reason), c.allowed) << c.user;
    }
}

TEST_F(DemoInstallation, RunningAgainReusesEverything) {
    // The program is copied, so that it finds DAT and LOG beside its own folder.
    InstallOptions o = tinyOptions();
    // A stub script stands in for the build output, so the copy can be checked as a regular file
    // rather than a symlink.
    o.programBinary = dir_.path() + "/SPCQ31.build";
    {
        QFile f(o.programBinary);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    createInstallation(paths_, o);
    EXPECT_TRUE(QFileInfo(paths_.program()).isFile() && !QFileInfo(paths_.program()).isSymLink());
    const QString key = installationPwdKey(paths_);
    // A second run with the same options must create nothing and must keep the password key. The
    // counts that follow show the data was neither rebuilt nor doubled: SUPP_PO still holds
    // periodRows plus historyRows, the catalogue holds four messages and VX_Right holds two rows.
    const InstallReport again = createInstallation(paths_, o);
    EXPECT_TRUE(again.created.isEmpty()) << again.created.join(", ").toStdString();
    EXPECT_TRUE(again.reused.contains(paths_.businessDb()));
    EXPECT_EQ(installationPwdKey(paths_), key);
    const DataSize s = tinySize(true);
    EXPECT_EQ(scalar(paths_.businessCntStr(), "select count(*) from SUPP_PO").toInt(),
              s.periodRows + s.historyRows);
    EXPECT_EQ(scalar(paths_.businessCntStr(), "select count(*) from STK").toInt(), s.items);
    EXPECT_EQ(scalar("Provider=SQLite;Data Source=" + paths_.catalogue(), "select count(*) from Msg").toInt(),
              4);
    EXPECT_EQ(scalar(paths_.menuCntStr(), "select count(*) from VX_Right").toInt(), 2);
}

TEST_F(DemoInstallation, AnotherSizeOrAStalePeriodMakesTheBusinessDataAnew) {
    createInstallation(paths_, tinyOptions());
    InstallOptions later = tinyOptions();
    // With today set to 2024-03-02, the stored February period no longer matches. The business
    // database is therefore recreated, and its quotations now start at 2024/04/01.
    later.today = QDate(2024, 3, 2);
    EXPECT_TRUE(createInstallation(paths_, later).created.contains(paths_.businessDb()));
    EXPECT_EQ(
        scalar(paths_.businessCntStr(), "select count(*) from SUPP_PO where PODateB = '2024/04/01 00:00:00'")
            .toInt(),
        tinySize(true).periodRows);
}

// The generator's counts, for both department layouts.
TEST_F(DemoInstallation, GeneratedDataHasTheStatedShape) {
    for (bool two : {true, false}) {
        SCOPED_TRACE(two ? "two warehouses" : "one warehouse");
        // Each layout gets its own temporary folder and paths, so the two runs never share a
        // database.
        QTemporaryDir d;
        const InstallPaths p(d.path());
        const InstallOptions o = tinyOptions(two);
        createInstallation(p, o);
        const QString cnt = p.businessCntStr();
        auto count = [&](const QString& sql) { return scalar(cnt, sql).toInt(); };
        EXPECT_EQ(count("select count(*) from STK"), o.size.items);
        EXPECT_EQ(count("select count(*) from Supp"), o.size.suppliers);
        EXPECT_EQ(count("select count(*) from xxCODE where CodeType = 'LTYPE'"), o.size.classes);
        EXPECT_EQ(count("select count(*) from STK where LTYPE not in (select Dscp from xxCODE)"), 0);
        // Corp rows with a three-character CompNo number 5 with two warehouses and 3 with one.
        EXPECT_EQ(count("select count(*) from Corp where len(CompNo) = 3"), two ? 5 : 3);
        EXPECT_EQ(count("select count(*) from SUPP_PO where PODateB = '2024/02/01 00:00:00'"),
                  o.size.periodRows);
        EXPECT_EQ(count("select count(*) from SUPP_PO where PODateB < '2024/02/01'"), o.size.historyRows);
        // The distinct period starts are the history months plus one for the current period.
        EXPECT_EQ(count("select count(distinct PODateB) from SUPP_PO"), o.size.historyMonths + 1);
        // Every department a quotation names is a warehouse's own ("S" + StockNo) or one of its departments.
        EXPECT_EQ(
            count("select count(*) from SUPP_PO where DeptNo not in (select CompNo from Corp) and DeptNo not "
                  "in (select 'S' || StockNo from Corp where StockNo is not null)"),
            0);
        // One quotation per item, supplier, department and period.
        EXPECT_EQ(count("select count(*) from (select 1 from SUPP_PO group by STKNo, SuppNo, DeptNo, PODateB "
                        "having count(*) > 1)"),
                  0);
        // Quotations are made before their period starts.
        EXPECT_EQ(count("select count(*) from SUPP_PO where FileDate >= PODateB"), 0);
    }
}

// What the menu leaves in the settings store: exactly these keys, the password enciphered.
TEST(HandOver, WritesExactlyTheKeysTheProgramReads) {
    // This is a plain TEST rather than a fixture test, so it clears the settings folder itself.
    QDir(settings::folder()).removeRecursively();
    HandOver h;
    h.apid = "DEMO1";
    h.cntStr = "Provider=PostgreSQL;Data Source=db;User ID=u";
    // The password contains ';', '=' and a non-ASCII character, so the round trip covers
    // separators and UTF-8.
    h.password = QString::fromUtf8("s3;cr=ét");
    h.pwdKey = "K7Q2ZP";
    h.menuCntStr = "Provider=SQLite;Data Source=/m.db";
    h.userId = "U09";
    h.grpId = "G2";
    writeHandOver(h);

    QSettings sys(settings::folder() + "/SYS.ini", QSettings::IniFormat);
    QSettings vexor(settings::folder() + "/VEXOR.ini", QSettings::IniFormat);
    // Comparing the whole key list, not just looking keys up, proves that no extra keys are
    // written.
    EXPECT_EQ(sys.allKeys(), (QStringList{"VX/APID", "VX/GrpID", "VX/UserID", "VX/VXMENUCNTSTR"}));
    EXPECT_EQ(vexor.allKeys(), (QStringList{"ADOCntStr/DEMO1", "DBPWD/DEMO1"}));
    EXPECT_EQ(settings::get("SYS", "VX", "APID"), "DEMO1");
    EXPECT_EQ(settings::get("VEXOR", "ADOCntStr", "DEMO1"), h.cntStr);
    EXPECT_EQ(settings::get("SYS", "VX", "VXMENUCNTSTR"), h.menuCntStr);
    EXPECT_EQ(settings::get("SYS", "VX", "UserID"), "U09");
    EXPECT_EQ(settings::get("SYS", "VX", "GrpID"), "G2");
    const QString stored = settings::get("VEXOR", "DBPWD", "DEMO1");
    EXPECT_NE(stored, h.password);
    // Encrypt applied to the stored value with the same key gives back the plain password, so the
    // same call both enciphers and deciphers.
    EXPECT_EQ(Encrypt(stored, h.pwdKey), h.password);
}

TEST(HandOver, PasswordIsTakenOutOfAGivenConnectionString) {
    const struct {
        const char* in;
        const char* rest;
        const char* password;
    } cases[] = {
        {"Provider=PostgreSQL;Data Source=h;Password=p=1;User ID=u;",
         "Provider=PostgreSQL;Data Source=h;User ID=u", "p=1"},
        {"Provider=MSDASQL;DSN=x;PWD=abc", "Provider=MSDASQL;DSN=x", "abc"},
        {"Provider=SQLite;Data Source=/f.db", "Provider=SQLite;Data Source=/f.db", "unchanged"},
        {"Provider=PostgreSQL;Password=\"a;b\";User ID=u", "Provider=PostgreSQL;User ID=u", "a;b"},
    };
    // The password preset to "unchanged" shows that a string without a password entry leaves the
    // out-parameter untouched. The other cases show that PWD is accepted as well as Password, that
    // an '=' inside the value is kept, that a quoted value may hold ';', and that the trailing ';'
    // is dropped.
    for (const auto& c : cases) {
        QString pw = "unchanged";
        EXPECT_EQ(splitPassword(c.in, &pw), c.rest);
        EXPECT_EQ(pw, c.password);
    }
}

}  // namespace

// vxdemo --cnt loads the demo into PostgreSQL with the password out of the command line, where other
// local users would read it (ps): from SPC_DB_PASSWORD or the first line of standard input.
TEST(DemoToolPg, PasswordFromTheEnvironmentOrStandardInput) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/vxdemo";
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << "build the target vxdemo";
    TestDatabase pg(Backend::Pg, "business");
    QString password;
    // bare is the test database string with its password removed, so the only way the tool can
    // learn the password is from the environment or standard input.
    const QString bare = splitPassword(pg.connectionString(), &password);
    ASSERT_FALSE(password.isEmpty());
    QTemporaryDir root;
    // An inherited SPC_DB_PASSWORD is removed, so only this case's value reaches the tool; a null
    // envPassword leaves it unset. Channels are merged so the password check covers both stdout
    // and stderr. Each run may take up to 300 seconds.
    const auto run = [&](const QString& envPassword, const QByteArray& input, const QStringList& more) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("SPC_DB_PASSWORD");
        if (!envPassword.isNull()) env.insert("SPC_DB_PASSWORD", envPassword);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, QStringList{"--root", root.path(), "--no-start", "--cnt", bare} + more);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(300000);
        const QString out = QString::fromUtf8(p.readAll());
        EXPECT_FALSE(out.contains(password)) << out.toStdString();
        return std::make_pair(p.exitCode(), out);
    };
    // All three runs share one root. The first loads the data using the environment password, the
    // second finds that installation again and reports "reused", and the third, which has no
    // password at all, must exit with code 1.
    const auto first = run(password, {}, {});
    EXPECT_EQ(first.first, 0) << first.second.toStdString();
    EXPECT_TRUE(first.second.contains("loaded")) << first.second.toStdString();
    EXPECT_NE(scalar(pg.connectionString(), "select count(*) from SUPP_PO"), "0");
    // The program's hand-over: the string without the password, the password enciphered.
    const QString apid = settings::get("SYS", "VX", "APID");
    EXPECT_EQ(settings::get("VEXOR", "ADOCntStr", apid), bare);
    // The password key is read from the installation vxdemo made under root, not from the test
    // fixture.
    EXPECT_EQ(Encrypt(settings::get("VEXOR", "DBPWD", apid), installationPwdKey(InstallPaths(root.path()))),
              password);

    const auto fromStdin = run({}, password.toUtf8() + "\n", {"--password-stdin"});
    EXPECT_EQ(fromStdin.first, 0) << fromStdin.second.toStdString();
    EXPECT_TRUE(fromStdin.second.contains("reused")) << fromStdin.second.toStdString();

    const auto none = run({}, {}, {});
    EXPECT_EQ(none.first, 1) << none.second.toStdString();
}

// Through ODBC vxdemo cannot create the database: it says how to, and does not call the installation
// ready first.
TEST(DemoToolPg, AnOdbcStringToAMissingDatabaseSaysHowToCreateIt) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/vxdemo";
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << "build the target vxdemo";
    TestDatabase pg(Backend::Pg, "business");
    // The database name comes from the OLE DB string's location entry. Appending _missing to it in
    // the ODBC string points the tool at a database that does not exist.
    const QString name = parseOleDb(pg.connectionString()).value("location");
    QString odbc = odbcConnectionString(pg);
    odbc.replace("Database=" + name + ";", "Database=" + name + "_missing;");
    QTemporaryDir root;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(tool, {"--root", root.path(), "--no-start", "--cnt", odbc});
    p.waitForFinished(120000);
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_EQ(p.exitCode(), 1) << out.toStdString();
    // The advice must name the PostgreSQL OLE DB provider string.
    EXPECT_TRUE(out.contains("Provider=PostgreSQL OLE DB Provider")) << out.toStdString();
    EXPECT_FALSE(out.contains("installation ready")) << out.toStdString();
}

// The program vxdemo starts keeps none of vxdemo's standard streams: `vxdemo ... | tee log` ends
// with vxdemo, while the program runs on.
TEST(DemoTool, TheStartedProgramDoesNotHoldTheStartersOutputOpen) {
    const QString tool = QCoreApplication::applicationDirPath() + "/../tools/vxdemo";
    ASSERT_TRUE(QFileInfo(tool).isExecutable()) << "build the target vxdemo";
    QTemporaryDir dir;
    // Stands for the program: it says it started, notes its process and runs on.
    const QString program = dir.filePath("program.sh"), pidFile = dir.filePath("program.pid");
    {
        QFile f(program);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The script writes its own pid, prints a line and then execs sleep, so the recorded pid
        // stays alive for 60 seconds.
        f.write(
            ("#!/bin/sh\necho $$ > '" + pidFile + "'\necho the-program-speaks\nexec sleep 60\n").toUtf8());
    }
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer t;
    t.start();
    // The shell's pipe ends only when every holder of vxdemo's output has closed it.
    p.start("/bin/sh",
            {"-c", "\"$0\" --root \"$1\" --program \"$2\" | cat", tool, dir.filePath("root"), program});
    // The 50-second limit is shorter than the program's 60-second sleep, so a pipe that the
    // program holds open shows up as a timeout.
    ASSERT_TRUE(p.waitForFinished(50000)) << "the pipe stayed open with the program";
    const QString out = QString::fromUtf8(p.readAll());
    EXPECT_LT(t.elapsed(), 50000);
    EXPECT_TRUE(out.contains("started")) << out.toStdString();
    // The program's echo must not reach the pipe, because its output is not connected to vxdemo's
    // streams.
    EXPECT_FALSE(out.contains("the-program-speaks")) << out.toStdString();
    // Polls for up to 50 × 100 ms, that is 5 seconds, because the program may write its pid after
    // vxdemo has already exited.
    for (int i = 0; i < 50 && !QFile::exists(pidFile); ++i) QThread::msleep(100);
    QFile f(pidFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const qint64 pid = f.readAll().trimmed().toLongLong();
    // Requiring a pid above 1 keeps kill away from 0, 1 and negative values, which would signal
    // process groups or init instead of the one program.
    ASSERT_GT(pid, 1);
    ::kill(pid_t(pid), SIGTERM);
}
