// The award log and the reasons for awards that are not the lowest price: every way a winner changes
// appends its record in the same transaction as the change, a failure leaves neither, and a site that
// requires reasons gets them.
#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSqlDriver>
#include <QStringList>
#include <QTest>

#include "compare/awardlogreport.h"
#include "compare/comparison.h"
#include "compare/exportbystock.h"
#include "data/awardlog.h"
#include "data/awardreasons.h"
#include "data/connection.h"
#include "decisionfixture.h"
#include "platform/sysinfo.h"
#include "platform/widgets/msgbox.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "report/rowbuffer.h"
#include "testenv.h"

namespace {
// The log as "dept item old>new how reason note" lines, read on `db`, in the order written.
QStringList logLines(DbConnection& db) {
    QStringList out;
    for (Recordset rs =
             db.query("select DeptNo , STKNo , OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , "
                      "Reason , Note , UserID from SUPP_PO_LOG order by LogNo");
         !rs.eof(); rs.moveNext()) {
        const auto winner = [&](int supp, int price) {
            if (rs.text(supp).isEmpty()) return QStringLiteral("-");
            return rs.text(supp) + ":" +
                   (rs.value(price).isNull() ? QStringLiteral("null")
                                             : QString::number(rs.value(price).toDouble()));
        };
        QString line = rs.text(0) + " " + rs.text(1) + " " + winner(2, 3) + ">" + winner(4, 5) + " " +
                       rs.text(6) + " " + rs.text(9);
        if (!rs.text(7).isEmpty() || !rs.text(8).isEmpty()) line += " " + rs.text(7) + "/" + rs.text(8);
        out << line;
    }
    return out;
}

class AwardLog : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->ctx.gvCntStr = t->db->connectionString();
        t->exec(kMaster);
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
        auditor = other();
    }
    void TearDown() override { msgbox::setHandler({}); }

    // A quotation of the period; `price` "NULL" for none.
    int quote(const QString& supp, const QString& item, const QString& dept, const QString& price,
              const QString& flag = {}) {
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "BestBuy) VALUES ('P%1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', "
                    "'%2', '%3', '%4', %5, '%6')")
                .arg(item, supp, item, dept, price, flag));
        return t->scalar("select max(RNo) from SUPP_PO").toInt();
    }
    CriteriaValue criteria(const QString& dept) const {
        CriteriaFields f;
        f.poDateB = "2024/02/01";
        f.poDateE = "2024/02/29";
        f.deptNo = dept;
        f.stockNo = "1";
        return parseCriteria(t->ctx, f);
    }
    static int columnOf(const Comparison& cmp, const QString& head) {
        for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
            if (cmp.head(c) == head) return c;
        return -1;
    }
    static std::function<bool(int)> only(int row) {
        return [row](int r) { return r == row; };
    }
    // A second buyer's connection: what it sees is what was committed.
    std::unique_ptr<DataContext> other() const {
        auto c = std::make_unique<DataContext>();
        c->gvErrFile = t->ctx.gvErrFile;
        c->gvCntStr = t->db->connectionString();
        c->gvConn = std::make_unique<DbConnection>();
        c->gvConn->open(c->gvCntStr);
        SetDBType(*c);
        return c;
    }
    QStringList log() { return logLines(auditor->conn()); }
    // The login a record names when the program has no user id: the database's, or the system's.
    QString login() {
        return (GetParam() == Backend::Pg ? t->scalar("select session_user") : sysinfo::loginName()).left(20);
    }
    // The flags of the period as the second connection sees them: "dept item supp" per winner.
    QStringList winners() {
        QStringList w;
        for (Recordset rs = auditor->conn().query("select DeptNo , STKNo , SuppNo from SUPP_PO where "
                                                  "upper(BestBuy) = 'Y' order by DeptNo , STKNo , RNo");
             !rs.eof(); rs.moveNext())
            w << rs.text(0) + " " + rs.text(1) + " " + rs.text(2);
        return w;
    }
    // Makes the database refuse every insert into `table`.
    void refuseInserts(const QString& table, const QString& when = QStringLiteral("INSERT")) {
        if (GetParam() == Backend::Pg) {
            t->conn().execute(
                "CREATE FUNCTION spc_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
                "LANGUAGE plpgsql");
            t->conn().execute("CREATE TRIGGER spc_refuse BEFORE " + when + " ON " + table +
                              " FOR EACH STATEMENT EXECUTE FUNCTION spc_refuse()");
        } else {
            t->conn().execute("CREATE TRIGGER spc_refuse BEFORE " + when + " ON " + table +
                              " BEGIN SELECT RAISE(ABORT, 'refused'); END");
        }
    }

    std::unique_ptr<TestContext> t;
    std::unique_ptr<DataContext> auditor;
};

