/*
 * Runs the report query helpers against each available backend. SetUp seeds three suppliers, two
 * items and five SUPP_PO quotations. Each test then reads them back through one report's helpers,
 * with February 2024 as the period, and checks both the order of the rows and which rows the
 * period and supplier filters keep. quote inserts one row per call, with PONo 'P1', department
 * 'D01' and a February period unless told otherwise.
 */
#include "data/reportqueries.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "data/conversions.h"
#include "testenv.h"

namespace {
// The period every test passes. C01's only quotation covers March and lies outside it, so it is
// the row that period filtering has to drop.
const reportqueries::Period kFebruary{"2024/02/01", "2024/02/29"};

class ReportQueries : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(
            "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
            "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
            "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('C01', '丙', '丙公司');\n"
            "INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');\n"
            "INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I02', '螺帽', 'M4', 'BOX');");
        // A01/I01 three times: filed 01/10, 01/20 and never; B01/I02 won; C01 only in March.
        quote("A01", "I01", "10", "'2024/01/10 00:00:00'", "");
        // BestBuy 'Y' marks a won quotation. This row is what makes A01 a winner in
        // WonQuotationsOfThePeriod.
        quote("A01", "I01", "12", "'2024/01/20 00:00:00'", "Y");
        // The file date goes into the SQL unquoted, so the literal NULL stores a missing file date
        // rather than the text "NULL".
        quote("A01", "I01", "11", "NULL", "");
        quote("B01", "I02", "5", "'2024/01/05 00:00:00'", "Y");
        // C01 also won, but only for March, so winnerShortNames must leave it out while
        // everySupplierName still lists it.
        quote("C01", "I01", "7", "'2024/02/05 00:00:00'", "Y", "2024/03/01", "2024/03/31");
    }
    void quote(const char* supp, const char* item, const char* price, const char* fileDate,
               const char* bestBuy, const char* from = "2024/02/01", const char* to = "2024/02/29") {
        // The arguments are spliced into the SQL as text. from and to get " 00:00:00" appended
        // inside quotes, while price and fileDate go in bare, so callers must quote a date
        // themselves or pass NULL.
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "BestBuy, FileDate) VALUES ('P1', '%1 00:00:00', '%2 00:00:00', '%3', '%4', "
                    "'D01', %5, '%6', %7)")
                .arg(from, to, supp, item, price, bestBuy, fileDate));
    }
    // Built in SetUp, after the backend check, so it is held by pointer.
    std::unique_ptr<TestContext> t;
};
}  // namespace

// Report F's rows: by supplier and item, the last filed first and a row never filed after every other.
TEST_P(ReportQueries, QuotationsComeLastFiledFirstWithTheirItemFields) {
    QStringList rows;
    // An empty supplier filter keeps every supplier: four February rows come back, and C01's March
    // row does not.
    reportqueries::forEachLastFirst(t->ctx, kFebruary, QString(), [&](const reportqueries::QuotationRow& q) {
        const reportqueries::ItemFields item = q.item();
        rows << QStringList{q.suppNo(), q.stkNo(), item.name,
                            item.spec,  item.unit, plainNumber(numericValue(q.price()))}
                    .join('|');
    });
    // For A01/I01 the price 12 (filed 01/20) comes before 10 (filed 01/10), and 11, which was
    // never filed, comes last.
    EXPECT_EQ(rows, (QStringList{"A01|I01|螺絲|M3|PCS|12", "A01|I01|螺絲|M3|PCS|10", "A01|I01|螺絲|M3|PCS|11",
                                 "B01|I02|螺帽|M4|BOX|5"}));
    EXPECT_EQ(reportqueries::countQuotations(t->ctx.conn(), t->ctx, kFebruary, QString()), 4);
    // The lower-case "b01" still matches B01's single row.
    EXPECT_EQ(reportqueries::countQuotations(t->ctx.conn(), t->ctx, kFebruary, "b01"), 1);

    QStringList one;
    reportqueries::forEachLastFirst(t->ctx, kFebruary, "B01", [&](const reportqueries::QuotationRow& q) {
        one << q.suppNo() + q.stkNo();
    });
    EXPECT_EQ(one, QStringList{"B01I02"});

    // The names map is not limited by the period: C01 appears even though it has no February
    // quotation.
    const QHash<QString, QString> names = reportqueries::everySupplierName(t->conn(), t->ctx);
    EXPECT_EQ(names, (QHash<QString, QString>{{"A01", "甲公司"}, {"B01", "乙公司"}, {"C01", "丙公司"}}));
    // The third argument picks the name column. Without it the map holds SuppName; here it holds
    // SuppSName.
    EXPECT_EQ(reportqueries::everySupplierName(t->conn(), t->ctx, "SuppSName").value("C01"), "丙");
}

// Report B's reads: the winners of exactly the period, their won rows and item fields.
TEST_P(ReportQueries, WonQuotationsOfThePeriod) {
    reportqueries::WonFilter f{kFebruary, QString(), {}};
    QStringList winners;
    reportqueries::forEachWinner(t->ctx, f, [&](const QString& code) { winners << code; });
    EXPECT_EQ(winners, (QStringList{"A01", "B01"}));
    const QHash<QString, QString> shortNames = reportqueries::winnerShortNames(t->ctx, f);
    EXPECT_EQ(shortNames.value("A01"), "甲");
    EXPECT_EQ(shortNames.value("B01"), "乙");
    EXPECT_FALSE(shortNames.contains("C01"));

    f.suppliers = QStringList{"B01"};
    QStringList won;
    reportqueries::forEachWon(t->ctx, f, [&](const QString& s, const QString& i, const QVariant& p) {
        won << s + "|" + i + "|" + plainNumber(numericValue(p));
    });
    EXPECT_EQ(won, QStringList{"B01|I02|5"});
    const QHash<QString, reportqueries::ItemFields> items = reportqueries::wonItems(t->ctx, f);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.value("I02").name, "螺帽");
    EXPECT_EQ(items.value("I02").unit, "BOX");
}

// Report D's reads: the supplier's periods that overlap the criteria's, in date order.
TEST_P(ReportQueries, PeriodsOfOneSupplier) {
    // This quotation runs from 15 January to 10 February. It overlaps February without matching
    // it, so it becomes a second, earlier period for A01.
    quote("A01", "I02", "9", "NULL", "", "2024/01/15", "2024/02/10");
    QStringList periods;
    reportqueries::forEachSupplierPeriod(t->ctx, kFebruary, "A01", [&](const QVariant& b, const QVariant& e) {
        periods << fieldText(b).left(10) + "-" + fieldText(e).left(10);
    });
    // The three A01/I01 rows share one period, which is listed once.
    EXPECT_EQ(periods, (QStringList{"2024/01/15-2024/02/10", "2024/02/01-2024/02/29"}));
    QStringList prices;
    reportqueries::forEachSupplierPrice(
        t->ctx, kFebruary, "A01", [&](const QString&, const QString&, const QString& i, const QVariant& p) {
            prices << i + "=" + plainNumber(numericValue(p));
        });
    // I01's three prices come in the order SetUp inserted them, not by file date, and the added
    // I02 row comes after them.
    EXPECT_EQ(prices, (QStringList{"I01=10", "I01=12", "I01=11", "I02=9"}));
}

SPC_INSTANTIATE_BACKENDS(ReportQueries);
