// Quotations in from suppliers: request sheets out, their answers read back, every row checked, each
// file written in one transaction or not at all, hostile files refused whole.
#include <gtest/gtest.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <iconv.h>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "compare/comparison.h"
#include "compare/reports.h"
#include "data/connection.h"
#include "data/criteriavalue.h"
#include "decisionfixture.h"
#include "platform/widgets/msgbox.h"
#include "quotes/quoteintake.h"
#include "quotes/requestsheet.h"
#include "quotes/sheetreader.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "report/rowbuffer.h"
#include "testenv.h"

using namespace quotes;

namespace {
// A spreadsheet package of the given parts (name, content), deflated by QuaZip.
QByteArray zipOf(const std::vector<std::pair<QString, QByteArray>>& parts) {
    // The buffer is the archive's device. After zip.close(), buf.data() holds the finished
    // package.
    QBuffer buf;
    buf.open(QIODevice::ReadWrite);
    QuaZip zip(&buf);
    // EXPECT is used rather than ASSERT because gtest's ASSERT cannot appear in a function that
    // returns a value.
    EXPECT_TRUE(zip.open(QuaZip::mdCreate));
    for (const auto& [name, data] : parts) {
        QuaZipFile f(&zip);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        f.write(data);
        f.close();
    }
    zip.close();
    return buf.data();
}

// This relationship part points rId1 at the single worksheet that book() packs, and workbook()
// refers to that sheet by r:id.
const QByteArray kRels =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
    "Target=\"worksheets/sheet1.xml\"/></Relationships>";

// By default the workbook lists one visible sheet. prolog goes between the XML declaration and the
// root element, which is where the doctype case places its DOCTYPE.
QByteArray workbook(const QByteArray& sheets = "<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>",
                    const QByteArray& prolog = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + prolog +
           "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>" +
           sheets + "</sheets></workbook>";
}

// after is placed behind sheetData inside the worksheet, as the merged-cells case needs.
QByteArray sheet(const QByteArray& rows, const QByteArray& after = {}) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
           "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
           rows + "</sheetData>" + after + "</worksheet>";
}

// The package has no sharedStrings part, so its cells must be inline strings or plain values.
QByteArray book(const QByteArray& sheetXml, const QByteArray& workbookXml = workbook()) {
    return zipOf({{"xl/workbook.xml", workbookXml},
                  {"xl/_rels/workbook.xml.rels", kRels},
                  {"xl/worksheets/sheet1.xml", sheetXml}});
}

// A sheet with the heads and one quotation row in the given cells' XML.
QByteArray answerRows(const QByteArray& priceCell) {
    // Row 1 holds the heads 代號 and 單價, and row 2 holds I01 followed by priceCell. An empty
    // priceCell leaves B2 absent.
    return "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>代號</t></is></c><c r=\"B1\" "
           "t=\"inlineStr\"><is><t>單價</t></is></c></row><row r=\"2\"><c r=\"A2\" "
           "t=\"inlineStr\"><is><t>I01</t></is></c>" +
           priceCell + "</row>";
}

QByteArray big5(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    QByteArray out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.constData());
    size_t inLeft = size_t(utf8.size()), outLeft = size_t(out.size());
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // outLeft counts the unused tail, so truncating by it keeps only the converted bytes.
    out.truncate(out.size() - qsizetype(outLeft));
    return out;
}

QString python() {
    // SPC_PYTHON is a string macro naming the interpreter that runs the helper scripts.
    return QStringLiteral(SPC_PYTHON);
}
}  // namespace

// ---- files refused whole ----

