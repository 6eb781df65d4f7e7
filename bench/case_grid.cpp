// The comparison grid on large data: building it both ways, the automatic decision and the save.
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

#include "bench.h"
#include "compare/columnsizing.h"
#include "compare/comparison.h"
#include "compare/decisionsupport.h"
#include "compare/gridsheet.h"
#include "data/awardaudit.h"
#include "data/conversions.h"
#include "mainwindow/comparisongridmodel.h"
#include "platform/twips.h"

namespace {
CriteriaValue periodOf(BenchEnv& env) {
    CriteriaFields f;
    f.poDateB = DBDateDisp(env.ctx, QDateTime(env.periodBegin, QTime(0, 0)));
    f.poDateE = DBDateDisp(env.ctx, QDateTime(env.periodEnd, QTime(0, 0)));
    return parseCriteria(env.ctx, f);
}

QString periodWhere(BenchEnv& env) {
    return " where PODateB = " + QuotDate(env.ctx, env.dateB()) +
           " and PODateE = " + QuotDate(env.ctx, env.dateE());
}

// The grid as the window builds and shows it: model, column widths from the font, table for the view.
struct ShownGrid {
    Comparison cmp;
    TextWidthCache widths{layoutFont(QStringLiteral("新細明體"), 12)};
    ComparisonGridModel model{cmp};
    std::vector<int> widthTwips;
    explicit ShownGrid(BenchEnv& env) : cmp(env.ctx) {
        cmp.setStatus([](const QString& m) { std::fprintf(stderr, "[status] %s\n", qPrintable(m)); });
    }
    bool build(const CriteriaValue& c) {
        model.clear();
        const bool cancel = cmp.build(c, true);
        model.reload();
        widthTwips = contentWidths(cmp, [this](const QString& s) { return widths.cellTwips(s); });
        return !cancel;
    }
};

void report(const char* name, const ShownGrid& g) {
    std::fprintf(stderr, "%s: %d rows (%d shown), %d columns, %zu quotations\n", name, g.cmp.rows() - 1,
                 g.model.rowCount(), g.cmp.cols(), g.cmp.quotations().size());
}

int changes(const Comparison& cmp) {
    return cmp.changedQuotations();
}
}  // namespace

// No supplier, no item criterion: every item and every supplier of the period.
SPC_BENCH_CASE("grid-item-led") {
    BenchTimer t;
    ShownGrid g(env);
    g.build(periodOf(env));
    const double s = t.seconds();
    report("grid-item-led", g);
    return s;
}

// Five suppliers entered, no item criterion.
SPC_BENCH_CASE("grid-supplier-led") {
    CriteriaValue c = periodOf(env);
    Recordset rs =
        env.ctx.conn().query("select distinct SuppNo from SUPP_PO" + periodWhere(env) + " order by SuppNo");
    for (int i = 0; i < 5 && !rs.eof(); ++i, rs.moveNext()) c.suppNo[i] = rs.text(0);
    rs.close();
    BenchTimer t;
    ShownGrid g(env);
    g.build(c);
    const double s = t.seconds();
    report("grid-supplier-led", g);
    return s;
}

// 自動決價 over the grid of the period.
SPC_BENCH_CASE("auto-decision") {
    ShownGrid g(env);
    const CriteriaValue c = periodOf(env);
    g.build(c);
    BenchTimer t;
    g.cmp.autoSelect();
    g.model.decisionsChanged();
    const double s = t.seconds();
    std::fprintf(stderr, "auto-decision: %d changed quotations\n", changes(g.cmp));
    return s;
}

