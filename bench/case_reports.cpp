// Reports C, D and F built whole, decoration included, as the preview window gets them; report F
// from the main window's button to its first page on the screen.
#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench.h"
#include "compare/reports.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/reportspreview.h"
#include "platform/widgets/wrapbutton.h"
#include "report/reportoutput.h"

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
    Report report;
    frmPrintSign frm(env.ctx);
    frm.view(report);
    const ReportOutcome r = reports::print(letter, env.ctx, c, GridSnapshot{}, report);
    const double seconds = t.seconds();
    std::fprintf(stderr, "%s: built=%d, %d page(s)\n", name, int(r.built), frm.document().pageCount());
    return seconds;
}

// The preview window on the screen with a page drawn, if any.
frmPrintSign* shownPreview() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* p = qobject_cast<frmPrintSign*>(w);
        if (p && p->isVisible() && p->currentPage() >= 1 && !p->shownImage().isNull()) return p;
    }
    return nullptr;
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

// The same over thirteen months: the period and the twelve before it.
SPC_BENCH_CASE("report-f-year") {
    CriteriaValue c = benchCriteria(env);
    c.dateB = env.periodBegin.addMonths(-12);
    c.dateBText = c.storedB();
    return timeReport(env, "report-f-year", "F", c);
}

// The button of report F in the main window until the preview shows the first page; then, once the
// report is complete, the slowest of a few turns to far pages.
SPC_BENCH_CASE("report-f-first-page") {
    fmSPCQ31 w(env.g);
    w.show();
    w.txtPODateB->setText(env.dateB());
    w.txtPODateE->setText(env.dateE());
    QApplication::processEvents();
    double first = -1, worstTurn = 0;
    int pages = 0;
    BenchTimer t;
    QTimer poll;
    poll.setInterval(0);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        frmPrintSign* p = shownPreview();
        if (!p) return;
        if (first < 0) first = t.seconds();
        if (!p->document().ended()) return;
        poll.stop();
        pages = p->document().pageCount();
        for (int page : {pages, 1, pages / 2, pages - 1, 2, pages / 3}) {
            BenchTimer turn;
            p->showPage(page);
            worstTurn = std::max(worstTurn, turn.seconds());
        }
        p->cmdExit_Click();
    });
    poll.start();
    w.cmdPrintF->click();
    poll.stop();
    std::fprintf(
        stderr,
        "report-f-first-page: %d pages, whole report and preview closed after %.3f s, slowest turn %.4f s\n",
        pages, t.seconds(), worstTurn);
    return first;
}

// Report F as a spreadsheet: the report value made without a window and written to .xlsx as it
// grows, as spcq31-report --xlsx writes it.
SPC_BENCH_CASE("xlsx-f") {
    QTemporaryDir dir;
    BenchTimer t;
    Report report;
    XlsxReportWriter xlsx(report, dir.filePath("f.xlsx"));
    report.setFollower([&xlsx] { xlsx.catchUp(); });
    const ReportOutcome r = reports::print("F", env.ctx, benchCriteria(env), GridSnapshot{}, report);
    const double built = t.seconds();
    xlsx.finish();
    const double seconds = t.seconds();
    std::fprintf(stderr, "xlsx-f: built=%d in %.3f s, %llu rows, %lld bytes, file written %.3f s after\n",
                 int(r.built), built, static_cast<unsigned long long>(report.rowCount()),
                 QFileInfo(dir.filePath("f.xlsx")).size(), seconds - built);
    return seconds;
}
