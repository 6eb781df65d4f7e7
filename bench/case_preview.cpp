// The report preview on a 2,000-page report: building and decorating it, turning a page, printing it to PDF.
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

#include "bench.h"
#include "preview/frmprintsign.h"
#include "report/reportrender.h"

namespace {
// A report A-like table: eight columns, rows until the document has `pages` pages.
void buildReport(frmPrintSign& frm, int pages) {
    frm.fvHeader = "廠商比價表";
    frm.ResetPage(50);
    ReportDocument& d = frm.vsp();
    d.setSeparators("|", ";");
    d.startDoc();
    d.setFontSize(12);
    d.addLine("報價有效日期:2024/03/01～2024/03/31");
    frm.AddFGLine("報價有效日期:2024/03/01～2024/03/31");
    d.addGap(200);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(10);
    const QString title = "代號|物料名稱|單位|規格|大明工業|永豐五金|台灣螺絲|決標廠商;";
    d.addTable("<1000|<2000|<600|<1800|>900|>900|>900|>1000;", title, QColor(255, 255, 0));
    frm.AddFGLine(title);
    for (int i = 1; d.pageCount() <= pages; ++i) {
        const QString row = QString("S%1|不鏽鋼六角螺絲 %2|PCS|M%3x%4 鍍鋅|%5|%6|%7|永豐五金;")
                                .arg(i, 6, 10, QChar('0'))
                                .arg(i % 97)
                                .arg(3 + i % 5)
                                .arg(10 + i % 40)
                                .arg(10 + (i % 13) * 0.25)
                                .arg(9.5 + (i % 7) * 0.5)
                                .arg(11 + i % 3);
        d.addTableRow(row);
        frm.AddFGLine(row);
    }
    d.endDoc();
}
}  // namespace

SPC_BENCH_CASE("doc-2000") {
    frmPrintSign frm(env.ctx);
    BenchTimer t;
    buildReport(frm, 2000);
    const double s = t.seconds();
    std::fprintf(stderr, "doc-2000: %d pages, %d buffer rows\n", frm.vsp().pageCount(), frm.fgList().rows());
    return s;
}

SPC_BENCH_CASE("page-turn") {
    frmPrintSign frm(env.ctx);
    frm.resize(1280, 1000);
    buildReport(frm, 2000);
    // The slowest of fifty turns, fitted and at 80 %.
    double worst = 0;
    for (int i = 0; i < 50; ++i) {
        if (i == 25) frm.vsFrame_Click();
        BenchTimer t;
        if (i % 10 == 9)
            frm.cmdLast_Click();
        else if (i % 10 == 0)
            frm.cmdFirst_Click();
        else
            frm.cmdNext_Click();
        worst = std::max(worst, t.seconds());
    }
    std::fprintf(stderr, "page-turn: slowest of 50 turns on %d pages\n", frm.vsp().pageCount());
    return worst;
}

SPC_BENCH_CASE("pdf-2000") {
    frmPrintSign frm(env.ctx);
    buildReport(frm, 2000);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("report.pdf"));
    BenchTimer t;
    printReport(frm.vsp(), printer, 1, frm.vsp().pageCount());
    const double s = t.seconds();
    std::fprintf(stderr, "pdf-2000: %d pages, %lld bytes\n", frm.vsp().pageCount(),
                 static_cast<long long>(QFileInfo(dir.filePath("report.pdf")).size()));
    return s;
}
