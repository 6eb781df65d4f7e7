/*
 * Runs reports A to F through reports::print against a small master set and quotations each test
 * inserts, and also checks that report G refuses reversed ranges. SetUp loads the suppliers and
 * items, quotes() adds SUPP_PO rows, and run() makes a fresh Report with a frmPrintSign preview
 * viewing it before printing. The expectations then read either the CSV row buffer through
 * buffer() or the first page's texts through pageTexts(). Every test runs once per backend, and
 * any message box counts as a failure.
 */
#include "compare/reports.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "compare/comparison.h"
#include "decisionfixture.h"
#include "mainwindow/reportspreview.h"
#include "platform/widgets/msgbox.h"
#include "report/reportoutput.h"
#include "testenv.h"

namespace {
// Six suppliers with short and full names, and four items: I03 is in class 耗材 and the other three
// in 五金. Codes the tests quote outside this set (G01, Z99, X99) show how reports print a supplier
// missing from Supp or an item missing from STK.
const char* kReportMaster =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('C01', '丙', '丙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('D01', '丁', '丁公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('E01', '戊', '戊公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('F01', '己', '己公司');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I01', '螺絲', 'M3', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I02', '螺帽', 'M4', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I03', '墊片', 'M5', 'PCS', '耗材');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('K01', '鉚釘', 'R2', 'BOX', '五金');";

// One quotation row; the period defaults to February 2024.
struct ReportQuote {
    // The defaults give an undecided quotation of department D01, filed on 2024/01/20, valid
    // through February 2024; tests override only the trailing fields they need.
    const char* supp;
    const char* item;
    const char* price;
    // Empty means undecided; "Y", or "y" as a later test shows, marks the decided quotation that
    // reports B and A's winner column use.
    const char* bestBuy = "";
    const char* dept = "D01";
    // Reports E and F take the latest filed quotation, so tests vary this to choose which price is
    // printed.
    const char* fileDate = "2024/01/20 00:00:00";
    const char* from = "2024/02/01";
    const char* to = "2024/02/29";
};

}  // namespace

// Fixture that owns the database context and the report and preview of the last run(), so the
// helpers can read either after a test calls run().
class ReportsTest : public testing::TestWithParam<Backend> {
  protected:
    // The handler turns any message box into a test failure but answers Ok, so the code under test
    // keeps running and later expectations still report.
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kReportMaster);
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    // Clears the handler so it does not outlive this fixture's tests.
    void TearDown() override { msgbox::setHandler({}); }

    // Every row gets PONo P1 and midnight times on both dates. The price goes in unquoted, so a
    // number or NULL is a literal, while the other values are quoted strings.
    void quotes(std::initializer_list<ReportQuote> qs) {
        for (const ReportQuote& q : qs)
            t->conn().execute(
                QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                        "BestBuy, FileDate) VALUES ('P1', '%1 00:00:00', '%2 00:00:00', '%3', '%4', "
                        "'%5', %6, '%7', '%8')")
                    .arg(q.from, q.to, q.supp, q.item, q.dept, q.price, q.bestBuy, q.fileDate));
    }

    // A new Report and preview on each call keep frm->document() tied to this run only. view() is
    // called before print() so the preview follows the report while it is made. Only report A
    // reads the grid; the rest get the empty default.
    ReportOutcome run(const QString& letter, const CriteriaFields& c, const GridSnapshot& grid = {}) {
        report = std::make_unique<Report>();
        frm = std::make_unique<frmPrintSign>(t->ctx);
        frm->view(*report);
        return reports::print(letter, t->ctx, parseCriteria(t->ctx, c), grid, *report);
    }
    // The row buffer, each row's cells joined by "|" without the empty cells at its end.
    QStringList buffer() const {
        QStringList out;
        const RowBuffer rows = csvRows(*report);
        for (int r = 0; r < rows.rows(); ++r) {
            QStringList cells = rows.row(r);
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            out << cells.join('|');
        }
        return out;
    }
    // Every text the first page shows, in drawing order.
    QStringList pageTexts() const {
        QStringList out;
        // Only Text items of page 1 count; fills and lines are skipped.
        for (const PageItem& it : frm->document().page(1).items)
            if (it.kind == PageItem::Text) out << it.text;
        return out;
    }

    std::unique_ptr<TestContext> t;
    std::unique_ptr<Report> report;
    std::unique_ptr<frmPrintSign> frm;
};

