// The report preview on a 2,000-page report: building and decorating it, turning a page, printing it to PDF.
#include <QPrinter>
#include <QTemporaryDir>
#include <cstdio>

#include "bench.h"
#include "preview/frmprintsign.h"
#include "report/reportrender.h"

namespace {
// A report A-like table: eight columns, rows until the document has `pages` pages; `frm` views it.
void buildReport(frmPrintSign& frm, Report& r, int pages) {
    r.setTitle("廠商比價表");
    r.setCsvColumns(50);
    // The preview views the report before any content is added, so its document grows with each
    // line and row; the loop below reads the document's page count to know when to stop, so that
    // count must track what has been added.
    frm.view(r);
    r.setFontSize(12);
    r.addLine("報價有效日期:2024/03/01～2024/03/31");
    r.addGap(200);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(10);
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    t.columns = {{"代號", {TextAlign::Left, 1000}, CellKind::Text, {}},
                 {"物料名稱", {TextAlign::Left, 2000}, CellKind::Text, {}},
                 {"單位", {TextAlign::Left, 600}, CellKind::Text, {}},
                 {"規格", {TextAlign::Left, 1800}, CellKind::Text, {}},
                 {"大明工業", {TextAlign::Right, 900}, CellKind::Text, {}},
                 {"永豐五金", {TextAlign::Right, 900}, CellKind::Text, {}},
                 {"台灣螺絲", {TextAlign::Right, 900}, CellKind::Text, {}},
                 {"決標廠商", {TextAlign::Right, 1000}, CellKind::Text, {}}};
    r.addTable(t);
    // Rows are added while the page count is at most `pages`, so with 2000 the loop ends once a
    // 2001st page has begun; the cell values cycle through `i` modulo small numbers, so rows
    // differ without growing longer.
    for (int i = 1; frm.document().pageCount() <= pages; ++i)
        r.addRow({QString("S%1").arg(i, 6, 10, QChar('0')), QString("不鏽鋼六角螺絲 %1").arg(i % 97), "PCS",
                  QString("M%1x%2 鍍鋅").arg(3 + i % 5).arg(10 + i % 40),
                  QString::number(10 + (i % 13) * 0.25), QString::number(9.5 + (i % 7) * 0.5),
                  QString::number(11 + i % 3), "永豐五金"});
    r.end();
}
}  // namespace

SPC_BENCH_CASE("doc-2000") {
    Report report;
    frmPrintSign frm(env.ctx);
    // The timer starts after the window exists, so doc-2000 measures only the building and
    // decorating of the report.
    BenchTimer t;
    buildReport(frm, report, 2000);
    const double s = t.seconds();
    std::fprintf(stderr, "doc-2000: %d pages\n", frm.document().pageCount());
    return s;
}

SPC_BENCH_CASE("page-turn") {
    Report report;
    frmPrintSign frm(env.ctx);
    // A fixed window size keeps the fitted page scale the same from run to run.
    frm.resize(1280, 1000);
    buildReport(frm, report, 2000);
    // The slowest of fifty turns, fitted and at 80 %.
    double worst = 0;
    for (int i = 0; i < 50; ++i) {
        // Halfway through the loop, vsFrame_Click changes the zoom once, so half the turns are
        // timed in each view.
        if (i == 25) frm.vsFrame_Click();
        BenchTimer t;
        // For i = 9, 19, 29… the preview jumps to the last page, for i = 0, 10, 20… to the first,
        // and otherwise one page forward, so some turns span the whole document.
        if (i % 10 == 9)
            frm.cmdLast_Click();
        else if (i % 10 == 0)
            frm.cmdFirst_Click();
        else
            frm.cmdNext_Click();
        worst = std::max(worst, t.seconds());
    }
    std::fprintf(stderr, "page-turn: slowest of 50 turns on %d pages\n", frm.document().pageCount());
    return worst;
}

SPC_BENCH_CASE("pdf-2000") {
    Report report;
    frmPrintSign frm(env.ctx);
    buildReport(frm, report, 2000);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath("report.pdf"));
    BenchTimer t;
    // Only printReport over pages 1 to pageCount is timed; the temporary directory keeps the PDF
    // until the case returns, so its size can still be read below.
    printReport(frm.document(), printer, 1, frm.document().pageCount());
    const double s = t.seconds();
    std::fprintf(stderr, "pdf-2000: %d pages, %lld bytes\n", frm.document().pageCount(),
                 static_cast<long long>(QFileInfo(dir.filePath("report.pdf")).size()));
    return s;
}