// By hand (with its reason), 自動決價 and 清除設定, each with the winner before and after; a save
// that changes nothing, and a change back to the same supplier at the same price, log nothing.
TEST_P(AwardLog, EachWayOfTheGridIsLoggedWithTheWinnersBeforeAndAfter) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    quote("C01", "I01", "D01", "NULL");
    quote("A01", "I02", "D01", "5", "Y");
    quote("B01", "I02", "D01", "4");
    Comparison cmp(t->ctx);
    cmp.setUser("U01");
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    const int i1 = cmp.rowOfCode("I01");
    cmp.autoSelect();
    cmp.chooseColumn(columnOf(cmp, "乙"), only(i1));
    cmp.setReason(i1, "品質", "試用中");
    Comparison::SaveResult r = cmp.save(t->conn());
    EXPECT_EQ(r.logged, 2);
    EXPECT_EQ(log(), (QStringList{"D01 I01 ->B01:12 hand U01 品質/試用中", "D01 I02 A01:5>B01:4 auto U01"}));
    EXPECT_EQ(cmp.reason(i1), "");  // the reason went with its save

    cmp.clearRows(only(i1));
    r = cmp.save(t->conn());
    EXPECT_EQ(r.logged, 1);
    EXPECT_EQ(log().value(2), "D01 I01 B01:12>- clear U01");
    EXPECT_EQ(cmp.save(t->conn()).logged, 0);
    EXPECT_EQ(log().size(), 3);
    EXPECT_EQ(winners(), QStringList{"D01 I02 B01"});
}

// Without a department a choice is written in each department: one record per department whose
// winner changed, none where the same supplier at the same price already won.
TEST_P(AwardLog, WithoutADepartmentEachDepartmentHasItsRecord) {
    quote("A01", "I01", "D01", "10", "Y");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I01", "D02", "11");
    quote("B01", "I01", "D02", "9", "Y");
    quote("B01", "I01", "S1", "7", "Y");
    Comparison cmp(t->ctx);
    cmp.setUser("U02");
    ASSERT_FALSE(cmp.build(criteria(""), true));
    cmp.chooseColumn(columnOf(cmp, "甲"), [](int) { return true; });
    // D01 keeps its winner; S1 has no quotation of 甲 and is left without one.
    EXPECT_EQ(cmp.save(t->conn()).logged, 2);
    EXPECT_EQ(log(), (QStringList{"D02 I01 B01:9>A01:11 hand U02", "S1 I01 B01:7>- hand U02"}));
}

// The export replaces the departments' winners: each change is logged as made by the export, and an
// export again that copies the same awards logs nothing.
TEST_P(AwardLog, TheExportLogsTheDepartmentsWinnersItReplaces) {
    quote("A01", "I01", "S1", "10", "Y");
    quote("B01", "I02", "S1", "20", "Y");
    quote("B01", "I01", "D01", "12", "Y");
    quote("A01", "I02", "D01", "20", "Y");  // a different supplier at the same price
    ExportByStock exporter(t->ctx);
    exporter.setUser("U03");
    ExportByStockResult r = exporter.run(criteria(""));
    ASSERT_EQ(r.outcome, ExportByStockResult::Outcome::Done) << r.reason.toStdString();
    EXPECT_EQ(r.logged, 4);
    EXPECT_EQ(log(), (QStringList{"D01 I01 B01:12>A01:10 export U03", "D01 I02 A01:20>B01:20 export U03",
                                  "D02 I01 ->A01:10 export U03", "D02 I02 ->B01:20 export U03"}));
    r = exporter.run(criteria(""));
    ASSERT_EQ(r.outcome, ExportByStockResult::Outcome::Done);
    EXPECT_EQ(r.logged, 0);
    EXPECT_EQ(log().size(), 4);
}

