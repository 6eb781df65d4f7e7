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
    CriteriaValue criteriaOf(const QString& w, const QString& b = "2024/03/01",
                             const QString& e = "2024/03/31") {
        CriteriaFields f;
        f.stockNo = w;
        f.poDateB = b;
        f.poDateE = e;
        return parseCriteria(t->ctx, f);
    }
    ExportByStockResult run(const QString& w, const QString& b = "2024/03/01",
                            const QString& e = "2024/03/31", const ExportByStock::Progress& progress = {}) {
        return ExportByStock(t->ctx).run(criteriaOf(w, b, e), progress);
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
    // Every column a copy is written with but its row number, PONo suffix, department and time.
    QStringList copiesIn(const QString& dept) {
        QStringList out;
        Recordset rs = t->conn().query(
            "select PONo, PODateB, PODateE, SuppNo, STKNo, POPrice, PONum, BestBuy, POFlag, Remark, USERID "
            "from SUPP_PO where DeptNo = '" +
            dept + "' and USERID = 'STK-1' order by PONo");
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i) cells << (rs.value(i).isNull() ? "NULL" : rs.text(i));
            cells[0].chop(2);
            out << cells.join('|');
        }
        return out;
    }
    // Refuses inserts whose PONo the condition `when` (on NEW) holds for, with `text`.
    void refuseInserts(const QString& when, const QString& text) {
        if (GetParam() == Backend::Pg)
            t->exec("CREATE FUNCTION refuse() RETURNS trigger AS $$ BEGIN IF " + when +
                    " THEN RAISE EXCEPTION '" + text +
                    "'; END IF; RETURN NEW; END $$ LANGUAGE plpgsql;\n"
                    "CREATE TRIGGER refuse BEFORE INSERT ON SUPP_PO FOR EACH ROW EXECUTE FUNCTION refuse();");
        else
            t->exec("CREATE TRIGGER refuse BEFORE INSERT ON SUPP_PO WHEN " + when +
                    " BEGIN SELECT RAISE(ABORT, '" + text + "'); END;");
    }
    // Items with more than one winner in one department and period.
    QString itemsWithTwoWinners() {
        return t->scalar(
            "select count(*) from (select DeptNo, PODateB, upper(STKNo) from SUPP_PO where upper(BestBuy) = "
            "'Y' "
            "group by DeptNo, PODateB, upper(STKNo) having count(*) > 1) x");
    }
    std::unique_ptr<TestContext> t;
};

