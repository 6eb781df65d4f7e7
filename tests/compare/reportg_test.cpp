// Report G's savings against its stated baselines, on a fixture worked by hand. March 2024,
// department D01 (February the previous period; qty = PONum of the chosen quotation):
//   R1 rising, a tie   甲 10, 乙 10 (chosen, qty 50), 丙 13   Feb 乙 8 decided
//   R2 falling, higher 甲 20, 乙 24 (chosen, qty 10; 交期)    Feb 甲 30 decided
//   R3 single          丙 5 (chosen, qty 4)
//   R4 NULL and 0      甲 none, 乙 0, 丙 6 (chosen, qty 3)    Feb 乙 0 decided
//   R5 no quantity     甲 7 (chosen, PONum NULL)
#include <gtest/gtest.h>

#include "compare/comparison.h"
#include "compare/reportg.h"
#include "compare/savings.h"
#include "platform/widgets/msgbox.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "report/rowbuffer.h"
#include "testenv.h"

namespace {
class ReportG : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->ctx.gvCntStr = t->db->connectionString();
        QStringList sql{"INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲')",
                        "INSERT INTO Supp (SuppNo, SuppSName) VALUES ('B01', '乙')",
                        "INSERT INTO Supp (SuppNo, SuppSName) VALUES ('C01', '丙')"};
        for (int i = 1; i <= 5; ++i)
            sql << QString("INSERT INTO STK (STKNo, STKName, Unit) VALUES ('R%1', '品%1', 'PCS')").arg(i);
        const struct {
            const char *supp, *item, *price, *qty, *flag, *month;
        } rows[] = {
            {"A01", "R1", "10", "50", "", "03"},  {"B01", "R1", "10", "50", "Y", "03"},
            {"C01", "R1", "13", "50", "", "03"},  {"A01", "R2", "20", "10", "", "03"},
            {"B01", "R2", "24", "10", "", "03"},  {"C01", "R3", "5", "4", "Y", "03"},
            {"A01", "R4", "NULL", "3", "", "03"}, {"B01", "R4", "0", "3", "", "03"},
            {"C01", "R4", "6", "3", "", "03"},    {"A01", "R5", "7", "NULL", "Y", "03"},
            {"B01", "R1", "8", "50", "Y", "02"},  {"A01", "R1", "9", "50", "", "02"},
            {"A01", "R2", "30", "10", "Y", "02"}, {"B01", "R4", "0", "3", "Y", "02"},
        };
        for (const auto& r : rows) {
            const QString end = QString(r.month) == "03" ? "31" : "29";
            sql << QString(
                       "INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, PODateB, "
                       "PODateE) "
                       "VALUES ('%1', '%2', 'D01', %3, %4, '%5', '2024/%6/01 00:00:00', '2024/%6/%7 "
                       "00:00:00')")
                       .arg(r.supp, r.item, r.price, r.qty, r.flag, r.month, end);
        }
        t->exec(sql.join(";\n"));
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
        // R2 and R4 decided in a save: R2 with its reason, R4 without (the site only asks).
        Comparison cmp(t->ctx);
        ASSERT_FALSE(cmp.build(criteria(), true));
        const auto colOf = [&](const QString& head) {
            for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
                if (cmp.head(c) == head) return c;
            return 0;
        };
        const int r2 = cmp.rowOfCode("R2"), r4 = cmp.rowOfCode("R4");
        cmp.chooseColumn(colOf("乙"), [r2](int r) { return r == r2; });
        cmp.chooseColumn(colOf("丙"), [r4](int r) { return r == r4; });
        EXPECT_EQ(cmp.rowsNeedingReason(), (std::vector<int>{r2, r4}));
        cmp.setReason(r2, "交期", "趕交");
        EXPECT_EQ(cmp.save(t->conn()).logged, 2);
    }
    void TearDown() override { msgbox::setHandler({}); }

    CriteriaValue criteria() const {
        CriteriaFields f;
        f.poDateB = "2024/03/01";
        f.poDateE = "2024/03/31";
        f.deptNo = "D01";
        return parseCriteria(t->ctx, f);
    }

    std::unique_ptr<TestContext> t;
};

TEST_P(ReportG, SavingsAgainstTheStatedBaselinesPerItemReasonAndReport) {
    Report report;
    const ReportOutcome r = reports::print("G", t->ctx, criteria(), GridSnapshot{}, report);
    ASSERT_TRUE(r.built) << r.status.toStdString();
    const RowBuffer csv = csvRows(report);
    QStringList lines;
    for (int i = 0; i < csv.rows(); ++i) {
        QStringList cells = csv.row(i);
        while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
        lines << cells.join('|');
    }
    ASSERT_GE(lines.size(), 6);
    // The head states the period compared with and the baselines.
    EXPECT_EQ(lines.mid(0, 3), (QStringList{"報價有效日期:2024/03/01～2024/03/31", "部門別:D01",
                                            "上期報價期間:2024/02/01～2024/02/29"}));
    EXPECT_TRUE(lines[3].startsWith("比較基準:均價 = 本期各廠商有報價者之平均"));
    EXPECT_TRUE(lines[4].startsWith("節省金額 = (基準價 - 決標價) × 數量(PONum),高於基準者為負數"));
    EXPECT_EQ(lines.mid(6),
              (QStringList{
                  // mean 11: (11-10)×50, 1/11; previous 8: (8-10)×50, -2/8; a tie is the lowest.
                  "R1|品1|3|乙|10|10|11|13|8|50|50|+9.1|-100|-25",
                  // mean 22: (22-24)×10, -2/22; previous 30: 6×10, 6/30; missed (24-20)×10.
                  "R2|品2|2|乙|24|20|22|24|30|10|-20|-9.1|60|+20|40|交期:趕交",
                  "R3|品3|1 單一|丙|5|5|5|5||4|0|0",
                  // the missing price is no quotation, 0 is the lowest; previous 0 gives no percent.
                  "R4|品4|2|丙|6|0|3|6|0|3|-9|-100|-18||18|(未填)",
                  "R5|品5|1 單一|甲|7|7|7|7||||0",
                  "決標 5 項:最低價決標 3 項,非最低價決標 2 項,單一報價 2 項",
                  "無數量者 1 項不計入金額合計",
                  // 21 of 11×50 + 22×10 + 5×4 + 3×3 = 799; -58 of 8×50 + 30×10 + 0×3 = 700.
                  "較均價節省合計 21(+2.6%)",
                  "較上期決標價節省合計 -58(-8.3%)(有上期決標價者 3 項)",
                  "錯失節省合計 58",
                  "  原因 交期:1 項,錯失節省 40",
                  "  原因 (未填):1 項,錯失節省 18",
              }));
}

