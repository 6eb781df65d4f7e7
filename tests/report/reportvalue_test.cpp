// The report value and what is made of it: document, CSV, spreadsheet, PDF.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/apperror.h"
#include "report/report.h"
#include "report/reportoutput.h"
#include "typedreport.h"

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
    EXPECT_TRUE(rows.toCsv().startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(csv.contains("'=SUM(A1:A3)")) << csv.toStdString();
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
    EXPECT_EQ(doc.orientation(), Orientation::Landscape);
    EXPECT_EQ(doc.paperSize(), QSizeF(12240, 15840));
    ASSERT_EQ(doc.pageCount(), 1);
    QStringList texts;
    for (const PageItem& it : doc.page(1).items)
        if (it.kind == PageItem::Text) texts << it.text;
    // The line kept off the CSV is on paper; the frame has the header, title and page number.
    for (const char* want : {"部門別:S1", "00123", "=SUM(A1:A3)", "採購部", "型別測試", "頁次:1/1"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(want))) << want;
}

TEST(ReportValueTest, DocumentWriterFollowsTheReportAsItGrows) {
    Report r;
    ReportDocument doc;
    ReportDocumentWriter w(r, doc);
    r.setFollower([&w] { w.catchUp(); });
    r.setCsvColumns(1);
    r.addTable({{{"代號", {TextAlign::Left, 900}, CellKind::Text, {}}}, {}});
    for (int i = 0; i < 200; ++i) r.addRow({QString::number(i)});
    EXPECT_FALSE(doc.ended());
    EXPECT_GT(doc.pageCount(), 1);
    r.end();
    EXPECT_TRUE(doc.ended());
}

TEST(ReportValueTest, SpreadsheetIsAZipAndItsReadBackIsLeftForTheReader) {
    Report r;
    writeTypedReport(r);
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
    const QString path = dir.filePath("missing/folder/r.xlsx");
    EXPECT_THROW(writeXlsx(r, path), AppError);
    EXPECT_FALSE(QFile::exists(path + ".part"));
}

TEST(ReportValueTest, SaveTypeFollowsTheSuffix) {
    EXPECT_EQ(saveTypeOf("/a/b.XLSX"), SaveType::Xlsx);
    EXPECT_EQ(saveTypeOf("/a/b.pdf"), SaveType::Pdf);
    EXPECT_EQ(saveTypeOf("/a/b.csv"), SaveType::Csv);
    EXPECT_EQ(saveTypeOf("/a/b.txt"), SaveType::Csv);
}
