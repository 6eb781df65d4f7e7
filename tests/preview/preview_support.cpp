#include "preview_support.h"

#include <QProcess>

void writeSampleReport(frmPrintSign& frm, int rows, Orientation o) {
    frm.ResetPage(7);
    ReportDocument& d = frm.vsp();
    d.setOrientation(o);
    d.setSeparators("|", ";");
    d.startDoc();
    d.setFontSize(12);
    const QString heading = "報價有效日期:2024/03/01～2024/03/31";
    d.addLine(heading);
    frm.AddFGLine(heading);
    d.addGap(200);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(10);
    const QString title = "代號|物料名稱|單位|規格|單價;";
    d.addTable("<900|<2500|<800|<3000|>900;", title, QColor(255, 255, 0));
    frm.AddFGLine(title);
    for (int i = 1; i <= rows; ++i) {
        const QString row =
            QString("A%1|不鏽鋼螺絲 %1|PCS|M3x10 六角|%2;").arg(i, 4, 10, QChar('0')).arg(i * 12.5);
        d.addTableRow(row);
        frm.AddFGLine(row);
    }
    d.endDoc();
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