// ---- A ----

namespace {
// Three suppliers and the winner column; row 2 hidden.
GridSnapshot sampleGrid(int lastSupplierWidth = 900) {
    // lastSupplierWidth sets the width of 丙's column, which the orientation test uses to reach the
    // portrait limit.
    GridSnapshot g;
    g.heads = QStringList{"代號", "物料名稱", "單位", "規格", "甲", "乙", "丙", "決標廠商"};
    g.widthTwips = {800, 1500, 600, 900, 900, 900, lastSupplierWidth, 1000};
    g.rows = {{"I01", "螺絲", "PCS", "M3", "10", "12", "", "甲"},
              {"I02", "螺帽", "PCS", "M4", "", "8", "", ""},
              {"I03", "墊片", "PCS", "M5", "5", "", "7", "甲"}};
    // I02 is hidden, so report A leaves it out of every expected buffer.
    g.rowHidden = {false, true, false};
    return g;
}
}  // namespace

// The blanks around the start date must not reach the heading. The CSV width is 50 columns both
// with and without the winner column.
TEST_P(ReportsTest, ReportAPrintsTheGridAsShownWithOrWithoutTheWinner) {
    CriteriaFields c = period();
    c.poDateB = " 2024/02/01 ";
    c.deptNo = "D01";
    c.deptName = "採購部";
    c.lType = "五金";
    const QStringList heading{"報價有效日期:2024/02/01～2024/02/29", "部門別:D01-採購部", "大類別:五金"};
    for (bool winner : {false, true}) {
        c.includeWinner = winner;
        ASSERT_TRUE(run("A", c, sampleGrid()).built);
        // With the winner column, I01 has an empty 丙 cell before 甲, giving "||甲", and I03 ends in
        // "|甲".
        const QString last = winner ? "|甲" : "";
        const QStringList body{"代號|物料名稱|單位|規格|甲|乙|丙" + QString(winner ? "|決標廠商" : ""),
                               "I01|螺絲|PCS|M3|10|12" + QString(winner ? "||甲" : ""),
                               "I03|墊片|PCS|M5|5||7" + last};
        EXPECT_EQ(buffer(), heading + body);
        EXPECT_EQ(frm->fvHeader, "廠商比價表");
        EXPECT_EQ(report->csvColumns(), 50);
        // The winner's name stands right-aligned like the prices: flush with its cell's right edge.
        if (winner) {
            // Searching from the back finds the winner cell "甲" of I03 rather than the supplier
            // head "甲", and "7" is 丙's price on that row. Their right edges are 1000 twips apart,
            // the winner column's width, so both sit flush right in their cells.
            const auto items = frm->document().page(1).items;
            const auto name = std::find_if(items.rbegin(), items.rend(), [](const PageItem& i) {
                return i.kind == PageItem::Text && i.text == "甲";
            });
            const auto price = std::find_if(items.rbegin(), items.rend(), [](const PageItem& i) {
                return i.kind == PageItem::Text && i.text == "7";
            });
            ASSERT_TRUE(name != items.rend() && price != items.rend());
            EXPECT_NEAR(name->rect.right() - price->rect.right(), 1000, 1);
        }
    }
}

