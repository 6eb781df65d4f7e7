#include "compare/reportg.h"

#include <cmath>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "data/conversions.h"
#include "report/report.h"

namespace {
QString money(double v) {
    return plainNumber(v);
}

// The mean to the cent.
QString meanText(double v) {
    return plainNumber(std::round(v * 100) / 100);
}

struct Column {
    const char* title;
    const char* spec;    // alignment, width in twips, "~" for one line
    const char* number;  // spreadsheet format of a number column, else null
};
constexpr const char* kMoney = "General";
constexpr const char* kSigned = "+0.0;-0.0;0";
constexpr const char* kPercent = "0.0";
const Column kColumns[] = {
    {"代號", "<1100", nullptr},        {"物料名稱", "<1900~", nullptr}, {"單位", "<600", nullptr},
    {"決標廠商", "<1200~", nullptr},   {"決標價", ">1000", kMoney},     {"最低價", ">1000", kMoney},
    {"最低價廠商", "<1200~", nullptr}, {"均價", ">1000", kMoney},       {"最高價", ">1000", kMoney},
    {"上期決標價", ">1100", kMoney},   {"較最低價%", ">1000", kSigned}, {"為均價%", ">900", kPercent},
    {"較上期%", ">900", kSigned}};
constexpr int kColumnCount = int(std::size(kColumns));

// The columns, the widths scaled down when the landscape page is narrower.
ReportTable tableFor(double usable) {
    double total = 0;
    for (const Column& c : kColumns) total += QString::fromLatin1(c.spec).mid(1).remove('~').toDouble();
    const double scale = total > usable && usable > 0 ? usable / total : 1.0;
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    for (const Column& c : kColumns) {
        const QString spec = QString::fromLatin1(c.spec);
        ReportColumn col;
        col.title = QString::fromUtf8(c.title);
        col.spec.align = spec.startsWith('>') ? TextAlign::Right : TextAlign::Left;
        col.spec.oneLine = spec.endsWith('~');
        col.spec.width = int(std::floor(spec.mid(1).remove('~').toDouble() * scale));
        if (c.number) {
            col.kind = CellKind::Number;
            col.numberFormat = QString::fromLatin1(c.number);
        }
        t.columns.push_back(col);
    }
    return t;
}

QString average(const std::vector<DecisionLine>& lines, bool DecisionLine::*has, double DecisionLine::*value,
                bool sign, int* count = nullptr) {
    double sum = 0;
    int n = 0;
    for (const DecisionLine& l : lines)
        if (l.*has) {
            sum += l.*value;
            ++n;
        }
    if (count) *count = n;
    if (n == 0) return QStringLiteral("-");
    return (sign ? signedPercentText(sum / n) : percentText(sum / n)) + "%";
}

// The lines above the table: the criteria and the previous period.
QStringList analysisHeadings(DataContext& ctx, const CriteriaValue& c, const DecisionSupport& ds) {
    QStringList h;
    h << "報價有效日期:" + c.dateBText + "～" + c.dateEText;
    if (!c.deptNo.isEmpty())
        h << "部門別:" + c.deptNo + (c.deptName.isEmpty() ? QString() : "-" + c.deptName);
    if (!c.stkNoB.isEmpty() || !c.stkNoE.isEmpty()) h << "物料代號:" + c.stkNoB + "～" + c.stkNoE;
    if (!c.lType.isEmpty()) h << "大類別:" + c.lType;
    if (c.supplierLed()) {
        QStringList codes;
        for (const QString& s : c.suppNo)
            if (!s.isEmpty()) codes << s;
        h << "比較廠商:" + codes.join(',');
    }
    h << (ds.previousBegin().isValid()
              ? "上期報價期間:" + DBDateDisp(ctx, QDateTime(ds.previousBegin(), QTime())) + "～" +
                    DBDateDisp(ctx, QDateTime(ds.previousEnd(), QTime()))
              : QStringLiteral("上期報價期間:無"));
    return h;
}

// The printed cells of one decided item.
QStringList analysisCells(const DecisionLine& l) {
    return {l.code,
            l.name,
            l.unit,
            l.chosenSupp,
            l.chosenPrice,
            money(l.lowest),
            l.lowestSupp,
            meanText(l.mean),
            money(l.highest),
            l.hasPrevious ? money(l.previous) : QString(),
            l.hasVsLowest ? signedPercentText(l.vsLowest) : QString(),
            l.hasOfMean ? percentText(l.ofMean) : QString(),
            l.hasVsPrevious ? signedPercentText(l.vsPrevious) : QString()};
}

// The page layout: headings, one table row per decided item, the closing lines.
void writeAnalysis(DataContext& ctx, Report& r, const QStringList& headings,
                   const std::vector<DecisionLine>& lines, const QStringList& totals) {
    r.setTitle(reports::kDecisionAnalysis);
    r.setFrame(ctx);
    r.setCsvColumns(kColumnCount);
    r.setOrientation(Orientation::Landscape);
    r.setFontSize(12);
    r.setAlignment(TextAlign::Left);
    for (const QString& h : headings) r.addLine(h);

    r.addGap(200);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(9);
    r.addTable(tableFor(r.usableWidth()));
    for (const DecisionLine& l : lines) r.addRow(analysisCells(l));
    r.addGap(200);
    r.setAlignment(TextAlign::Left);
    r.setFontSize(10);
    for (const QString& s : totals) r.addLine(s);
    r.end();
}
}  // namespace

