/*
 * Tests the quotation SQL builders, both against the backends and as text. One parameterized test
 * fills SUPP_PO with many rows, asks saveByRNo for the flag updates by row number, and runs each
 * returned statement while checking its row count. The other checks the exact SQL of the
 * supplier-led, quotation and item queries built from one set of parsed criteria on the PostgreSQL
 * dialect.
 */
#include <gtest/gtest.h>

#include "data/conversions.h"
#include "data/criteriavalue.h"
#include "data/quotationqueries.h"
#include "testenv.h"

namespace {
// SetUp runs the backend requirement check, then creates a fresh TestContext for each backend.
class QuotationQueries : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
    }
    std::unique_ptr<TestContext> t;
};
}  // namespace

// Many decisions by row number: more rows than one statement takes, flags mixed,
// every row gets exactly its own flag and the rows not named keep theirs.
TEST_P(QuotationQueries, SavingByRowNumberWritesEachRowItsFlag) {
    constexpr int kRows = 12001;
    {
        DbTransaction tx(t->conn());
        // Inserts kRows plus 10 rows in batches of 500. The last 10 are never named in the
        // decisions, so they must keep flag X.
        for (int i = 0; i < kRows + 10; i += 500) {
            QStringList values;
            for (int k = i; k < std::min(i + 500, kRows + 10); ++k)
                values << "('P', 'S1', 'K" + QString::number(k) + "', 'D01', 1, 'X')";
            t->conn().execute("INSERT INTO SUPP_PO (PONo, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES " +
                              values.join(','));
        }
        tx.commit();
    }
    // Row numbers are taken as consecutive from the smallest, so row k has number base + k.
    const qint64 base = t->scalar("select min(RNo) from SUPP_PO").toLongLong();
    const QStringList flags = {"Y", "", "N"};
    std::vector<quotationsql::FlagByRNo> rows;
    // Out of row-number order on purpose: the statements need no order.
    for (int k = kRows - 1; k >= 0; --k) rows.push_back({double(base + k), flags[k % 3]});
    int covered = 0;
    int statements = 0;
    {
        DbTransaction tx(t->conn());
        for (const auto& [sql, n] : quotationsql::saveByRNo(rows)) {
            // Each statement must touch exactly the count saveByRNo reports for it.
            EXPECT_EQ(t->conn().execute(sql), n);
            covered += n;
            ++statements;
        }
        tx.commit();
    }
    EXPECT_EQ(covered, kRows);
    // More than two statements shows that the 12001 rows were split across statements.
    EXPECT_GT(statements, 2);
    // Flags cycle Y, empty, N by k modulo 3, so with 12001 rows Y gets 4001 and the other two get
    // 4000 each.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t->scalar(QString("select count(*) from SUPP_PO where BestBuy = '%1' and RNo < %2")
                                .arg(flags[k])
                                .arg(base + kRows)),
                  QString::number(kRows / 3 + (k < kRows % 3 ? 1 : 0)))
            << "flag '" << flags[k].toStdString() << "'";
    // Spot checks at both ends and around 5000 and 10000.
    for (int k : {0, 1, 2, 4999, 5000, 5001, 9998, 9999, 10000, kRows - 1})
        EXPECT_EQ(t->scalar("select BestBuy from SUPP_PO where RNo = " + QString::number(base + k)),
                  flags[k % 3])
            << k;
    EXPECT_EQ(t->scalar(QString("select count(*) from SUPP_PO where BestBuy = 'X'")), "10");
}

SPC_INSTANTIATE_BACKENDS(QuotationQueries);

// The statements of the build as the database sees them.
TEST(QuotationSql, StatementsOfTheBuild) {
    // Only dbType is set, so the literals follow the PostgreSQL dialect. The blanks around the
    // department number are trimmed before it reaches the SQL.
    DataContext ctx;
    ctx.dialect.dbType = "PG_SQL";
    CriteriaFields c;
    c.poDateB = "2024/02/01";
    c.poDateE = "2024/02/29";
    c.deptNo = " D01 ";
    c.suppNo[2] = "B01";
    c.stkNoB = "I01";
    c.lType = "五金";
    const CriteriaValue v = parseCriteria(ctx, c);
    // shown() gives the SQL with its values written in. items also offers text(), which holds ?
    // placeholders in the order of its conditions.
    EXPECT_EQ(
        quotationsql::supplierLed(ctx, v, QStringList{"B01"}).shown(),
        "select rno , stkno , suppno , poprice , BestBuy , Remark , PONum from supp_po  where PODateB =  "
        "'2024/02/01 00:00:00'"
        "   And PODateE =  '2024/02/29 00:00:00'   And UPPER(Deptno) = 'D01'   And UPPER(SuppNo) in ( 'B01' "
        ") "
        "order by stkno , suppno , rno ");
    EXPECT_EQ(
        quotationsql::quotations(ctx, v).shown(),
        "select rno , stkno , suppno , poprice , BestBuy , Remark , PONum from supp_po  where PODateB =  "
        "'2024/02/01 00:00:00'"
        "   And PODateE =  '2024/02/29 00:00:00'   And UPPER(Deptno) = 'D01' order by suppno , stkno , rno ");
    EXPECT_EQ(quotationsql::items(ctx, v).text(),
              "Select STKNo , STKName , Unit , STKDscp From STK  Where 1 = 1  And UPPER(STKNo) >= ? "
              "And UPPER(LTYPE) = ? order by stkno , stkname ");
    EXPECT_EQ(quotationsql::items(ctx, v).shown(),
              "Select STKNo , STKName , Unit , STKDscp From STK  Where 1 = 1  And UPPER(STKNo) >= 'I01' "
              "And UPPER(LTYPE) = '五金' order by stkno , stkname ");
}