// An export again logs what changed since the last one: the warehouse's new winner of an item, an
// item it no longer decides (the copies go), and, where a department chose its own winner after the
// export, that winner replaced. The log agrees with the flags the second connection then reads.
TEST_P(AwardLog, AnExportAgainLogsWhatChangedSinceTheLast) {
    for (const bool ownWinner : {false, true}) {
        SCOPED_TRACE(ownWinner ? "a department's own winner" : "only the warehouse changed");
        t->conn().execute("DELETE FROM SUPP_PO");
        t->conn().execute("DELETE FROM SUPP_PO_LOG");
        const int a = quote("A01", "I01", "S1", "10", "Y");
        const int b = quote("B01", "I01", "S1", "11");
        quote("B01", "I02", "S1", "20", "Y");
        const int i3 = quote("a01", "i03", "S1", "30", "Y");  // codes as typed in lower case
        ExportByStock exporter(t->ctx);
        exporter.setUser("U03");
        ASSERT_EQ(exporter.run(criteria("")).outcome, ExportByStockResult::Outcome::Done);
        t->conn().execute("DELETE FROM SUPP_PO_LOG");

        t->conn().execute(QString("UPDATE SUPP_PO SET BestBuy = '' WHERE RNo IN (%1, %2)").arg(a).arg(i3));
        t->conn().execute(QString("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE RNo = %1").arg(b));
        if (ownWinner) {
            t->conn().execute("UPDATE SUPP_PO SET BestBuy = '' WHERE DeptNo = 'D01' AND STKNo = 'I02'");
            quote("C01", "I02", "D01", "25", "Y");
        }
        const ExportByStockResult r = exporter.run(criteria(""));
        ASSERT_EQ(r.outcome, ExportByStockResult::Outcome::Done) << r.reason.toStdString();
        EXPECT_EQ(r.cleared, ownWinner ? 1 : 0);
        QStringList want{"D01 I01 A01:10>B01:11 export U03", "D01 i03 a01:30>- export U03",
                         "D02 I01 A01:10>B01:11 export U03", "D02 i03 a01:30>- export U03"};
        if (ownWinner) want.insert(1, "D01 I02 C01:25>B01:20 export U03");
        EXPECT_EQ(log(), want);
        EXPECT_EQ(r.logged, want.size());
        EXPECT_EQ(winners(), (QStringList{"D01 I01 B01", "D01 I02 B01", "D02 I01 B01", "D02 I02 B01",
                                          "S1 I01 B01", "S1 I02 B01"}));
    }
}

// On PostgreSQL the export reads the winners before on a second connection while it copies; a
// login that may hold only one connection reads them on its own first, and logs the same.
TEST_P(AwardLog, AnExportWhoseLoginHasOneConnectionLogsTheSame) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a login's connection limit on PostgreSQL";
    const int a = quote("A01", "I01", "S1", "10", "Y");
    const int b = quote("B01", "I01", "S1", "11");
    ASSERT_EQ(ExportByStock(t->ctx).run(criteria("")).outcome, ExportByStockResult::Outcome::Done);
    t->conn().execute("DELETE FROM SUPP_PO_LOG");
    t->conn().execute(QString("UPDATE SUPP_PO SET BestBuy = '' WHERE RNo = %1").arg(a));
    t->conn().execute(QString("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE RNo = %1").arg(b));

    const QString role = "spct_one_" + QString::number(QRandomGenerator::global()->generate(), 16);
    t->conn().execute("CREATE ROLE " + role + " LOGIN PASSWORD 'pw' CONNECTION LIMIT 1");
    struct Drop {
        DbConnection& db;
        QString role;
        ~Drop() {
            try {
                db.execute("DROP OWNED BY " + role);
                db.execute("DROP ROLE " + role);
            } catch (...) {
            }
        }
    } drop{t->conn(), role};
    t->conn().execute("GRANT ALL ON ALL TABLES IN SCHEMA public TO " + role);
    t->conn().execute("GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO " + role);
    const auto k = parseOleDb(t->db->connectionString());
    const QString asRole = QString(
                               "Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User "
                               "ID=%4;Password=pw;")
                               .arg(k.value("data source"), k.value("port"), k.value("location"), role);
    {
        DataContext one;
        one.gvErrFile = t->ctx.gvErrFile;
        one.gvCntStr = asRole;
        one.gvConn = std::make_unique<DbConnection>();
        one.gvConn->open(asRole);
        SetDBType(one);
        EXPECT_THROW(DbConnection().open(asRole), AppError);  // no second connection for this login
        ExportByStock exporter(one);
        exporter.setUser("U03");
        const ExportByStockResult r = exporter.run(criteria(""));
        ASSERT_EQ(r.outcome, ExportByStockResult::Outcome::Done) << r.reason.toStdString();
    }
    EXPECT_EQ(log(), (QStringList{"D01 I01 A01:10>B01:11 export U03", "D02 I01 A01:10>B01:11 export U03"}));
}

