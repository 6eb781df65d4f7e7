// The report value and what is made of it: document, CSV, spreadsheet, PDF.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>

#include "platform/apperror.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "smalldisk.h"
#include "typedreport.h"

namespace {
// Every entry of the folder, hidden ones too (a temporary file left behind shows here), in order.
QStringList entries(const QString& dir) {
    // Includes system entries as well as hidden ones, so a leftover special file would also break
    // an equality check on the listing; sorting makes that check independent of the order the
    // directory returns.
    QStringList e =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

// Takes the list by value and returns a sorted copy, so a listing built by appending (before plus
// "filler") can be compared with the already sorted result of entries().
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}
}  // namespace

// The typed report sets five CSV columns, so every row is padded to five cells: the period line
// gets four empty cells after it and each four-column table row ends with one. The line added with
// false does not appear, and the gap between the tables adds no row.
TEST(ReportValueTest, CsvTakesTheLinesMeantForItTheTitlesAndTheRowsAtTheReportsWidth) {
    Report r;
    writeTypedReport(r);
    const RowBuffer rows = csvRows(r);
    ASSERT_EQ(rows.columns(), 5);
    QStringList got;
    for (int i = 0; i < rows.rows(); ++i) got << rows.row(i).join('|');
    EXPECT_EQ(got, (QStringList{"期間:20240201-20240229||||", "代號|物料名稱|單價|報價日|",
                                "00123|=SUM(A1:A3)|12.5|2024/02/01|", "007|螺絲, \"大\"||20240229|",
                                "A01|-負號|-3|不是日期|", "供應廠商:V0002||||", "代號|物料名稱|單價|報價日|",
                                "0999|華司|1000000.25||"}));
    // The CSV rules hold: byte-order mark, quoting, formula-looking text made text.
    const QString csv = QString::fromUtf8(rows.toCsv());
    // Checked on the raw bytes of toCsv rather than on the decoded text, since the mark is an
    // encoding detail at the very start of the output.
    EXPECT_TRUE(rows.toCsv().startsWith("\xEF\xBB\xBF"));
    // The same text is kept unchanged on paper in the next test, so the apostrophe belongs to the
    // CSV alone.
    EXPECT_TRUE(csv.contains("'=SUM(A1:A3)")) << csv.toStdString();
    // A cell holding a comma and quotes is wrapped in quotes and each inner quote is doubled: 螺絲,
    // "大" becomes "螺絲, ""大""".
    EXPECT_TRUE(csv.contains("\"螺絲, \"\"大\"\"\"")) << csv.toStdString();
}

