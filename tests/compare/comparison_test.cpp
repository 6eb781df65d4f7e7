#include "compare/comparison.h"
#include "compare/columnsizing.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "data/quotationqueries.h"
#include "decisionfixture.h"
#include "platform/widgets/msgbox.h"
#include "testenv.h"

namespace {
const char* kGridMaster =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('C01', '丙', '丙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('D01', NULL, '丁公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('E01', '戊', '戊公司');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I01', '螺絲', 'M3', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I02', '螺帽', 'M4', 'PCS', '五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I03', '墊片', 'M5', 'PCS', '耗材');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I04', '彈簧彈簧彈簧彈簧', 'S1', 'PCS', "
    "'耗材');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('K01', '鉚釘', 'R2', 'BOX', '五金');";

struct Q {
    const char* supp;
    const char* item;
    const char* price;  // SQL number or NULL
    const char* bestBuy;
    const char* dept = "D01";
    bool inPeriod = true;
};

CriteriaFields suppliers(std::initializer_list<std::pair<int, const char*>> codes) {
    CriteriaFields c = period();
    for (const auto& [i, code] : codes) c.suppNo[i] = code;
    return c;
}

auto rowsWhere(std::initializer_list<int> rows) {
    std::vector<int> v(rows);
    return [v](int r) { return std::find(v.begin(), v.end(), r) != v.end(); };
}
}  // namespace

class ComparisonTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kGridMaster);
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            boxes << text;
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override { msgbox::setHandler({}); }

    void quotes(std::initializer_list<Q> qs) {
        for (const Q& q : qs) {
            const QString b = q.inPeriod ? "2024/02/01 00:00:00" : "2024/03/01 00:00:00";
            const QString e = q.inPeriod ? "2024/02/29 00:00:00" : "2024/03/31 00:00:00";
            t->conn().execute(
                QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                        "BestBuy) VALUES ('P1', '%1', '%2', '%3', '%4', '%5', %6, '%7')")
                    .arg(b, e, q.supp, q.item, q.dept, q.price, q.bestBuy));
        }
    }
    // Builds and keeps the status messages.
    bool build(Comparison& cmp, const CriteriaFields& c, bool showAll = true) {
        cmp.setStatus([this](const QString& m) { messages << m; });
        return cmp.build(parseCriteria(t->ctx, c), showAll);
    }
    static QStringList heads(const Comparison& cmp) {
        QStringList h;
        for (int c = 0; c < cmp.cols(); ++c) h << cmp.head(c);
        return h;
    }
    static QStringList column(const Comparison& cmp, int col) {
        QStringList v;
        for (int r = 1; r < cmp.rows(); ++r) v << cmp.text(r, col);
        return v;
    }
    static int rowOf(const Comparison& cmp, const QString& code) {
        for (int r = 1; r < cmp.rows(); ++r)
            if (cmp.text(r, 0) == code) return r;
        return -1;
    }
    QString bestBuy(int rno) {
        return t->scalar(QString("select BestBuy from SUPP_PO where RNo = %1").arg(rno));
    }

    std::unique_ptr<TestContext> t;
    QStringList messages, boxes;
};

TEST_P(ComparisonTest, SupplierLedShowsTheEnteredSuppliersOnly) {
    quotes({{"B01", "I01", "10", ""},
            {"B01", "I02", "12.50", ""},
            {"C01", "I01", "9", ""},
            {"A01", "I01", "5", "", "D01", false},
            {"B01", "k01 ", "3", ""}});
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "A01"}, {1, "B01"}});
    c.suppName[0] = "甲商";
    EXPECT_FALSE(build(cmp, c));
    EXPECT_EQ(heads(cmp), QStringList({"代號", "物料名稱", "單位", "規格", "甲商", "B01", "決標廠商"}));
    EXPECT_EQ(column(cmp, 0), QStringList({"I01", "I02", "k01 "}));
    // The item fields of a code written otherwise come from the item it stands for.
    EXPECT_EQ(column(cmp, 1), QStringList({"螺絲", "螺帽", "鉚釘"}));
    EXPECT_EQ(column(cmp, 2), QStringList({"PCS", "PCS", "BOX"}));
    EXPECT_EQ(column(cmp, 3), QStringList({"M3", "M4", "R2"}));
    EXPECT_EQ(column(cmp, 4), QStringList({"", "", ""}));
    EXPECT_EQ(column(cmp, 5), QStringList({"10", "12.5", "3"}));
    EXPECT_FALSE(cmp.colHidden(4));
    EXPECT_EQ(cmp.enteredSuppliers(), 2);
    EXPECT_EQ(cmp.lastSupplierCol(), 5);
    EXPECT_EQ(cmp.winnerCol(), 6);
    ASSERT_EQ(cmp.supplierColumns().size(), 2u);
    EXPECT_EQ(cmp.supplierColumns()[1].code, "B01");
    EXPECT_EQ(cmp.supplierColumns()[1].listNo, "5");
    EXPECT_TRUE(messages.isEmpty());
}

