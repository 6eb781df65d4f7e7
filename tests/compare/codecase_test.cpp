// One rule for the letter case of codes: a code typed in any case selects the same rows in the
// checks, the pick lists, the grid, the save, the reports and the export, on every backend.
#include <gtest/gtest.h>

#include <QStringList>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/exportbystock.h"
#include "compare/reports.h"
#include "data/codecase.h"
#include "mainwindow/reportspreview.h"
#include "platform/widgets/msgbox.h"
#include "report/reportoutput.h"
#include "testenv.h"

namespace {
// Stored codes in upper case (V0001, A00001) and, for a second department, in lower case.
const char* kData =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('V0001', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('V0002', '乙', '乙公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('w01', '丙', '丙公司');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('A00001', '螺絲', 'M3', 'PCS', 'HW');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('A00002', '螺帽', 'M4', 'PCS', 'HW');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('x001', '墊片', 'M5', 'PCS', 'hw');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D01', '一廠', 'K');\n"
    "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('SK', '倉', 'K');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'V0001', 'A00001', 'D01', 10, '');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P2', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'V0002', 'A00001', 'D01', 9, 'Y');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P3', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'V0001', 'A00002', 'D01', 7, 'Y');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P4', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'w01', 'x001', 'sk', 5, 'Y');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
    "('P5', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'V0001', 'x001', 'sk', 6, '')";

class CodeCase : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kData);
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override { msgbox::setHandler({}); }

    static CriteriaFields period() {
        CriteriaFields f;
        f.poDateB = "2024/02/01";
        f.poDateE = "2024/02/29";
        return f;
    }
    // The grid's texts, one line per shown row, and its heads.
    QStringList grid(const CriteriaFields& f) {
        Comparison cmp(t->ctx);
        QString status;
        cmp.setStatus([&status](const QString& m) { status = m; });
        if (cmp.build(parseCriteria(t->ctx, f), true)) return {"cancel: " + status};
        QStringList out;
        QStringList heads;
        for (int c = 0; c < cmp.cols(); ++c)
            if (!cmp.colHidden(c)) heads << cmp.head(c);
        out << heads.join('|');
        for (int r = 1; r < cmp.rows(); ++r) {
            if (cmp.rowHidden(r)) continue;
            QStringList cells;
            for (int c = 0; c < cmp.cols(); ++c)
                if (!cmp.colHidden(c)) cells << cmp.text(r, c);
            out << cells.join('|');
        }
        return out;
    }
    QStringList report(const QString& letter, const CriteriaFields& f) {
        Report value;
        frmPrintSign frm(t->ctx);
        frm.view(value);
        const ReportOutcome r =
            reports::print(letter, t->ctx, parseCriteria(t->ctx, f), GridSnapshot{}, value);
        QStringList out{r.built ? "built" : "not built: " + r.status + r.message};
        const RowBuffer rows = csvRows(value);
        for (int row = 0; row < rows.rows(); ++row) {
            QStringList cells = rows.row(row);
            while (!cells.isEmpty() && cells.last().isEmpty()) cells.removeLast();
            out << cells.join('|');
        }
        return out;
    }

    std::unique_ptr<TestContext> t;
};

