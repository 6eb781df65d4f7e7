#include "compare/decisionsupport.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "compare/comparison.h"
#include "compare/pricehistory.h"
#include "compare/reportg.h"
#include "mainwindow/reportspreview.h"
#include "platform/widgets/msgbox.h"
#include "report/reportoutput.h"
#include "testenv.h"

// The fixture, with its figures worked out by hand. Criteria period March 2024.
//
//   item  March (D01)             February                               January
//   I01   A01 10 Y, B01 8, C01 8  A01 9 Y, B01 8, C01 10                 B01 7
//   I02   A01 0, B01 5            A01 1, B01 5 Y
//   I03   A01 12, C01 15 Y        A01 12 (D02), A01 13 (D03), C01 14 Y   A01 11
//   I04   B01 20                  -
//   I05   A01 7                   A01 6 (D01, filed later), A01 10 Y (D02)
//   I06   no quotation (hidden)
// Also I01 B01 6 in February 2023 (over a year back) and I01 A01 99 in April 2024 (after).
// Without a department the grid has A01, B01, C01 in columns 4, 5, 6 and the winner in 7.
namespace {
const char* kCueMaster =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('C01', '丙', '丙公司');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I01', '螺絲', 'M3', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I02', '螺帽', 'M4', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I03', '墊片', 'M5', 'PCS', '耗材');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I04', '彈簧', 'S1', 'PCS', '耗材');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I05', '軸承', 'B6', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I06', '銷子', 'P1', 'PCS', '五金');";

struct CueQuote {
    const char* supp;
    const char* item;
    const char* price;
    const char* bestBuy;
    const char* dept;
    const char* from;
    const char* to;
    const char* fileDate = "2024/01/20 00:00:00";
};
const CueQuote kQuotes[] = {
    {"A01", "I01", "10", "Y", "D01", "2024/03/01", "2024/03/31"},
    {"B01", "I01", "8", "", "D01", "2024/03/01", "2024/03/31"},
    {"C01", "I01", "8", "", "D01", "2024/03/01", "2024/03/31"},
    {"A01", "I02", "0", "", "D01", "2024/03/01", "2024/03/31"},
    {"B01", "I02", "5", "", "D01", "2024/03/01", "2024/03/31"},
    {"A01", "I03", "12", "", "D01", "2024/03/01", "2024/03/31"},
    {"C01", "I03", "15", "Y", "D01", "2024/03/01", "2024/03/31"},
    {"B01", "I04", "20", "", "D01", "2024/03/01", "2024/03/31"},
    {"A01", "I05", "7", "", "D01", "2024/03/01", "2024/03/31"},
    {"A01", "I01", "9", "Y", "D01", "2024/02/01", "2024/02/29"},
    {"B01", "I01", "8", "", "D01", "2024/02/01", "2024/02/29"},
    {"C01", "I01", "10", "", "D01", "2024/02/01", "2024/02/29"},
    {"A01", "I02", "1", "", "D01", "2024/02/01", "2024/02/29"},
    {"B01", "I02", "5", "Y", "D01", "2024/02/01", "2024/02/29"},
    {"A01", "I03", "12", "", "D02", "2024/02/01", "2024/02/29"},
    {"A01", "I03", "13", "", "D03", "2024/02/01", "2024/02/29"},
    {"C01", "I03", "14", "Y", "D01", "2024/02/01", "2024/02/29"},
    {"A01", "I05", "6", "", "D01", "2024/02/01", "2024/02/29", "2024/01/25 00:00:00"},
    {"A01", "I05", "10", "Y", "D02", "2024/02/01", "2024/02/29", "2024/01/20 00:00:00"},
    {"B01", "I01", "7", "", "D01", "2024/01/01", "2024/01/31"},
    {"A01", "I03", "11", "", "D01", "2024/01/01", "2024/01/31"},
    {"B01", "I01", "6", "", "D01", "2023/02/01", "2023/02/28"},
    {"A01", "I01", "99", "", "D01", "2024/04/01", "2024/04/30"},
};

enum { I01 = 1, I02, I03, I04, I05, I06 };
enum { A01 = 4, B01, C01, Winner };
}  // namespace

class DecisionSupportTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kCueMaster);
        for (const CueQuote& q : kQuotes)
            t->conn().execute(
                QString(
                    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy, "
                    "FileDate) VALUES ('P1', '%1 00:00:00', '%2 00:00:00', '%3', '%4', '%5', %6, '%7', '%8')")
                    .arg(q.from, q.to, q.supp, q.item, q.dept, q.price, q.bestBuy, q.fileDate));
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override { msgbox::setHandler({}); }

    CriteriaValue march(const QString& dept = {}) const {
        CriteriaFields f;
        f.poDateB = "2024/03/01";
        f.poDateE = "2024/03/31";
        f.deptNo = dept;
        return parseCriteria(t->ctx, f);
    }
    // The grid and its cues for the criteria; the previous prices read after the build on the
    // program's connection, or beside the build on a second one, as the window reads them.
    void build(const CriteriaValue& c, bool beside = false) {
        cmp = std::make_unique<Comparison>(t->ctx);
        ds = std::make_unique<DecisionSupport>(t->ctx);
        if (beside) {
            PreviousPricesReader previous(t->ctx, c);
            ASSERT_FALSE(cmp->build(c, true));
            ASSERT_TRUE(previous.serves(cmp->criteria()));
            ds->load(*cmp, previous.take());
            EXPECT_TRUE(previous.readBeside());
        } else {
            ASSERT_FALSE(cmp->build(c, true));
            ds->load(*cmp);
        }
        ASSERT_TRUE(ds->loaded());
    }
    QStringList lowestCells(int row) const {
        QStringList out;
        for (int c = A01; c <= C01; ++c)
            if (ds->lowest(row, c)) out << cmp->head(c);
        return out;
    }
    QStringList reportLines(const CriteriaValue& c, bool fromGrid) {
        report = std::make_unique<Report>();
        frm = std::make_unique<frmPrintSign>(t->ctx);
        frm->view(*report);
        const ReportOutcome r = fromGrid ? reports::printG(t->ctx, c, *cmp, *ds, *report)
                                         : reports::print("G", t->ctx, c, GridSnapshot{}, *report);
        EXPECT_TRUE(r.built) << r.status.toStdString();
        QStringList out;
        const RowBuffer rows = csvRows(*report);
        for (int r = 0; r < rows.rows(); ++r) {
            QStringList cells = rows.row(r);
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            out << cells.join('|');
        }
        return out;
    }

    std::unique_ptr<TestContext> t;
    std::unique_ptr<Comparison> cmp;
    std::unique_ptr<DecisionSupport> ds;
    std::unique_ptr<Report> report;
    std::unique_ptr<frmPrintSign> frm;
};

TEST_P(DecisionSupportTest, TheLowestRealPriceOfEachShownRowIsMarkedTiesAllOfThem) {
    build(march());
    ASSERT_EQ(cmp->head(A01), "甲");
    ASSERT_EQ(cmp->winnerCol(), int(Winner));
    EXPECT_EQ(lowestCells(I01), (QStringList{"乙", "丙"}));  // 8 and 8
    EXPECT_EQ(lowestCells(I02), (QStringList{"甲"}));        // a real 0; C01 has no price there
    EXPECT_EQ(lowestCells(I03), (QStringList{"甲"}));
    EXPECT_EQ(lowestCells(I04), (QStringList{"乙"}));
    EXPECT_EQ(lowestCells(I06), QStringList{});
    // The saved decisions: I01 to 甲 (not the lowest), I03 to 丙 (not the lowest).
    EXPECT_EQ(ds->chosenCol(I01), int(A01));
    EXPECT_TRUE(ds->chosen(I01, A01));
    EXPECT_FALSE(ds->chosen(I01, B01));
    EXPECT_EQ(ds->chosenCol(I02), 0);
    EXPECT_EQ(ds->chosenCol(I03), int(C01));
    EXPECT_EQ(ds->notLowestRows(), (std::vector<int>{I01, I03}));
}