// Undo and redo bring back how each winner was made with the winner itself: the next save logs the
// way the winner it writes was made, not the way of the action taken back.
TEST_P(AwardLog, UndoAndRedoBringBackHowTheWinnerWasMade) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I02", "D01", "5", "Y");
    quote("B01", "I02", "D01", "4");
    enum Step { HandB, Auto, ClearI01, Undo, Redo };
    const struct {
        const char* name;
        std::vector<Step> steps;
        QStringList logged;
    } cases[] = {
        {"by hand, 自動決價 taken back", {HandB, Auto, Undo}, {"D01 I01 ->B01:12 hand U01"}},
        {"自動決價, 清除設定 taken back",
         {Auto, ClearI01, Undo},
         {"D01 I01 ->A01:10 auto U01", "D01 I02 A01:5>B01:4 auto U01"}},
        {"by hand, 清除設定 taken back twice and made again",
         {HandB, ClearI01, Undo, Undo, Redo},
         {"D01 I01 ->B01:12 hand U01"}},
        {"by hand over 自動決價, taken back and made again",
         {Auto, HandB, ClearI01, Undo, Undo, Redo},
         {"D01 I01 ->B01:12 hand U01", "D01 I02 A01:5>B01:4 auto U01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        t->conn().execute("delete from SUPP_PO_LOG");
        t->conn().execute("update SUPP_PO set BestBuy = case when RNo = " +
                          t->scalar("select RNo from SUPP_PO where STKNo = 'I02' and SuppNo = 'A01'") +
                          " then 'Y' else '' end");
        Comparison cmp(t->ctx);
        cmp.setUser("U01");
        ASSERT_FALSE(cmp.build(criteria("D01"), true));
        const int i1 = cmp.rowOfCode("I01");
        for (Step s : c.steps) {
            switch (s) {
                case HandB:
                    cmp.chooseColumn(columnOf(cmp, "乙"), only(i1));
                    break;
                case Auto:
                    cmp.autoSelect();
                    break;
                case ClearI01:
                    cmp.clearRows(only(i1));
                    break;
                case Undo:
                    EXPECT_GT(cmp.undo(), 0);
                    break;
                case Redo:
                    EXPECT_GT(cmp.redo(), 0);
                    break;
            }
        }
        cmp.save(t->conn());
        EXPECT_EQ(log(), c.logged);
    }
}

// Whatever a reason or a note holds (quotes, backslashes, the marks of lists and arrays, blanks at
// the ends) reaches the log as that text with the blanks at its ends trimmed; an empty text and a
// missing price are none, the word NULL is a word; a save of more records than one statement takes
// writes them all.
TEST_P(AwardLog, AnyTextReachesTheLogAsGivenAndEveryRecordIsWritten) {
    const QString odd = "  a\"b\\c'd{e},f NULL \\\" ";
    std::vector<awardlog::Change> changes;
    changes.push_back({"D01", "I01", {}, {"A01", 10.5}, awardlog::How::Hand, odd, "{}"});
    changes.push_back({"D01", "I02", {"B01", QVariant()}, {}, awardlog::How::Clear, "", "NULL"});
    for (int i = 0; i < 5001; ++i)
        changes.push_back(
            {"D02", QString("X%1").arg(i, 5, 10, QChar('0')), {}, {"C01", i}, awardlog::How::Auto, {}, {}});
    {
        DbTransaction tx(t->conn());
        awardlog::append(t->ctx, t->conn(), {"U01", "2024/02/01", "2024/02/29"}, changes);
        tx.commit();
    }
    const std::vector<awardlog::Entry> d01 =
        awardlog::readPeriod(t->ctx, auditor->conn(), "2024/02/01", "2024/02/29", "D01");
    ASSERT_EQ(d01.size(), 2u);
    EXPECT_EQ(d01[0].reason, "a\"b\\c'd{e},f NULL \\\"");
    EXPECT_EQ(d01[0].note, "{}");
    EXPECT_EQ(d01[0].after.price.toDouble(), 10.5);
    EXPECT_EQ(d01[0].before, awardlog::Winner{});
    EXPECT_EQ(d01[1].before.suppNo, "B01");
    EXPECT_TRUE(d01[1].before.price.isNull());
    EXPECT_EQ(d01[1].how, "clear");
    EXPECT_EQ(d01[1].note, "NULL");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG where Reason is null and DeptNo = 'D01'"), "1");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG where NewSuppNo is null"), "1");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG where DeptNo = 'D02' and How = 'auto'"), "5001");
    EXPECT_EQ(t->scalar("select sum(NewPrice) from SUPP_PO_LOG where DeptNo = 'D02'").toDouble(),
              5000 * 5001 / 2);
}