TEST_P(ComparisonTest, ItemRangePutsOtherSuppliersAfterTheEnteredOnesByCode) {
    quotes({{"D01", "I03", "7", "y"},
            {"B01", "I01", "10", ""},
            {"C01", "I01", "9", ""},
            {"E01", "K01", "4", ""},
            {"B01", "I02", "12.5", "Y"}});
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "C01"}});
    c.suppName[0] = "丙商號";
    c.stkNoB = "I01";
    c.stkNoE = "I04";
    EXPECT_FALSE(build(cmp, c));
    EXPECT_EQ(heads(cmp),
              QStringList({"代號", "物料名稱", "單位", "規格", "丙商號", "乙", "D01", "決標廠商"}));
    EXPECT_EQ(column(cmp, 0), QStringList({"I01", "I02", "I03", "I04"}));
    EXPECT_EQ(column(cmp, 7), QStringList({"", "乙", "D01", ""}));
    EXPECT_TRUE(cmp.rowHidden(4));
    EXPECT_FALSE(cmp.rowHidden(3));
    const auto& po = cmp.quotations();
    ASSERT_EQ(po.size(), 4u);  // ordered by supplier: B01 I01, B01 I02, C01 I01, D01 I03
    EXPECT_EQ(po[3].position(), "000003-006");
    EXPECT_EQ(po[3].bestBuyStored, "Y");
    EXPECT_EQ(cmp.suppNameOf(po[0]), "乙");

    // Without "all suppliers" only the entered supplier's column stays.
    cmp.showOtherSuppliers(false);
    EXPECT_FALSE(cmp.colHidden(4));
    EXPECT_TRUE(cmp.colHidden(5));
    EXPECT_TRUE(cmp.colHidden(6));
    cmp.showOtherSuppliers(true);
    EXPECT_FALSE(cmp.colHidden(5));
}

TEST_P(ComparisonTest, NoCriterionListsEveryItemAndEverySupplierOfThePeriod) {
    quotes({{"D01", "I03", "7", ""},
            {"B01", "I01", "10", ""},
            {"C01", "I01", "9", ""},
            {"E01", "K01", "4", ""},
            {"A01", "I02", "5", "", "D01", false}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, period()));
    EXPECT_EQ(heads(cmp),
              QStringList({"代號", "物料名稱", "單位", "規格", "乙", "丙", "D01", "戊", "決標廠商"}));
    EXPECT_EQ(column(cmp, 0), QStringList({"I01", "I02", "I03", "I04", "K01"}));
    EXPECT_EQ(cmp.enteredSuppliers(), 0);
    for (int r : {2, 4}) EXPECT_TRUE(cmp.rowHidden(r)) << r;
    // Widths follow the head and the rows shown: the long name of the hidden I04 does not count.
    const std::vector<int> w = contentWidths(cmp, [](const QString& s) { return int(s.size()) * 100; });
    ASSERT_EQ(w.size(), size_t(cmp.cols()));
    EXPECT_EQ(w[1], 400);
    EXPECT_EQ(w[8], 400);

    cmp.showOtherSuppliers(false);
    for (int col = 4; col <= 7; ++col) EXPECT_TRUE(cmp.colHidden(col)) << col;
}

TEST_P(ComparisonTest, SupplierFieldsOneAndThreeTakeTheFirstColumnsInFieldOrder) {
    quotes({{"C01", "I01", "9", ""}, {"B01", "I01", "10", ""}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{1, "C01"}, {3, "B01"}})));
    EXPECT_EQ(heads(cmp), QStringList({"代號", "物料名稱", "單位", "規格", "C01", "B01", "決標廠商"}));
    EXPECT_EQ(cmp.text(1, 4), "9");
    EXPECT_EQ(cmp.text(1, 5), "10");
}

// The cell shows the later quotation, and the decision marks the quotation the cell shows.
TEST_P(ComparisonTest, TwoQuotationsInOneCellShowAndFindTheLater) {
    quotes({{"B01", "I01", "10", "", "D01"}, {"B01", "I01", "11", "", "D02"}, {"B01", "I02", "NULL", ""}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{0, "B01"}})));
    const auto& po = cmp.quotations();
    ASSERT_EQ(po.size(), 3u);
    EXPECT_EQ(po[0].position(), po[1].position());
    EXPECT_EQ(cmp.text(1, 4), po[1].price);
    EXPECT_EQ(cmp.rowNumber(1, 4), po[1].rno);
    EXPECT_EQ(cmp.text(2, 4), "0");  // a missing price reads as 0
    EXPECT_EQ(cmp.rowNumber(2, 5), -1);
}

// Two quotations in one cell (two departments) come in row-number order on every database, so the
// cell, the quotation a decision marks and the automatic winner are the same everywhere. The first
// row is rewritten after the second, which puts it behind it in PostgreSQL's table. Without a
// department both are marked: the save keeps one per department.
TEST_P(ComparisonTest, TwoQuotationsInOneCellComeInRowNumberOrder) {
    quotes({{"B01", "I01", "21.32", "", "D02"}, {"B01", "I01", "3", "", "D01"}, {"C01", "I01", "10", ""}});
    t->conn().execute("UPDATE SUPP_PO SET PONo = 'P2' WHERE RNo = 1");
    CriteriaFields itemLed = suppliers({{0, "B01"}});
    itemLed.stkNoB = "I01";
    const struct {
        const char* name;
        CriteriaFields c;
    } cases[] = {{"supplier-led", suppliers({{0, "B01"}, {1, "C01"}})}, {"item-led", itemLed}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Comparison cmp(t->ctx);
        EXPECT_FALSE(build(cmp, k.c));
        std::vector<double> rnos;
        for (const Quotation& q : cmp.quotations())
            if (cmp.suppNoOf(q) == "B01") rnos.push_back(q.rno);
        EXPECT_EQ(rnos, (std::vector<double>{1, 2}));
        EXPECT_EQ(cmp.text(1, 4), "3");  // the later row's price
        EXPECT_EQ(cmp.rowNumber(1, 4), 2);
        cmp.autoSelect();
        EXPECT_EQ(cmp.text(1, 6), "B01");
        QStringList flags;
        for (const Quotation& q : cmp.quotations()) flags << cmp.suppNoOf(q) + ":" + q.bestBuyEdit;
        EXPECT_EQ(flags, QStringList({"B01:Y", "B01:Y", "C01:"}));
    }
}

