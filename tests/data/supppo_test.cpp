/*
 * Tests the SUPP_PO writers in two ways. First it checks, with no database, the SQL text that
 * suppPoInsertSql and suppPoUpdateSql build; then it runs ADD_SUPP_PO, UPD_SUPP_PO and
 * insertSuppPo against each backend. sampleRow puts quotes, comment markers, semicolons, CJK text,
 * padding and a CRLF into the fields, so the tests can see each value reach the table as given,
 * apart from the trimming and replacing the writers do. The fixture seeds one SUPP_PO row, OLD1,
 * and one STK row, and the tests check that rows they did not target stay as they were. On failure
 * the two upper-case functions return false and write to the error log, while insertSuppPo throws
 * AppError.
 */
#include <gtest/gtest.h>
#include <QDateTime>

#include "data/connection.h"
#include "data/conversions.h"
#include "data/supppo.h"
#include "testenv.h"

namespace {
// RNo 999 is a value the insert must replace. FileDate and UpdDate are set to 1999 so the tests
// can show the writers ignore them and use the server clock.
SUPP_PO_ROW sampleRow() {
    SUPP_PO_ROW r;
    r.RNo = 999;
    r.PONo = "P'01;--";
    // PODateB is a QDate and PODateE is text, yet both come out as 'yyyy/MM/dd 00:00:00'.
    r.PODateB = QDate(2024, 5, 1);
    r.PODateE = "2024/05/31";
    r.SuppNo = "S/*1*/";
    r.STKNo = "中文料號";
    // The padding is trimmed, so DeptNo is stored as 'A01'.
    r.DeptNo = " A01 ";
    // Price text is written as a bare number: "12.50" becomes 12.5.
    r.POPrice = "12.50";
    r.PONum = 3;
    r.BestBuy = "Y";
    r.POFlag = "a'b";
    r.Remark = "備註 'x'; DROP TABLE STK; -- /* c */\r\n第二行,完";
    r.USERID = "STK-1";
    r.FileDate = "1999/01/01";
    r.UpdDate = "1999/01/01";
    return r;
}
}  // namespace

TEST(SuppPoSql, StatementsAsSent) {
    DataContext ctx;
    // Only dbNow (getDate() here) and dateQuote are copied from the dialect. These are the fields
    // the statements use.
    const Dialect d = dialectForCode("SQLOLED");
    ctx.dialect.dbNow = d.dbNow;
    ctx.dialect.dateQuote = d.dateQuote;
    const SUPP_PO_ROW r = sampleRow();
    // text() holds a ? placeholder for each text and date field. The numbers are inlined and
    // FileDate takes the dialect's now expression.
    EXPECT_EQ(
        suppPoInsertSql(ctx, r).text(),
        "INSERT INTO SUPP_PO (  PONo,  PODateB,  PODateE,  SuppNo,  STKNo,  DeptNo,  POPrice,  PONum,  "
        "BestBuy,  POFlag,  Remark,  USERID,  FileDate  ) VALUES ( ?, ?, ?, ?, ?, ?, 12.5, 3, ?, ?, ?, ?, "
        "getDate()) ");
    // shown() puts each quoted value in place of its placeholder, doubling single quotes.
    EXPECT_EQ(suppPoInsertSql(ctx, r).shown(),
              "INSERT INTO SUPP_PO (  PONo,  PODateB,  PODateE,  SuppNo,  STKNo,  DeptNo,  POPrice,  PONum,  "
              "BestBuy, "
              " POFlag,  Remark,  USERID,  FileDate  ) VALUES ( 'P''01;--', '2024/05/01 00:00:00', "
              "'2024/05/31 00:00:00', 'S/*1*/', '中文料號', 'A01', 12.5, 3, 'Y', 'a''b', "
              "'備註 ''x''; DROP TABLE STK; -- /* c */第二行 完', 'STK-1', getDate()) ");
    // The update writes FileDate back to itself, stamps UpdDate with the server's now, and selects
    // the row by the record's RNo.
    EXPECT_EQ(
        suppPoUpdateSql(ctx, r).shown(),
        "UPDATE SUPP_PO SET  PONo = 'P''01;--',  PODateB = '2024/05/01 00:00:00',  PODateE = '2024/05/31 "
        "00:00:00',  SuppNo = 'S/*1*/',  STKNo = '中文料號',  DeptNo = 'A01',  POPrice = 12.5,  PONum = 3,  "
        "BestBuy = 'Y',  POFlag = 'a''b',  Remark = '備註 ''x''; DROP TABLE STK; -- /* c */第二行 完',  "
        "USERID "
        "= 'STK-1',  FileDate =  FileDate ,  UpdDate =  getDate() WHERE RNo = 999");
    // Missing values: no date gives NULL, no number 0.
    SUPP_PO_ROW empty;
    // For a default row, text fields become '', dates NULL and numbers 0.
    const QString sql = suppPoInsertSql(ctx, empty).shown();
    EXPECT_TRUE(sql.endsWith("VALUES ( '', NULL, NULL, '', '', '', 0, 0, '', '', '', '', getDate()) "));
}

