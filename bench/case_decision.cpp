// Decision support on large data: the grid's cues and summary, report G and one item's price history.
#include <cstdio>
#include <ctime>

#include "bench.h"
#include "compare/columnsizing.h"
#include "compare/comparison.h"
#include "compare/decisionsupport.h"
#include "compare/pricehistory.h"
#include "compare/reports.h"
#include "compare/savings.h"
#include "data/conversions.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/reportspreview.h"
#include "platform/twips.h"

namespace {
// CPU seconds of this thread: on a busy machine a steadier measure of a share than the wall clock.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

CriteriaValue wholePeriod(BenchEnv& env) {
    CriteriaFields f;
    f.poDateB = DBDateDisp(env.ctx, QDateTime(env.periodBegin, QTime(0, 0)));
    f.poDateE = DBDateDisp(env.ctx, QDateTime(env.periodEnd, QTime(0, 0)));
    return parseCriteria(env.ctx, f);
}
}  // namespace

// grid-item-led with the cues and the summary as the window does it: the previous period's prices
// read beside the build, then the marks and the summary. Prints the share the cues add to the build.
SPC_BENCH_CASE("grid-cues") {
    const CriteriaValue c = wholePeriod(env);
    BenchTimer t;
    const double cpu0 = threadCpuSeconds();
    Comparison cmp(env.ctx);
    TextWidthCache widths(layoutFont(QStringLiteral("新細明體"), 12));
    ComparisonGridModel model(cmp);
    model.clear();
    PreviousPricesReader previous(env.ctx, c);
    cmp.build(c, true);
    model.reload();
    // The window sizes its columns as it shows the build.
    contentWidths(cmp, [&widths](const QString& s) { return widths.cellTwips(s); });
    const double build = t.seconds();
    const double cpu1 = threadCpuSeconds();
    BenchTimer cues;
    DecisionSupport ds(env.ctx);
    model.setCues(&ds);
    ds.load(cmp, previous.take());
    const QString summary = decidedText(ds.summary()) + " " + notLowestText(ds.summary()) + " " +
                            ofMeanText(ds.summary()) + " " + changeText(ds.summary());
    const double added = cues.seconds();
    const double cpu2 = threadCpuSeconds();
    // And one decision followed: 自動決價 and the summary again.
    cmp.autoSelect();
    BenchTimer again;
    ds.refresh(cmp);
    model.decisionsChanged();
    const double refresh = again.seconds();
    // The summary line's savings, as the window tells them after each decision.
    BenchTimer line;
    const QString savings = savingsText(gridSavings(env.ctx, cmp, ds));
    const double lineSeconds = line.seconds();
    std::fprintf(stderr,
                 "grid-cues: build %.3f s, cues %.3f s (+%.1f %%), refresh after a decision %.3f s, the "
                 "line's savings %.3f s\n",
                 build, added, build > 0 ? added / build * 100 : 0, refresh, lineSeconds);
    std::fprintf(stderr, "grid-cues: %s\n", qPrintable(savings));
    std::fprintf(stderr,
                 "grid-cues: processor time of the building thread: build %.3f s, cues %.3f s (+%.1f %%)\n",
                 cpu1 - cpu0, cpu2 - cpu1, cpu1 > cpu0 ? (cpu2 - cpu1) / (cpu1 - cpu0) * 100 : 0);
    std::fprintf(stderr, "grid-cues: previous period %s, %s\n",
                 qPrintable(ds.previousBegin().toString("yyyy/MM/dd")), qPrintable(summary));
    return build + added;
}

// Report G from the saved decisions of the whole period, decoration included.
SPC_BENCH_CASE("report-g") {
    const CriteriaValue c = wholePeriod(env);
    BenchTimer t;
    const double cpu0 = threadCpuSeconds();
    Report report;
    frmPrintSign frm(env.ctx);
    frm.view(report);
    const ReportOutcome r = reports::print("G", env.ctx, c, GridSnapshot{}, report);
    const double seconds = t.seconds();
    std::fprintf(stderr, "report-g: built=%d, %d page(s), processor time %.3f s\n", int(r.built),
                 frm.document().pageCount(), threadCpuSeconds() - cpu0);
    return seconds;
}

// The history window's data for the item with the most quotations.
SPC_BENCH_CASE("price-history") {
    Recordset rs =
        env.ctx.conn().query("select STKNo from SUPP_PO group by STKNo order by count(*) desc, STKNo");
    PriceHistoryRequest r;
    r.stkNo = rs.eof() ? QString() : rs.text(0);
    rs.close();
    r.criteria = wholePeriod(env);
    BenchTimer t;
    const PriceHistory h = loadPriceHistory(env.ctx, r);
    const double seconds = t.seconds();
    size_t points = 0;
    for (const PriceSeries& s : h.series) points += s.points.size();
    std::fprintf(stderr, "price-history: item %s, %zu period(s), %zu supplier(s), %zu point(s)\n",
                 qPrintable(r.stkNo), h.periods.size(), h.series.size(), points);
    return seconds;
}