// spcq31-decide logs its changes as its own, whatever decided them.
TEST_P(AwardLog, TheToolLogsAsTheTool) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    Comparison cmp(t->ctx);
    cmp.setUser("U04");
    cmp.setLoggedAs(awardlog::How::Tool);
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    cmp.autoSelect();
    cmp.save(t->conn());
    EXPECT_EQ(log(), QStringList{"D01 I01 ->A01:10 tool U04"});
}

// The log and the decision land together or not at all: the database refuses the log after the
// flags were written, or the flags themselves; the other connection sees neither. The same for the
// export.
TEST_P(AwardLog, TheLogIsWrittenWithTheDecisionAndOnlyWithIt) {
    quote("A01", "I01", "D01", "10", "Y");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I01", "S1", "10", "Y");
    for (const char* table : {"SUPP_PO_LOG", "SUPP_PO"}) {
        SCOPED_TRACE(table);
        refuseInserts(table, QString(table) == "SUPP_PO" ? "UPDATE" : "INSERT");
        Comparison cmp(t->ctx);
        ASSERT_FALSE(cmp.build(criteria("D01"), true));
        cmp.chooseColumn(columnOf(cmp, "乙"), [](int) { return true; });
        bool flagsWritten = false;
        cmp.setProgress([&](qint64 done, qint64 total) { flagsWritten = total > 0 && done == total; });
        EXPECT_THROW(cmp.save(t->conn()), AppError);
        EXPECT_EQ(flagsWritten, QString(table) == "SUPP_PO_LOG");
        EXPECT_EQ(winners(), (QStringList{"D01 I01 A01", "S1 I01 A01"}));
        EXPECT_EQ(log(), QStringList{});
        EXPECT_TRUE(cmp.hasUnsavedDecisions());
        if (QString(table) == "SUPP_PO_LOG") {
            const ExportByStockResult r = ExportByStock(t->ctx).run(criteria(""));
            EXPECT_EQ(r.outcome, ExportByStockResult::Outcome::Failed);
            EXPECT_EQ(winners(), (QStringList{"D01 I01 A01", "S1 I01 A01"}));
            EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where DeptNo = 'D02'"), "0");
        }
        t->conn().execute(GetParam() == Backend::Pg ? "DROP TRIGGER spc_refuse ON " + QString(table)
                                                    : QStringLiteral("DROP TRIGGER spc_refuse"));
        if (GetParam() == Backend::Pg) t->conn().execute("DROP FUNCTION spc_refuse()");
    }
    // Once the database takes both again, the same save writes both.
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    cmp.chooseColumn(columnOf(cmp, "乙"), [](int) { return true; });
    EXPECT_EQ(cmp.save(t->conn()).logged, 1);
    // Without a user id of the program's, the record names the login.
    EXPECT_EQ(log(), QStringList{"D01 I01 A01:10>B01:12 hand " + login()});
}

// PostgreSQL ends the buyer's session after the flags were sent and before the commit: the other
// connection finds neither the flags nor the log.
TEST_P(AwardLog, AnEndedSessionLeavesNeither) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a server session to end";
    quote("A01", "I01", "D01", "10", "Y");
    quote("B01", "I01", "D01", "12");
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    cmp.chooseColumn(columnOf(cmp, "乙"), [](int) { return true; });
    bool ended = false;
    cmp.setProgress([&](qint64 done, qint64 total) {
        if (ended || done != total) return;
        ended = true;
        auditor->conn().query("select pg_terminate_backend(" + t->scalar("select pg_backend_pid()") + ")");
    });
    EXPECT_THROW(cmp.save(t->conn()), AppError);
    EXPECT_TRUE(ended);
    EXPECT_EQ(winners(), QStringList{"D01 I01 A01"});
    EXPECT_EQ(log(), QStringList{});
}