namespace {
// 50,000 changed decisions with a department given: the flags in the database are first set so
// that the automatic decision differs from them in exactly that many quotations. `logged`: with the
// award log records of the changes, as the program always writes them.
// The award log's triggers on SUPP_PO off while it lives, where the database keeps the log and
// `off` is asked: PostgreSQL's replica role (the benchmark's login is the owner), SQLite's triggers
// dropped and made again.
struct TriggersOff {
    TriggersOff(BenchEnv& env, bool off) : db(env.ctx.conn()) {
        if (!off || !awardaudit::guarded(db)) return;
        pg = db.isPostgres();
        if (pg) {
            db.execute(QStringLiteral("SET session_replication_role = replica"));
            return;
        }
        for (Recordset rs =
                 db.query(QStringLiteral("select name , sql from sqlite_master where type = 'trigger' "
                                         "and upper ( tbl_name ) = 'SUPP_PO'"));
             !rs.eof(); rs.moveNext())
            triggers << rs.text(0) << rs.text(1);
        for (qsizetype i = 0; i < triggers.size(); i += 2) db.execute("DROP TRIGGER " + triggers[i]);
    }
    ~TriggersOff() {
        try {
            if (pg) db.execute(QStringLiteral("RESET session_replication_role"));
            for (qsizetype i = 1; i < triggers.size(); i += 2) db.execute(triggers[i]);
        } catch (...) {
        }
    }
    DbConnection& db;
    bool pg = false;
    QStringList triggers;
};

double saveCase(BenchEnv& env, bool logged) {
    constexpr int kWanted = 50000;
    CriteriaValue c = periodOf(env);
    c.deptNo = env.ctx.conn()
                   .query("select DeptNo from SUPP_PO" + periodWhere(env) +
                          " group by DeptNo order by count(*) desc")
                   .text(0);
    DbConnection& db = env.ctx.conn();
    {
        db.execute("update SUPP_PO set BestBuy = ''" + periodWhere(env) +
                   " and DeptNo = " + QuotStrClean(c.deptNo));
        ShownGrid g(env);
        g.build(c);
        g.cmp.autoSelect();
        // Now every chosen quotation differs; make the rest of the difference (or take some away).
        const auto& po = g.cmp.quotations();
        int have = changes(g.cmp);
        QStringList flip;
        for (const Quotation& q : po) {
            if (have == kWanted) break;
            const bool chosen = q.bestBuyEdit == "Y";
            if (have < kWanted && !chosen) {
                flip << plainNumber(q.rno);
                ++have;
            } else if (have > kWanted && chosen) {
                flip << plainNumber(q.rno);
                --have;
            }
        }
        DbTransaction tx(db);
        for (qsizetype i = 0; i < flip.size(); i += 500)
            db.execute("update SUPP_PO set BestBuy = 'Y' where RNo in (" + flip.mid(i, 500).join(",") + ")");
        tx.commit();
    }
    // Against a year of log; the set-up's own changes are in it before the clock starts.
    benchFillLogYear(env);
    ShownGrid g(env);
    g.build(c);
    g.cmp.autoSelect();
    const int n = changes(g.cmp);
    g.cmp.setLogAwards(logged);
    g.cmp.setUser(QStringLiteral("BENCH"));
    // Where the database keeps the log, the flags alone are written with its triggers off.
    const TriggersOff off(env, !logged);
    BenchTimer t;
    const Comparison::SaveResult sent = g.cmp.save(db);
    const double s = t.seconds();
    std::fprintf(
        stderr, "%s: department %s, %d changed decisions, %d items, %d rows written, %d log records\n",
        logged ? "save-logged" : "save", qPrintable(c.deptNo), n, sent.items, sent.rows, sent.logged);
    return s;
}
}  // namespace

// The flags alone, the measure the log's cost is taken against.
SPC_BENCH_CASE("save") {
    return saveCase(env, false);
}

SPC_BENCH_CASE("save-logged") {
    return saveCase(env, true);
}

// The item-led grid of the period with its cues written as a spreadsheet (匯出Excel); the build and
// the cues are not counted.
SPC_BENCH_CASE("xlsx-grid") {
    ShownGrid g(env);
    g.build(periodOf(env));
    DecisionSupport cues(env.ctx);
    cues.load(g.cmp);
    QTemporaryDir dir;
    BenchTimer t;
    gridsheet::write(g.cmp, g.widthTwips, &cues, dir.filePath("grid.xlsx"));
    const double s = t.seconds();
    report("xlsx-grid", g);
    std::fprintf(stderr, "xlsx-grid: %lld bytes\n", QFileInfo(dir.filePath("grid.xlsx")).size());
    return s;
}