TEST_P(ExportByStockTest, CopiesChosenRowsToEveryDepartmentInCodeOrder) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K1", "");
    quote("P3", "S1", "V3", "K2", "Y");
    const ExportByStockResult plan = ExportByStock(t->ctx).plan(criteriaOf("1"));
    EXPECT_EQ(plan.outcome, Outcome::Ready);
    EXPECT_EQ(plan.departments, QStringList({"A01", "A02", "B03"}));
    EXPECT_EQ(plan.items, 2);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO"), "3");  // asking writes nothing
    const ExportByStockResult r = run("1");
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.departments, QStringList({"A01", "A02", "B03"}));
    EXPECT_EQ(r.inserted, 6);
    EXPECT_EQ(r.departmentsWritten, 3);
    EXPECT_EQ(r.message(), "展開完成,共 6 筆複製到 3 個部門");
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
        {"", "2024/03/01", Outcome::NoWarehouse},     // no warehouse code
        {"  ", "2024/03/01", Outcome::NoWarehouse},   // blank warehouse code
        {"1", "2024/03/01", Outcome::Nothing},        // rows in the period, none chosen
        {"1", "", Outcome::Nothing},                  // empty period compares with NULL
        {"7", "2024/03/01", Outcome::NoDepartments},  // departments only with other code lengths
        {"1' or '1'='1", "2024/03/01", Outcome::Nothing},
        {"1 or 1=1", "2024/03/01", Outcome::Nothing},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ExportByStock(t->ctx).plan(criteriaOf(c.warehouse, c.from)).outcome, c.outcome)
            << c.warehouse;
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
// run stands and the user is told how many and why. Its department is copied row by row then.
TEST_P(ExportByStockTest, RefusedCopyIsSkippedAndReported) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K2", "Y");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    // The departments' own winners of K2: A01's stays, as its copy does not come.
    quote("D1", "A01", "V9", "K2", "Y");
    quote("D2", "A02", "V9", "K2", "Y");
    // The fourth copy (P2 for A01) is refused by the database.
    refuseInserts("NEW.PONo = 'P201'", "refused");
    const ExportByStockResult r = run("1");
    EXPECT_EQ(r.outcome, Outcome::Done);
    EXPECT_EQ(r.inserted, 5);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.departmentsWritten, 3);
    EXPECT_EQ(r.cleared, 1);
    EXPECT_EQ(t->scalar("select BestBuy from SUPP_PO where PONo = 'D1'"), "Y");
    EXPECT_EQ(t->scalar("select BestBuy from SUPP_PO where PONo = 'D2'"), "");
    // The user reads the fault in Chinese; the database's words are the log's.
    EXPECT_EQ(r.reason, dbFaultText(DbFault::Other)) << r.reason.toStdString();
    EXPECT_TRUE(
        r.message().startsWith("展開完成,共 5 筆複製到 3 個部門,取代原有決標 1 筆,但有 1 筆複製失敗已略過"))
        << r.message().toStdString();
    EXPECT_EQ(copies(),
              "P101,A01,V1,K1,12.5,Y,STK-1\nP102,A02,V1,K1,12.5,Y,STK-1\nP103,B03,V1,K1,12.5,Y,STK-1\n"
              "P202,A02,V2,K2,12.5,Y,STK-1\nP203,B03,V2,K2,12.5,Y,STK-1");
    const QString log = t->errLog();
    EXPECT_EQ(log.count("ADD_SUPP_PO"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("P201 A01") && log.contains("refused")) << log.toStdString();
}

// When the database refuses every copy for one cause (a read-only folder, a rule on the table),
// nothing was exported: the run is undone whole, says so and logs the cause once.
TEST_P(ExportByStockTest, EveryCopyRefusedForOneCauseFailsWholeAndLogsOnce) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K2", "Y");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    const QString before = copies();
    refuseInserts("NEW.USERID = 'STK-1'", "read-only");
    const ExportByStockResult r = run("1");
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_FALSE(r.connectionLost);
    EXPECT_EQ(r.inserted, 0);
    EXPECT_EQ(r.skipped, 0);
    EXPECT_TRUE(r.message().startsWith("展開未完成,資料已還原為展開前的狀態")) << r.message().toStdString();
    EXPECT_TRUE(r.message().contains(dbFaultText(DbFault::Other))) << r.message().toStdString();
    EXPECT_FALSE(r.message().contains("read-only")) << r.message().toStdString();
    EXPECT_EQ(copies(), before);  // the earlier copies were not deleted either
    const QString log = t->errLog();
    EXPECT_EQ(log.count("read-only"), 1) << log.toStdString();
    EXPECT_TRUE(log.contains("共 6 筆")) << log.toStdString();
}