TEST(SheetReader, HostileFilesAreRefusedWithTheirReason) {
    // This is 40 << 20 = 41,943,040 spaces, which deflate to a tiny entry, so the unpacked size
    // dwarfs the file.
    QByteArray bomb(40 << 20, ' ');
    // ole is this eight-byte header plus 504 zeros, 512 bytes in all.
    QByteArray ole("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    ole += QByteArray(504, '\0');
    QByteArray encrypted = ole;
    // Each character is followed by a zero byte, so the name EncryptedPackage appears in UTF-16
    // little-endian after the header.
    for (const char c : QByteArray("EncryptedPackage")) encrypted += QByteArray(1, c) + QByteArray(1, '\0');
    // This is one cell of 32,767 characters. The refusal is expected to name the 4000 limit.
    const QByteArray longCell =
        "<c r=\"B2\" t=\"inlineStr\"><is><t>" + QByteArray(32767, 'x') + "</t></is></c>";
    const struct {
        const char* name;
        QByteArray bytes;
        QString fileName;
        QString says;
    } cases[] = {
        {"zip bomb", book(sheet(answerRows("") + bomb)), "a.xlsx", "壓縮炸彈"},
        {"doctype",
         book(sheet(answerRows("")), workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>",
                                              "<!DOCTYPE w [<!ENTITY x \"boom\">]>")),
         "a.xlsx", "DOCTYPE"},
        {"entity without doctype", book(sheet(answerRows("<c r=\"B2\"><v>&x;</v></c>"))), "a.xlsx", "損毀"},
        {"invalid utf-8", book(sheet(answerRows("<c r=\"B2\" t=\"inlineStr\"><is><t>\xC3\x28</t></is></c>"))),
         "a.xlsx", "UTF-8"},
        {"encrypted workbook", encrypted, "a.xlsx", "密碼"},
        {"legacy xls", ole, "a.xls", "請另存為 .xlsx 或 .csv"},
        {"text renamed .xlsx", "代號,單價\nI01,5\n", "a.xlsx", "請另存為 .xlsx 或 .csv"},
        {"a million rows",
         book(sheet(answerRows("") + "<row r=\"1000000\"><c r=\"A1000000\"><v>1</v></c></row>")), "a.xlsx",
         "列"},
        {"merged cells",
         book(sheet(answerRows(""), "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>")),
         "a.xlsx", "合併儲存格"},
        {"hidden sheet",
         book(sheet(answerRows("")),
              workbook("<sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"H\" "
                       "sheetId=\"2\" state=\"hidden\" r:id=\"rId1\"/>")),
         "a.xlsx", "隱藏"},
        {"32,767-character cell", book(sheet(answerRows(longCell))), "a.xlsx", "4000"},
        {"32,767-character CSV cell", "代號,單價\nI01," + QByteArray(32767, '1') + "\n", "a.csv", "4000"},
        {"binary as CSV", QByteArray("\x01\x02\x00\x03", 4), "a.csv", "請另存為"},
        {"neither UTF-8 nor Big5", "代號,單價\nI01,\xFF\xFF\xFF\n", "a.csv", "Big5"},
    };
    // Each case must throw FileRefused with a description containing says. A read that does not
    // throw is itself a failure, and any other exception escapes and fails the test.
    for (const auto& c : cases) {
        try {
            readBytes(c.bytes, c.fileName);
            ADD_FAILURE() << c.name << ": read";
        } catch (const FileRefused& e) {
            EXPECT_TRUE(e.description().contains(c.says)) << c.name << ": " << e.description().toStdString();
        }
    }
    // The limit on unpacked size holds whatever the directory claims.
    ReadLimits small;
    small.unpacked = 4096;
    // The limit is passed straight to readXlsx and set below the roughly 8000 bytes that this
    // sheet unpacks to.
    EXPECT_THROW(readXlsx(book(sheet(answerRows("") + QByteArray(8000, ' '))), small), FileRefused);
}

TEST(SheetReader, ReadsCachedValuesSharedStringsAndTextAsTyped) {
    // Shared string 1 is split into two runs plus a phonetic rPh part. The expected head 單價 shows
    // that the runs are joined and rPh is left out.
    const QByteArray shared =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>代號</t></"
        "si><si><r><t>單</t></"
        "r><r><t>價</t></r><rPh><t>x</t></rPh></si><si><t>=1+2</t></si></sst>";
    // Only rows 1, 3 and 4 and columns A and C are present. The expected rows fill gaps with empty
    // cells and give row 2 as an empty row.
    const QByteArray rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"C1\" t=\"s\"><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>2</v></c><c r=\"C3\"><f>SUM(1,2)</f><v>3</v></c></row>"
        "<row r=\"4\"><c r=\"A4\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab</v></c><c "
        "r=\"C4\"><f>1/0</f></c></row>";
    const QByteArray bytes = zipOf({{"xl/workbook.xml", workbook()},
                                    {"xl/_rels/workbook.xml.rels", kRels},
                                    {"xl/sharedStrings.xml", shared},
                                    {"xl/worksheets/sheet1.xml", sheet(rows)}});
    const SheetTable t = readXlsx(bytes);
    ASSERT_EQ(t.rows.size(), 4u);
    EXPECT_EQ(t.rows[0], (QStringList{"代號", "", "單價"}));
    EXPECT_TRUE(t.rows[1].isEmpty());
    EXPECT_EQ(t.rows[2], (QStringList{"=1+2", "", "3"}));  // text stays text; a formula gives its value
    // C4 is not padded in, so a row ends at its last cell that has a value.
    EXPECT_EQ(t.rows[3], (QStringList{"ab"}));             // no cached value: nothing
}