TEST_P(DecisionSupportTest, PricesAreComparedWithTheSameSuppliersPriceOfThePreviousPeriod) {
    struct Case {
        int row, col;
        int trend;
        bool has;
        double earlier;
        QString tip;
    };
    const QString feb = "(2024/02/01～2024/02/29)";
    for (const bool beside : {false, true}) {
        SCOPED_TRACE(beside ? "read beside the build" : "read after the build");
        // Every department: I03 甲 counts the one entered last (D03's 13); I05 甲 the decided one of D02
        // (10), though D01's 6 was entered after it.
        build(march(), beside);
        EXPECT_EQ(ds->previousBegin(), QDate(2024, 2, 1));
        EXPECT_EQ(ds->previousEnd(), QDate(2024, 2, 29));
        const Case all[] = {
            {I01, A01, 1, true, 9, "上期報價 9" + feb + "\n較上期漲 11.1%"},
            {I01, B01, 0, true, 8, "上期報價 8" + feb + "\n與上期持平"},
            {I01, C01, -1, true, 10, "上期報價 10" + feb + "\n較上期跌 20%"},
            {I02, A01, -1, true, 1, "上期報價 1" + feb + "\n較上期跌 100%"},
            {I03, A01, -1, true, 13, "上期報價 13" + feb + "\n較上期跌 7.7%"},
            {I03, C01, 1, true, 14, "上期報價 14" + feb + "\n較上期漲 7.1%"},
            {I04, B01, 0, false, 0, ""},  // no earlier period for this item
            {I05, A01, -1, true, 10, "上期報價 10" + feb + "\n較上期跌 30%"},
        };
        for (const Case& c : all) {
            SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
            EXPECT_EQ(ds->trend(c.row, c.col), c.trend);
            EXPECT_EQ(ds->hasEarlier(c.row, c.col), c.has);
            EXPECT_DOUBLE_EQ(ds->earlierPrice(c.row, c.col), c.earlier);
            EXPECT_EQ(ds->earlierText(c.row, c.col), c.tip);
        }
        EXPECT_FALSE(ds->hasPreviousDecided(I04));
        EXPECT_DOUBLE_EQ(ds->previousDecided(I05), 10);

        // Department D01: I03 甲 quoted only in D02 and D03 in February (its January price is not the
        // previous period); I05 甲 counts D01's 6.
        build(march("D01"), beside);
        EXPECT_EQ(ds->previousBegin(), QDate(2024, 2, 1));
        EXPECT_FALSE(ds->hasEarlier(I03, A01));
        EXPECT_EQ(ds->trend(I03, A01), 0);
        EXPECT_EQ(ds->trend(I05, A01), 1);
        EXPECT_EQ(ds->earlierText(I05, A01), "上期報價 6" + feb + "\n較上期漲 16.7%");
        EXPECT_FALSE(ds->hasPreviousDecided(I05));
    }
}

TEST_P(DecisionSupportTest, NoEarlierPeriodLeavesNoMarks) {
    t->exec(
        "INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES "
        "('A01', 'I01', 'D09', 4, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00')");
    build(march("D09"));
    EXPECT_FALSE(ds->previousBegin().isValid());
    EXPECT_FALSE(ds->hasEarlier(I01, A01));
    EXPECT_EQ(ds->trend(I01, A01), 0);
    EXPECT_EQ(changeText(ds->summary()), "無上期決標價可比較");
}