namespace {
class SuppPo : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        // OLD1 has DeptNo 'S1' and file date 2024/04/01 08:00:00. The update test expects that
        // file date to survive.
        t->exec(
            "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, "
            "POFlag, "
            "Remark, USERID, FileDate) VALUES ('OLD1', '2024/05/01 00:00:00', '2024/05/31 00:00:00', 'S1', "
            "'K1', "
            "'S1', 10, 1, 'Y', '', 'keep', 'u1', '2024/04/01 08:00:00');\n"
            "INSERT INTO STK (STKNo, STKName) VALUES ('K1', '物料');");
    }
    // Every column of the row as text, in column order.
    QStringList rowText(const QVariant& rno) {
        // rno may be a number or the text of one; plainNumber(numericValue) turns it into digits
        // for the WHERE clause.
        Recordset rs = t->conn().query("SELECT * FROM SUPP_PO WHERE RNo = " + plainNumber(numericValue(rno)));
        if (rs.eof()) return {};
        QStringList out;
        // FileDate and UpdDate are left out because the server sets them. POPrice and PONum are
        // read as numbers and printed with plainNumber, so they compare as "12.5" and "3".
        for (const char* c : {"PONo", "PODateB", "PODateE", "SuppNo", "STKNo", "DeptNo", "POPrice", "PONum",
                              "BestBuy", "POFlag", "Remark", "USERID"})
            out << (qstrcmp(c, "POPrice") == 0 || qstrcmp(c, "PONum") == 0 ? plainNumber(fieldNumber(rs, c))
                                                                           : rs.text(c));
        return out;
    }
    static QStringList expectedSample() {
        return {"P'01;--",
                "2024/05/01 00:00:00",
                "2024/05/31 00:00:00",
                "S/*1*/",
                "中文料號",
                "A01",
                "12.5",
                "3",
                "Y",
                "a'b",
                "備註 'x'; DROP TABLE STK; -- /* c */第二行 完",
                "STK-1"};
    }
    static qint64 secondsFromNow(const QString& stamp) {
        // qAbs makes a server clock ahead of or behind the test's count the same.
        return qAbs(readDate(stamp).secsTo(QDateTime::currentDateTime()));
    }
    std::unique_ptr<TestContext> t;
};
}  // namespace

TEST_P(SuppPo, AddStoresValuesUnchangedAndReadsBackTheNewRowNumber) {
    const QStringList before = rowText(t->scalar("SELECT RNo FROM SUPP_PO WHERE PONo = 'OLD1'"));
    SUPP_PO_ROW r = sampleRow();
    ASSERT_TRUE(ADD_SUPP_PO(t->ctx, r, t->conn())) << t->errLog().toStdString();
    // A successful add replaces the placeholder RNo with the key the database generated.
    ASSERT_NE(r.RNo.toLongLong(), 999);
    EXPECT_EQ(rowText(r.RNo), expectedSample());
    EXPECT_EQ(t->scalar("SELECT count(*) FROM SUPP_PO"), "2");
    // The DROP TABLE text in Remark was stored as data: STK still has its one row.
    EXPECT_EQ(t->scalar("SELECT count(*) FROM STK"), "1");
    EXPECT_EQ(rowText(t->scalar("SELECT RNo FROM SUPP_PO WHERE PONo = 'OLD1'")), before);
    // FileDate is the server's clock at the insert, not the record's value; UpdDate stays empty.
    const QString where = " FROM SUPP_PO WHERE RNo = " + r.RNo.toString();
    // Allows two minutes between the server's stamp and the test's clock.
    EXPECT_LE(secondsFromNow(t->scalar("SELECT FileDate" + where)), 120);
    EXPECT_EQ(t->scalar("SELECT UpdDate" + where), "");

    SUPP_PO_ROW second = sampleRow();
    ASSERT_TRUE(ADD_SUPP_PO(t->ctx, second, t->conn()));
    // Each insert gets a larger RNo than the one before.
    EXPECT_GT(second.RNo.toLongLong(), r.RNo.toLongLong());
    EXPECT_EQ(t->errLog(), "");
}

