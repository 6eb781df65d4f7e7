#include <gtest/gtest.h>
#include <QDir>
#include <QPushButton>
#include <QThread>

#include "preview_support.h"

// Printing through the real default CUPS queue (the CUPS-PDF printer of scripts/cups-start).
TEST(CupsPrinting, ReportLandsOnTheDefaultQueueWithItsFrame) {
    const QString out = qEnvironmentVariable("SPC_CUPS_PDF_DIR");
    if (out.isEmpty()) {
        if (qEnvironmentVariableIsSet("CI")) FAIL() << "CUPS-PDF test printer missing (SPC_CUPS_PDF_DIR)";
        GTEST_SKIP() << "CUPS-PDF test printer missing (run scripts/test)";
    }
    const QStringList before = QDir(out).entryList({"*.pdf"}, QDir::Files);
    DataContext ctx;
    ctx.gvCustName = "大明工業";
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 110, Orientation::Portrait, "廠商決價表");
    ASSERT_EQ(frm.document().pageCount(), 3);
    frm.findChild<QPushButton*>("cmdPrint")->click();

    // The queue converts the job in the background: wait, bounded, for a complete new file.
    QString pdf;
    for (int i = 0; i < 300 && pdf.isEmpty(); ++i) {
        for (const QString& f : QDir(out).entryList({"*.pdf"}, QDir::Files))
            if (!before.contains(f) && pdfPageCount(out + "/" + f) > 0) pdf = out + "/" + f;
        if (pdf.isEmpty()) QThread::msleep(200);
    }
    ASSERT_FALSE(pdf.isEmpty()) << "no PDF from the queue in " << out.toStdString();
    EXPECT_EQ(pdfPageCount(pdf), 3);
    // The queue's PostScript step keeps the Chinese text searchable (digits and colons come back as
    // pictures), so each page is checked for its Chinese frame and body; exact page numbers are
    // checked on the PDF printed straight from the program.
    for (int p = 1; p <= 3; ++p) {
        const QString text =
            runTool("pdftotext", {"-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
        for (const char* s :
             {"頁次", "廠商決價表", "大明工業", "部門主管", "單位主管", "製表人", "不鏽鋼螺絲"})
            EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << "page " << p << ": " << s << "\n"
                                                             << text.toStdString();
    }
}
