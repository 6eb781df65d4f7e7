/*
 * Writes the comparison grid to an .xlsx sheet. headings gives the criteria lines and the cue
 * legend, which go above a bold yellow header row. Each shown grid row follows; texts in supplier
 * columns that parse as numbers become numeric cells, styled by the decision cues when they are
 * loaded. The sheet then gets a filter, frozen heads, heads repeated on printed pages and an
 * orientation chosen from the visible width.
 */
#include "compare/gridsheet.h"

#include "compare/comparison.h"
#include "compare/decisionsupport.h"
#include "report/xlsxsheet.h"

namespace gridsheet {

// The date line and the legend are always present. Department, item range and major type appear
// only when set, and the item range appears when either end is set.
QStringList headings(const Comparison& cmp) {
    const CriteriaValue& c = cmp.criteria();
    QStringList h;
    h << "報價有效日期:" + c.dateBText + "～" + c.dateEText;
    if (!c.deptNo.isEmpty())
        h << "部門別:" + c.deptNo + (c.deptName.isEmpty() ? QString() : "-" + c.deptName);
    if (!c.stkNoB.isEmpty() || !c.stkNoE.isEmpty()) h << "物料代號:" + c.stkNoB + "～" + c.stkNoE;
    if (!c.lType.isEmpty()) h << "大類別:" + c.lType;
    h << QStringLiteral("綠色粗體:最低價;底色:決標廠商(橙色為非最低價);▲▼:較上期同廠商報價高或低");
    return h;
}

void write(const Comparison& cmp, const std::vector<int>& widthTwips, const DecisionSupport* cues,
           const QString& path) {
    XlsxSheet sheet(path, kTitle);
    // Without cues, or with cues not loaded, prices are written as plain numbers.
    const bool withCues = cues && cues->loaded();
    int row = 0;
    for (const QString& h : headings(cmp)) sheet.text(row++, 0, h);

    const int cols = cmp.cols();
    XlsxStyle head;
    head.bold = head.border = head.wrap = true;
    head.fill = qRgb(255, 255, 0);
    double width = 0;
    for (int c = 0; c < cols; ++c) {
        sheet.text(row, c, cmp.head(c), &head);
        // Columns beyond the end of widthTwips get width 0.
        const int w = c < int(widthTwips.size()) ? widthTwips[size_t(c)] : 0;
        sheet.column(c, w, cmp.colHidden(c));
        // Only visible columns add to the width that chooses the page orientation.
        if (!cmp.colHidden(c)) width += w;
    }
    const int headRow = row++;
    const auto isPrice = [&cmp](int c) {
        return c >= Comparison::FirstSuppCol && c <= cmp.lastSupplierCol();
    };
    // Grid row 0 is skipped; the head texts come from cmp.head instead.
    for (int r = 1; r < cmp.rows(); ++r) {
        if (cmp.rowHidden(r)) continue;
        for (int c = 0; c < cols; ++c) {
            const QString text = cmp.text(r, c);
            if (text.isEmpty()) continue;
            bool ok = false;
            // Only supplier columns are parsed. Text there that is not a number, and every other
            // column, is written as text.
            const double v = isPrice(c) ? text.trimmed().toDouble(&ok) : 0;
            if (!ok) {
                sheet.text(row, c, text);
                continue;
            }
            XlsxStyle s;
            s.numberFormat = QStringLiteral("General");
            if (withCues) {
                const bool lowest = cues->lowest(r, c);
                if (lowest) {
                    s.bold = true;
                    s.fontColor = qRgb(0, 128, 0);
                }
                // A chosen cell that is also the lowest is light yellow; a chosen cell that is not
                // the lowest is orange.
                if (cues->chosen(r, c)) s.fill = lowest ? qRgb(255, 255, 192) : qRgb(255, 192, 128);
                const int trend = cues->trend(r, c);
                // The arrow is a literal suffix in the number format, so the cell keeps its
                // numeric value.
                if (trend > 0) s.numberFormat += QStringLiteral("\" ▲\"");
                if (trend < 0) s.numberFormat += QStringLiteral("\" ▼\"");
            }
            sheet.number(row, c, v, s);
        }
        ++row;
    }
    // The filter ends at the last data row, or at the head row itself when no rows were written.
    if (cols > 0) sheet.filter(headRow, 0, std::max(headRow, row - 1), cols - 1);
    sheet.freezeBelow(headRow);
    sheet.repeatOnPrintedPages(headRow);
    // A4 portrait gives 11906 - 2 x 1440 twips between the margins.
    sheet.setUpPage(width > 11906 - 2 * 1440 ? Orientation::Landscape : Orientation::Portrait,
                    QSizeF(11906, 16838), kTitle);
    sheet.finish();
}

}  // namespace gridsheet