// Hidden rows still leave the period heading and the column heads. With no rows at all, built is
// false and the buffer stays empty.
TEST_P(ReportsTest, ReportAWithEveryRowHiddenPrintsHeadingsAndTitleOnly) {
    GridSnapshot g = sampleGrid();
    g.rowHidden = {true, true, true};
    ASSERT_TRUE(run("A", period(), g).built);
    EXPECT_EQ(buffer(),
              (QStringList{"報價有效日期:2024/02/01～2024/02/29", "代號|物料名稱|單位|規格|甲|乙|丙"}));
    // Only the title row in the grid: nothing at all.
    g.rows.clear();
    g.rowHidden.clear();
    EXPECT_FALSE(run("A", period(), g).built);
    EXPECT_EQ(csvRows(*report).rows(), 0);
}

TEST_P(ReportsTest, ReportATurnsLandscapeOnlyWhenWiderThanThePortraitPage) {
    frmPrintSign probe(t->ctx);
    // The usable width of a portrait page, read from a preview that has nothing to show.
    const double usable = probe.document().usableWidth();
    // Printed without the winner: the item columns, two suppliers of 900 and the last one.
    const int exact = int(usable) - (800 + 1500 + 600 + 900 + 900 + 900);
    for (const auto& [width, landscape] : {std::pair{exact, false}, std::pair{exact + 1, true}}) {
        ASSERT_TRUE(run("A", period(), sampleGrid(width)).built);
        EXPECT_EQ(frm->document().orientation(), landscape ? Orientation::Landscape : Orientation::Portrait)
            << width;
    }
}

// The grid comes from a real Comparison built without showing all suppliers. Report A still prints
// B01's 乙 column, shows A01 as the winner of the decided I01, and leaves out K01, which nobody
// quoted.
TEST_P(ReportsTest, ReportAFromTheComparisonGridSkipsHiddenItemsAndKeepsHiddenSuppliers) {
    quotes({{"A01", "I01", "10", "Y"}, {"B01", "I01", "12"}, {"B01", "I02", "8"}});
    CriteriaFields cc;
    cc.poDateB = "2024/02/01";
    cc.poDateE = "2024/02/29";
    cc.suppNo[0] = "A01";
    cc.lType = "五金";
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(parseCriteria(t->ctx, cc), false));  // B01's column hidden, K01 quoted by nobody
    CriteriaFields c = period();
    c.lType = "五金";
    c.includeWinner = true;
    ASSERT_TRUE(run("A", c, snapshotOf(cmp)).built);
    EXPECT_EQ(buffer(), (QStringList{"報價有效日期:2024/02/01～2024/02/29", "大類別:五金",
                                     "代號|物料名稱|單位|規格|A01|乙|決標廠商", "I01|螺絲|PCS|M3|10|12|A01",
                                     "I02|螺帽|PCS|M4||8"}));
}

// ---- B ----

TEST_P(ReportsTest, ReportBListsTheFilledSuppliersInFieldOrder) {
    // Only decided quotations print. B01's undecided I01 is left out, and so is its K01, whose
    // period ends on 2024/02/28 rather than the 29th. C01 is decided but is in no supplier field.
    quotes({{"A01", "I01", "12.5", "Y"},
            {"A01", "I02", "100", "Y", "D02"},
            {"B01", "I03", "0.5", "Y"},
            {"C01", "I01", "9", "Y"},
            {"B01", "I01", "11", ""},
            {"B01", "K01", "3", "Y", "D01", "2024/01/20 00:00:00", "2024/02/01", "2024/02/28"}});
    // Sections follow field order, so B01 comes before A01. Empty fields are skipped, "A01 " still
    // matches A01, and D01, which has no decisions, prints no section.
    CriteriaFields c = period();
    c.suppNo = {"", "B01", "", "A01 ", "D01"};
    c.suppName = {"", "乙", "", "甲", "丁"};
    ASSERT_TRUE(run("B", c).built);
    EXPECT_EQ(buffer(),
              (QStringList{"報價有效日期:2024/02/01～2024/02/29", "供應廠商:B01 - 乙",
                           "代號|物料名稱|單位|規格|單價", "I03|墊片|PCS|M5|0.5", "供應廠商:A01 - 甲",
                           "代號|物料名稱|單位|規格|單價", "I01|螺絲|PCS|M3|12.5", "I02|螺帽|PCS|M4|100"}));
    EXPECT_EQ(frm->fvHeader, "廠商決價表");

    // The department line is printed but not copied; only that department's decisions count.
    c.deptNo = "D02";
    c.deptName = "倉庫";
    ASSERT_TRUE(run("B", c).built);
    EXPECT_EQ(buffer(), (QStringList{"報價有效日期:2024/02/01～2024/02/29", "供應廠商:A01 - 甲",
                                     "代號|物料名稱|單位|規格|單價", "I02|螺帽|PCS|M4|100"}));
    EXPECT_TRUE(pageTexts().contains("部門別:D02-倉庫"));
}