namespace reports {

QStringList decisionTotals(const std::vector<DecisionLine>& lines) {
    int lowest = 0;
    for (const DecisionLine& l : lines)
        if (l.chosen == l.lowest) ++lowest;
    const int n = int(lines.size());
    int withPrevious = 0;
    const QString vsPrevious =
        average(lines, &DecisionLine::hasVsPrevious, &DecisionLine::vsPrevious, true, &withPrevious);
    return {
        QStringLiteral("決標 %1 項:最低價決標 %2 項,非最低價決標 %3 項").arg(n).arg(lowest).arg(n - lowest),
        QStringLiteral("平均高於最低價 %1,平均為均價之 %2")
            .arg(average(lines, &DecisionLine::hasVsLowest, &DecisionLine::vsLowest, true),
                 average(lines, &DecisionLine::hasOfMean, &DecisionLine::ofMean, false)),
        QStringLiteral("較上期決標價平均 %1(有上期決標價者 %2 項)").arg(vsPrevious).arg(withPrevious)};
}

ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, const Comparison& cmp,
                     const DecisionSupport& ds, Report& r) {
    const std::vector<DecisionLine> lines = ds.lines(cmp);
    writeAnalysis(ctx, r, analysisHeadings(ctx, c, ds), lines, decisionTotals(lines));
    ReportOutcome out;
    out.built = true;
    return out;
}

ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    ReportOutcome out;
    r.setTitle(kDecisionAnalysis);
    CriteriaChecks checks(ctx);
    const CheckOutcome dc = checks.DataCheck(c.dateBText, c.dateEText);
    if (!dc.pass) {
        out.status = dc.message;
        return out;
    }
    if (!c.dateB.isValid() || !c.dateE.isValid()) {
        out.status = QStringLiteral("日期格式錯誤");
        return out;
    }
    if (hooks.busy) hooks.busy();
    Comparison cmp(ctx);
    QString status;
    cmp.setStatus([&status](const QString& m) { status = m; });
    if (hooks.progress) cmp.setProgress(hooks.progress);
    // "顯示所有的廠商" is checked when the window opens; hidden columns count all the same.
    if (cmp.build(c, true)) {
        out.status = status;
        out.failures = cmp.failures();
        return out;
    }
    DecisionSupport ds(ctx);
    ds.load(cmp);
    out = printG(ctx, c, cmp, ds, r);
    out.failures = cmp.failures();
    return out;
}

}  // namespace reports
