/*
 * Builds the decision analysis report. The printG that takes hooks checks the date texts, the
 * dates and the ranges, builds a Comparison, loads DecisionSupport and passes both to the other
 * printG. That printG reads the savings lines, writes the headings, a landscape table with one row
 * per decided item, and the total lines. kColumns gives every column its title, alignment, width
 * and spreadsheet format. A failed check returns an outcome with only its status set.
 */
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

// Means and amounts to the cent; "-0" shows as 0.
QString cents(double v) {
    return centsText(v);
}

struct Column {
    const char* title;
    // First character '<' means left and '>' means right, then the width, with a trailing '~' for
    // one line. For example, "<1500~" is left aligned, 1500 twips wide and kept on one line.
    const char* spec;    // alignment, width in twips, "~" for one line
    const char* number;  // spreadsheet format of a number column, else null
};
constexpr const char* kMoney = "General";
// Signed format with one decimal: positive values get a plus sign and zero shows as 0.
constexpr const char* kSigned = "+0.0;-0.0;0";
const Column kColumns[] = {
    {"代號", "<1000", nullptr},         {"物料名稱", "<1500~", nullptr}, {"報價數", "<800", nullptr},
    {"決標廠商", "<1100~", nullptr},    {"決標價", ">850", kMoney},      {"最低價", ">850", kMoney},
    {"均價", ">850", kMoney},           {"最高價", ">850", kMoney},      {"上期決標價", ">1000", kMoney},
    {"數量", ">800", kMoney},           {"較均價節省", ">1100", kMoney}, {"較均價%", ">800", kSigned},
    {"較上期節省", ">1100", kMoney},    {"較上期%", ">800", kSigned},    {"錯失節省", ">1000", kMoney},
    {"非最低價原因", "<1400~", nullptr}};
constexpr int kColumnCount = int(std::size(kColumns));

// The columns, the widths scaled down when the landscape page is narrower.
ReportTable tableFor(double usable) {
    double total = 0;
    // The natural widths add up to 15800 twips.
    for (const Column& c : kColumns) total += QString::fromLatin1(c.spec).mid(1).remove('~').toDouble();
    // Widths only ever shrink, and a usable width of 0 or less keeps them as they are. For
    // example, with 14000 usable the scale is about 0.886, and 1500 becomes floor(1329.1) = 1329.
    const double scale = total > usable && usable > 0 ? usable / total : 1.0;
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    t.repeatColumns = 2;  // 代號, 物料名稱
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

// The lines above the table: the criteria, the previous period and the baselines.
QStringList analysisHeadings(DataContext& ctx, const CriteriaValue& c, const DecisionSupport& ds) {
    QStringList h;
    h << "報價有效日期:" + c.dateBText + "～" + c.dateEText;
    if (!c.deptNo.isEmpty())
        h << "部門別:" + c.deptNo + (c.deptName.isEmpty() ? QString() : "-" + c.deptName);
    if (!c.stkNoB.isEmpty() || !c.stkNoE.isEmpty()) h << "物料代號:" + c.stkNoB + "～" + c.stkNoE;
    if (!c.lType.isEmpty()) h << "大類別:" + c.lType;
    // Only supplier-led criteria list their compared suppliers, and empty codes are left out.
    if (c.supplierLed()) {
        QStringList codes;
        for (const QString& s : c.suppNo)
            if (!s.isEmpty()) codes << s;
        h << "比較廠商:" + codes.join(',');
    }
    // The previous period shows as none when DecisionSupport has no valid previous begin.
    h << (ds.previousBegin().isValid()
              ? "上期報價期間:" + DBDateDisp(ctx, QDateTime(ds.previousBegin(), QTime())) + "～" +
                    DBDateDisp(ctx, QDateTime(ds.previousEnd(), QTime()))
              : QStringLiteral("上期報價期間:無"));
    h << QStringLiteral(
        "比較基準:均價 = 本期各廠商有報價者之平均(未報價者不計,0 計入);上期 = 上期報價期間"
        "之決標價;最低價 = 本期最低報價");
    h << QStringLiteral(
        "節省金額 = (基準價 - 決標價) × 數量(PONum),高於基準者為負數;錯失節省 = (決標價 - "
        "最低價) × 數量;報價數標「單一」者僅一家報價");
    return h;
}

// The printed cells of one decided item.
QStringList analysisCells(const SavingsLine& l) {
    const DecisionLine& d = l.d;
    // An empty cell stands for a value that does not apply to the line.
    const QString none;
    return {d.code,
            d.name,
            l.single() ? QStringLiteral("1 單一") : QString::number(l.quotes),
            d.chosenSupp,
            d.chosenPrice,
            money(d.lowest),
            cents(d.mean),
            money(d.highest),
            d.hasPrevious ? money(d.previous) : none,
            l.hasQty ? money(l.qty) : none,
            l.hasQty ? cents(l.vsMean) : none,
            l.hasVsMeanPct ? signedPercentText(l.vsMeanPct) : none,
            l.hasQty && l.hasVsPrevious ? cents(l.vsPrevious) : none,
            l.hasVsPreviousPct ? signedPercentText(l.vsPreviousPct) : none,
            l.notLowest && l.hasQty ? cents(l.missed) : none,
            l.notLowest ? (l.reason.isEmpty() ? QStringLiteral("(未填)") : l.reason) +
                              (l.note.isEmpty() ? QString() : ":" + l.note)
                        : none};
}

// The page layout: headings, one table row per decided item, the closing lines.
void writeAnalysis(DataContext& ctx, Report& r, const QStringList& headings,
                   const std::vector<SavingsLine>& lines, const QStringList& totals) {
    // Each font size and alignment applies to the lines added after it, so headings, table and
    // totals each set their own.
    r.setTitle(reports::kDecisionAnalysis);
    r.setFrame(ctx);
    // The CSV width matches the sixteen table columns and cells.
    r.setCsvColumns(kColumnCount);
    r.setOrientation(Orientation::Landscape);
    r.setFontSize(12);
    r.setAlignment(TextAlign::Left);
    for (const QString& h : headings) r.addLine(h);

    r.addGap(200);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(9);
    // The orientation is set first, so usableWidth here is the landscape width that tableFor fits
    // the columns to.
    r.addTable(tableFor(r.usableWidth()));
    for (const SavingsLine& l : lines) r.addRow(analysisCells(l));
    r.addGap(200);
    r.setAlignment(TextAlign::Left);
    r.setFontSize(10);
    for (const QString& s : totals) r.addLine(s);
    r.end();
}

// An amount with its share of the baseline.
QString amountOf(double amount, double base) {
    return amountText(amount, base);
}
}  // namespace