// Every place that takes a code: the upper-case and the lower-case form give the same answer.
TEST_P(CodeCase, LowerAndUpperCaseSelectTheSameRows) {
    struct Case {
        const char* what;
        std::function<void(CriteriaFields&, const QString&)> set;
        const char* upper;
        QStringList letters;  // reports to compare besides the grid
    };
    const Case cases[] = {
        {"supplier",
         [](CriteriaFields& f, const QString& c) {
             f.suppNo[0] = c;
             f.suppName[0] = "甲";
         },
         "V0001",
         {"B", "D", "E"}},
        {"item range",
         [](CriteriaFields& f, const QString& c) {
             f.stkNoB = c;
             f.stkNoE = c.left(5) + "2";
         },
         "A00001",
         {"C"}},
        {"class", [](CriteriaFields& f, const QString& c) { f.lType = c; }, "HW", {"C"}},
        {"department", [](CriteriaFields& f, const QString& c) { f.deptNo = c; }, "D01", {"B"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        CriteriaFields up = period(), low = period();
        k.set(up, k.upper);
        k.set(low, QString(k.upper).toLower());
        // Headings repeat the code as typed: compare without case.
        const QString expected = grid(up).join('\n').toUpper();
        ASSERT_GT(expected.count('\n'), 0) << expected.toStdString();
        EXPECT_EQ(grid(low).join('\n').toUpper(), expected);
        for (const QString& letter : k.letters) {
            const QStringList r = report(letter, up);
            ASSERT_GT(r.size(), 2) << letter.toStdString() << r.join('\n').toStdString();
            EXPECT_EQ(report(letter, low).join('\n').toUpper(), r.join('\n').toUpper())
                << letter.toStdString();
        }
    }
}

// One supplier typed in lower case is one column, with its prices; the winner of A00001 is a
// supplier the grid does not show.
TEST_P(CodeCase, LowerCaseSupplierIsOneColumnWithItsPrices) {
    CriteriaFields f = period();
    f.suppNo[0] = "v0001";
    f.suppName[0] = "甲";
    f.deptNo = "D01";
    EXPECT_EQ(grid(f), (QStringList{"代號|物料名稱|單位|規格|甲|決標廠商", "A00001|螺絲|PCS|M3|10|乙(表外)",
                                    "A00002|螺帽|PCS|M4|7|甲"}));
}

TEST_P(CodeCase, ChecksAndPickListAcceptEveryCase) {
    CriteriaChecks checks(t->ctx);
    CriteriaFields f = period();
    f.suppNo[0] = "v0001";
    f.stkNoB = "a00002";
    EXPECT_TRUE(checks.checkField(CriteriaField::SuppNo, 0, f).pass);
    EXPECT_EQ(f.suppName[0], "甲");
    EXPECT_TRUE(checks.checkField(CriteriaField::STKNoB, 0, f).pass);
    EXPECT_EQ(f.stkNameB, "螺帽");
    // The supplier list from a start text: one match is taken at once, several are offered.
    QString code = "w", name;
    EXPECT_TRUE(checks.GetSupp(code, name, {}));
    EXPECT_EQ(code, "w01");
    code = "v";
    QStringList offered;
    checks.GetSupp(code, name, [&](const TextRows& rows, const QString&, const QString&, QString&, QString&) {
        for (int r = 0; r < rows.rows(); ++r) offered << rows.at(r, 0);
        return false;
    });
    EXPECT_EQ(offered, (QStringList{"V0001", "V0002"}));
}

// Codes stored in lower case, saved without a department: the decision reaches the rows.
TEST_P(CodeCase, SaveWithoutDepartmentWritesLowerCaseRows) {
    Comparison cmp(t->ctx);
    CriteriaFields f = period();
    f.stkNoB = "X001";
    f.stkNoE = "X001";
    ASSERT_FALSE(cmp.build(parseCriteria(t->ctx, f), true));
    ASSERT_EQ(cmp.rows(), 2);
    int v1 = -1;
    for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
        if (cmp.head(c) == "甲") v1 = c;
    ASSERT_GT(v1, 0);
    cmp.chooseColumn(v1, [](int) { return true; });
    EXPECT_EQ(cmp.save(t->conn()).rows, 2);
    EXPECT_EQ(t->scalar("select BestBuy from SUPP_PO where PONo = 'P5'"), "Y");
    EXPECT_EQ(t->scalar("select BestBuy from SUPP_PO where PONo = 'P4'"), "");
}

TEST_P(CodeCase, ExportFindsTheWarehouseInAnyCase) {
    CriteriaFields f = period();
    f.stockNo = "k";
    const ExportByStockResult r = ExportByStock(t->ctx).run(parseCriteria(t->ctx, f));
    EXPECT_EQ(r.outcome, ExportByStockResult::Outcome::Done) << r.reason.toStdString();
    EXPECT_EQ(r.departments, QStringList{"D01"});
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where DeptNo = 'D01' and PONo = 'P401'"), "1");
}

TEST(CodeCaseSql, PostgreSqlComparesUpperCaseForms) {
    DataContext pg;
    pg.dialect.dbType = "PG_SQL";
    DataContext lite;
    lite.dialect.dbType = "SQLITE";
    EXPECT_EQ(codecase::equals(pg, "SuppNo", " v0001 ").shown(), "UPPER(SuppNo) = 'V0001'");
    EXPECT_EQ(codecase::equals(lite, "SuppNo", " v0001 ").shown(), "SuppNo = 'v0001'");
    EXPECT_EQ(codecase::in(pg, "SuppNo", {"a", "B"}).shown(), "UPPER(SuppNo) in ( 'A' , 'B' )");
    EXPECT_EQ(codecase::startsWith(lite, "suppno", "a").shown(), "left ( suppno , 1) = 'a' COLLATE NOCASE");
    EXPECT_EQ(codecase::startsWith(pg, "suppno", "a").shown(), "UPPER(left ( suppno , 1)) = 'A'");
    // The codes are bound, never part of the text.
    const Sql in = codecase::in(pg, "SuppNo", {"a", "B'"});
    EXPECT_EQ(in.text(), "UPPER(SuppNo) in ( ? , ? )");
    EXPECT_EQ(in.values(), (QVariantList{"A", "B'"}));
    EXPECT_EQ(codecase::key(lite, " ab-é "), "AB-é");
    EXPECT_EQ(codecase::key(pg, " ab-é "), "AB-É");
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(CodeCase);

// Two quotations of one supplier and item, one with its codes in lower case, share the cell; the
// decided one shows its price, else the later row, whichever case the database sorts first, with
// suppliers named or not.
TEST_P(CodeCase, TwoQuotationsInACellShowTheOneThatCountsWhicheverItsCase) {
    t->exec(
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
        "('P6', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'v0001', 'a00001', 'd01', 2500000.3, '');\n"
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
        "('P7', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'v0001', 'a00002', 'd01', 3, '');\n"
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES "
        "('P8', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'V0001', 'A00002', 'D01', 1200000, '')");
    QStringList expected{"代號|物料名稱|單位|規格|甲|乙|丙|決標廠商", "A00001|螺絲|PCS|M3|2500000.3|9||乙",
                         "A00002|螺帽|PCS|M4|7|||甲", "x001|墊片|PCS|M5|6||5|丙"};
    CriteriaFields named = period();
    const char* codes[][2] = {{"V0001", "甲"}, {"V0002", "乙"}, {"w01", "丙"}};
    for (int i = 0; i < 3; ++i) {
        named.suppNo[i] = codes[i][0];
        named.suppName[i] = codes[i][1];
    }
    EXPECT_EQ(grid(period()), expected);
    EXPECT_EQ(grid(named), expected);
    // Undecided, the later row of the three shows.
    t->exec("UPDATE SUPP_PO SET BestBuy = '' WHERE PONo = 'P3'");
    expected[2] = "A00002|螺帽|PCS|M4|1200000|||";
    EXPECT_EQ(grid(period()), expected);
    EXPECT_EQ(grid(named), expected);
}
