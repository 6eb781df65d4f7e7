/*
 * Builds a fixed sample report while a preview form views it, filters a page's text items by
 * prefix, and runs external PDF tools to read back page counts and text. writeSampleReport hands
 * the report to the form after title, frame, CSV column count and orientation are set, and before
 * any content is added. The PDF helpers go through runTool, so a tool that cannot run gives empty
 * output, and pdfPageCount then returns -1.
 */
#include "preview_support.h"

#include <QProcess>

void writeSampleReport(frmPrintSign& frm, Report& report, const DataContext& ctx, int rows, Orientation o,
                       const QString& title) {
    report.setTitle(title);
    report.setFrame(ctx);
    report.setCsvColumns(5);
    report.setOrientation(o);
    // Viewing starts here, once the page settings are in place and before the first line or table
    // is added.
    frm.view(report);
    report.setFontSize(12);
    report.addLine("報價有效日期:2024/03/01～2024/03/31");
    report.addGap(200);
    report.setAlignment(TextAlign::Center);
    report.setFontSize(10);
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    // There are five columns, matching setCsvColumns(5) above. Only the price is a Number cell,
    // and it is right-aligned.
    t.columns = {{"代號", {TextAlign::Left, 900}, CellKind::Text, {}},
                 {"物料名稱", {TextAlign::Left, 2500}, CellKind::Text, {}},
                 {"單位", {TextAlign::Left, 800}, CellKind::Text, {}},
                 {"規格", {TextAlign::Left, 3000}, CellKind::Text, {}},
                 {"單價", {TextAlign::Right, 900}, CellKind::Number, {}}};
    report.addTable(t);
    // Codes and names are zero-padded to four digits, so i = 7 gives A0007, a name ending in 0007,
    // and the price 7 * 12.5 = 87.5.
    for (int i = 1; i <= rows; ++i)
        report.addRow({QString("A%1").arg(i, 4, 10, QChar('0')),
                       QString("不鏽鋼螺絲 %1").arg(i, 4, 10, QChar('0')), "PCS", "M3x10 六角",
                       QString::number(i * 12.5)});
    report.end();
}

std::vector<PageItem> itemsStartingWith(const Page& page, const QString& prefix) {
    std::vector<PageItem> out;
    for (const PageItem& it : page.items)
        if (it.kind == PageItem::Text && it.text.startsWith(prefix)) out.push_back(it);
    return out;
}

QString runTool(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    // A tool that fails to start or does not finish within 60 seconds yields an empty string, not
    // partial output.
    if (!p.waitForFinished(60000)) return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

int pdfPageCount(const QString& pdf) {
    for (const QString& line : runTool("pdfinfo", {pdf}).split('\n'))
        if (line.startsWith("Pages:")) return line.mid(6).trimmed().toInt();
    return -1;
}

QString pdfText(const QString& pdf) {
    return runTool("pdftotext", {"-layout", pdf, "-"});
}