// Which awards ask for a reason: a price above the row's lowest real price (a missing price is none,
// 0 is one), and where the site requires reasons, a save without them writes nothing.
TEST_P(AwardLog, AReasonIsDemandedWhereTheSiteRequiresIt) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    quote("C01", "I01", "D01", "NULL");
    quote("A01", "I04", "D01", "3");
    quote("B01", "I04", "D01", "0");
    quote("A01", "I02", "D01", "NULL");
    quote("B01", "I02", "D01", "NULL");
    quote("A01", "I03", "D01", "8");
    quote("B01", "I03", "D01", "8");
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    const int i1 = cmp.rowOfCode("I01"), i2 = cmp.rowOfCode("I02"), i3 = cmp.rowOfCode("I03"),
              i4 = cmp.rowOfCode("I04");
    const int a = columnOf(cmp, "甲"), b = columnOf(cmp, "乙"), c = columnOf(cmp, "丙");
    const struct {
        int row, col;
        bool asks;
    } cases[] = {
        {i1, a, false},  // the lowest real price; 丙 quotes none
        {i1, b, true},   // above it
        {i1, c, true},   // no price beside real ones
        {i2, a, false},  // no real price in the row
        {i3, b, false},  // a tie for the lowest
        {i4, a, true},   // above a price of 0
        {i4, b, false},  // 0 is the lowest
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(cmp.head(k.col).toStdString() + " on row " + std::to_string(k.row));
        cmp.chooseColumn(k.col, only(k.row));
        EXPECT_EQ(cmp.notLowestReal(k.row), k.asks);
    }
    cmp.chooseColumn(b, only(i1));
    cmp.chooseColumn(a, only(i3));
    EXPECT_EQ(cmp.rowsNeedingReason(), std::vector<int>{i1});

    // Asked only: the save goes through without the reason.
    {
        Comparison asked(t->ctx);
        ASSERT_FALSE(asked.build(criteria("D01"), true));
        asked.chooseColumn(b, only(i1));
        EXPECT_EQ(asked.save(t->conn()).logged, 1);
        asked.chooseColumn(a, only(i1));
        asked.save(t->conn());
    }
    const qsizetype logged = log().size();
    t->exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('AwardReasonRequired', 'Y')");
    Comparison required(t->ctx);
    ASSERT_FALSE(required.build(criteria("D01"), true));
    required.chooseColumn(b, only(i1));
    required.chooseColumn(b, only(i3));  // a tie: no reason needed
    required.chooseColumn(a, only(i2));
    try {
        required.save(t->conn());
        ADD_FAILURE() << "saved without a reason";
    } catch (const ReasonMissing& e) {
        EXPECT_EQ(e.items(), 1);
        EXPECT_EQ(e.description(), "有 1 項非最低價決標未填原因,請填寫決標原因後再存檔");
    }
    EXPECT_EQ(log().size(), logged);
    EXPECT_EQ(winners(), (QStringList{"D01 I01 A01"}));
    required.setReason(i1, "交期", "");
    EXPECT_EQ(required.save(t->conn()).logged, 3);
    EXPECT_EQ(log().mid(logged).first(), "D01 I01 A01:10>B01:12 hand " + login() + " 交期/");
}

TEST_P(AwardLog, TheReasonListIsTheSitesOrTheUsualFive) {
    std::vector<awardreasons::Reason> list = awardreasons::read(t->ctx);
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list.front().text, "交期");
    EXPECT_EQ(awardreasons::find(list, "04")->text, "原供應商/相容性");
    EXPECT_EQ(awardreasons::find(list, "品質")->code, "02");
    EXPECT_EQ(awardreasons::find(list, "價格"), nullptr);
    t->exec(
        "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('AWDRSN', 'B', '專案指定');\n"
        "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('AWDRSN', 'A', '品質');\n"
        "INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('LTYPE', '1', '原料')");
    list = awardreasons::read(t->ctx);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].text + list[1].text, "品質專案指定");
    EXPECT_FALSE(awardreasons::required(t->ctx));
    t->exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('AwardReasonRequired', 'n')");
    EXPECT_FALSE(awardreasons::required(t->ctx));
    t->exec("UPDATE xxPARAM SET ParamValue = 'y' WHERE ParamID = 'AwardReasonRequired'");
    EXPECT_TRUE(awardreasons::required(t->ctx));
}

