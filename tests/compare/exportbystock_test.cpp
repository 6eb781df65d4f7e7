#include <gtest/gtest.h>

#include "compare/exportbystock.h"
#include "testenv.h"

namespace {
using Outcome = ExportByStockResult::Outcome;

class ExportByStockTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(R"(INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('B03', '三廠', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '一廠', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A02', '二廠', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('S1', '一號倉', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('C01', '他倉', '2');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D0001', '長代碼', '7');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('S8', '自己', '8');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('S88', '八號倉', '88');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('E01', '八廠', '88');)");
    }
    void quote(const QString& poNo, const QString& dept, const QString& supp, const QString& item,
               const QString& best, const QString& from = "2024/03/01", const QString& to = "2024/03/31",
               const QString& user = "U1") {
        t->exec(
            QString(
                "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, "
                "BestBuy, "
                "POFlag, Remark, USERID, FileDate) VALUES ('%1', '%6 00:00:00', '%7 00:00:00', '%3', '%4', "
                "'%2', 12.5, 3, '%5', 'F', '備註', '%8', '2024/02/01 00:00:00');")
                .arg(esc(poNo), esc(dept), esc(supp), esc(item), best, from, to, esc(user)));
    }
    static QString esc(QString s) { return s.replace('\'', "''"); }
    ExportByStockResult run(const QString& w, const QString& b = "2024/03/01",
                            const QString& e = "2024/03/31", const ExportByStock::Progress& progress = {}) {
        CriteriaFields f;
        f.stockNo = w;
        f.poDateB = b;
        f.poDateE = e;
        return ExportByStock(t->ctx).run(parseCriteria(t->ctx, f), progress);
    }
    QString copies() {
        QStringList out;
        Recordset rs = t->conn().query(
            "select PONo, DeptNo, SuppNo, STKNo, POPrice, BestBuy, USERID from SUPP_PO where USERID like "
            "'STK-%' "
            "order by PONo, DeptNo");
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i) cells << rs.text(i);
            out << cells.join(',');
        }
        return out.join('\n');
    }
    std::unique_ptr<TestContext> t;
};

TEST_P(ExportByStockTest, CopiesChosenRowsToEveryDepartmentInCodeOrder) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K1", "");
    quote("P3", "S1", "V3", "K2", "Y");
    const ExportByStockResult r = run("1");
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.departments, QStringList({"A01", "A02", "B03"}));
    EXPECT_EQ(r.inserted, 6);
    const QString c = copies();
    EXPECT_TRUE(
        c.startsWith("P101,A01,V1,K1,12.5,Y,STK-1\nP102,A02,V1,K1,12.5,Y,STK-1\nP103,B03,V1,K1,12.5,Y,STK-1\n"
                     "P301,A01,V3,K2,12.5,Y,STK-1"))
        << c.toStdString();
    // The copies are stamped with the server's time, not the source's FileDate.
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1' and FileDate > '2025/01/01'"),
              "6");
    // Running again replaces the copies instead of adding a second set.
    EXPECT_EQ(run("1").outcome, Outcome::Done);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1'"), "6");
}

TEST_P(ExportByStockTest, StopsWithoutTouchingTheDatabase) {
    quote("P1", "S1", "V1", "K1", "N");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    quote("P7", "S7", "V1", "K1", "Y");
    struct Case {
        const char* warehouse;
        const char* from;
        Outcome outcome;
    } cases[] = {
        {"", "2024/03/01", Outcome::Nothing},         // no warehouse code
        {"  ", "2024/03/01", Outcome::Nothing},       // blank warehouse code
        {"1", "2024/03/01", Outcome::Nothing},        // rows in the period, none chosen
        {"1", "", Outcome::Nothing},                  // empty period compares with NULL
        {"7", "2024/03/01", Outcome::NoDepartments},  // departments only with other code lengths
        {"1' or '1'='1", "2024/03/01", Outcome::Nothing},
        {"1 or 1=1", "2024/03/01", Outcome::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.warehouse, c.from).outcome, c.outcome) << c.warehouse;
        EXPECT_EQ(t->scalar("select count(*) from SUPP_PO"), "3") << c.warehouse;
    }
}