// The copies written by one statement per department carry exactly what the copy of one row writes:
// department A02 is copied row by row (one copy there is refused), A01 and B03 by statement.
TEST_P(ExportByStockTest, SetCopiesEqualRowCopies) {
    const bool pg = GetParam() == Backend::Pg;
    t->exec(
        QString(
            "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, "
            "POFlag, "
            "Remark, USERID, FileDate) VALUES "
            "(NULL, '2024/03/01 00:00:00', '2024/03/31 00:00:00', ' V1 ', 'K1', 'S1', NULL, 2.25, 'Y', NULL, "
            "'a,b ', 'U1', NULL);\n"
            "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, "
            "POFlag, "
            "Remark, USERID, FileDate) VALUES "
            "('Q,2', '2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V2', 'K2', 'S1', 1234567.1234, NULL, "
            "'Y', 'F', "
            "'line' || %1 || 'break''s', NULL, NULL);\n"
            "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, "
            "POFlag, "
            "Remark, USERID, FileDate) VALUES "
            "('Q3', '2024/03/01 00:00:00', '2024/03/31 00:00:00', NULL, 'K3', 'S1', %2, -1, 'Y', '', '', '', "
            "NULL);\n"
            "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, "
            "POFlag, "
            "Remark, USERID, FileDate) VALUES "
            "('PX', '2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V9', 'K9', 'S1', 1, 1, 'Y', '', '', '', "
            "NULL);")
            .arg(pg ? "chr(13) || chr(10)" : "char(13) || char(10)", pg ? "0.5" : "'12.5kg'"));
    refuseInserts("NEW.PONo = 'PX02'", "refused");
    const ExportByStockResult r = run("1");
    ASSERT_EQ(r.outcome, Outcome::Done) << r.reason.toStdString();
    EXPECT_EQ(r.inserted, 11);
    const QStringList rowByRow = copiesIn("A02");
    EXPECT_EQ(rowByRow.size(), 3);
    const QString b = "2024/03/01 00:00:00|2024/03/31 00:00:00|";
    const QString px = "PX|" + b + "V9|K9|1|1|Y|||STK-1";
    EXPECT_EQ(rowByRow, QStringList({"|" + b + "V1|K1|0|2.25|Y||a b|STK-1",
                                     "Q 2|" + b + "V2|K2|1234567.1234|0|Y|F|linebreak's|STK-1",
                                     "Q3|" + b + "|K3|" + (pg ? "0.5" : "12.5") + "|-1|Y|||STK-1"}));
    EXPECT_EQ(copiesIn("A01"), QStringList({rowByRow[0], px, rowByRow[1], rowByRow[2]}));
    EXPECT_EQ(copiesIn("B03"), copiesIn("A01"));
}

// An item with two winners in the warehouse's department (old data, codes in two letter cases)
// gives one copy per department, the latest; a department's own winners of the copied items give
// way, so every item keeps one winner per department and period.
TEST_P(ExportByStockTest, OneWinnerPerItemAndDepartment) {
    quote("P1", "S1", "V1", "k1", "Y");
    quote("P2", "S1", "V2", "K1", "Y");  // the later one is copied
    quote("P3", "S1", "V3", "K2", "Y");
    quote("D1", "A01", "V4", "K1", "Y");                              // gives way
    quote("D2", "A01", "V5", "k1", "y");                              // gives way (any case)
    quote("D3", "A01", "V6", "K9", "Y");                              // an item not copied: stays
    quote("D4", "A02", "V4", "K2", "N");                              // not a winner: stays
    quote("D5", "A01", "V4", "K1", "Y", "2024/04/01", "2024/04/30");  // another period: stays
    quote("D6", "C01", "V4", "K1", "Y");                              // another warehouse: stays
    EXPECT_EQ(ExportByStock(t->ctx).plan(criteriaOf("1")).items, 2);
    const ExportByStockResult r = run("1");
    ASSERT_EQ(r.outcome, Outcome::Done) << r.reason.toStdString();
    EXPECT_EQ(r.inserted, 6);
    EXPECT_EQ(r.cleared, 2);
    EXPECT_EQ(r.message(), "展開完成,共 6 筆複製到 3 個部門,取代原有決標 2 筆");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1' and SuppNo = 'V1'"), "0");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1' and SuppNo = 'V2'"), "3");
    const auto flag = [&](const QString& poNo) {
        return t->scalar("select BestBuy from SUPP_PO where PONo = '" + poNo + "'");
    };
    EXPECT_EQ(flag("D1"), "");
    EXPECT_EQ(flag("D2"), "");
    EXPECT_EQ(flag("D3"), "Y");
    EXPECT_EQ(flag("D4"), "N");
    EXPECT_EQ(flag("D5"), "Y");
    EXPECT_EQ(flag("D6"), "Y");
    EXPECT_EQ(itemsWithTwoWinners(), "1");  // the warehouse's own department, as it was
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where DeptNo = 'S1' and BestBuy = 'Y'"), "3");
    // Again: the copies replace themselves and clear nothing more.
    const ExportByStockResult again = run("1");
    EXPECT_EQ(again.inserted, 6);
    EXPECT_EQ(again.cleared, 0);
}