TEST_P(ComparisonTest, LargePricesWithDecimalsShowAsEntered) {
    quotes({{"B01", "I01", "2500000.3", ""},
            {"B01", "I02", "9999999.99", ""},
            {"B01", "I03", "-1234567.891", ""}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{0, "B01"}})));
    EXPECT_EQ(column(cmp, 4), QStringList({"2500000.3", "9999999.99", "-1234567.891"}));
}

TEST_P(ComparisonTest, BuildMessagesAndTheCancelFlag) {
    struct Case {
        CriteriaFields c;
        bool cancel;
        QString message;
        int rows;
    };
    quotes({{"B01", "I01", "10", "", "D01", false}});
    CriteriaFields noItem = period();
    noItem.stkNoB = "Z00";
    const Case cases[] = {
        {suppliers({{0, "B01"}}), true, "無報價資料", 1},
        {noItem, true, "在設定的條件下沒有任何物料可供比價", 1},
        {period(), false, "沒有報價資料", 1},
    };
    for (const Case& k : cases) {
        Comparison cmp(t->ctx);
        messages.clear();
        EXPECT_EQ(build(cmp, k.c), k.cancel) << k.message.toStdString();
        EXPECT_EQ(messages, QStringList({k.message}));
        EXPECT_EQ(cmp.rows(), k.rows);
    }
}

// Items that nobody quoted, after a build that had suppliers: nothing of the old grid stays.
TEST_P(ComparisonTest, AnEmptyResultAfterABuildLeavesNoOldColumns) {
    quotes({{"A01", "I01", "10", "Y"}, {"B01", "I01", "9", ""}});
    Comparison cmp(t->ctx);
    ASSERT_FALSE(build(cmp, period()));
    ASSERT_EQ(cmp.lastSupplierCol(), 5);
    CriteriaFields unquoted = period();
    unquoted.stkNoB = "K01";
    unquoted.stkNoE = "K01";
    messages.clear();
    EXPECT_FALSE(build(cmp, unquoted));
    EXPECT_EQ(messages, QStringList({"沒有報價資料"}));
    EXPECT_EQ(heads(cmp), QStringList({"代號", "物料名稱", "單位", "規格"}));
    EXPECT_EQ(cmp.rows(), 1);
    EXPECT_EQ(cmp.lastSupplierCol(), 0);
    EXPECT_FALSE(cmp.built());
}

TEST_P(ComparisonTest, AutomaticDecisionTakesTheLowestPriceLeftmostOnTies) {
    quotes({{"B01", "I01", "10", ""},
            {"C01", "I01", "8", ""},
            {"D01", "I01", "8", ""},
            {"D01", "I02", "0", ""},
            {"B01", "I03", "5", ""},
            {"C01", "I03", "0", ""}});
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "B01"}});
    c.stkNoB = "I01";
    EXPECT_FALSE(build(cmp, c, false));  // C01 and D01 hidden
    ASSERT_TRUE(cmp.colHidden(5));
    cmp.autoSelect();
    EXPECT_EQ(column(cmp, 7), QStringList({"丙", "D01", "丙", "", ""}));
    for (const Quotation& q : cmp.quotations()) {
        const bool chosen = (cmp.stkNoOf(q) == "I01" && cmp.suppNoOf(q) == "C01") ||
                            (cmp.stkNoOf(q) == "I02" && cmp.suppNoOf(q) == "D01") ||
                            (cmp.stkNoOf(q) == "I03" && cmp.suppNoOf(q) == "C01");
        EXPECT_EQ(q.bestBuyEdit, chosen ? "Y" : "") << q.position().toStdString();
    }
}

// A winner tied at the lowest price is the lowest: 自動決價 neither asks about it nor moves it, it needs
// no reason, and the save logs only the item that changed.
TEST_P(ComparisonTest, AWinnerTiedAtTheLowestPriceIsTheLowest) {
    quotes({{"B01", "I01", "3.51", ""},
            {"C01", "I01", "3.51", "Y"},
            {"B01", "I02", "5", "Y"},
            {"C01", "I02", "3", ""}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{0, "B01"}, {1, "C01"}})));
    const int i1 = rowOf(cmp, "I01"), i2 = rowOf(cmp, "I02");
    EXPECT_TRUE(cmp.chosenAtLowest(i1));
    EXPECT_FALSE(cmp.notLowestReal(i1));
    EXPECT_TRUE(cmp.notLowestReal(i2));
    EXPECT_EQ(cmp.decisionsAutoWouldReplace(), 1);
    cmp.autoSelect();
    EXPECT_EQ(column(cmp, cmp.winnerCol()), QStringList({"C01", "C01"}));  // entered: by code
    EXPECT_TRUE(cmp.rowsNeedingReason().empty());
    EXPECT_EQ(cmp.save(t->conn()).logged, 1);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG where STKNo = 'I01'"), "0");
}