TEST_P(ReportsTest, ReportBWithoutSupplierFieldsListsEveryWinner) {
    // With no quotations the report still builds, giving only the period heading.
    CriteriaFields c = period();
    ASSERT_TRUE(run("B", c).built);
    EXPECT_EQ(buffer(), QStringList{"報價有效日期:2024/02/01～2024/02/29"});

    // Every decided supplier prints, in code order. X99 is no item, so its name, unit and spec are
    // empty; Z99 is no supplier, so its name after "Z99 - " is empty; B01's undecided I01 is left
    // out.
    quotes(
        {{"C01", "X99", "7", "Y"}, {"A01", "I01", "5", "Y"}, {"Z99", "I02", "4", "Y"}, {"B01", "I01", "6"}});
    ASSERT_TRUE(run("B", c).built);
    EXPECT_EQ(buffer(), (QStringList{"報價有效日期:2024/02/01～2024/02/29", "供應廠商:A01 - 甲",
                                     "代號|物料名稱|單位|規格|單價", "I01|螺絲|PCS|M3|5", "供應廠商:C01 - 丙",
                                     "代號|物料名稱|單位|規格|單價", "X99||||7", "供應廠商:Z99 - ",
                                     "代號|物料名稱|單位|規格|單價", "I02|螺帽|PCS|M4|4"}));
}

// A reversed period or item range matches nothing: every report refuses it with the grid's texts
// instead of printing an empty report. A winner stored as "y" counts as decided, as on the grid.
TEST_P(ReportsTest, ReversedRangesAreRefusedAndTheFlagIsReadWithoutCase) {
    // "y" on I01 must count as decided in the closing B run.
    quotes({{"A01", "I01", "12.5", "y"}, {"A01", "I02", "8", "Y"}});
    CriteriaFields reversed = period();
    std::swap(reversed.poDateB, reversed.poDateE);
    CriteriaFields items = period();
    items.stkNoB = "I02";
    items.stkNoE = "I01";
    items.suppNo[0] = "A01";
    // For each of B to G, both refusals come through status with the same texts.
    for (const char* letter : {"B", "C", "D", "E", "F", "G"}) {
        SCOPED_TRACE(letter);
        CriteriaFields c = reversed;
        c.suppNo[0] = "A01";
        ReportOutcome r = run(letter, c);
        EXPECT_FALSE(r.built);
        EXPECT_EQ(r.status, "報價有效日期迄日不可以早於起日");
        r = run(letter, items);
        EXPECT_FALSE(r.built);
        EXPECT_EQ(r.status, "物料代號迄號不可以小於起號");
    }
    CriteriaFields c = period();
    c.suppNo[0] = "A01";
    c.suppName[0] = "甲";
    ASSERT_TRUE(run("B", c).built);
    EXPECT_EQ(buffer(),
              (QStringList{"報價有效日期:2024/02/01～2024/02/29", "供應廠商:A01 - 甲",
                           "代號|物料名稱|單位|規格|單價", "I01|螺絲|PCS|M3|12.5", "I02|螺帽|PCS|M4|8"}));
}

// ---- C ----