// An export again over earlier copies of every kind leaves the rows a first export writes. On SQLite
// the copies a new one repeats in every indexed column are rewritten where they stand.
TEST_P(ExportByStockTest, AnExportAgainWritesWhatAFirstExportWould) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K2", "Y");
    quote("P3", "S1", "V3", "K,3", "Y");  // copied as "K 3"
    quote("P4", "S1", "V4", "k4", "Y");
    const QString b = "2024/03/01", e = "2024/03/31";
    quote("P101", "A01", "V1", "K1", "Y", b, e, "STK-1");  // repeated: rewritten
    quote("P101", "A01", "V1", "K1", "Y", b, e, "STK-1");  // its twin: goes
    quote("P102", "A02", "V1", "K1", "", b, e, "STK-1");   // a buyer took it back
    t->exec("update SUPP_PO set UpdDate = FileDate where PONo = 'P102'");
    quote("P202", "A02", "V9", "K2", "Y", b, e, "STK-1");   // another supplier then
    quote("P303", "B03", "V3", "K 3", "Y", b, e, "STK-1");  // the cleaned item
    quote("P201", "a01", "V2", "K2", "Y", b, e, "STK-1");   // the department in lower case
    quote("P401", "A01", "V4", "K4", "Y", b, e, "STK-1");   // the item in upper case
    quote("P501", "A01", "V5", "K5", "Y", b, e, "STK-1");   // an item no longer chosen
    quote("P103", "C01", "V1", "K1", "Y", b, e, "STK-1");   // a department moved away
    quote("P104", "A01", "V1", "K1", "Y", "2024/04/01", "2024/04/30", "STK-1");  // another period: stays
    const QString first = t->scalar("select min(RNo) from SUPP_PO where PONo = 'P101'");
    // Every row but its number and FileDate, and whether UpdDate is empty.
    const auto rows = [&] {
        QStringList out;
        Recordset rs = t->conn().query(
            "select PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, POFlag, Remark, "
            "USERID, case when UpdDate is null then 0 else 1 end from SUPP_PO");
        for (; !rs.eof(); rs.moveNext()) {
            QStringList cells;
            for (int i = 0; i < rs.fieldCount(); ++i) cells << (rs.value(i).isNull() ? "NULL" : rs.text(i));
            out << cells.join('|');
        }
        out.sort();
        return out;
    };
    const ExportByStockResult r = run("1");
    ASSERT_EQ(r.outcome, Outcome::Done) << r.reason.toStdString();
    EXPECT_EQ(r.inserted, 12);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1' and FileDate > '2025/01/01'"),
              "12");
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(t->scalar("select PONo || DeptNo || BestBuy from SUPP_PO where RNo = " + first),
                  "P101A01Y");
    }
    const QStringList again = rows();
    t->exec("delete from SUPP_PO where USERID = 'STK-1' and PODateB = '2024/03/01 00:00:00'");
    ASSERT_EQ(run("1").outcome, Outcome::Done);
    EXPECT_EQ(again, rows());
    EXPECT_EQ(itemsWithTwoWinners(), "0");
}