TEST(ReportValueTest, DocumentTakesTheSetUpTheFlowAndTheFrame) {
    Report r;
    r.setPaperSize(QSizeF(12240, 15840));
    r.setHeaderLine("採購部");
    writeTypedReport(r);
    ReportDocument doc;
    writeDocument(r, doc);
    EXPECT_TRUE(doc.ended());
    // The orientation comes from setOrientation inside writeTypedReport, which runs after
    // setPaperSize; the next check shows the paper size is kept as given, not swapped for
    // landscape.
    EXPECT_EQ(doc.orientation(), Orientation::Landscape);
    EXPECT_EQ(doc.paperSize(), QSizeF(12240, 15840));
    ASSERT_EQ(doc.pageCount(), 1);
    QStringList texts;
    // Only text items are gathered, so the check is about which strings appear on the page and not
    // about where they are placed.
    for (const PageItem& it : doc.page(1).items)
        if (it.kind == PageItem::Text) texts << it.text;
    // The line kept off the CSV is on paper; the frame has the header, title and page number.
    for (const char* want : {"部門別:S1", "00123", "=SUM(A1:A3)", "採購部", "型別測試", "頁次:1/1"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;
}

TEST(ReportValueTest, DocumentWriterFollowsTheReportAsItGrows) {
    Report r;
    ReportDocument doc;
    // w keeps r and doc, and r's follower captures w by reference, so w must exist for every later
    // call on r; here all three are locals of the same scope.
    ReportDocumentWriter w(r, doc);
    r.setFollower([&w] { w.catchUp(); });
    r.setCsvColumns(1);
    r.addTable({{{"代號", {TextAlign::Left, 900}, CellKind::Text, {}}}, {}});
    // Two hundred single-cell rows are more than one page holds, so the page count can only exceed
    // one if the writer broke pages while the report was still open.
    for (int i = 0; i < 200; ++i) r.addRow({QString::number(i)});
    // ended only becomes true after r.end(), which reaches the writer through the follower.
    EXPECT_FALSE(doc.ended());
    EXPECT_GT(doc.pageCount(), 1);
    r.end();
    EXPECT_TRUE(doc.ended());
}

TEST(ReportValueTest, SpreadsheetIsAZipAndItsReadBackIsLeftForTheReader) {
    Report r;
    writeTypedReport(r);
    // SPC_XLSX_DIR is not a temporary folder: the CSV and spreadsheet written side by side stay on
    // disk for the outside reader to compare, while this test checks only the zip signature and
    // that no ".part" file is left.
    QDir().mkpath(SPC_XLSX_DIR);
    const QString base = QStringLiteral(SPC_XLSX_DIR "/typed");
    writeCsv(r, base + ".csv");
    writeXlsx(r, base + ".xlsx");
    EXPECT_TRUE(readAll(base + ".xlsx").startsWith("PK"));
    EXPECT_FALSE(QFile::exists(base + ".xlsx.part"));
}

TEST(ReportValueTest, SpreadsheetThatCannotBeWrittenThrowsAndLeavesNoPart) {
    Report r;
    writeTypedReport(r);
    QTemporaryDir dir;
    // The parent folders do not exist; the directory must stay empty afterwards, so neither a part
    // file nor any folder may be created on the way to the failure.
    const QString path = dir.filePath("missing/folder/r.xlsx");
    EXPECT_THROW(writeXlsx(r, path), AppError);
    EXPECT_EQ(entries(dir.path()), QStringList{});
}

namespace {
// A report of many rows as report F gives them: texts new on later rows and texts repeated,
// prices, dates, a second table after them; the writer follows it as it grows.
void writeLongReport(Report& r, int rows) {
    r.setTitle("決價表(最後報價)");
    r.setCsvColumns(4);
    r.addLine("期間:20240201-20240229");
    ReportTable t;
    t.columns = {{"廠商", {TextAlign::Left, 1200}, CellKind::Text, {}},
                 {"產品代號", {TextAlign::Left, 1300}, CellKind::Text, {}},
                 {"單價", {TextAlign::Right, 1000}, CellKind::Number, {}},
                 {"報價日", {TextAlign::Left, 1200}, CellKind::Date, {}}};
    r.addTable(t);
    // Row i: the vendor changes every 100 rows, the code is "0" plus i padded to six digits, the
    // price is "另議" whenever i % 7 == 0 and otherwise i % 500 + 0.25, and the day cycles 01 to 29.
    // For i = 43: "廠商0", "0000043", "43.25", "2024/02/15".
    for (int i = 0; i < rows; ++i)
        r.addRow({QStringLiteral("廠商%1").arg(i / 100), QStringLiteral("0%1").arg(i, 6, 10, QChar('0')),
                  i % 7 ? QString::number(i % 500 + 0.25) : QStringLiteral("另議"),
                  QStringLiteral("2024/02/%1").arg(i % 29 + 1, 2, 10, QChar('0'))});
    r.addLine("供應廠商:V0002");
    r.addTable(t);
    // The last row has a price over a million and an empty date cell.
    r.addRow({"華司", "0999", "1000000.25", ""});
    r.end();
}
}  // namespace

// Each case builds its report and writer in an inner scope so the writer is destroyed before the
// CSV is written and the files are checked; the 4500-row file stays in SPC_XLSX_DIR, the 60000-row
// one goes to a temporary folder.
TEST(ReportValueTest, SpreadsheetWrittenWhileTheReportGrowsHoldsEveryRow) {
    // Rows over two chunks, read back and compared with the CSV by the reader; then enough rows
    // that the building waits for the writing.
    QDir().mkpath(SPC_XLSX_DIR);
    QTemporaryDir dir;
    for (const auto& [path, rows] : {std::pair{QStringLiteral(SPC_XLSX_DIR "/followed"), 4500},
                                     std::pair{dir.filePath("long"), 60000}}) {
        Report r;
        {
            XlsxReportWriter w(r, path + ".xlsx");
            r.setFollower([&w] { w.catchUp(); });
            writeLongReport(r, rows);
            // finish is called only after writeLongReport has ended the report.
            w.finish();
        }
        // The CSV comes from the same report and sits beside the spreadsheet for the outside
        // comparison.
        writeCsv(r, path + ".csv");
        EXPECT_TRUE(readAll(path + ".xlsx").startsWith("PK")) << path.toStdString();
        EXPECT_FALSE(QFile::exists(path + ".xlsx.part"));
    }
}

TEST(ReportValueTest, SpreadsheetWriterThatCannotWriteNeitherHangsTheReportNorLeavesAFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/folder/r.xlsx");
    Report r;
    // The target folder does not exist, yet writeLongReport below must run to its end without
    // blocking on the writer.
    XlsxReportWriter w(r, path);
    r.setFollower([&w] { w.catchUp(); });
    writeLongReport(r, 30000);  // more than the chunks that may wait
    // writeLongReport returned normally, so the failure to write surfaces only here, at finish.
    EXPECT_THROW(w.finish(), AppError);
    EXPECT_EQ(entries(dir.path()), QStringList{});
}

TEST(ReportValueTest, SpreadsheetWriterLeftWithoutFinishLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    {
        // r is declared before w, so w is destroyed first, while r still exists; it is never
        // finished, and the folder must stay as empty as it started.
        Report r;
        XlsxReportWriter w(r, path);
        r.setFollower([&w] { w.catchUp(); });
        writeLongReport(r, 20000);
    }
    EXPECT_EQ(entries(dir.path()), QStringList{});
}

TEST(ReportValueTest, SaveTypeFollowsTheSuffix) {
    // The suffix is matched without regard to case, and any suffix other than xlsx or pdf, such as
    // txt, falls back to CSV.
    EXPECT_EQ(saveTypeOf("/a/b.XLSX"), SaveType::Xlsx);
    EXPECT_EQ(saveTypeOf("/a/b.pdf"), SaveType::Pdf);
    EXPECT_EQ(saveTypeOf("/a/b.csv"), SaveType::Csv);
    EXPECT_EQ(saveTypeOf("/a/b.txt"), SaveType::Csv);
}

namespace {
// The report's outputs by file type, and the spreadsheet written while the report grows.
struct Output {
    const char* name;
    std::function<void(const QString&)> write;
};

std::vector<Output> outputs(const Report& r) {
    // The first four lambdas capture r by reference, so the returned vector must not outlive r;
    // the last ignores r and builds its own 3000-row report through XlsxReportWriter.
    return {{"r.csv", [&r](const QString& p) { writeCsv(r, p); }},
            {"r.xlsx", [&r](const QString& p) { writeXlsx(r, p); }},
            {"r.pdf", [&r](const QString& p) { writePdf(r, p); }},
            {"saved.pdf", [&r](const QString& p) { saveReport(r, p); }},
            {"followed.xlsx", [](const QString& p) {
                 Report grown;
                 XlsxReportWriter w(grown, p);
                 grown.setFollower([&w] { w.catchUp(); });
                 writeLongReport(grown, 3000);
                 w.finish();
             }}};
}

void writeFileOf(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A failure to open is ignored; used only to seed targets with "old".
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}

// Returns the AppError description, or an empty string when f returns normally; other exception
// types pass through.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.description();
    }
    return QString();
}
}  // namespace

