// Which of a supplier's quotations of an item counts: the rule in C++ (the grid's cell, the save,
// the cues) and its ordering in SQL (quotationsql::quotationOrder) pick the same one.
#include <gtest/gtest.h>

#include <QStringList>

#include "compare/comparison.h"
#include "compare/quotationrule.h"
#include "data/quotationqueries.h"
#include "decisionfixture.h"
#include "testenv.h"

namespace {

class QuotationRule : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kMaster);
    }
    std::unique_ptr<TestContext> t;
};

TEST_P(QuotationRule, TheSqlOrderAndTheRulePickTheSameQuotation) {
    // The flags of one supplier's quotations of one item, in the order they were entered; null for NULL.
    const std::vector<std::vector<const char*>> cases = {
        {"", "Y", ""},       {"y", "", "N"}, {nullptr, ""},           {"Y", "Y"},
        {"N", nullptr, "n"}, {"", "", ""},   {"Y", "y", "", nullptr}, {" ", "Y "},
    };
    for (const auto& flags : cases) {
        QStringList trace;
        for (const char* f : flags) trace << (f ? QString("'%1'").arg(f) : QString("NULL"));
        SCOPED_TRACE(trace.join(",").toStdString());
        t->exec("DELETE FROM SUPP_PO");
        int i = 0;
        for (const char* f : flags)
            t->conn().execute(QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, "
                                      "POPrice, BestBuy) VALUES ('P', '2024/02/01 00:00:00', "
                                      "'2024/02/29 00:00:00', 'A01', 'I01', 'D01', %1, %2)")
                                  .arg(10 + i++)
                                  .arg(f ? QString("'%1'").arg(f) : QString("NULL")));
        // The SQL's pick comes last.
        double sqlPick = -1;
        for (Recordset rs =
                 t->conn().query("select RNo from SUPP_PO order by " + quotationsql::quotationOrder());
             !rs.eof(); rs.moveNext())
            sqlPick = rs.value(0).toDouble();
        // The rule's pick, over the flags as the grid reads them.
        double rulePick = -1;
        bool pickDecided = false;
        for (Recordset rs = t->conn().query("select RNo , BestBuy from SUPP_PO order by POPrice"); !rs.eof();
             rs.moveNext()) {
            const double rno = rs.value(0).toDouble();
            const bool decided = rs.text(1).toUpper() == "Y";
            if (rulePick < 0 || quotationrule::countsOver(decided, rno, pickDecided, rulePick)) {
                rulePick = rno;
                pickDecided = decided;
            }
        }
        EXPECT_EQ(sqlPick, rulePick);
        // And the grid's cell shows that quotation.
        Comparison cmp(t->ctx);
        ASSERT_FALSE(cmp.build(parseCriteria(t->ctx, period()), true));
        EXPECT_EQ(cmp.rowNumber(1, Comparison::FirstSuppCol), rulePick);
    }
}

SPC_INSTANTIATE_BACKENDS(QuotationRule);

}  // namespace