TEST_P(DecisionSupportTest, TheSummaryFollowsAHeadClickAndTheAutomaticDecision) {
    build(march());
    // Saved: I01 甲 10 of mean 26/3 and 11.1% above February's 9; I03 丙 15 of mean 13.5, 7.1% above 14.
    DecisionSummary s = ds->summary();
    EXPECT_EQ(s.shown, 5);
    EXPECT_EQ(s.decided, 2);
    EXPECT_EQ(s.notLowest, 2);
    EXPECT_NEAR(s.ofMeanPercent, (1000.0 / 26 * 3 + 1500 / 13.5) / 2, 1e-9);
    EXPECT_NEAR(s.changePercent, (100.0 / 9 + 100.0 / 14) / 2, 1e-9);
    EXPECT_EQ(
        (QStringList{decidedText(s), notLowestText(s), ofMeanText(s), changeText(s)}),
        (QStringList{"已決標 2/5 項", "非最低價決標 2 項", "平均為均價之 113.2%", "較上期決標價平均 +9.1%"}));

    // I01 given to 丙 (8, a lowest price): only I03 stays above the lowest.
    cmp->chooseColumn(C01, [](int row) { return row == I01; });
    ds->refresh(*cmp);
    s = ds->summary();
    EXPECT_EQ(s.notLowest, 1);
    EXPECT_EQ(ds->notLowestRows(), std::vector<int>{I03});
    EXPECT_EQ(ofMeanText(s), "平均為均價之 101.7%");   // (92.31 + 111.11) / 2
    EXPECT_EQ(changeText(s), "較上期決標價平均 -2%");  // (-11.11 + 7.14) / 2

    // 自動決價: every shown row to its leftmost lowest price, but I01's 丙 stays: tied at the lowest 8,
    // it is the lowest.
    cmp->autoSelect();
    ds->refresh(*cmp);
    s = ds->summary();
    EXPECT_EQ(decidedText(s), "已決標 5/5 項");
    EXPECT_EQ(s.notLowest, 0);
    EXPECT_TRUE(ds->notLowestRows().empty());
    EXPECT_EQ(ds->chosenCol(I01), int(C01));
    // 8/(26/3), 0/2.5, 12/13.5, 20/20, 7/7
    EXPECT_NEAR(s.ofMeanPercent, (800.0 * 3 / 26 + 0 + 1200 / 13.5 + 100 + 100) / 5, 1e-9);
    EXPECT_EQ(ofMeanText(s), "平均為均價之 76.2%");
    // Against 9, 5, 14, none, 10: -11.11, -100, -14.29, -30.
    EXPECT_EQ(s.changeCount, 4);
    EXPECT_EQ(changeText(s), "較上期決標價平均 -38.8%");

    // 清除設定 on I01 and I02.
    cmp->clearRows([](int row) { return row == I01 || row == I02; });
    ds->refresh(*cmp);
    EXPECT_EQ(decidedText(ds->summary()), "已決標 3/5 項");
    EXPECT_EQ(ds->chosenCol(I01), 0);
}

// Without quantities the percentages stand and the amounts stay empty; the report says how many
// items its amounts leave out.
TEST_P(DecisionSupportTest, ReportGPrintsEachDecidedItemAndTheTotals) {
    const QStringList heading{
        "報價有效日期:2024/03/01～2024/03/31", "上期報價期間:2024/02/01～2024/02/29",
        "比較基準:均價 = 本期各廠商有報價者之平均(未報價者不計,0 計入);上期 = 上期報價期間之決標價;最低價 = "
        "本期最低報價",
        "節省金額 = (基準價 - 決標價) × 數量(PONum),高於基準者為負數;錯失節省 = (決標價 - 最低價) × "
        "數量;報價數標「單一」者僅一家報價",
        "代號|物料名稱|報價數|決標廠商|決標價|最低價|均價|最高價|上期決標價|數量|較均價節省|較均價%|"
        "較上期節省|"
        "較上期%|錯失節省|非最低價原因"};
    // From the saved decisions (spcq31-report G): both above the mean and the previous price.
    EXPECT_EQ(reportLines(march(), false),
              heading + (QStringList{"I01|螺絲|3|甲|10|8|8.67|10|9|||-15.4||-11.1||(未填)",
                                     "I03|墊片|2|丙|15|12|13.5|15|14|||-11.1||-7.1||(未填)",
                                     "決標 2 項:最低價決標 0 項,非最低價決標 2 項,單一報價 0 項",
                                     "無數量者 2 項不計入金額合計", "較均價節省合計 0",
                                     "較上期決標價節省合計 0(有上期決標價者 2 項)", "錯失節省合計 0",
                                     "  原因 (未填):2 項,錯失節省 0"}));
    EXPECT_EQ(frm->fvHeader, "決標效益分析表");
    EXPECT_EQ(frm->document().orientation(), Orientation::Landscape);

    // From the grid's current decisions after 自動決價.
    build(march());
    cmp->autoSelect();
    ds->refresh(*cmp);
    EXPECT_EQ(
        reportLines(march(), true),
        heading +
            (QStringList{
                "I01|螺絲|3|乙|8|8|8.67|10|9|||+7.7||+11.1", "I02|螺帽|2|甲|0|0|2.5|5|5|||+100||+100",
                "I03|墊片|2|甲|12|12|13.5|15|14|||+11.1||+14.3", "I04|彈簧|1 單一|乙|20|20|20|20||||0",
                "I05|軸承|1 單一|甲|7|7|7|7|10|||0||+30",
                "決標 5 項:最低價決標 5 項,非最低價決標 0 項,單一報價 2 項", "無數量者 5 項不計入金額合計",
                "較均價節省合計 0", "較上期決標價節省合計 0(有上期決標價者 4 項)", "錯失節省合計 0"}));
}

