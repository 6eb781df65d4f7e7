// One winner per item and department: the paths that used to leave two (a second save after an
// export, twins in a cell, a winner outside a grid of entered suppliers), and the rule checked over
// random sequences of builds, decisions, saves from two connections and exports.
#include <gtest/gtest.h>

#include <QStringList>
#include <iostream>
#include <random>

#include "compare/comparison.h"
#include "compare/exportbystock.h"
#include "data/connection.h"
#include "decisionfixture.h"
#include "platform/widgets/msgbox.h"
#include "testenv.h"

namespace {
// Items with more than one winner in one period and department, codes compared by their upper-case
// forms (every code here is ASCII, so SQLite's upper() agrees with PostgreSQL's).
const char* kTwoWinners =
    "select count(*) from ( select 1 from SUPP_PO where upper(BestBuy) = 'Y' "
    "group by PODateB , PODateE , upper(DeptNo) , upper(STKNo) having count(*) > 1 ) x";

int columnOf(const Comparison& cmp, const QString& head) {
    for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
        if (cmp.head(c) == head) return c;
    return -1;
}

int rowOf(const Comparison& cmp, const QString& code) {
    for (int r = 1; r < cmp.rows(); ++r)
        if (cmp.text(r, 0).compare(code, Qt::CaseInsensitive) == 0) return r;
    return -1;
}

const auto all = [](int) { return true; };

class OneWinner : public testing::TestWithParam<Backend> {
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
    }
    void TearDown() override { msgbox::setHandler({}); }

    // Adds a quotation of the period and answers its row number.
    int quote(const QString& supp, const QString& item, const QString& dept, double price,
              const QString& flag = {}) {
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "BestBuy) VALUES ('P%1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', "
                    "'%2', '%3', '%4', %5, '%6')")
                .arg(item, supp, item, dept)
                .arg(price)
                .arg(flag));
        return t->scalar("select max(RNo) from SUPP_PO").toInt();
    }
    QString flag(int rno) {
        return t->scalar(QString("select BestBuy from SUPP_PO where RNo = %1").arg(rno));
    }
    // The rows holding "Y" for an item in a department, as "supplier:price".
    QStringList winners(const QString& item, const QString& dept) {
        QStringList w;
        for (Recordset rs = t->conn().query(
                 "select SuppNo , POPrice from SUPP_PO where upper(BestBuy) = 'Y' and upper(STKNo) = '" +
                 item.toUpper() + "' and upper(DeptNo) = '" + dept.toUpper() + "' order by RNo");
             !rs.eof(); rs.moveNext())
            w << rs.text(0) + ":" + QString::number(rs.value(1).toDouble());
        return w;
    }
    bool build(Comparison& cmp, const CriteriaFields& f) { return cmp.build(parseCriteria(t->ctx, f), true); }
    // Another buyer's connection to the same database; through ODBC (psqlODBC) when `odbc`.
    std::unique_ptr<DataContext> other(bool odbc = false) {
        auto c = std::make_unique<DataContext>();
        c->gvErrFile = t->ctx.gvErrFile;
        c->gvCntStr = t->db->connectionString();
        if (odbc) c->gvCntStr = odbcConnectionString(*t->db);
        c->gvConn = std::make_unique<DbConnection>();
        c->gvConn->open(c->gvCntStr);
        SetDBType(*c);
        return c;
    }

    void randomSequences(DataContext& first, DataContext& second);

    std::unique_ptr<TestContext> t;
};

// The same buyers reaching PostgreSQL through ODBC.
class OneWinnerOdbc : public OneWinner {};

// After an export the item has rows in every department; a save without a department writes them
// all, and the grid must know it did, or its next save takes its own writes for another user's.
TEST_P(OneWinner, ASecondSaveAfterAnExportGoesThrough) {
    quote("A01", "I01", "S1", 10, "Y");
    quote("B01", "I01", "S1", 9);
    CriteriaFields f = period();
    f.stockNo = "1";
    ASSERT_EQ(ExportByStock(t->ctx).run(parseCriteria(t->ctx, f)).outcome,
              ExportByStockResult::Outcome::Done);
    Comparison cmp(t->ctx);
    ASSERT_FALSE(build(cmp, period()));
    const int row = rowOf(cmp, "I01");
    ASSERT_GT(row, 0);
    cmp.chooseColumn(columnOf(cmp, "乙"), [row](int r) { return r == row; });
    EXPECT_EQ(cmp.save(t->conn()).items, 1);
    // The departments without a quotation of 乙 are left without a winner, not with 甲's copy.
    EXPECT_EQ(winners("I01", "S1"), QStringList{"B01:9"});
    EXPECT_EQ(winners("I01", "D01"), QStringList{});
    EXPECT_EQ(winners("I01", "D02"), QStringList{});
    EXPECT_FALSE(cmp.hasUnsavedDecisions());
    cmp.chooseColumn(columnOf(cmp, "甲"), [row](int r) { return r == row; });
    const Comparison::SaveResult second = cmp.save(t->conn());
    EXPECT_EQ(second.items, 1);
    EXPECT_EQ(second.rows, 4);  // S1's two rows and the two copies
    EXPECT_EQ(winners("I01", "S1"), QStringList{"A01:10"});
    EXPECT_EQ(winners("I01", "D01"), QStringList{"A01:10"});
    EXPECT_EQ(t->scalar(kTwoWinners), "0");
}