namespace reports {

QStringList savingsTotalLines(const SavingsTotals& t) {
    QStringList out;
    out << QStringLiteral("決標 %1 項:最低價決標 %2 項,非最低價決標 %3 項,單一報價 %4 項")
               .arg(t.items)
               .arg(t.atLowest)
               .arg(t.notLowest)
               .arg(t.single);
    // The line about items without a quantity appears only when there are any.
    if (t.withoutQty > 0) out << QStringLiteral("無數量者 %1 項不計入金額合計").arg(t.withoutQty);
    out << QStringLiteral("較均價節省合計 %1").arg(amountOf(t.vsMean, t.meanBase));
    out << QStringLiteral("較上期決標價節省合計 %1(有上期決標價者 %2 項)")
               .arg(amountOf(t.vsPrevious, t.previousBase))
               .arg(t.withPrevious);
    out << QStringLiteral("錯失節省合計 %1").arg(cents(t.missed));
    // One indented line per reason group, with unfilled reasons shown by their own mark.
    for (const SavingsTotals::ByReason& r : t.byReason)
        out << QStringLiteral("  原因 %1:%2 項,錯失節省 %3")
                   .arg(r.reason.isEmpty() ? QStringLiteral("(未填)") : r.reason)
                   .arg(r.items)
                   .arg(cents(r.missed));
    return out;
}

ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, const Comparison& cmp,
                     const DecisionSupport& ds, Report& r, const QString& notice) {
    const std::vector<SavingsLine> lines = readSavings(ctx, cmp, ds);
    QStringList headings = analysisHeadings(ctx, c, ds);
    // The notice goes after every other heading.
    if (!notice.isEmpty()) headings << notice;
    writeAnalysis(ctx, r, headings, lines, savingsTotalLines(savingsTotals(lines)));
    ReportOutcome out;
    // Only built is set here; status and failures keep their defaults.
    out.built = true;
    return out;
}

ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    ReportOutcome out;
    r.setTitle(kDecisionAnalysis);
    CriteriaChecks checks(ctx);
    // Checks run in a fixed order: the date texts, then date validity, then ranges. The first
    // failure returns its message.
    const CheckOutcome dc = checks.DataCheck(c.dateBText, c.dateEText);
    if (!dc.pass) {
        out.status = dc.message;
        return out;
    }
    if (!c.dateB.isValid() || !c.dateE.isValid()) {
        out.status = QStringLiteral("日期格式錯誤");
        return out;
    }
    if (const RangeOutcome ranges = checks.checkRanges(c); !ranges.pass) {
        out.status = ranges.message;
        return out;
    }
    // The busy hook runs only after every check has passed.
    if (hooks.busy) hooks.busy();
    Comparison cmp(ctx);
    QString status;
    // Keeps only the last status message the comparison sends.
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
    // The outcome is replaced as a whole, so failures are copied in afterwards.
    out = printG(ctx, c, cmp, ds, r);
    out.failures = cmp.failures();
    return out;
}

}  // namespace reports