TEST_P(ReportsTest, ReportCTakesTheHighestPriceAndFiltersByClassBeforeCodes) {
    // A01's I01 takes 12 over 10 across departments, while the March 99 is outside the period.
    // A01's I02 counts because its period ends on February 1. B01's I03 is 耗材, so the class drops
    // it even though the code range names only I03. K01 quoted at 0 prints no row, yet 乙公司 still
    // gets a column.
    quotes({{"A01", "I01", "10"},
            {"A01", "I01", "12", "", "D02"},
            {"A01", "I01", "99", "", "D01", "2024/01/20 00:00:00", "2024/03/01", "2024/03/31"},
            {"Z99", "I02", "8.25"},
            {"B01", "I03", "4"},
            {"B01", "K01", "0"},
            {"A01", "I02", "3", "", "D01", "2024/01/20 00:00:00", "2024/01/01", "2024/02/01"}});
    CriteriaFields c = period();
    c.lType = "五金";
    c.stkNoB = "I03";
    c.stkNoE = "I03";
    ASSERT_TRUE(run("C", c).built);
    EXPECT_EQ(buffer(), (QStringList{"期間:2024/02/01-2024/02/29", "大類別:五金",
                                     "產品代號|品名|單位|甲公司|乙公司|Z99", "I01|螺絲|PCS|12",
                                     "I02|螺帽|PCS|3||8.25"}));
    // Nine CSV columns, although this head fills six.
    EXPECT_EQ(report->csvColumns(), 9);
    EXPECT_EQ(frm->document().orientation(), Orientation::Portrait);

    // Without a class, the code range I03-I03 applies instead and appears in the heading.
    c.lType.clear();
    ASSERT_TRUE(run("C", c).built);
    EXPECT_EQ(buffer(), (QStringList{"期間:2024/02/01-2024/02/29", "物料編號:I03-I03",
                                     "產品代號|品名|單位|乙公司", "I03|墊片|PCS|4"}));
}

// Only the start code is given and there is no class, so report C refuses with message, not
// status, and leaves no pages and no rows.
TEST_P(ReportsTest, ReportCAsksForBothCodesWithoutAClass) {
    quotes({{"A01", "I01", "10"}});
    CriteriaFields c = period();
    c.stkNoB = "I01";
    const ReportOutcome r = run("C", c);
    EXPECT_FALSE(r.built);
    EXPECT_EQ(r.message, "物料編號的起號及迄號都要輸入");
    EXPECT_EQ(frm->document().pageCount(), 0);
    EXPECT_EQ(csvRows(*report).rows(), 0);
}

TEST_P(ReportsTest, ReportCGoesLandscapeWithSevenSuppliers) {
    // Six supplier columns stay portrait. G01, a seventh supplier not in Supp, turns the page
    // landscape and is headed by its code.
    for (const char* s : {"A01", "B01", "C01", "D01", "E01", "F01"}) quotes({{s, "I01", "1"}});
    CriteriaFields c = period();
    c.lType = "五金";
    ASSERT_TRUE(run("C", c).built);
    EXPECT_EQ(frm->document().orientation(), Orientation::Portrait);
    quotes({{"G01", "I01", "1"}});
    ASSERT_TRUE(run("C", c).built);
    EXPECT_EQ(frm->document().orientation(), Orientation::Landscape);
    EXPECT_EQ(buffer().at(2), "產品代號|品名|單位|甲公司|乙公司|丙公司|丁公司|戊公司|己公司|G01");
}

// ---- D ----