TEST(SheetReader, ReadsCsvInUtf8WithOrWithoutMarkAndBig5) {
    // There is a head line plus one row whose quoted fields hold a thousands comma, an embedded
    // comma and doubled quotes. The lines end with CRLF and then LF.
    const QString text = QStringLiteral("代號,單價,備註\r\nI01,\"1,234.5\",\"含稅,\"\"現金\"\"\"\n");
    // The same text is given three ways: plain UTF-8, UTF-8 with the mark, and converted to Big5.
    // All three must read alike.
    for (const QByteArray& bytes : {text.toUtf8(), "\xEF\xBB\xBF" + text.toUtf8(), big5(text)}) {
        const SheetTable t = readCsv(bytes);
        ASSERT_EQ(t.rows.size(), 2u);
        EXPECT_EQ(t.rows[1], (QStringList{"I01", "1,234.5", "含稅,\"現金\""}));
    }
}

TEST(SheetReader, PricesAsSuppliersWriteThem) {
    // Full-width digits, commas, points and minus signs count as their ASCII forms. A comma is
    // accepted only as a thousands separator, so "12,34" is not a number. Values are rounded to
    // four places, so 1.23456 gives 1.2346, and 100000000000000 counts as too large.
    const struct {
        QString text;
        PriceRead read;
        double value;
    } cases[] = {
        {"12.5", PriceRead::Ok, 12.5},
        {"１２３．５", PriceRead::Ok, 123.5},
        {"1,234,567.25", PriceRead::Ok, 1234567.25},
        {"１，２３４", PriceRead::Ok, 1234},
        {" 7 ", PriceRead::Ok, 7},
        {"0", PriceRead::Ok, 0},
        {"1.23456", PriceRead::Ok, 1.2346},
        {"", PriceRead::Empty, 0},
        {"12,34", PriceRead::NotNumber, 0},
        {"abc", PriceRead::NotNumber, 0},
        {"NaN", PriceRead::NotNumber, 0},
        {"inf", PriceRead::NotNumber, 0},
        {"#VALUE!", PriceRead::NotNumber, 0},
        {"-1", PriceRead::Negative, 0},
        {"－５", PriceRead::Negative, 0},
        {"1e400", PriceRead::TooLarge, 0},
        {"100000000000000", PriceRead::TooLarge, 0},
    };
    for (const auto& c : cases) {
        // v starts at -1 and is compared only for Ok results.
        double v = -1;
        EXPECT_EQ(readPrice(c.text, v), c.read) << c.text.toStdString();
        if (c.read == PriceRead::Ok) {
            EXPECT_DOUBLE_EQ(v, c.value) << c.text.toStdString();
        }
    }
}

// ---- the request sheet as a spreadsheet program sees it ----