TEST(ReportValueTest, OnAFullDiskEveryOutputKeepsTheOldFileAndSaysWhy) {
    SmallDisk disk;
    SPC_REQUIRE_SMALL_DISK(disk);
    Report r;
    writeLongReport(r, 3000);
    const std::vector<Output> all = outputs(r);
    // Each target already exists with "old" before the disk is filled, so every output must fail
    // before it replaces the old file.
    for (const Output& o : all) writeFileOf(disk.filePath(o.name), "old");
    const QStringList before = entries(disk.path());
    disk.fill();
    for (const Output& o : all) {
        SCOPED_TRACE(o.name);
        const QString path = disk.filePath(o.name);
        // The message is the full-disk text followed by the exact path, for every output including
        // the followed spreadsheet.
        EXPECT_EQ(failureOf([&] { o.write(path); }), "無法寫入檔案(磁碟空間不足): " + path);
        EXPECT_EQ(readAll(path), "old");
    }
    // Besides the file made by fill, no part file or other leftover may remain.
    EXPECT_EQ(entries(disk.path()), sorted(QStringList(before) << "filler"));
}

TEST(ReportValueTest, NoOutputReplacesAFifoOrADevice) {
    QTemporaryDir dir;
    Report r;
    writeTypedReport(r);
    int made = 0;
    for (const Output& o : outputs(r)) {
        // For each output both a fifo and a character device are tried at its own path.
        for (const mode_t type : {S_IFIFO, S_IFCHR}) {
            SCOPED_TRACE(std::string(o.name) + (type == S_IFIFO ? " fifo" : " device"));
            const QString path = dir.filePath(QString(type == S_IFIFO ? "fifo-" : "dev-") + o.name);
            // The numbers of /dev/full; only root makes a device.
            if (::mknod(QFile::encodeName(path).constData(), type | 0666,
                        type == S_IFCHR ? makedev(1, 7) : 0) != 0)
                continue;
            // made counts only the nodes actually created; a device fails to be made without root
            // and is skipped.
            ++made;
            EXPECT_EQ(failureOf([&] { o.write(path); }), "不是一般檔案: " + path);
            struct stat st;
            // lstat looks at the node itself, so the check sees that the fifo or device is still
            // there with its type unchanged.
            ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
            EXPECT_EQ(st.st_mode & S_IFMT, type);
        }
    }
    // Fifos need no privilege, so at least one node per output, five in all, must have been made.
    EXPECT_GE(made, int(outputs(r).size()));
    // Exactly the made nodes remain: no part file or replacement beside them.
    EXPECT_EQ(entries(dir.path()).size(), made);
}