TEST_P(ReportsTest, ReportDGivesOneColumnPerOverlappingPeriod) {
    // For A01 in February, the two distinct validity periods overlapping it become two columns
    // headed yy/mm/dd. I03 quoted at 0 prints nothing, K01's March period misses February, and B01
    // is not the chosen supplier.
    quotes({{"A01", "I01", "10", "", "D01", "2024/01/20 00:00:00", "2024/01/15", "2024/02/15"},
            {"A01", "I01", "11", "", "D02", "2024/01/21 00:00:00", "2024/01/15", "2024/02/15"},
            {"A01", "I02", "20", "", "D01", "2024/01/20 00:00:00", "2024/01/15", "2024/02/15"},
            {"A01", "I01", "12", "", "D01", "2024/01/20 00:00:00", "2024/02/10", "2024/03/10"},
            {"A01", "I03", "0", "", "D01", "2024/01/20 00:00:00", "2024/02/10", "2024/03/10"},
            {"A01", "K01", "5", "", "D01", "2024/01/20 00:00:00", "2024/03/01", "2024/03/31"},
            {"B01", "I03", "7"}});
    CriteriaFields c = period();
    c.suppNo[0] = "A01";
    ASSERT_TRUE(run("D", c).built);
    EXPECT_EQ(buffer(), (QStringList{"廠商:A01-甲公司", "期間:2024/02/01-2024/02/29",
                                     "產品代號|品名|規格|單位|24/01/15-24/02/15|24/02/10-24/03/10",
                                     "I01|螺絲|M3|PCS|10|12", "I02|螺帽|M4|PCS|20"}));
    EXPECT_EQ(report->csvColumns(), 9);
    EXPECT_EQ(frm->document().orientation(), Orientation::Portrait);

    // A third overlapping period makes the page too wide for portrait.
    quotes({{"A01", "I01", "13", "", "D01", "2024/01/20 00:00:00", "2024/02/20", "2024/02/29"}});
    ASSERT_TRUE(run("D", c).built);
    EXPECT_EQ(frm->document().orientation(), Orientation::Landscape);
}

// Only the first supplier field counts for D and E, so filling the second and third fields is not
// enough.
TEST_P(ReportsTest, ReportsDAndENeedTheFirstSupplierField) {
    CriteriaFields c = period();
    c.suppNo = {"", "A01", "B01", "", ""};
    for (const char* letter : {"D", "E"}) {
        const ReportOutcome r = run(letter, c);
        EXPECT_FALSE(r.built) << letter;
        EXPECT_EQ(r.message, "請指定廠商..") << letter;
        EXPECT_EQ(csvRows(*report).rows(), 0) << letter;
    }
    // And every report wants both dates first.
    c.poDateE = " ";
    for (const char* letter : {"B", "C", "D", "E", "F"}) {
        const ReportOutcome r = run(letter, c);
        EXPECT_FALSE(r.built);
        EXPECT_EQ(r.status, "請指定報價有效日期迄日") << letter;
    }
}

// ---- E and F ----

TEST_P(ReportsTest, LastPriceIsTheLatestFiledWhateverTheDepartment) {
    // The three I01 quotations differ in department and filing date; E prints 29, the one filed
    // last on 03/09. X99's 0 prints here, unlike report C. The March I02 is outside the period,
    // and B01, the second field, is not printed.
    quotes({{"A01", "I01", "30", "", "D01", "2024/03/01 00:00:00"},
            {"A01", "I01", "28", "", "D02", "2024/03/05 00:00:00"},
            {"A01", "I01", "29", "", "D03", "2024/03/09 00:00:00"},
            {"A01", "X99", "0", "", "D01", "2024/03/09 00:00:00"},
            {"B01", "I02", "7.5"},
            {"A01", "I02", "6", "", "D01", "2024/03/09 00:00:00", "2024/03/01", "2024/03/31"}});
    CriteriaFields c = period();
    c.suppNo = {"A01", "B01", "", "", ""};
    ASSERT_TRUE(run("E", c).built);
    EXPECT_EQ(buffer(), (QStringList{"廠商:A01-甲公司", "期間:2024/02/01-2024/02/29",
                                     "產品代號|品名|規格|單位|單價", "I01|螺絲|M3|PCS|29", "X99||||0"}));
    EXPECT_EQ(frm->fvHeader, "廠商決價表(最後報價)");
    EXPECT_EQ(report->csvColumns(), 5);
}