// An item's records newest first, whatever the period; a period's records of one department.
TEST_P(AwardLog, RecordsAreReadForAnItemAndForAPeriod) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I02", "D02", "3");
    Comparison cmp(t->ctx);
    cmp.setUser("U01");
    ASSERT_FALSE(cmp.build(criteria(""), true));
    cmp.autoSelect();
    cmp.save(t->conn());
    cmp.chooseColumn(columnOf(cmp, "乙"), only(cmp.rowOfCode("I01")));
    cmp.save(t->conn());
    // Records of other periods, one without a period, and another item's.
    t->exec(
        "INSERT INTO SUPP_PO_LOG (LogTime, PODateB, PODateE, DeptNo, STKNo, NewSuppNo, How) VALUES "
        "('2024/01/05 10:00:00', '2024/01/01 00:00:00', '2024/01/31 00:00:00', 'D01', 'I01', 'C01', "
        "'tool');\n"
        "INSERT INTO SUPP_PO_LOG (LogTime, PODateB, PODateE, DeptNo, STKNo, NewSuppNo, How) VALUES "
        "('2024/01/06 10:00:00', '2023/12/01 00:00:00', '2023/12/31 00:00:00', 'D01', 'I02', 'C01', "
        "'tool');\n"
        "INSERT INTO SUPP_PO_LOG (LogTime, DeptNo, STKNo, NewSuppNo, How) VALUES "
        "('2024/01/07 10:00:00', 'D01', 'I01', 'A01', 'tool')");
    std::vector<awardlog::Entry> item = awardlog::readItem(t->ctx, auditor->conn(), "i01");
    ASSERT_EQ(item.size(), 4u);
    EXPECT_EQ(item[0].dateB + "|" + item[1].dateB, "|2024/01/01");
    item.erase(item.begin(), item.begin() + 2);
    EXPECT_EQ(item[0].after.suppNo + item[0].before.suppNo + item[1].after.suppNo, "B01A01A01");
    EXPECT_EQ(item[0].how, "hand");
    EXPECT_EQ(item[1].how, "auto");
    EXPECT_EQ(item[0].userId, "U01");
    EXPECT_EQ(item[0].dateB, "2024/02/01");
    EXPECT_TRUE(item[0].time.startsWith(QDate::currentDate().toString("yyyy/MM/dd")) ||
                item[0].time.startsWith(QDate::currentDate().addDays(-1).toString("yyyy/MM/dd")))
        << item[0].time.toStdString();
    EXPECT_EQ(item[0].after.price.toDouble(), 12);
    const std::vector<awardlog::Entry> d02 =
        awardlog::readPeriod(t->ctx, auditor->conn(), "2024/02/01", "2024/02/29", "d02");
    ASSERT_EQ(d02.size(), 1u);
    EXPECT_EQ(d02[0].stkNo, "I02");
    EXPECT_EQ(awardlog::readPeriod(t->ctx, auditor->conn(), "2024/02/01", "2024/02/29", "").size(), 3u);
    EXPECT_TRUE(awardlog::readPeriod(t->ctx, auditor->conn(), "2024/03/01", "2024/03/31", "").empty());

    // 決標紀錄表 of a period and department.
    Report report;
    ASSERT_TRUE(reports::printAwardLog(t->ctx, criteria("D02"), report).built);
    const RowBuffer rows = csvRows(report);
    QStringList lines;
    for (int i = 0; i < rows.rows(); ++i) lines << rows.row(i).mid(1).join('|');
    EXPECT_EQ(report.title(), "決標紀錄表");
    EXPECT_TRUE(lines.contains("U01|D02|I02|||A01|3|自動決價||")) << lines.join('\n').toStdString();
    EXPECT_EQ(rows.row(rows.rows() - 1).value(0), "共 1 筆決標異動");
}