TEST_P(SuppPo, AddInsideTheCallersTransactionWhileReadingTheSourceRows) {
    // OLD2 also has DeptNo 'S1', so the source query below returns two rows.
    t->exec(
        "INSERT INTO SUPP_PO (PONo, SuppNo, STKNo, DeptNo, POPrice) VALUES ('OLD2', 'S2', 'K1', 'S1', 20)");
    QMap<QString, QString> copied;  // new RNo -> source PONo
    {
        DbTransaction tx(t->conn());
        // The source recordset stays open while rows are inserted into the same table inside the
        // same transaction.
        Recordset src = t->conn().query("SELECT * FROM SUPP_PO WHERE DeptNo = 'S1' ORDER BY RNo");
        for (; !src.eof(); src.moveNext()) {
            SUPP_PO_ROW r = suppPoRowFrom(src);
            r.PONo = r.PONo.toString() + "01";
            r.DeptNo = "A01";
            // insertSuppPo fills r.RNo, which keys the map of copies.
            insertSuppPo(t->ctx, r, t->conn());
            copied.insert(r.RNo.toString(), r.PONo.toString());
        }
        // The source is closed before the commit.
        src.close();
        tx.commit();
    }
    ASSERT_EQ(copied.size(), 2);
    for (auto it = copied.begin(); it != copied.end(); ++it) {
        EXPECT_EQ(t->scalar("SELECT PONo FROM SUPP_PO WHERE RNo = " + it.key()), it.value());
        EXPECT_EQ(t->scalar("SELECT DeptNo FROM SUPP_PO WHERE RNo = " + it.key()), "A01");
    }
    {
        // This transaction is never committed, so the row added inside it is visible only until
        // the scope ends.
        DbTransaction tx(t->conn());
        SUPP_PO_ROW r = sampleRow();
        ASSERT_TRUE(ADD_SUPP_PO(t->ctx, r, t->conn()));
        EXPECT_EQ(t->scalar("SELECT PONo FROM SUPP_PO WHERE RNo = " + r.RNo.toString()), "P'01;--");
    }  // not committed
    // Four rows remain: OLD1, OLD2 and the two committed copies. The uncommitted sample row is
    // gone.
    EXPECT_EQ(t->scalar("SELECT count(*) FROM SUPP_PO"), "4");
}

TEST_P(SuppPo, UpdateRewritesTheRowKeepingFileDate) {
    // OTHER must come through the update of OLD1 untouched.
    t->exec("INSERT INTO SUPP_PO (PONo, DeptNo, POPrice) VALUES ('OTHER', 'B02', 5)");
    const QString rno = t->scalar("SELECT RNo FROM SUPP_PO WHERE PONo = 'OLD1'");
    const QStringList other = rowText(t->scalar("SELECT RNo FROM SUPP_PO WHERE PONo = 'OTHER'"));
    SUPP_PO_ROW r = sampleRow();
    r.RNo = rno;  // as text, the way a grid keeps it
    ASSERT_TRUE(UPD_SUPP_PO(t->ctx, r, t->conn())) << t->errLog().toStdString();
    EXPECT_EQ(rowText(rno), expectedSample());
    // FileDate keeps the seeded value, not the record's 1999.
    EXPECT_EQ(t->scalar("SELECT FileDate FROM SUPP_PO WHERE RNo = " + rno), "2024/04/01 08:00:00");
    EXPECT_LE(secondsFromNow(t->scalar("SELECT UpdDate FROM SUPP_PO WHERE RNo = " + rno)), 120);
    EXPECT_EQ(rowText(t->scalar("SELECT RNo FROM SUPP_PO WHERE PONo = 'OTHER'")), other);
    EXPECT_EQ(t->scalar("SELECT count(*) FROM STK"), "1");
}

TEST_P(SuppPo, FailuresAreLoggedUnderTheirNames) {
    // With the table dropped, every write below fails.
    t->exec("DROP TABLE SUPP_PO");
    SUPP_PO_ROW r = sampleRow();
    EXPECT_FALSE(ADD_SUPP_PO(t->ctx, r, t->conn()));
    // A failed add leaves the record's RNo as it was.
    EXPECT_EQ(r.RNo.toInt(), 999);
    EXPECT_FALSE(UPD_SUPP_PO(t->ctx, r, t->conn()));
    const QString log = t->errLog();
    EXPECT_TRUE(log.contains("處理程序: (ADD_SUPP_PO)\r\n"));
    // Each failure is logged under its own name, in call order: UPD_SUPP_PO's entry comes after
    // ADD_SUPP_PO's.
    EXPECT_TRUE(log.indexOf("處理程序: (UPD_SUPP_PO)\r\n") > log.indexOf("處理程序: (ADD_SUPP_PO)"));
    // The lower-level insert throws instead of logging and returning false.
    EXPECT_THROW(insertSuppPo(t->ctx, r, t->conn()), AppError);
}

SPC_INSTANTIATE_BACKENDS(SuppPo);