// The export reads SQLite's file through a mapping of its own; the connection reads as before once
// the export is over, whether it copied or failed.
TEST_P(ExportByStockTest, ConnectionReadsAsBeforeAfterTheExport) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "a setting of SQLite connections";
    t->exec("PRAGMA mmap_size = 65536");
    quote("P1", "S1", "V1", "K1", "Y");
    ASSERT_EQ(run("1").outcome, Outcome::Done);
    EXPECT_EQ(t->scalar("PRAGMA mmap_size"), "65536");
    refuseInserts("NEW.USERID = 'STK-1'", "read-only");
    t->exec(
        "CREATE TRIGGER refuse_update BEFORE UPDATE ON SUPP_PO WHEN NEW.USERID = 'STK-1' BEGIN SELECT "
        "RAISE(ABORT, 'read-only'); END;");
    ASSERT_EQ(run("1").outcome, Outcome::Failed);
    EXPECT_EQ(t->scalar("PRAGMA mmap_size"), "65536");
}

// A lost connection in the middle leaves nothing half-applied and says so.
TEST_P(ExportByStockTest, LostConnectionLeavesNothingAndSaysSo) {
    quote("P1", "S1", "V1", "K1", "Y");
    quote("P2", "S1", "V2", "K1", "Y");
    quote("OLD01", "A01", "V1", "K1", "Y", "2024/03/01", "2024/03/31", "STK-1");
    const QString before = copies();
    const QString cs = t->conn().connectionString();
    const ExportByStockResult r = run("1", "2024/03/01", "2024/03/31", [&](int, int) {
        if (t->conn().isOpen()) t->conn().close();
    });
    EXPECT_EQ(r.outcome, Outcome::Failed);
    EXPECT_TRUE(r.connectionLost);
    EXPECT_EQ(r.message(), "與資料庫的連線中斷,展開未完成,資料庫未作任何變更");
    t->conn().open(cs);
    EXPECT_EQ(copies(), before);
}

TEST(ExportByStockMessage, EachOutcomeHasItsText) {
    ExportByStockResult r;
    r.warehouse = "1";
    r.departments = QStringList{"A01", "A02"};
    r.departmentNames = QStringList{"一廠", ""};
    r.items = 7;
    r.inserted = 14;
    r.departmentsWritten = 2;
    struct Case {
        Outcome outcome;
        int cleared, skipped;
        const char* reason;
        bool lost;
        const char* text;
    } cases[] = {
        {Outcome::Nothing, 0, 0, "", false, ""},
        {Outcome::Ready, 0, 0, "", false, ""},
        {Outcome::NoWarehouse, 0, 0, "", false, "請指定倉庫別"},
        {Outcome::NoDepartments, 0, 0, "", false, "沒有符合指定倉庫別的部門"},
        {Outcome::Done, 0, 0, "", false, "展開完成,共 14 筆複製到 2 個部門"},
        {Outcome::Done, 3, 0, "", false, "展開完成,共 14 筆複製到 2 個部門,取代原有決標 3 筆"},
        {Outcome::Done, 0, 2, "disk full", false,
         "展開完成,共 14 筆複製到 2 個部門,但有 2 筆複製失敗已略過(disk full)"},
        {Outcome::Failed, 0, 0, "disk full", false, "展開未完成,資料已還原為展開前的狀態(disk full)"},
        {Outcome::Failed, 0, 0, "gone", true, "與資料庫的連線中斷,展開未完成,資料庫未作任何變更"},
    };
    for (const Case& c : cases) {
        r.outcome = c.outcome;
        r.cleared = c.cleared;
        r.skipped = c.skipped;
        r.reason = c.reason;
        r.connectionLost = c.lost;
        EXPECT_EQ(r.message(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(r.question(),
              "倉庫別 1 的 7 項決標資料將複製到以下 2 個部門,並取代各部門本期相同物料的決標:\nA01 一廠、A02\n"
              "確定要展開嗎?");
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(ExportByStockTest);