TEST(RequestSheet, ProtectedWithOnlyPriceAndRemarkOpenAndItsIdentityNamed) {
    QTemporaryDir dir;
    requestsheet::Head h{"示範公司",   "Q1",  "A01",  "甲",        "2024/02/01",
                         "2024/02/29", "D01", "一課", "2024/01/25"};
    const QString path = dir.filePath("r.xlsx");
    // There are two item rows. The expected output places them on rows 10 and 11, with only
    // columns F and G unlocked there.
    requestsheet::write(
        path, h,
        {{"I01", "螺絲", "PCS", "M3", "100", {}, {}, {}}, {"I02", "螺帽", "PCS", "M4", {}, {}, {}, {}}});
    QProcess py;
    py.start(python(), {QStringLiteral(SPC_SOURCE_DIR "/tests/quotes/read_request.py"), path});
    ASSERT_TRUE(py.waitForFinished(60000));
    // Empty lines are dropped so that a trailing newline does not add an entry.
    const QStringList lines = QString::fromUtf8(py.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // Protection has an empty password. The price cells F10:F11 accept only decimals of at least
    // 0, and the defined names point at the head cells.
    EXPECT_EQ(lines, (QStringList{"protected True password ", "unlocked F10", "unlocked G10", "unlocked F11",
                                  "unlocked G11", "validation decimal greaterThanOrEqual 0 F10:F11",
                                  "name SPC_DateB '詢價單'!$B$5", "name SPC_DateE '詢價單'!$D$5",
                                  "name SPC_DeptNo '詢價單'!$B$6", "name SPC_SheetNo '詢價單'!$B$3",
                                  "name SPC_SuppNo '詢價單'!$B$4"}))
        << py.readAllStandardError().toStdString();
}

// ---- answers imported ----

enum class Route { Sqlite, Pg, PgOdbc };
// This gives each parameterised test a readable suffix instead of an index.
std::string routeName(const testing::TestParamInfo<Route>& info) {
    return info.param == Route::Sqlite ? "Sqlite" : info.param == Route::Pg ? "Pg" : "PgOdbc";
}

class QuoteImport : public testing::TestWithParam<Route> {
  protected:
    void SetUp() override {
        // PgOdbc runs on the same Pg database as Pg, but the program gets its own context
        // connected through ODBC.
        const Backend backend = GetParam() == Route::Sqlite ? Backend::Sqlite : Backend::Pg;
        SPC_REQUIRE_BACKEND(backend);
        t = std::make_unique<TestContext>(backend);
        t->exec(kMaster);
        if (GetParam() == Route::PgOdbc) {
            ctx.gvErrFile = t->ctx.gvErrFile;
            ASSERT_TRUE(ConnectADO(ctx, odbcConnectionString(*t->db), ctx.gvConn))
                << t->errLog().toStdString();
            SetDBType(ctx);
        }
        // Any message box during these tests is a failure, so a test that expects one must replace
        // this handler.
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override { msgbox::setHandler({}); }

    // The program's context: through ODBC on that route.
    DataContext& program() { return GetParam() == Route::PgOdbc ? ctx : t->ctx; }

    void quote(const QString& supp, const QString& item, const QString& dept, const QString& price,
               const QString& flag = {}, const QString& remark = {}) {
        // This writes through the test's own connection. Values are formatted into the SQL, and
        // the price goes in unquoted, so it must be a numeric literal.
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "BestBuy, Remark, FileDate) VALUES ('P0', '2024/02/01 00:00:00', '2024/02/29 "
                    "00:00:00', '%1', '%2', '%3', %4, '%5', '%6', '2024/01/01 00:00:00')")
                .arg(supp, item, dept, price, flag, remark));
    }
    // Every quotation as "supp dept item price remark flag", by supplier and item.
    QStringList table() {
        QStringList out;
        for (Recordset rs = t->conn().query("select SuppNo, DeptNo, STKNo, POPrice, Remark, BestBuy, PONo, "
                                            "USERID from SUPP_PO order by SuppNo, "
                                            "STKNo, RNo");
             !rs.eof(); rs.moveNext())
            out << QStringList{rs.text(0), rs.text(1), rs.text(2), QString::number(rs.value(3).toDouble()),
                               rs.text(4), rs.text(5)}
                       .join(' ');
        return out;
    }
    QString csv(const QString& body) {
        // Each call gets a new name (answer1.csv, answer2.csv and so on) and writes the body as
        // UTF-8 without a mark.
        const QString path = dir.filePath(QStringLiteral("answer%1.csv").arg(++files));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(body.toUtf8());
        return path;
    }
    Identity february(const QString& supp = "A01", const QString& dept = "D01") {
        return {"Q9", supp, "2024/02/01", "2024/02/29", dept};
    }

    std::unique_ptr<TestContext> t;
    DataContext ctx;
    QTemporaryDir dir;
    int files = 0;
};

