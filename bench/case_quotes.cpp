// Quotations in from suppliers on large data: request sheets out (rfq-L) and answers read back
// (import-L), each written as one change. The answers carry every undecided quotation of the period
// one higher; after the clock stops the old prices go back the same way, so the data stays as made.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <map>

#include "bench.h"
#include "data/quotationintake.h"
#include "quotes/quoteintake.h"
#include "quotes/requestsheet.h"

namespace {
struct Quote {
    QString supp, dept, item;
    double price;
};

std::vector<Quote> periodQuotes(BenchEnv& env) {
    std::vector<Quote> out;
    for (const QStringList& r : intakesql::rowsBound(
             env.ctx.conn(),
             QStringLiteral(
                 "select SuppNo, DeptNo, STKNo, POPrice from SUPP_PO where PODateB = ? and PODateE = ? "
                 "and upper(coalesce(BestBuy, '')) <> 'Y' order by SuppNo, DeptNo, STKNo"),
             {env.dateB() + " 00:00:00", env.dateE() + " 00:00:00"}))
        out.push_back({r[0], r[1], r[2], r[3].toDouble()});
    return out;
}

// One CSV of every quotation given, `delta` added to each price.
void writeCsv(const QString& path, const std::vector<Quote>& quotes, double delta, BenchEnv& env) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    QByteArray out =
        "報價期間," + env.dateB().toUtf8() + ",至," + env.dateE().toUtf8() + "\n代號,單價,廠商代號,部門別\n";
    for (const Quote& q : quotes)
        out += (q.item + "," + QString::number(q.price + delta, 'f', 4) + "," + q.supp + "," + q.dept + "\n")
                   .toUtf8();
    f.write(out);
}

double importFiles(BenchEnv& env, const QStringList& files, quotes::IntakeCounts& total) {
    BenchTimer t;
    for (const QString& file : files) {
        quotes::QuoteIntake in(env.ctx);
        in.read(file);
        in.check(env.ctx.conn());
        const quotes::IntakeCounts n = in.write(env.ctx.conn(), QStringLiteral("BENCH"));
        total.added += n.added;
        total.changed += n.changed;
        total.refused += n.refused;
    }
    return t.seconds();
}

// Sheets of at most `rows` quotations, one per supplier and department, at most `sheets` of them.
QStringList writeSheets(const QString& folder, const std::vector<Quote>& quotes, double delta, BenchEnv& env,
                        int sheets, int rows) {
    std::map<std::pair<QString, QString>, std::vector<requestsheet::Row>> groups;
    for (const Quote& q : quotes) {
        auto& g = groups[{q.supp, q.dept}];
        if (int(g.size()) < rows)
            g.push_back({q.item, {}, {}, {}, {}, QString::number(q.price + delta, 'f', 4), {}, {}});
    }
    QStringList files;
    for (const auto& [key, list] : groups) {
        if (int(files.size()) >= sheets) break;
        requestsheet::Head h;
        h.sheetNo = QStringLiteral("BENCH");
        h.suppNo = key.first;
        h.deptNo = key.second;
        h.dateB = env.dateB();
        h.dateE = env.dateE();
        const QString path = QDir(folder).filePath(requestsheet::fileName(h, QStringLiteral("xlsx")));
        requestsheet::write(path, h, list);
        files << path;
    }
    return files;
}
}  // namespace

SPC_BENCH_CASE("import-L") {
    QTemporaryDir dir;
    const std::vector<Quote> quotes = periodQuotes(env);
    quotes::IntakeCounts n;
    // The period as one CSV.
    writeCsv(dir.filePath("all.csv"), quotes, 1, env);
    benchResetPeakMemory();
    double seconds = importFiles(env, {dir.filePath("all.csv")}, n);
    std::fprintf(stderr, "import-L: one CSV of %zu rows: %d changed, %d refused, %.2f s, peak %ld kB\n",
                 quotes.size(), n.changed, n.refused, seconds, benchPeakMemoryKb());
    writeCsv(dir.filePath("back.csv"), quotes, 0, env);
    quotes::IntakeCounts back;
    importFiles(env, {dir.filePath("back.csv")}, back);
    // And as 400 sheets of up to 500 rows.
    const QStringList sheets = writeSheets(dir.path(), quotes, 1, env, 400, 500);
    quotes::IntakeCounts m;
    const double sheetSeconds = importFiles(env, sheets, m);
    std::fprintf(stderr, "import-L: %lld sheets: %d changed, %d refused, %.2f s\n", qlonglong(sheets.size()),
                 m.changed, m.refused, sheetSeconds);
    const QStringList restore = writeSheets(dir.filePath(""), quotes, 0, env, 400, 500);
    importFiles(env, restore, back);
    return seconds + sheetSeconds;
}

SPC_BENCH_CASE("rfq-L") {
    QTemporaryDir dir;
    // 500 items from the first, every supplier (400 in L), the first department.
    const std::vector<QStringList> items = intakesql::rowsBound(
        env.ctx.conn(), QStringLiteral("select STKNo from STK order by STKNo limit 500"), {});
    const std::vector<QStringList> depts = intakesql::rowsBound(
        env.ctx.conn(),
        QStringLiteral("select CompNo from Corp where length(CompNo) = 3 order by CompNo limit 1"), {});
    if (items.empty() || depts.empty()) return 0;
    CriteriaValue c;
    c.dateB = env.periodBegin;
    c.dateE = env.periodEnd;
    c.dateBText = env.dateB();
    c.dateEText = env.dateE();
    c.deptNo = depts.front()[0];
    c.stkNoB = items.front()[0];
    c.stkNoE = items.back()[0];
    BenchTimer t;
    const requestsheet::RequestRun r =
        requestsheet::makeRequests(env.ctx, env.ctx.conn(), c, dir.path(), env.dateE());
    const double seconds = t.seconds();
    std::fprintf(stderr, "rfq-L: %d sheets of %d items\n", r.sheets, r.sheets ? r.items / r.sheets : 0);
    return seconds;
}