TEST_P(ReportsTest, ReportFGroupsBySupplierThenItem) {
    // A01's two K01 quotations share a filing date and differ only in department. Z99, no
    // supplier, prints its code in the supplier column.
    quotes({{"B01", "I02", "7"},
            {"Z99", "I01", "1"},
            {"A01", "K01", "2", "", "D01", "2024/01/20 00:00:00"},
            {"A01", "K01", "3", "", "D02", "2024/01/20 00:00:00"},
            {"A01", "I01", "4"}});
    CriteriaFields c = period();
    ASSERT_TRUE(run("F", c).built);
    // Equal filing dates: the row entered last wins.
    EXPECT_EQ(buffer(), (QStringList{"期間:2024/02/01-2024/02/29", "廠商|產品代號|品名|規格|單位|單價",
                                     "甲公司|I01|螺絲|M3|PCS|4", "甲公司|K01|鉚釘|R2|BOX|3",
                                     "乙公司|I02|螺帽|M4|PCS|7", "Z99|I01|螺絲|M3|PCS|1"}));
    EXPECT_EQ(frm->fvHeader, "決價表(最後報價)");
    EXPECT_EQ(report->csvColumns(), 6);
}

// Report F reads the first supplier's rows apart from the rest: together they keep one read's order,
// with the supplier's codes in either letter case, a code with a blank after it, an item that is not
// in the item table and rows without a supplier (first on SQLite, last on PostgreSQL, as the database
// sorts them).
TEST_P(ReportsTest, ReportFFirstSupplierReadApartKeepsTheOrder) {
    // "a01" and "A01 " belong with A01 under 甲公司, and X99's item cells stay empty.
    quotes({{"B01", "I02", "7"},
            {"a01", "K01", "2"},
            {"A01", "X99", "3"},  // no such item
            {"A01", "I01", "4"},
            {"A01 ", "I02", "5"}});
    const QStringList head{"期間:2024/02/01-2024/02/29", "廠商|產品代號|品名|規格|單位|單價"};
    QStringList rows{"甲公司|I01|螺絲|M3|PCS|4", "甲公司|K01|鉚釘|R2|BOX|2", "甲公司|X99||||3",
                     "甲公司|I02|螺帽|M4|PCS|5", "乙公司|I02|螺帽|M4|PCS|7"};
    ASSERT_TRUE(run("F", period()).built);
    EXPECT_EQ(buffer(), head + rows);

    // A row without a supplier lands where each database sorts NULL.
    t->exec(
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
        "('P1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', NULL, 'I01', 'D01', 6, '')");
    const QString noSupplier = "|I01|螺絲|M3|PCS|6";
    if (GetParam() == Backend::Pg)
        rows.append(noSupplier);
    else
        rows.prepend(noSupplier);
    ASSERT_TRUE(run("F", period()).built);
    EXPECT_EQ(buffer(), head + rows);
}

// Report F's progress counts the rows read; its total, once read beside the rows, is the period's count.
TEST_P(ReportsTest, ReportFProgressCountsTheRowsOfThePeriod) {
    // 4500 rows for one supplier and item, priced 1 to 4500, all in February.
    t->exec(
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) "
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 4500) "
        "SELECT 'P1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'A01', 'I01', 'D01', i, '' FROM n");
    report = std::make_unique<Report>();
    frm = std::make_unique<frmPrintSign>(t->ctx);
    frm->view(*report);
    std::vector<qint64> done;
    std::vector<qint64> totals;
    ReportHooks hooks;
    hooks.progress = [&](qint64 n, qint64 total) {
        done.push_back(n);
        totals.push_back(total);
    };
    // The hooks overload reports progress. Counts arrive at 2000 and 4000 only, and each total is
    // either 0 or the full 4500.
    ASSERT_TRUE(reports::print("F", t->ctx, parseCriteria(t->ctx, period()), {}, *report, hooks).built);
    EXPECT_EQ(done, (std::vector<qint64>{2000, 4000}));
    for (qint64 total : totals) EXPECT_TRUE(total == 0 || total == 4500) << total;
}