TEST_P(QuoteImport, EveryRowCheckedAndOnlyNewAndChangedWritten) {
    // The existing quotations are: I02 open, I03 already decided with BestBuy Y, and I04 with the
    // same price and remark that the file gives.
    quote("A01", "I02", "D01", "8");
    quote("A01", "I03", "D01", "9", "Y", "舊");
    quote("A01", "I04", "D01", "6", "", "同");
    // Items I05 to I08 exist so that their rows fail on price, supplier or department rather than
    // on the item code.
    t->exec(
        "INSERT INTO STK (STKNo, STKName) VALUES ('I05', '鐵線');\n"
        "INSERT INTO STK (STKNo, STKName) VALUES ('I06', '鋁線');\n"
        "INSERT INTO STK (STKNo, STKName) VALUES ('I07', '銅線');\n"
        "INSERT INTO STK (STKNo, STKName) VALUES ('I08', '錫線')");
    // File rows count the head line as 1, so the first data row is fileRow 2 in the expected list.
    const QString file =
        csv("代號,單價,備註,廠商代號,部門別\n"
            "i01,\"1,200.5\",含運\n"  // new (code in another case, thousands separator)
            "I02,８．５\n"            // changed (full-width)
            "I03,10\n"                // decided: never changed
            "I04,6,同\n"              // unchanged
            "I05,\n"                  // empty: skipped
            "X99,5\n"                 // unknown item
            "I06,abc\n"               // not a number
            "I07,-3\n"                // negative
            "I08,1e20\n"              // out of range
            "I05,5,,Z99\n"            // unknown supplier
            "I05,5,,,D99\n"           // unknown department
            "I06,4,,B01\n"            // twice in one file: both refused
            "I06,5,,B01\n"
            ",5\n");  // no item
    // The calls run in the order read, check, write. check classifies each line against the
    // database, and write acts on those classes.
    QuoteIntake in(program());
    in.read(file, february());
    in.check(program().conn());
    QStringList got;
    for (const IntakeLine& l : in.lines())
        got << QString::number(l.fileRow) + " " + statusText(l.status) + " " + l.reason;
    EXPECT_EQ(got, (QStringList{"2 新增 ", "3 變更 ", "4 拒絕 此報價已決標,匯入不會變更得標報價", "5 未變更 ",
                                "6 空白 沒有單價,略過", "7 拒絕 無此物料代號", "8 拒絕 單價不是數字",
                                "9 拒絕 單價不可為負數", "10 拒絕 單價超過欄位範圍", "11 拒絕 無此廠商代號",
                                "12 拒絕 無此部門別", "13 拒絕 同一檔案中物料重複",
                                "14 拒絕 同一檔案中物料重複", "15 拒絕 物料代號空白"}));
    // Another buyer's grid of the period, built before the import, hears of it.
    Comparison other(t->ctx);
    other.setUser("U02");
    CriteriaFields g = period();
    g.deptNo = "D01";
    // build's result must be false while built() is true. Before any import, the grid has nothing
    // to hear of.
    ASSERT_TRUE(!other.build(parseCriteria(t->ctx, g), true) && other.built());
    EXPECT_EQ(other.importedElsewhere(t->conn()), "");
    const IntakeCounts n = in.write(program().conn(), "U01");
    // The 2 is one added plus one changed. The following call returns empty, so the notice is
    // given only once.
    EXPECT_EQ(other.importedElsewhere(t->conn()), "U01 已匯入 2 項報價,重新查詢後顯示");
    EXPECT_EQ(other.importedElsewhere(t->conn()), "") << "told once";
    EXPECT_EQ(n.added, 1);
    EXPECT_EQ(n.changed, 1);
    // Ten rows are refused: row 4 and rows 7 to 15. The unchanged row 5 and the empty row 6 count
    // elsewhere.
    EXPECT_EQ(n.refused, 10);
    // The code "i01" is stored as I01. I03 keeps its old 9 and flag Y, and I02 takes the new price
    // with an empty remark.
    EXPECT_EQ(table(), (QStringList{"A01 D01 I01 1200.5 含運 ", "A01 D01 I02 8.5  ", "A01 D01 I03 9 舊 Y",
                                    "A01 D01 I04 6 同 "}));
    // A new row takes the identity's sheet number Q9 as PONo and the importing user as USERID.
    EXPECT_EQ(t->scalar("select PONo || ' ' || USERID from SUPP_PO where STKNo = 'I01'"), "Q9 U01");
    EXPECT_FALSE(t->scalar("select FileDate from SUPP_PO where STKNo = 'I01'").isEmpty());
    EXPECT_FALSE(t->scalar("select UpdDate from SUPP_PO where STKNo = 'I02'").isEmpty());
    // The record: who, which file, every price before and after.
    QStringList records;
    // There is one record per written quotation. Its hash is 64 hex characters, and a new item has
    // a null old price, shown as "-".
    for (Recordset rs = t->conn().query(
             "select UserID, FileSha256, STKNo, OldPrice, NewPrice from SUPP_PO_IMP order by ImpNo");
         !rs.eof(); rs.moveNext())
        records << rs.text(0) + " " + QString::number(rs.text(1).size()) + " " + rs.text(2) + " " +
                       (rs.value(3).isNull() ? "-" : QString::number(rs.value(3).toDouble())) + ">" +
                       QString::number(rs.value(4).toDouble());
    EXPECT_EQ(records, (QStringList{"U01 64 I01 ->1200.5", "U01 64 I02 8>8.5"}));
    EXPECT_EQ(in.sha256(), t->scalar("select max(FileSha256) from SUPP_PO_IMP"));

    // The refused rows go back in the request's layout with their reasons.
    const QString back = dir.filePath("refused.csv");
    // The ten refused rows are written in a form that read() accepts again under the same
    // identity.
    in.writeRefused(back);
    QuoteIntake again(program());
    again.read(back, february());
    ASSERT_EQ(again.lines().size(), 10u);
    EXPECT_EQ(again.identity().sheetNo, "Q9");
    // The refused rows keep their file order, so I03 is at index 0 and X99 at index 1.
    EXPECT_EQ(again.lines()[1].code, "X99");
}

