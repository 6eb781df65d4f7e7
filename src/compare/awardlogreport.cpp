/*
 * Builds the award-change log report: the criteria dates are checked, the log entries of the
 * period and department are read, and they are laid out as one row each in a landscape table
 * scaled to the page width, followed by a count line. awardLogTitles and awardLogCells give the
 * same titles and cell texts in kColumns order, so rows can be had without building a report.
 */
#include "compare/awardlogreport.h"

#include <cmath>

#include "compare/criteria.h"
#include "data/conversions.h"
#include "report/report.h"

namespace {
struct Column {
    const char* title;
    int width;
    bool right;
};
// The order here must match the cell order in awardLogCells.
const Column kColumns[] = {{"時間", 1900, false},       {"使用者", 800, false},      {"部門", 700, false},
                           {"物料代號", 1100, false},   {"原決標廠商", 1100, false}, {"原價", 800, true},
                           {"新決標廠商", 1100, false}, {"新價", 800, true},         {"方式", 900, false},
                           {"原因", 1300, false},       {"說明", 2400, false}};

QString priceText(const QVariant& v) {
    // A null or invalid price gives an empty cell, not 0.
    return v.isNull() || !v.isValid() ? QString() : plainNumber(v.toDouble());
}
}  // namespace

namespace reports {

QStringList awardLogTitles() {
    QStringList t;
    for (const Column& c : kColumns) t << QString::fromUtf8(c.title);
    return t;
}

// A side with no supplier shows an empty price, whatever its price value holds.
QStringList awardLogCells(const awardlog::Entry& e) {
    return {e.time,
            e.userId,
            e.deptNo,
            e.stkNo,
            e.before.suppNo,
            e.before.suppNo.isEmpty() ? QString() : priceText(e.before.price),
            e.after.suppNo,
            e.after.suppNo.isEmpty() ? QString() : priceText(e.after.price),
            awardlog::howLabel(e.how),
            e.reason,
            e.note};
}

ReportOutcome printAwardLog(DataContext& ctx, const CriteriaValue& c, Report& r) {
    ReportOutcome out;
    r.setTitle(kAwardLog);
    // When the dates fail, the outcome carries the check's message with built still false, and
    // only the title has been set.
    const CheckOutcome dc = CriteriaChecks(ctx).DataCheck(c.dateBText, c.dateEText);
    if (!dc.pass) {
        out.status = dc.message;
        return out;
    }
    const std::vector<awardlog::Entry> entries =
        awardlog::readPeriod(ctx, ctx.conn(), c.storedB(), c.storedE(), c.deptNo);
    r.setFrame(ctx);
    r.setCsvColumns(int(std::size(kColumns)));
    r.setOrientation(Orientation::Landscape);
    r.setFontSize(12);
    r.setAlignment(TextAlign::Left);
    r.addLine("報價有效日期:" + c.dateBText + "～" + c.dateEText);
    r.addLine(c.deptNo.isEmpty() ? QStringLiteral("部門別:全部") : "部門別:" + c.deptNo);
    r.addGap(200);
    r.setFontSize(9);
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    t.repeatColumns = 4;  // when, who, department and item
    double total = 0;
    for (const Column& col : kColumns) total += col.width;
    const double usable = r.usableWidth();
    // The widths sum to 12900; with 10000 usable the scale is about 0.775, so the 1900 column
    // becomes floor(1472.9) = 1472, and flooring keeps the total within the usable width. If
    // usable is zero or already wide enough, widths stay as given.
    const double scale = total > usable && usable > 0 ? usable / total : 1.0;
    for (const Column& col : kColumns) {
        ReportColumn rc;
        rc.title = QString::fromUtf8(col.title);
        rc.spec.align = col.right ? TextAlign::Right : TextAlign::Left;
        rc.spec.width = int(std::floor(col.width * scale));
        t.columns.push_back(rc);
    }
    r.addTable(t);
    for (const awardlog::Entry& e : entries) r.addRow(awardLogCells(e));
    r.addGap(200);
    r.setFontSize(10);
    // The count is of entries read, one per table row.
    r.addLine(QStringLiteral("共 %1 筆決標異動").arg(entries.size()));
    r.end();
    out.built = true;
    return out;
}

}  // namespace reports
