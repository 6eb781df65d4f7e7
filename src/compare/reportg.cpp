#include "compare/reportg.h"

#include <cmath>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "data/conversions.h"
#include "report/reportdocument.h"

namespace {
QString joinRow(const QStringList& cells) {
    return cells.join('|') + ';';
}

void line(ReportTarget& t, const QString& text) {
    t.doc().addLine(text);
    t.addFGLine(text);
}

QString money(double v) {
    return plainNumber(v);
}

// The mean to the cent.
QString meanText(double v) {
    return plainNumber(std::round(v * 100) / 100);
}

struct Column {
    const char* title;
    const char* spec;  // alignment, width in twips, "~" for one line
};
const Column kColumns[] = {{"代號", "<1100"},        {"物料名稱", "<1900~"}, {"單位", "<600"},
                           {"決標廠商", "<1200~"},   {"決標價", ">1000"},    {"最低價", ">1000"},
                           {"最低價廠商", "<1200~"}, {"均價", ">1000"},      {"最高價", ">1000"},
                           {"上期決標價", ">1100"},  {"較最低價%", ">1000"}, {"為均價%", ">900"},
                           {"較上期%", ">900"}};
constexpr int kColumnCount = int(std::size(kColumns));

// The format string, the widths scaled down when the landscape page is narrower.
QString formatFor(double usable) {
    double total = 0;
    for (const Column& c : kColumns) total += QString::fromLatin1(c.spec).mid(1).remove('~').toDouble();
    const double scale = total > usable && usable > 0 ? usable / total : 1.0;
    QStringList f;
    for (const Column& c : kColumns) {
        const QString spec = QString::fromLatin1(c.spec);
        const bool oneLine = spec.endsWith('~');
        const double w = spec.mid(1).remove('~').toDouble();
        f << spec.left(1) + QString::number(int(std::floor(w * scale))) + (oneLine ? "~" : "");
    }
    return joinRow(f);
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
void writeAnalysis(ReportTarget& t, const QStringList& headings, const std::vector<DecisionLine>& lines,
                   const QStringList& totals) {
    t.setHeader(reports::kDecisionAnalysis);
    t.resetPage(kColumnCount);
    ReportDocument& d = t.doc();
    d.setSeparators("|", ";");
    d.setOrientation(Orientation::Landscape);
    d.startDoc();
    d.setFontSize(12);
    d.setAlignment(TextAlign::Left);
    for (const QString& h : headings) line(t, h);

    d.addGap(200);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(9);
    QStringList titles;
    for (const Column& col : kColumns) titles << QString::fromUtf8(col.title);
    const QString title = joinRow(titles);
    d.addTable(formatFor(d.usableWidth()), title, QColor(255, 255, 0));
    t.addFGLine(title);
    for (const DecisionLine& l : lines) {
        const QString row = joinRow(analysisCells(l));
        d.addTableRow(row);
        t.addFGLine(row);
    }
    d.addGap(200);
    d.setAlignment(TextAlign::Left);
    d.setFontSize(10);
    for (const QString& s : totals) line(t, s);
    d.endDoc();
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
                     const DecisionSupport& ds, ReportTarget& t) {
    const std::vector<DecisionLine> lines = ds.lines(cmp);
    writeAnalysis(t, analysisHeadings(ctx, c, ds), lines, decisionTotals(lines));
    ReportOutcome out;
    out.built = true;
    return out;
}

ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    ReportOutcome out;
    t.setHeader(kDecisionAnalysis);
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
    out = printG(ctx, c, cmp, ds, t);
    out.failures = cmp.failures();
    return out;
}

}  // namespace reports