TEST_P(QuoteImport, CancelledOrFailingHalfWayLeavesTheTableAsItWas) {
    quote("A01", "I02", "D01", "8");
    const QStringList before = table();
    QString body = "代號,單價\n";
    // All four items are priced at 7: I02 would change, and the others would be added.
    for (const char* item : {"I01", "I02", "I03", "I04"}) body += QString(item) + ",7\n";
    const QString file = csv(body);

    // Cancelled at its first look.
    QuoteIntake in(program());
    in.read(file, february());
    in.check(program().conn());
    // The last argument is asked whether to go on. Returning false cancels, and write throws
    // without writing anything.
    EXPECT_ANY_THROW(in.write(program().conn(), "U01", {}, [] { return false; }));
    EXPECT_EQ(table(), before);

    // The record cannot be written after the quotation rows were: all of it is rolled back.
    t->conn().execute("ALTER TABLE SUPP_PO_IMP RENAME TO SUPP_PO_IMP_GONE");
    EXPECT_ANY_THROW(in.write(program().conn(), "U01"));
    t->conn().execute("ALTER TABLE SUPP_PO_IMP_GONE RENAME TO SUPP_PO_IMP");
    EXPECT_EQ(table(), before);

    // Another buyer decides the changed quotation after the check: nothing is written.
    t->conn().execute("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE STKNo = 'I02'");
    EXPECT_ANY_THROW(in.write(program().conn(), "U01"));
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO"), "1");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_IMP"), "0");
}