// A missing price shows as 0 but is no offer: only real prices, 0 among them, can win.
TEST_P(ComparisonTest, AutomaticDecisionPassesOverMissingPrices) {
    const struct {
        const char* item;
        const char* b01;  // SQL price or nullptr for no quotation
        const char* c01;
        const char* d01;
        const char* shown;  // B01's cell
        const char* winner;
    } cases[] = {
        {"I01", "NULL", "8", nullptr, "0", "C01"},   // missing against real
        {"I02", "0", "5", nullptr, "0", "B01"},      // a real 0 still wins
        {"I03", "NULL", nullptr, nullptr, "0", ""},  // nothing to choose
        {"I04", "8", "NULL", "8", "8", "B01"},       // ties: leftmost real price
        {"K01", "NULL", "8", "8", "0", "C01"},
    };
    for (const auto& k : cases) {
        const std::pair<const char*, const char*> offers[] = {{"B01", k.b01}, {"C01", k.c01}, {"D01", k.d01}};
        for (const auto& [supp, price] : offers)
            if (price) quotes({{supp, k.item, price, ""}});
    }
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{0, "B01"}, {1, "C01"}, {2, "D01"}})));
    cmp.autoSelect();
    for (const auto& k : cases) {
        SCOPED_TRACE(k.item);
        const int row = rowOf(cmp, k.item);
        ASSERT_GT(row, 0);
        EXPECT_EQ(cmp.text(row, 4), k.shown);
        EXPECT_EQ(cmp.text(row, 7), k.winner);
        for (const Quotation& q : cmp.quotations()) {
            if (cmp.stkNoOf(q) == k.item) {
                EXPECT_EQ(q.bestBuyEdit, cmp.suppNoOf(q) == k.winner ? "Y" : "")
                    << cmp.suppNoOf(q).toStdString();
            }
        }
    }
}

TEST_P(ComparisonTest, HeadClickDecidesTheSelectedRowsWhereTheSupplierQuoted) {
    quotes({{"A01", "I01", "10", "Y"},
            {"B01", "I01", "9", ""},
            {"A01", "I02", "8", ""},
            {"B01", "I03", "7", ""}});
    Comparison cmp(t->ctx);
    EXPECT_FALSE(build(cmp, suppliers({{0, "A01"}, {1, "B01"}})));
    ASSERT_EQ(column(cmp, 6), QStringList({"A01", "", ""}));
    const auto before = cmp.quotations();
    // Heads of the item columns and of the winner column change nothing.
    for (int col : {3, 6}) {
        EXPECT_FALSE(cmp.chooseColumn(col, rowsWhere({1, 2, 3})));
        EXPECT_EQ(column(cmp, 6), QStringList({"A01", "", ""}));
    }
    // B01 for rows 1 and 2: row 2 has no quotation of B01 and keeps its (empty) decision.
    EXPECT_TRUE(cmp.chooseColumn(5, rowsWhere({1, 2})));
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "", ""}));
    const auto& po = cmp.quotations();
    EXPECT_EQ(po[0].bestBuyEdit, "");   // A01 I01
    EXPECT_EQ(po[1].bestBuyEdit, "Y");  // B01 I01
    EXPECT_EQ(po[2].bestBuyEdit, before[2].bestBuyEdit);
    EXPECT_EQ(po[3].bestBuyEdit, before[3].bestBuyEdit);
}

TEST_P(ComparisonTest, SavingChoosingBOverASavedA) {
    struct Case {
        const char* name;
        QString dept;
        QString calendar;
        QStringList afterByRNo;  // BestBuy of RNo 1..5 after the save
        int written;
    };
    // RNo: 1 A01/D01 Y, 2 B01/D01, 3 A01/D02 Y, 4 B01/D02, 5 C01 I02 N
    const Case cases[] = {
        {"by record number", "D01", "YYYY/MM/DD", {"", "Y", "Y", "", "N"}, 2},
        {"by item, period and supplier", "", "YYYY/MM/DD", {"", "Y", "", "Y", "N"}, 4},
        {"with two-digit years shown", "", "YY/MM/DD", {"", "Y", "", "Y", "N"}, 4},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t->exec("DELETE FROM SUPP_PO");
        quotes({{"A01", "I01", "10", "Y", "D01"},
                {"B01", "I01", "9", "", "D01"},
                {"A01", "I01", "10", "Y", "D02"},
                {"B01", "I01", "9", "", "D02"},
                {"C01", "I02", "5", "N", "D01"}});
        const int base = t->scalar("select min(RNo) from SUPP_PO").toInt();
        t->ctx.gvCalendar = k.calendar;
        CriteriaFields c = suppliers({{0, "A01"}, {1, "B01"}, {2, "C01"}});
        if (k.calendar == "YY/MM/DD") {
            c.poDateB = "24/02/01";
            c.poDateE = "24/02/29";
        }
        c.deptNo = k.dept;
        Comparison cmp(t->ctx);
        ASSERT_FALSE(build(cmp, c));
        ASSERT_EQ(rowOf(cmp, "I01"), 1);
        cmp.chooseColumn(5, rowsWhere({1}));
        EXPECT_EQ(cmp.save(t->conn()).rows, k.written);
        QStringList after;
        for (int i = 0; i < 5; ++i) after << bestBuy(base + i);
        EXPECT_EQ(after, k.afterByRNo);
        // The database now holds the decision: saving again has nothing to write.
        EXPECT_EQ(cmp.save(t->conn()).rows, 0);
        EXPECT_FALSE(cmp.hasUnsavedDecisions());
    }
    t->ctx.gvCalendar = "YYYY/MM/DD";
}