// Prices of millions with decimals print as entered, not with the binary noise of a double.
TEST_P(ReportsTest, LargePricesWithDecimalsPrintAsEntered) {
    // Each expectation checks containment only, since C adds a head row and the other supplier's
    // empty cells, e.g. "I03|墊片|PCS||1234567.891" under 乙公司.
    quotes({{"A01", "I01", "2500000.3", "Y"},
            {"A01", "I02", "9999999.99", "Y"},
            {"B01", "I03", "1234567.891", "Y"}});
    CriteriaFields c = period();
    c.stkNoB = "I01";
    c.stkNoE = "I03";
    const struct {
        const char* letter;
        QStringList rows;
    } cases[] = {
        {"B", {"I01|螺絲|PCS|M3|2500000.3", "I02|螺帽|PCS|M4|9999999.99", "I03|墊片|PCS|M5|1234567.891"}},
        {"C", {"I01|螺絲|PCS|2500000.3", "I02|螺帽|PCS|9999999.99", "I03|墊片|PCS||1234567.891"}},
        {"F",
         {"甲公司|I01|螺絲|M3|PCS|2500000.3", "甲公司|I02|螺帽|M4|PCS|9999999.99",
          "乙公司|I03|墊片|M5|PCS|1234567.891"}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.letter);
        ASSERT_TRUE(run(k.letter, c).built);
        const QStringList rows = buffer();
        for (const QString& row : k.rows) EXPECT_TRUE(rows.contains(row)) << rows.join('\n').toStdString();
    }
}

SPC_INSTANTIATE_BACKENDS(ReportsTest);

// ---- heads of C and D on the page ----

TEST_P(ReportsTest, ReportHeadsBreakBetweenTheTwoDatesAndAreCutAtWholeCharacters) {
    // A full name far wider than a supplier column of report C; H01 quotes I01 in the default
    // period.
    t->exec(
        "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('H01', '永豐', "
        "'永豐金屬工業股份有限公司台北分公司')");
    quotes({{"A01", "I01", "10", "", "D01", "2024/01/20 00:00:00", "2024/01/15", "2024/02/15"},
            {"H01", "I01", "9"}});
    CriteriaFields c = period();
    c.suppNo[0] = "A01";
    ASSERT_TRUE(run("D", c).built);
    // The period head "24/01/15-24/02/15" is two lines, one date each.
    QStringList texts = pageTexts();
    // The head breaks after the hyphen, so the first line keeps it.
    const qsizetype at = texts.indexOf("24/01/15-");
    ASSERT_GE(at, 0) << texts.join(" ").toStdString();
    EXPECT_EQ(texts.value(at + 1), "24/02/15");

    c.lType = "五金";
    ASSERT_TRUE(run("C", c).built);
    const QString name = "永豐金屬工業股份有限公司台北分公司";
    const Page first = frm->document().page(1);  // pages are laid out when asked for: keep this one
    const PageItem* head = nullptr;
    // The loop keeps the last clipped text on the page, expected to be H01's head.
    for (const PageItem& it : first.items)
        if (it.kind == PageItem::Text && it.clip) head = &it;
    ASSERT_NE(head, nullptr);
    // As many whole characters as the column holds; the next one would not fit.
    const FontSpec& font = frm->document().fonts().at(head->font);
    TextMeasurer& m = frm->document().measurer();
    // The clipped text must be a nonempty, strictly shorter prefix of the name that fits the
    // item's rectangle, while one more character would not fit.
    ASSERT_TRUE(name.startsWith(head->text) && !head->text.isEmpty()) << head->text.toStdString();
    ASSERT_LT(head->text.size(), name.size());
    EXPECT_LE(m.width(font, head->text), head->rect.width());
    EXPECT_GT(m.width(font, name.left(head->text.size() + 1)), head->rect.width());
    // The row buffer keeps the whole name.
    EXPECT_TRUE(buffer().at(2).split("|").contains(name));
}