TEST_P(QuoteImport, RoundTripThroughOpenpyxlAndLibreOfficeShowsExactlyThosePrices) {
    // A quotation of the other supplier to compare against.
    quote("B01", "I01", "D01", "20");
    CriteriaFields f = period();
    f.deptNo = "D01";
    f.stkNoB = "I01";
    f.stkNoE = "I03";
    f.suppNo[0] = "A01";
    CriteriaValue c = parseCriteria(program(), f);
    c.deptName = "一課";
    const requestsheet::RequestRun run =
        requestsheet::makeRequests(program(), program().conn(), c, dir.path(), "2024/01/25");
    ASSERT_EQ(run.sheets, 1);
    ASSERT_EQ(run.files.size(), 2);
    const QString sent = run.files[0];
    ASSERT_TRUE(sent.endsWith(".xlsx"));

    // The supplier fills it with openpyxl, his own way round.
    const QString filled = dir.filePath("filled.xlsx");
    QProcess py;
    // The script puts 12.5 with the remark 含運 on I01 and 7 on I03, leaving I02's price empty.
    py.start(python(), {QStringLiteral(SPC_SOURCE_DIR "/tests/quotes/fill_request.py"), sent, filled,
                        "I01=12.5;含運", "I03=7", "--move"});
    ASSERT_TRUE(py.waitForFinished(60000));
    ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    QStringList answers{filled};

    // And another program saves it again.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    // Without soffice, only the openpyxl file is read, except under CI, where the missing program
    // fails the test.
    if (!soffice.isEmpty()) {
        const QString outDir = dir.filePath("lo");
        QDir().mkpath(outDir);
        QProcess lo;
        // A profile inside the temporary directory keeps the conversion away from the user's own
        // LibreOffice settings.
        lo.start(soffice, {"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                           "--convert-to", "xlsx", "--outdir", outDir, filled});
        ASSERT_TRUE(lo.waitForFinished(180000));
        ASSERT_TRUE(QFile::exists(outDir + "/filled.xlsx")) << lo.readAllStandardError().toStdString();
        answers << outDir + "/filled.xlsx";
    } else if (qEnvironmentVariableIsSet("CI")) {
        FAIL() << "soffice missing";
    }

    for (const QString& answer : answers) {
        QuoteIntake in(program());
        in.read(answer);  // it says itself whose and which it is
        EXPECT_EQ(in.identity().suppNo, "A01") << answer.toStdString();
        EXPECT_EQ(in.identity().dateB, "2024/02/01");
        EXPECT_EQ(in.identity().deptNo, "D01");
        in.check(program().conn());
        const IntakeCounts n = in.counts();
        EXPECT_EQ(n.refused, 0) << answer.toStdString();
        // I02 has no price in either file and counts as empty, not refused.
        EXPECT_EQ(n.empty, 1);
        if (answer == filled) {
            EXPECT_EQ(n.added, 2);
            // Only the first file is written, so the LibreOffice copy then checks as two unchanged
            // lines.
            in.write(program().conn(), "U01");
        } else {
            EXPECT_EQ(n.unchanged, 2) << "the same answer again changes nothing";
        }
    }
    EXPECT_EQ(table(), (QStringList{"A01 D01 I01 12.5 含運 ", "A01 D01 I03 7  ", "B01 D01 I01 20  "}));

    // The grid shows exactly those prices.
    Comparison cmp(program());
    CriteriaFields g = period();
    g.deptNo = "D01";
    ASSERT_TRUE(!cmp.build(parseCriteria(program(), g), true) && cmp.built());
    int colA = 0;
    // Supplier columns start at FirstSuppCol. The wanted column is the one whose head in row 0
    // contains 甲.
    for (int col = Comparison::FirstSuppCol; col <= cmp.lastSupplierCol(); ++col)
        if (cmp.text(0, col).contains("甲")) colA = col;
    ASSERT_GT(colA, 0);
    EXPECT_EQ(cmp.text(cmp.rowOfCode("I01"), colA).toDouble(), 12.5);
    EXPECT_EQ(cmp.text(cmp.rowOfCode("I03"), colA).toDouble(), 7);

    // And reports B (of the decisions, once saved) and F.
    cmp.autoSelect();
    // The automatic choices are saved, so report B has decisions to print.
    cmp.save(program().conn());
    for (const char* letter : {"B", "F"}) {
        Report r;
        CriteriaFields rf = period();
        rf.deptNo = "D01";
        rf.suppNo[0] = "A01";
        ASSERT_TRUE(reports::print(letter, program(), parseCriteria(program(), rf), {}, r).built) << letter;
        const QString text = QString::fromUtf8(csvRows(r).toCsv());
        EXPECT_TRUE(text.contains("12.5")) << letter << text.toStdString();
        // I03's price may print as 7 or as 7.0 and so on, and must be followed by a comma or CR,
        // so values such as 70 or 7.5 do not match.
        EXPECT_TRUE(text.contains(QRegularExpression("I03[^\\n]*,7(\\.0+)?[,\\r]")))
            << letter << text.toStdString();
    }
}

TEST_P(QuoteImport, FileWithoutTheRequestLayoutReadsTheColumnsTheBuyerNames) {
    // The first line has no 代號 or 單價 head, so reading without columns is refused. With Columns,
    // the code is field 0, the price field 2 and the remark field 3, starting from the second
    // line.
    const QString file = csv("Part;x\nI01,x,3.25,快速\nI02,x,4\n");
    QuoteIntake plain(program());
    EXPECT_THROW(plain.read(file, february()), FileRefused);
    Columns cols;
    cols.code = 0;
    cols.price = 2;
    cols.remark = 3;
    cols.firstRow = 1;
    QuoteIntake in(program());
    // Supplier B01 and department D02 come only from the identity passed in.
    in.read(file, february("B01", "D02"), cols);
    in.check(program().conn());
    in.write(program().conn(), "U02");
    EXPECT_EQ(table(), (QStringList{"B01 D02 I01 3.25 快速 ", "B01 D02 I02 4  "}));
}

// Each backend gets its own prefix, and PgOdbc shares the Pg instantiation.
INSTANTIATE_TEST_SUITE_P(Sqlite, QuoteImport, testing::Values(Route::Sqlite), routeName);
INSTANTIATE_TEST_SUITE_P(Pg, QuoteImport, testing::Values(Route::Pg, Route::PgOdbc), routeName);

// ---- the tool ----

namespace {
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

ToolRun runQuoteTool(QString cs, const QStringList& args) {
    QProcess p;
    p.setProgram(QStringLiteral(SPC_QUOTE_TOOL));
    // The password as a scheduled job gives it, not on the command line.
    QString pw;
    for (const QString& part : cs.split(';'))
        if (part.trimmed().startsWith("Password=", Qt::CaseInsensitive)) pw = part.trimmed().mid(9);
    // This removes "Password=…;" from the connection string passed on the command line.
    cs.replace("Password=" + pw + ";", "");
    // The subcommand comes first, then the connection and the fixed February period, then the
    // remaining arguments.
    p.setArguments(QStringList{args.front(), "--cnt", cs, "--from", "2024/02/01", "--to", "2024/02/29"} +
                   args.mid(1));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SPC_DB_PASSWORD", pw);
    p.setProcessEnvironment(env);
    p.start();
    p.waitForFinished(120000);
    // A crashed tool reports -1 in place of an exit code.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
}  // namespace

TEST_P(QuoteImport, ToolSendsSheetsChecksWithoutWritingAndImports) {
    // On PgOdbc the tool gets the ODBC connection string, and otherwise the database's own string.
    const QString cs = GetParam() == Route::PgOdbc ? odbcConnectionString(*t->db) : t->db->connectionString();
    const QString out = dir.filePath("rfq");
    ToolRun r = runQuoteTool(cs, {"rfq", "--dept", "D01", "--supp", "A01", "--supp", "B01", "--out", out});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // Two suppliers give four files, two per request sheet, as makeRequests produced above.
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 4);
    EXPECT_TRUE(r.out.contains("2 張詢價單, 每張 4 項物料")) << r.out.toStdString();

    const QString answer = csv("代號,單價,備註\nI01,5,快\nI02,x\n");
    // --dry-run checks and reports without writing, and a refused row makes the exit code 1.
    r = runQuoteTool(cs, {"import", "--dept", "D01", "--supp", "A01", "--dry-run", answer});
    EXPECT_EQ(r.exitCode, 1) << "a refused row";
    EXPECT_TRUE(r.out.contains("新增 1, 變更 0, 未變更 0, 空白 0, 拒絕 1 (未寫入)")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("第 3 列 I02: 單價不是數字")) << r.out.toStdString();
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO"), "0");

    const QString refused = dir.filePath("back.xlsx");
    // Without --dry-run, the good row is written even though another is refused. The exit code is
    // still 1, and the refused row goes to the --refused file.
    r = runQuoteTool(cs, {"import", "--dept", "D01", "--supp", "A01", "--refused", refused, answer});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(table(), (QStringList{"A01 D01 I01 5 快 "}));
    EXPECT_TRUE(QFile::exists(refused));

    QFile xls(dir.filePath("old.xls"));
    ASSERT_TRUE(xls.open(QIODevice::WriteOnly));
    // This is the same header as the legacy xls case in the reader test. Here the refusal reaches
    // stderr.
    xls.write(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(504, '\0'));
    xls.close();
    r = runQuoteTool(cs, {"import", "--dept", "D01", "--supp", "A01", xls.fileName()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("請另存為 .xlsx 或 .csv")) << r.err.toStdString();
}