// Two buyers on one grid: the second one's save is refused for the item the first changed; he takes
// just that row from the database, marked with who changed it, keeps his other choice, and saves.
TEST_P(AwardLog, AConflictReloadsOnlyTheRowsAnotherBuyerChanged) {
    quote("A01", "I01", "D01", "10", "Y");
    quote("B01", "I01", "D01", "12");
    quote("C01", "I01", "D01", "11");
    quote("A01", "I02", "D01", "5", "Y");
    quote("B01", "I02", "D01", "6");
    Comparison mine(t->ctx);
    mine.setUser("U01");
    ASSERT_FALSE(mine.build(criteria("D01"), true));
    const int i1 = mine.rowOfCode("I01"), i2 = mine.rowOfCode("I02");
    mine.chooseColumn(columnOf(mine, "乙"), [](int) { return true; });

    Comparison theirs(*auditor);
    theirs.setUser("U02");
    ASSERT_FALSE(theirs.build(criteria("D01"), true));
    theirs.chooseColumn(columnOf(theirs, "丙"), only(theirs.rowOfCode("I01")));
    theirs.save(auditor->conn());

    std::vector<int> rows;
    try {
        mine.save(t->conn());
        ADD_FAILURE() << "saved over the other buyer";
    } catch (const SaveConflict& e) {
        rows = e.rows();
    }
    ASSERT_EQ(rows, std::vector<int>{i1});
    ASSERT_TRUE(mine.reloadRows(t->conn(), rows));
    EXPECT_EQ(mine.head(mine.chosenCol(i1)), "丙");
    EXPECT_TRUE(mine.changedBy(i1).startsWith("U02 ")) << mine.changedBy(i1).toStdString();
    EXPECT_EQ(mine.changedBy(i2), "");
    EXPECT_EQ(mine.head(mine.chosenCol(i2)), "乙");  // still this buyer's, unsaved
    EXPECT_TRUE(mine.hasUnsavedDecisions());
    EXPECT_EQ(mine.save(t->conn()).logged, 1);
    EXPECT_EQ(winners(), (QStringList{"D01 I01 C01", "D01 I02 B01"}));

    // A quotation the grid does not know (entered meanwhile): the grid must be built again.
    mine.chooseColumn(columnOf(mine, "甲"), only(i1));
    quote("B01", "I01", "D01", "9", "Y");
    try {
        mine.save(t->conn());
        ADD_FAILURE() << "saved over the other buyer";
    } catch (const SaveConflict& e) {
        EXPECT_FALSE(mine.reloadRows(t->conn(), e.rows()));
    }
}

// Another buyer's saves are found in the log: the rows marked once, the words for the status line, the
// buyer's own saves not counted. On PostgreSQL each committed save reaches a listening connection, a
// save that was rolled back does not.
TEST_P(AwardLog, OtherBuyersChangesAreMarkedFromTheLogAndHeardAsTheyCommit) {
    quote("A01", "I01", "D01", "10", "Y");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I02", "D01", "5");
    quote("B01", "I02", "D01", "6");
    QStringList heard;
    std::unique_ptr<DataContext> listener;
    if (GetParam() == Backend::Pg) {
        listener = other();
        QSqlDriver* driver = listener->conn().database().driver();
        ASSERT_TRUE(driver->subscribeToNotification(awardlog::notifyChannel()));
        QObject::connect(driver, &QSqlDriver::notification,
                         [&](const QString&, QSqlDriver::NotificationSource, const QVariant& payload) {
                             heard << payload.toString();
                         });
    }
    Comparison mine(t->ctx);
    mine.setUser("U01");
    ASSERT_FALSE(mine.build(criteria("D01"), true));
    const int i1 = mine.rowOfCode("I01"), i2 = mine.rowOfCode("I02");
    EXPECT_EQ(mine.markChangedElsewhere(t->conn()), "");

    const auto theirSave = [&](const QString& supp, const QString& item) {
        Comparison theirs(*auditor);
        theirs.setUser("U02");
        if (theirs.build(criteria("D01"), true)) return;
        theirs.chooseColumn(columnOf(theirs, supp), only(theirs.rowOfCode(item)));
        theirs.save(auditor->conn());
    };
    theirSave("乙", "I01");
    EXPECT_EQ(mine.markChangedElsewhere(t->conn()), "U02 已變更 1 項決標資料");
    EXPECT_TRUE(mine.pendingChange(i1).startsWith("U02 ")) << mine.pendingChange(i1).toStdString();
    EXPECT_EQ(mine.pendingChange(i2), "");
    EXPECT_EQ(mine.markChangedElsewhere(t->conn()), "");  // told once
    mine.chooseColumn(columnOf(mine, "甲"), only(i2));
    mine.save(t->conn());
    EXPECT_EQ(mine.markChangedElsewhere(t->conn()), "");  // its own save
    if (GetParam() != Backend::Pg) return;

    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 2; }, 10000));
    EXPECT_EQ(heard.value(0), "2024/02/01|2024/02/29");
    // A save the database refuses notifies nobody: the next good save is the third one heard.
    refuseInserts("SUPP_PO_LOG");
    EXPECT_THROW(theirSave("甲", "I01"), AppError);
    t->conn().execute("DROP TRIGGER spc_refuse ON SUPP_PO_LOG");
    theirSave("乙", "I02");
    EXPECT_TRUE(QTest::qWaitFor([&] { return heard.size() >= 3; }, 10000));
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(mine.markChangedElsewhere(t->conn()), "U02 已變更 1 項決標資料");
    EXPECT_FALSE(mine.pendingChange(i2).isEmpty());
}

SPC_INSTANTIATE_BACKENDS(AwardLog);
}  // namespace