TEST_P(DecisionSupportTest, ReportGWithoutDatesStopsWithTheDateMessage) {
    CriteriaFields f;
    f.poDateB = "2024/03/01";
    Report report;
    const ReportOutcome r = reports::print("G", t->ctx, parseCriteria(t->ctx, f), GridSnapshot{}, report);
    EXPECT_FALSE(r.built);
    EXPECT_EQ(r.status, "請指定報價有效日期迄日");
}

TEST_P(DecisionSupportTest, SupplierLedGridsTakeThePreviousDecisionOfAnySupplier) {
    CriteriaValue c = march();
    c.suppNo[0] = "a01";  // any letter case
    c.suppNo[1] = "C01";
    build(c);
    ASSERT_EQ(cmp->lastSupplierCol(), 5);
    // I02 was decided for B01 in February, a supplier this grid does not show.
    EXPECT_DOUBLE_EQ(ds->previousDecided(I02), 5);
    EXPECT_EQ(ds->trend(I01, 5), -1);  // C01 8 against 10
    EXPECT_TRUE(ds->lowest(I01, 5));
    // Report G names the compared suppliers (heads are the codes as typed, no names were given): its
    // lowest and mean are theirs only.
    const QStringList lines = reportLines(c, true);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[1], "比較廠商:a01,C01");
    EXPECT_TRUE(lines.contains("I01|螺絲|2|a01|10|8|9|10|9|||-11.1||-11.1||(未填)"))
        << lines.join('\n').toStdString();
}

TEST_P(DecisionSupportTest, ThePriceHistoryHasEachSuppliersPricePerPeriodOverTwelveMonths) {
    PriceHistoryRequest r;
    r.stkNo = "i01";
    r.criteria = march();
    r.suppliers = {{"A01", "甲"}, {"B01", "乙"}, {"C01", "丙"}};
    const auto pts = [](const PriceSeries& s) {
        QStringList out;
        for (const PricePoint& p : s.points)
            out << p.begin.toString("MM") + ":" + QString::number(p.price) + (p.decided ? "*" : "");
        return out.join(' ');
    };
    // Saved decisions: February 2023 is over a year back and April 2024 is after the criteria.
    PriceHistory h = loadPriceHistory(t->ctx, r);
    ASSERT_EQ(h.periods.size(), 3u);
    EXPECT_EQ(h.periods.front(), std::make_pair(QDate(2024, 1, 1), QDate(2024, 1, 31)));
    EXPECT_EQ(h.periods.back(), std::make_pair(QDate(2024, 3, 1), QDate(2024, 3, 31)));
    ASSERT_EQ(h.series.size(), 3u);
    EXPECT_EQ(h.series[0].suppName, "甲");
    EXPECT_EQ(pts(h.series[0]), "02:9* 03:10*");
    EXPECT_EQ(pts(h.series[1]), "01:7 02:8 03:8");
    EXPECT_EQ(pts(h.series[2]), "02:10 03:8");
    EXPECT_DOUBLE_EQ(h.lowest, 7);
    EXPECT_DOUBLE_EQ(h.highest, 10);
    EXPECT_EQ(pricePointText(t->ctx, h.series[0], h.series[0].points[0]),
              "甲\n2024/02/01～2024/02/29\n報價 9 (決標)");

    // The grid's current decision for March: 丙.
    r.useCurrentDecision = true;
    r.currentWinner = "C01";
    h = loadPriceHistory(t->ctx, r);
    EXPECT_EQ(pts(h.series[0]), "02:9* 03:10");
    EXPECT_EQ(pts(h.series[2]), "02:10 03:8*");

    // Department rule: I05 in every department takes February's decided 10; in D01 the 6.
    r = {};
    r.stkNo = "I05";
    r.criteria = march();
    h = loadPriceHistory(t->ctx, r);
    ASSERT_EQ(h.series.size(), 1u);
    EXPECT_EQ(h.series[0].suppName, "甲");  // from the supplier table
    EXPECT_EQ(pts(h.series[0]), "02:10* 03:7");
    r.criteria = march("D01");
    h = loadPriceHistory(t->ctx, r);
    EXPECT_EQ(pts(h.series[0]), "02:6 03:7");
}

SPC_INSTANTIATE_BACKENDS(DecisionSupportTest);