TEST_P(ComparisonTest, ClearingThenSavingEmptiesTheChosenQuotationsOfTheSelectedRows) {
    quotes({{"A01", "I01", "10", "Y"}, {"B01", "I02", "9", "Y"}, {"B01", "I01", "9", "N"}});
    const int base = t->scalar("select min(RNo) from SUPP_PO").toInt();
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "A01"}, {1, "B01"}});
    c.deptNo = "D01";
    ASSERT_FALSE(build(cmp, c));
    cmp.clearRows(rowsWhere({1}));
    EXPECT_EQ(column(cmp, 6), QStringList({"", "B01"}));
    EXPECT_EQ(cmp.save(t->conn()).rows, 2);
    EXPECT_EQ(QStringList({bestBuy(base), bestBuy(base + 1), bestBuy(base + 2)}), QStringList({"", "Y", ""}));
}

TEST_P(ComparisonTest, ASaveThatFailsPartWayChangesNothingAndCanBeRepeated) {
    quotes({{"A01", "I01", "10", ""}, {"A01", "I02", "9", ""}, {"A01", "I03", "8", ""}});
    const int base = t->scalar("select min(RNo) from SUPP_PO").toInt();
    const int failing = base + 1;
    if (GetParam() == Backend::Pg) {
        t->conn().execute(QString("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF NEW.RNo = %1 THEN "
                                  "RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql")
                              .arg(failing));
        t->conn().execute(
            "CREATE TRIGGER refuse BEFORE UPDATE ON SUPP_PO FOR EACH ROW EXECUTE FUNCTION refuse()");
    } else {
        t->conn().execute(QString("CREATE TRIGGER refuse BEFORE UPDATE ON SUPP_PO WHEN NEW.RNo = %1 "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END")
                              .arg(failing));
    }
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "A01"}});
    c.deptNo = "D01";
    ASSERT_FALSE(build(cmp, c));
    cmp.autoSelect();
    EXPECT_THROW(cmp.save(t->conn()), AppError);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where BestBuy = 'Y'"), "0");
    EXPECT_TRUE(cmp.hasUnsavedDecisions());
    t->conn().execute("DROP TRIGGER refuse" + QString(GetParam() == Backend::Pg ? " ON SUPP_PO" : ""));
    EXPECT_EQ(cmp.save(t->conn()).rows, 3);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where BestBuy = 'Y'"), "3");
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
}

// Unsaved means: some decision differs from what the database holds, as read or as last saved.
TEST_P(ComparisonTest, UnsavedDecisionsAreThoseTheDatabaseDoesNotHoldYet) {
    quotes({{"A01", "I01", "10", "Y"}, {"B01", "I01", "9", ""}, {"A01", "I02", "8", "n"}});
    Comparison cmp(t->ctx);
    const CriteriaFields c = suppliers({{0, "A01"}, {1, "B01"}});
    ASSERT_FALSE(build(cmp, c));
    auto flags = [&] {
        QStringList f;
        for (const Quotation& q : cmp.quotations())
            f << cmp.stkNoOf(q) + cmp.suppNoOf(q) + ":" + q.bestBuyEdit;
        return f;
    };
    const QStringList asRead = flags();
    EXPECT_FALSE(cmp.hasUnsavedDecisions());

    // A decision taken back is no change.
    cmp.chooseColumn(5, rowsWhere({1}));
    EXPECT_TRUE(cmp.hasUnsavedDecisions());
    cmp.chooseColumn(4, rowsWhere({1}));
    EXPECT_FALSE(cmp.hasUnsavedDecisions());

    // Discarding puts the flags and the winner cells back as read.
    cmp.autoSelect();
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "A01"}));
    EXPECT_TRUE(cmp.hasUnsavedDecisions());
    cmp.discardDecisions();
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
    EXPECT_EQ(flags(), asRead);
    EXPECT_EQ(column(cmp, 6), QStringList({"A01", ""}));

    // After a save the saved decisions are what discarding goes back to.
    cmp.autoSelect();
    EXPECT_EQ(cmp.save(t->conn()).rows, 3);
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
    cmp.clearRows(rowsWhere({1, 2}));
    EXPECT_TRUE(cmp.hasUnsavedDecisions());
    cmp.discardDecisions();
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "A01"}));
    EXPECT_EQ(flags(), QStringList({"I01A01:", "I01B01:Y", "I02A01:Y"}));
}

// A step that fails is noted for the caller, never shown or logged by the engine; the build goes on
// past it as far as it can, and the next build starts with none.
TEST_P(ComparisonTest, FailedStepsAreNotedForTheCallerAndTheBuildGoesOn) {
    quotes({{"A01", "I01", "10", "Y"}, {"B01", "I02", "8", ""}});
    t->exec("DROP TABLE STK");
    Comparison cmp(t->ctx);
    // Supplier-led: the item fields cannot be read, the grid is built without them.
    EXPECT_FALSE(build(cmp, suppliers({{0, "A01"}, {1, "B01"}})));
    ASSERT_EQ(cmp.failures().size(), 1u);
    EXPECT_EQ(cmp.failures()[0].proc, "GetSTKDscp");
    EXPECT_FALSE(cmp.failures()[0].error.description().isEmpty());
    EXPECT_EQ(column(cmp, Comparison::ColCode), (QStringList{"I01", "I02"}));
    EXPECT_EQ(column(cmp, Comparison::ColName), (QStringList{"", ""}));
    // Item-led: no item list, the previous page stays in front; the status line tells the fault, not
    // an empty result.
    CriteriaFields byClass = period();
    byClass.lType = "五金";
    EXPECT_TRUE(build(cmp, byClass));
    ASSERT_EQ(cmp.failures().size(), 1u);
    EXPECT_EQ(cmp.failures()[0].proc, "SetSTKList");
    ASSERT_NE(cmp.readFault(), nullptr);
    EXPECT_EQ(messages.last(), dbFaultText(DbFault::Other));
    EXPECT_FALSE(messages.contains("在設定的條件下沒有任何物料可供比價"));
    EXPECT_EQ(cmp.rows(), 1);
    EXPECT_TRUE(boxes.isEmpty());
    EXPECT_EQ(t->errLog(), "");
}

