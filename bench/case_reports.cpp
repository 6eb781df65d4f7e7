// Reports C, D and F built whole, decoration included, as the preview window gets them.
#include <cstdio>

#include "bench.h"
#include "compare/reports.h"
#include "compare/reportspreview.h"

namespace {
QString firstText(BenchEnv& env, const QString& sql) {
    Recordset rs = env.ctx.conn().query(sql);
    return rs.eof() ? QString() : rs.text(0);
}

CriteriaValue benchCriteria(BenchEnv& env) {
    CriteriaFields f;
    f.poDateB = env.dateB();
    f.poDateE = env.dateE();
    return parseCriteria(env.ctx, f);
}

double timeReport(BenchEnv& env, const char* name, const QString& letter, const CriteriaValue& c) {
    BenchTimer t;
    frmPrintSign frm(env.ctx);
    PreviewTarget target(frm);
    const ReportOutcome r = reports::print(letter, env.ctx, c, GridSnapshot{}, target);
    const double seconds = t.seconds();
    std::fprintf(stderr, "%s: built=%d, %d page(s), %d buffer row(s)\n", name, int(r.built),
                 frm.vsp().pageCount(), frm.fgList().rows());
    return seconds;
}
}  // namespace

// One item class of the period: every item by every supplier that quoted one of them.
SPC_BENCH_CASE("report-c") {
    CriteriaValue c = benchCriteria(env);
    c.lType = firstText(env, "select LTYPE from STK group by LTYPE order by count(*) desc, LTYPE");
    return timeReport(env, "report-c", "C", c);
}

// One supplier over six months of periods.
SPC_BENCH_CASE("report-d") {
    CriteriaValue c = benchCriteria(env);
    c.dateB = env.periodBegin.addMonths(-5);
    c.dateBText = c.storedB();
    c.suppNo[0] = firstText(env, "select SuppNo from SUPP_PO group by SuppNo order by count(*) desc, SuppNo");
    return timeReport(env, "report-d", "D", c);
}

// The last price of every supplier and item of the period.
SPC_BENCH_CASE("report-f") {
    return timeReport(env, "report-f", "F", benchCriteria(env));
}