// Two quotations of one supplier, item and department share a cell: the buyer sees one price and
// the decision marks exactly that quotation; the twin never keeps an old "Y".
TEST_P(OneWinner, TwinsInACellLeaveOneWinnerAndItIsThePriceShown) {
    struct Case {
        const char* name;
        const char* dept;  // the grid's department ("" for the period)
        const char* earlierFlag;
        const char* shown;    // the price the cell shows
        const char* after;    // D01's winner after choosing 甲 and saving
        int afterSecondSave;  // rows written when 乙 is chosen next
    } cases[] = {
        {"undecided twins, department given", "D01", "", "20", "A01:20", 2},
        {"the earlier twin decided, department given", "D01", "Y", "10", "A01:10", 2},
        {"undecided twins, no department", "", "", "20", "A01:20", 2},
        {"the earlier twin decided, no department", "", "Y", "10", "A01:10", 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        t->exec("DELETE FROM SUPP_PO");
        const int earlier = quote("A01", "I01", "D01", 10, k.earlierFlag);
        const int later = quote("A01", "I01", "D01", 20);
        quote("B01", "I01", "D01", 15);
        CriteriaFields f = period();
        f.deptNo = k.dept;
        Comparison cmp(t->ctx);
        ASSERT_FALSE(build(cmp, f));
        const int a = columnOf(cmp, "甲"), b = columnOf(cmp, "乙");
        EXPECT_EQ(cmp.text(1, a), k.shown);
        EXPECT_EQ(cmp.rowNumber(1, a), QString(k.shown) == "10" ? earlier : later);
        cmp.chooseColumn(a, all);
        cmp.save(t->conn());
        EXPECT_EQ(winners("I01", "D01"), QStringList{k.after});
        cmp.chooseColumn(b, all);
        EXPECT_EQ(cmp.save(t->conn()).rows, k.afterSecondSave);
        EXPECT_EQ(winners("I01", "D01"), QStringList{"B01:15"});
        EXPECT_EQ(flag(earlier) + "|" + flag(later), "|");
    }
}

// Suppliers A01 and B01 entered; C01, not in the grid, holds the decision.
TEST_P(OneWinner, AWinnerOutsideAGridOfEnteredSuppliersIsShownAndTakenOff) {
    CriteriaFields f = period();
    f.deptNo = "D01";
    f.suppNo[0] = "A01";
    f.suppNo[1] = "b01";
    const struct {
        const char* name;
        std::function<void(Comparison&)> act;
        QStringList after;
    } cases[] = {
        {"a new choice", [](Comparison& c) { c.chooseColumn(columnOf(c, "b01"), all); }, {"B01:9"}},
        {"the automatic decision", [](Comparison& c) { c.autoSelect(); }, {"B01:9"}},
        {"clearing", [](Comparison& c) { c.clearRows(all); }, {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t->exec("DELETE FROM SUPP_PO");
        quote("A01", "I01", "D01", 10);
        quote("B01", "I01", "D01", 9);
        const int c01 = quote("C01", "I01", "D01", 12, "Y");
        Comparison cmp(t->ctx);
        ASSERT_FALSE(build(cmp, f));
        EXPECT_EQ(cmp.text(1, cmp.winnerCol()), "丙" + Comparison::outsideMark());
        EXPECT_TRUE(cmp.winnerOutside(1));
        k.act(cmp);
        EXPECT_TRUE(cmp.hasUnsavedDecisions());
        cmp.save(t->conn());
        EXPECT_EQ(winners("I01", "D01"), k.after);
        EXPECT_EQ(flag(c01), "");
        EXPECT_FALSE(cmp.winnerOutside(1));
        EXPECT_FALSE(cmp.hasUnsavedDecisions());
    }
}

// The outside winner falls under the same check as the grid's own quotations: another buyer who
// changed it, or who decided for a supplier outside the grid since the build, is not overwritten.
TEST_P(OneWinner, AnOutsideWinnerChangedByAnotherBuyerRefusesTheSave) {
    CriteriaFields f = period();
    f.deptNo = "D01";
    f.suppNo[0] = "A01";
    const struct {
        const char* name;
        const char* c01Flag;  // C01's flag at the build
        const char* otherSets;
    } cases[] = {
        {"the outside winner was taken off", "Y", "update SUPP_PO set BestBuy = '' where SuppNo = 'C01'"},
        {"a winner appeared outside the grid", "", "update SUPP_PO set BestBuy = 'Y' where SuppNo = 'C01'"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        t->exec("DELETE FROM SUPP_PO");
        const int a01 = quote("A01", "I01", "D01", 10);
        quote("C01", "I01", "D01", 12, k.c01Flag);
        Comparison cmp(t->ctx);
        ASSERT_FALSE(build(cmp, f));
        auto b = other();
        b->gvConn->execute(k.otherSets);
        cmp.chooseColumn(columnOf(cmp, "A01"), all);
        ASSERT_TRUE(cmp.hasUnsavedDecisions());
        EXPECT_THROW(cmp.save(t->conn()), SaveConflict);
        EXPECT_EQ(flag(a01), "");
    }
}

// ---- the rule over random sequences ----

// A buyer with a grid of one connection.
struct Buyer {
    DataContext* ctx;
    std::unique_ptr<Comparison> grid;
};

TEST_P(OneWinner, RandomSequencesKeepOneWinnerPerItemAndDepartment) {
    auto second = other();
    randomSequences(t->ctx, *second);
}

TEST_P(OneWinnerOdbc, RandomSequencesKeepOneWinnerPerItemAndDepartment) {
    auto first = other(true), second = other(true);
    ASSERT_EQ(first->gvConn->provider(), "MSDASQL");
    randomSequences(*first, *second);
}

void OneWinner::randomSequences(DataContext& first, DataContext& second) {
    unsigned seed = std::random_device{}();
    if (qEnvironmentVariableIsSet("SPC_ONE_WINNER_SEED"))
        seed = qEnvironmentVariable("SPC_ONE_WINNER_SEED").toUInt();
    // Printed so that a failure can be replayed with SPC_ONE_WINNER_SEED.
    std::cout << "one-winner seed " << seed << std::endl;
    SCOPED_TRACE("SPC_ONE_WINNER_SEED=" + std::to_string(seed));
    std::mt19937 rnd(seed);
    const auto pick = [&](int n) { return int(rnd() % unsigned(n)); };

    // Codes in either case, twins in a cell, and at most one winner per item and department to begin.
    const QStringList supps{"A01", "b01", "C01", "B01"};
    const QStringList items{"I01", "i02", "I03", "I04"};
    for (const char* dept : {"S1", "D01", "d02"}) {
        for (const QString& item : items) {
            QString winner;
            for (const QString& s : supps) {
                const int n = pick(4) == 0 ? 2 : pick(3) == 0 ? 0 : 1;
                for (int i = 0; i < n; ++i) {
                    const bool y = winner.isEmpty() && pick(3) == 0;
                    if (y) winner = s;
                    quote(s, item, dept, 5 + pick(20), y ? "Y" : "");
                }
            }
        }
    }
    ASSERT_EQ(t->scalar(kTwoWinners), "0");

    Buyer buyers[2] = {{&first, nullptr}, {&second, nullptr}};
    const QStringList depts{"", "S1", "D01", "d02", "s1"};
    int saves = 0, conflicts = 0, exports = 0;
    for (int step = 0; step < 160; ++step) {
        Buyer& b = buyers[pick(2)];
        const int action = b.grid ? pick(7) : 0;
        SCOPED_TRACE("step " + std::to_string(step) + " action " + std::to_string(action));
        if (action == 0) {
            CriteriaFields f = period();
            f.deptNo = depts[pick(depts.size())];
            if (pick(2) == 0) {
                // Entered suppliers, one to three of them, in either case.
                for (int i = 0, n = 1 + pick(3); i < n; ++i) f.suppNo[i] = supps[pick(3)];
            } else {
                f.stkNoB = pick(2) ? "i01" : "I01";
                f.stkNoE = "I04";
            }
            b.grid = std::make_unique<Comparison>(*b.ctx);
            b.grid->build(parseCriteria(*b.ctx, f), pick(2) == 0);
        } else if (action == 1 || action == 2) {
            const int col = Comparison::FirstSuppCol + pick(std::max(b.grid->lastSupplierCol() - 3, 1));
            const unsigned mask = rnd();
            b.grid->chooseColumn(col, [mask](int r) { return (mask >> (r % 32)) & 1; });
        } else if (action == 3) {
            b.grid->autoSelect(pick(2) == 0);
        } else if (action == 4) {
            const unsigned mask = rnd();
            b.grid->clearRows([mask](int r) { return (mask >> (r % 32)) & 1; });
        } else if (action == 5) {
            try {
                b.grid->save(*b.ctx->gvConn);
                ++saves;
            } catch (const SaveConflict&) {
                ++conflicts;
                b.grid.reset();
            }
            ASSERT_EQ(t->scalar(kTwoWinners), "0");
        } else {
            CriteriaFields f = period();
            f.stockNo = pick(2) ? "1" : " 1";
            const ExportByStockResult r = ExportByStock(*b.ctx).run(parseCriteria(*b.ctx, f));
            ASSERT_NE(r.outcome, ExportByStockResult::Outcome::Failed) << r.reason.toStdString();
            ++exports;
            ASSERT_EQ(t->scalar(kTwoWinners), "0");
        }
    }
    std::cout << "one-winner: " << saves << " saves, " << conflicts << " refused, " << exports << " exports"
              << std::endl;
    EXPECT_GT(saves, 5);
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(OneWinner);
INSTANTIATE_TEST_SUITE_P(Pg, OneWinnerOdbc, testing::Values(Backend::Pg), backendName);