// Item-led with the items read and the quotations unreadable: the failure is the quotations'.
TEST_P(ComparisonTest, AFailedQuotationReadIsNotedAsSuch) {
    quotes({{"A01", "I01", "10", ""}});
    t->exec("DROP TABLE SUPP_PO");
    Comparison cmp(t->ctx);
    // A failed read is an error, not an empty grid.
    EXPECT_TRUE(build(cmp, period()));
    ASSERT_EQ(cmp.failures().size(), 1u);
    EXPECT_EQ(cmp.failures()[0].proc, "GetPOData");
    ASSERT_NE(cmp.readFault(), nullptr);
    EXPECT_EQ(messages.last(), cmp.readFault()->told());
    EXPECT_FALSE(messages.last().contains("no such table"));
    EXPECT_FALSE(cmp.built());
}

// SQLite locked by another process beyond the wait: the build tells the lock, in Chinese, and lays
// out nothing; the status line never says that nothing matched.
TEST_P(ComparisonTest, ALockedDatabaseIsToldAsTheLockNotAsAnEmptyResult) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "SQLite's file lock";
    quotes({{"A01", "I01", "10", ""}});
    DbConnection other;
    other.open(t->db->connectionString());
    other.execute("BEGIN EXCLUSIVE");
    other.execute("INSERT INTO Supp (SuppNo, SuppName) VALUES ('Z01', 'z')");
    t->conn().execute("PRAGMA busy_timeout = 100");
    for (const CriteriaFields& c : {period(), suppliers({{0, "A01"}})}) {
        Comparison cmp(t->ctx);
        messages.clear();
        EXPECT_TRUE(build(cmp, c));
        ASSERT_NE(cmp.readFault(), nullptr);
        EXPECT_EQ(int(cmp.readFault()->fault()), int(DbFault::LockWait));
        EXPECT_TRUE(cmp.readFault()->description().contains("database is locked"));
        EXPECT_EQ(messages, QStringList{dbFaultText(DbFault::LockWait)});
        EXPECT_EQ(cmp.rows(), 1);
    }
    other.execute("ROLLBACK");
}

// Undo and redo walk back and forth through the actions since the build, each action one step:
// a head click, the automatic decision, clearing. The flags behind the cells follow the winner cells.
TEST_P(ComparisonTest, UndoAndRedoStepThroughTheDecisionsSinceTheBuild) {
    quotes({{"A01", "I01", "10", "Y"},
            {"B01", "I01", "9", ""},
            {"A01", "I02", "8", ""},
            {"B01", "I02", "7", ""},
            {"B01", "I03", "7", ""}});
    Comparison cmp(t->ctx);
    ASSERT_FALSE(build(cmp, suppliers({{0, "A01"}, {1, "B01"}})));
    const auto flags = [&] {
        QStringList f;
        for (const Quotation& q : cmp.quotations()) f << q.bestBuyEdit;
        return f;
    };
    const QStringList built = column(cmp, 6), builtFlags = flags();
    ASSERT_EQ(built, QStringList({"A01", "", ""}));
    EXPECT_FALSE(cmp.canUndo());
    EXPECT_EQ(cmp.undo(), 0);
    // A click that changes nothing (A01 is already chosen in row 1; nothing is selected) is no step.
    cmp.chooseColumn(4, rowsWhere({1}));
    cmp.chooseColumn(5, rowsWhere({}));
    EXPECT_FALSE(cmp.canUndo());

    cmp.chooseColumn(5, rowsWhere({1, 2}));
    const QStringList afterClick = column(cmp, 6), clickFlags = flags();
    EXPECT_EQ(afterClick, QStringList({"B01", "B01", ""}));
    cmp.autoSelect();
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "B01", "B01"}));
    cmp.clearRows(rowsWhere({2, 3}));
    const QStringList afterClear = column(cmp, 6), clearFlags = flags();
    EXPECT_EQ(afterClear, QStringList({"B01", "", ""}));

    EXPECT_EQ(cmp.undo(), 2);  // the first row the step changed
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "B01", "B01"}));
    EXPECT_EQ(cmp.undo(), 3);  // the automatic decision changed row 3 only
    EXPECT_EQ(column(cmp, 6), afterClick);
    EXPECT_EQ(flags(), clickFlags);
    EXPECT_EQ(cmp.undo(), 1);
    EXPECT_EQ(column(cmp, 6), built);
    EXPECT_EQ(flags(), builtFlags);
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
    EXPECT_FALSE(cmp.canUndo());

    EXPECT_EQ(cmp.redo(), 1);
    EXPECT_EQ(cmp.redo(), 3);
    EXPECT_EQ(cmp.redo(), 2);
    EXPECT_EQ(column(cmp, 6), afterClear);
    EXPECT_EQ(flags(), clearFlags);
    EXPECT_FALSE(cmp.canRedo());
    EXPECT_EQ(cmp.redo(), 0);

    // A new action after an undo drops what could have been redone.
    cmp.undo();
    cmp.chooseColumn(4, rowsWhere({2}));
    EXPECT_FALSE(cmp.canRedo());
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "A01", "B01"}));

    // A save is where the history ends; so is a build.
    cmp.save(t->conn());
    EXPECT_FALSE(cmp.canUndo());
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where BestBuy = 'Y'"), "3");
    cmp.clearRows(rowsWhere({1}));
    ASSERT_TRUE(cmp.canUndo());
    ASSERT_FALSE(build(cmp, suppliers({{0, "A01"}, {1, "B01"}})));
    EXPECT_FALSE(cmp.canUndo());
    EXPECT_FALSE(cmp.canRedo());
}