TEST_P(ExportByStockTest, WarehouseCodeWithQuoteOrOrMatchesNoDepartment) {
    // Source rows exist for the odd warehouse codes, but no Corp row carries them.
    for (const char* w : {"9'--", "1 or 1=1"}) {
        quote("P9", QString("S") + w, "V1", "K1", "Y");
        EXPECT_EQ(run(w).outcome, Outcome::NoDepartments) << w;
    }
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID like 'STK-%'"), "0");
}

TEST_P(ExportByStockTest, WarehouseDepartmentIsNeverItsOwnTarget) {
    quote("P1", "S88", "V1", "K1", "Y");
    const ExportByStockResult r = run("88");
    EXPECT_EQ(r.departments, QStringList({"E01"}));
    EXPECT_EQ(run("88").outcome, Outcome::Done);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where DeptNo = 'S88'"), "1");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-88'"), "1");
}

TEST_P(ExportByStockTest, OtherDateFormsAreConvertedLikeEveryPeriodQuery) {
    quote("P1", "S1", "V1", "K1", "Y");
    t->ctx.gvCalendar = "YY/MM/DD";
    EXPECT_EQ(run("1", "24/03/01", "24/03/31").outcome, Outcome::Done);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1'"), "3");
}

// A copy the database refuses is skipped alone, as the export always skipped it; the rest of the
// run stands and the user is told how many and why.
TEST_P(ExportByStockTest, RefusedCopyIsSkippedAndReported) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K1", "Y");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    // The fourth copy (P2 for A01) is refused by the database.
    if (GetParam() == Backend::Pg)
        t->exec(
            "CREATE FUNCTION refuse_p201() RETURNS trigger AS $$ BEGIN IF NEW.PONo = 'P201' THEN RAISE "
            "EXCEPTION 'refused'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
            "CREATE TRIGGER refuse BEFORE INSERT ON SUPP_PO FOR EACH ROW EXECUTE FUNCTION refuse_p201();");
    else
        t->exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON SUPP_PO WHEN NEW.PONo = 'P201' BEGIN SELECT RAISE(ABORT, "
            "'refused'); END;");
    const ExportByStockResult r = run("1");
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.inserted, 5);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_TRUE(r.reason.contains("refused")) << r.reason.toStdString();
    EXPECT_TRUE(r.message().startsWith("展開完成,但有 1 筆複製失敗已略過")) << r.message().toStdString();
    EXPECT_EQ(copies(),
              "P101,A01,V1,K1,12.5,Y,STK-1\nP102,A02,V1,K1,12.5,Y,STK-1\nP103,B03,V1,K1,12.5,Y,STK-1\n"
              "P202,A02,V2,K1,12.5,Y,STK-1\nP203,B03,V2,K1,12.5,Y,STK-1");
    EXPECT_TRUE(t->errLog().contains("ADD_SUPP_PO")) << t->errLog().toStdString();
}

// A lost connection in the middle leaves nothing half-applied and says so.
TEST_P(ExportByStockTest, LostConnectionLeavesNothingAndSaysSo) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K1", "Y");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    const QString before = copies();
    const QString cs = t->conn().connectionString();
    const ExportByStockResult r = run("1", "2024/03/01", "2024/03/31", [&](int done, int) {
        if (done == 2) t->conn().close();
    });
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.connectionLost);
    EXPECT_EQ(r.message(), "與資料庫的連線中斷,展開未完成,資料庫未作任何變更");
    t->conn().open(cs);
    EXPECT_EQ(copies(), before);
}

TEST(ExportByStockMessage, EachOutcomeHasItsText) {
    ExportByStockResult r;
    EXPECT_EQ(r.message(), "");
    r.outcome = Outcome::NoDepartments;
    EXPECT_EQ(r.message(), "沒有符合指定倉庫別的部門");
    r.outcome = Outcome::Done;
    EXPECT_EQ(r.message(), "展開完成");
    r.outcome = Outcome::Failed;
    r.reason = "disk full";
    EXPECT_EQ(r.message(), "展開未完成,資料已還原為展開前的狀態(disk full)");
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(ExportByStockTest);