// The figures themselves, as the summary of a grid gets them.
TEST_P(ReportG, TotalsAddUpTheLinesWithAQuantity) {
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria(), true));
    DecisionSupport ds(t->ctx);
    ds.load(cmp);
    const std::vector<SavingsLine> lines = readSavings(t->ctx, cmp, ds);
    ASSERT_EQ(lines.size(), 5u);
    const SavingsTotals tot = savingsTotals(lines);
    EXPECT_DOUBLE_EQ(tot.vsMean, 21);
    EXPECT_DOUBLE_EQ(tot.meanBase, 799);
    EXPECT_DOUBLE_EQ(tot.vsPrevious, -58);
    EXPECT_DOUBLE_EQ(tot.previousBase, 700);
    EXPECT_DOUBLE_EQ(tot.missed, 58);
    EXPECT_EQ(tot.withoutQty, 1);
    EXPECT_TRUE(lines[1].notLowest);
    EXPECT_FALSE(lines[0].notLowest);  // the tie
    EXPECT_LT(lines[1].vsMean, 0);     // above the mean: negative, not 0
}

// The line under the grid tells report G's totals for the decisions as they stand: the same figures
// as report G printed from the grid, through a choice and its undo.
TEST_P(ReportG, TheGridsLineTellsReportGsTotalsAndFollowsChoicesAndUndo) {
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria(), true));
    DecisionSupport ds(t->ctx);
    ds.load(cmp);
    // The figures of the line, and those of report G's closing lines, in the same order.
    const auto lineFigures = [&] {
        QStringList f;
        const QString line = savingsText(gridSavings(t->ctx, cmp, ds));
        for (const char* word : {"較均價節省 ", "較上期節省 ", "錯失節省 "}) {
            const QString w = QString::fromUtf8(word);
            const qsizetype at = line.indexOf(w);
            f << (at < 0 ? QString() : line.mid(at + w.size()).section(' ', 0, 0));
        }
        return f;
    };
    const auto reportFigures = [&] {
        Report report;
        EXPECT_TRUE(reports::printG(t->ctx, criteria(), cmp, ds, report).built);
        const RowBuffer csv = csvRows(report);
        QStringList f{QString(), QString(), QString()};
        for (int i = 0; i < csv.rows(); ++i) {
            const QString s = csv.row(i).value(0);
            if (s.startsWith("較均價節省合計 ")) f[0] = s.section(' ', 1);
            if (s.startsWith("較上期決標價節省合計 ")) f[1] = s.section(' ', 1).section(")(", 0, 0) + ")";
            if (s.startsWith("錯失節省合計 ")) f[2] = s.section(' ', 1);
        }
        return f;
    };
    const QStringList saved{"21(+2.6%)", "-58(-8.3%)", "58"};
    EXPECT_EQ(reportFigures(), saved);
    EXPECT_EQ(lineFigures(), saved);
    EXPECT_TRUE(savingsText(gridSavings(t->ctx, cmp, ds)).endsWith("(無數量者 1 項不計)"));

    // R2 to 甲's lowest 20: (22-20)×10 and (30-20)×10 instead of -20 and 60, nothing missed there.
    const int r2 = cmp.rowOfCode("R2");
    int colA = 0;
    for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
        if (cmp.head(c) == "甲") colA = c;
    cmp.chooseColumn(colA, [r2](int r) { return r == r2; });
    ds.refresh(cmp);
    const QStringList chosen{"61(+7.6%)", "-18(-2.6%)", "18"};
    EXPECT_EQ(lineFigures(), chosen);
    EXPECT_EQ(reportFigures(), chosen);
    // R1 cleared: its quantity and baselines leave the totals.
    cmp.clearRows([&](int r) { return r == cmp.rowOfCode("R1"); });
    ds.refresh(cmp);
    EXPECT_EQ(lineFigures(), reportFigures());
    EXPECT_EQ(lineFigures(), (QStringList{"11(+4.4%)", "82(+27.3%)", "18"}));

    cmp.undo();
    ds.refresh(cmp);
    EXPECT_EQ(lineFigures(), chosen);
    cmp.undo();
    ds.refresh(cmp);
    EXPECT_EQ(lineFigures(), saved);
    EXPECT_EQ(reportFigures(), saved);
    cmp.redo();
    ds.refresh(cmp);
    EXPECT_EQ(lineFigures(), chosen);
    EXPECT_EQ(reportFigures(), chosen);
}

SPC_INSTANTIATE_BACKENDS(ReportG);
}  // namespace