// Every change to the decisions tells the listener which rows it changed, and only those; a build,
// an action that changes nothing and a save of nothing tell nothing.
TEST_P(ComparisonTest, DecisionsTellTheRowsTheyChanged) {
    quotes({{"A01", "I01", "10", "Y"},
            {"B01", "I01", "9", ""},
            {"A01", "I02", "8", ""},
            {"B01", "I02", "7", ""},
            {"B01", "I03", "7", ""}});
    Comparison cmp(t->ctx);
    std::vector<std::vector<int>> told;
    cmp.setDecisionsListener([&told](const std::vector<int>& rows) { told.push_back(rows); });
    ASSERT_FALSE(build(cmp, suppliers({{0, "A01"}, {1, "B01"}})));
    const auto tells = [&](const std::function<void()>& act) {
        told.clear();
        act();
        return told;
    };
    using Told = std::vector<std::vector<int>>;
    EXPECT_EQ(tells([] {}), Told{});
    EXPECT_EQ(tells([&] { cmp.chooseColumn(4, rowsWhere({1})); }), Told{});  // already A01
    EXPECT_EQ(tells([&] { cmp.chooseColumn(5, rowsWhere({3, 1})); }), (Told{{1, 3}}));
    EXPECT_EQ(tells([&] { cmp.autoSelect(); }), (Told{{2}}));
    EXPECT_EQ(tells([&] { cmp.clearRows(rowsWhere({2})); }), (Told{{2}}));
    EXPECT_EQ(tells([&] { cmp.undo(); }), (Told{{2}}));
    EXPECT_EQ(tells([&] { cmp.redo(); }), (Told{{2}}));
    EXPECT_EQ(tells([&] { cmp.setReasons({{3, "品質", ""}, {1, "交期", ""}}); }), (Told{{1, 3}}));
    EXPECT_EQ(tells([&] { cmp.setReason(3, " 品質 "); }), Told{});      // the same reason
    EXPECT_EQ(tells([&] { cmp.discardDecisions(); }), (Told{{1, 3}}));  // row 2 is as read
    EXPECT_EQ(tells([&] { cmp.save(t->conn()); }), Told{});
    cmp.chooseColumn(5, rowsWhere({1}));
    EXPECT_EQ(tells([&] { cmp.save(t->conn()); }), (Told{{1}}));
    EXPECT_EQ(tells([&] { build(cmp, suppliers({{0, "A01"}, {1, "B01"}})); }), Told{});
    // The winner cell follows the decision it is made from.
    EXPECT_EQ(column(cmp, 6), QStringList({"B01", "", ""}));
}

// Undoing the choice of another supplier brings back a winner the grid does not show.
TEST_P(ComparisonTest, UndoBringsBackAWinnerOutsideTheGrid) {
    quotes({{"A01", "I01", "10", ""}, {"C01", "I01", "9", "Y"}});
    Comparison cmp(t->ctx);
    ASSERT_FALSE(build(cmp, suppliers({{0, "A01"}})));
    ASSERT_TRUE(cmp.winnerOutside(1));
    const QString before = cmp.text(1, 5);
    cmp.chooseColumn(4, rowsWhere({1}));
    EXPECT_FALSE(cmp.winnerOutside(1));
    EXPECT_TRUE(cmp.hasUnsavedDecisions());
    cmp.undo();
    EXPECT_TRUE(cmp.winnerOutside(1));
    EXPECT_EQ(cmp.text(1, 5), before);
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
}

TEST_P(ComparisonTest, FindGoesRoundTheShownRowsByCodeOrName) {
    quotes({{"A01", "I01", "10", ""}, {"A01", "I02", "9", ""}, {"A01", "K01", "8", ""}});
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "A01"}});
    c.stkNoB = "I01";  // item-led: I03 and I04 are listed but hidden
    ASSERT_FALSE(build(cmp, c));
    const int i01 = rowOf(cmp, "I01"), i02 = rowOf(cmp, "I02"), k01 = rowOf(cmp, "K01");
    ASSERT_TRUE(cmp.rowHidden(rowOf(cmp, "I03")));
    struct Case {
        QString part;
        int after;
        bool forward;
        int found;
    };
    for (const Case& k : {Case{"i0", 0, true, i01}, Case{"i0", i01, true, i02},
                          Case{"i0", i02, true, i01},  // I03, I04 hidden; round to the top
                          Case{"螺", i01, true, i02}, Case{"鉚", 0, true, k01}, Case{" k01 ", k01, true, k01},
                          Case{"i0", i01, false, i02}, Case{"墊片", 0, true, 0},  // hidden rows are not found
                          Case{"", 0, true, 0}, Case{"xyz", 0, true, 0}})
        EXPECT_EQ(cmp.findItem(k.part, k.after, k.forward), k.found)
            << k.part.toStdString() << " after " << k.after;
}

TEST_P(ComparisonTest, CopiedRowsAreTabSeparatedUnderTheHeadsOfTheShownColumns) {
    t->exec("INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('T01', 'a\tb \"c\"', 'x', 'PCS')");
    quotes({{"A01", "I01", "10.5", "Y"},
            {"B01", "I01", "9", ""},
            {"A01", "T01", "8", ""},
            {"C01", "I01", "7", ""}});
    Comparison cmp(t->ctx);
    CriteriaFields c = suppliers({{0, "A01"}, {1, "B01"}});
    c.stkNoB = "I01";
    ASSERT_FALSE(build(cmp, c, false));  // 丙 hidden; the entered suppliers are headed by their codes
    const int i01 = rowOf(cmp, "I01"), t01 = rowOf(cmp, "T01");
    EXPECT_EQ(cmp.tabSeparated({t01, i01, rowOf(cmp, "I02")}),  // I02 is hidden: left out
              "代號\t物料名稱\t單位\t規格\tA01\tB01\t決標廠商\n"
              "T01\t\"a\tb \"\"c\"\"\"\tPCS\tx\t8\t\t\n"
              "I01\t螺絲\tPCS\tM3\t10.5\t9\tA01\n");
    cmp.showOtherSuppliers(true);
    EXPECT_EQ(cmp.tabSeparated({}), "代號\t物料名稱\t單位\t規格\tA01\tB01\t丙\t決標廠商\n");
}

SPC_INSTANTIATE_BACKENDS(ComparisonTest);

// The terms of the quotation a cell shows, read with the grid on either read (entered suppliers or
// the whole period): its remark, its PONum, and whether the remark is not the row's.
TEST_P(ComparisonTest, TheTermsOfEachCellAndTheRemarkThatDiffers) {
    const struct {
        const char *supp, *item, *remark, *poNum;
    } rows[] = {
        // I01: two 含稅, one 未稅 (the odd one), blanks trimmed.
        {"A01", "I01", "'含稅'", "10"},
        {"B01", "I01", "' 含稅 '", "NULL"},
        {"C01", "I01", "'未稅'", "0"},
        // I02: one of each: both differ.
        {"A01", "I02", "'含稅'", "NULL"},
        {"B01", "I02", "NULL", "NULL"},
        // I03: all alike.
        {"A01", "I03", "'交期7天'", "NULL"},
        {"C01", "I03", "'交期7天'", "5.5"},
    };
    for (const auto& r : rows)
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "PONum, Remark, BestBuy) VALUES ('P1', '2024/02/01 00:00:00', "
                    "'2024/02/29 00:00:00', '%1', '%2', 'D01', 1, %3, %4, '')")
                .arg(r.supp, r.item, r.poNum, r.remark));
    const struct {
        const char *item, *supp, *remark, *poNum;
        bool differs;
        const char* tooltip;
    } cells[] = {
        {"I01", "A01", "含稅", "10", false, "備註:含稅\n數量:10"},
        {"I01", "B01", "含稅", "-", false, "備註:含稅"},
        {"I01", "C01", "未稅", "0", true, "備註:未稅\n數量:0\n備註與本列其他報價不同"},
        {"I02", "A01", "含稅", "-", true, "備註:含稅\n備註與本列其他報價不同"},
        {"I02", "B01", "", "-", true, "備註與本列其他報價不同"},
        {"I03", "A01", "交期7天", "-", false, "備註:交期7天"},
        {"I03", "C01", "交期7天", "5.5", false, "備註:交期7天\n數量:5.5"},
    };
    for (const CriteriaFields& c : {period(), suppliers({{0, "A01"}, {1, "B01"}, {2, "C01"}})}) {
        Comparison cmp(t->ctx);
        ASSERT_FALSE(build(cmp, c));
        const auto colOf = [&cmp](const QString& code) {
            for (const SupplierColumn& s : cmp.supplierColumns())
                if (s.code == code) return s.listNo.toInt();
            return -1;
        };
        for (const auto& e : cells) {
            const int row = rowOf(cmp, e.item), col = colOf(e.supp);
            ASSERT_GT(row, 0);
            ASSERT_GE(col, int(Comparison::FirstSuppCol));
            const QVariant n = cmp.poNum(row, col);
            EXPECT_EQ(cmp.remark(row, col), e.remark) << e.item << e.supp;
            EXPECT_EQ(n.isValid() ? QString::number(n.toDouble()) : "-", e.poNum) << e.item << e.supp;
            EXPECT_EQ(cmp.remarkDiffers(row, col), e.differs) << e.item << e.supp;
            EXPECT_EQ(cmp.termsText(row, col), e.tooltip) << e.item << e.supp;
        }
        // A cell without a quotation has no terms.
        const int empty = colOf("B01");
        EXPECT_EQ(cmp.termsText(rowOf(cmp, "I03"), empty), "");
        EXPECT_FALSE(cmp.remarkDiffers(rowOf(cmp, "I03"), empty));
    }
}
