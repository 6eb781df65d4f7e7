// The export by warehouse on large data, alone and among buyers who decide and save at the same time.
#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "bench.h"
#include "compare/comparison.h"
#include "compare/exportbystock.h"
#include "data/awardaudit.h"
#include "data/connection.h"
#include "data/conversions.h"
#include "data/exportqueries.h"
#include "data/quotationqueries.h"

namespace {
CriteriaValue criteriaOf(const DataContext& ctx, BenchEnv& env, const QString& dept = {},
                         const QString& stkNoB = {}, const QString& stkNoE = {}) {
    CriteriaFields f;
    f.poDateB = DBDateDisp(ctx, QDateTime(env.periodBegin, QTime(0, 0)));
    f.poDateE = DBDateDisp(ctx, QDateTime(env.periodEnd, QTime(0, 0)));
    f.deptNo = dept;
    f.stockNo = QStringLiteral("1");
    f.stkNoB = stkNoB;
    f.stkNoE = stkNoE;
    return parseCriteria(ctx, f);
}

// A user of the program: a connection of its own.
std::unique_ptr<DataContext> connect(const BenchEnv& env) {
    auto ctx = std::make_unique<DataContext>();
    ctx->gvErrFile = env.ctx.gvErrFile;
    ctx->gvCntStr = env.ctx.gvCntStr;
    ctx->gvConn = std::make_unique<DbConnection>();
    ctx->gvConn->open(ctx->gvCntStr);
    SetDBType(*ctx);
    return ctx;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

const char* outcomeName(ExportByStockResult::Outcome o) {
    switch (o) {
        case ExportByStockResult::Outcome::Done:
            return "done";
        case ExportByStockResult::Outcome::Failed:
            return "failed";
        default:
            return "nothing";
    }
}

// `buyers` buyers, each on a department of warehouse 1 and one item class of it (all different up to
// 25 buyers per department), build their grid and save a decision over and over, at least `kSaves`
// times and as long as the exports go on; a conflict with another user's change is answered by
// building again. Meanwhile one user exports warehouse 1 `kExports` times, 5 s apart. Prints
// saves per second, the save and export times and what was refused.
double buyers(BenchEnv& env, int buyers) {
    constexpr int kSaves = 6;
    constexpr int kExports = 3;
    constexpr int kExportEverySeconds = 5;
    constexpr double kLimitSeconds = 300;  // a stuck run ends here
    const QStringList depts{"P11", "P12", "Q13", "S1"};
    std::mutex m;
    std::vector<double> saveSeconds, exportSeconds;
    std::atomic<int> conflicts{0}, gaveUp{0}, failures{0};
    std::atomic<bool> exportsOver{false};
    int exportsDone = 0, exportsFailed = 0;
    QString firstFailure;
    BenchTimer wall;

    const auto buyer = [&](int i) {
        try {
            auto ctx = connect(env);
            const QString letter = QChar('A' + i / int(depts.size()) % 25);
            const CriteriaValue c =
                criteriaOf(*ctx, env, depts[i % depts.size()], letter + "00001", letter + "99999");
            Comparison cmp(*ctx);
            bool built = false;
            qint64 written = 0;
            int saves = 0;
            // At least kSaves saves, and on while the exports go on.
            for (int n = 0; (n < kSaves || !exportsOver) && wall.seconds() < kLimitSeconds;) {
                if (!built) {
                    if (cmp.build(c, true)) break;
                    built = true;
                }
                // Every other round the lowest prices, else every other row shown cleared: each save
                // writes.
                if (n % 2 == 0) {
                    cmp.autoSelect();
                } else {
                    std::vector<char> clear(size_t(cmp.rows()), 0);
                    bool take = true;
                    for (int row = 1; row < cmp.rows(); ++row)
                        if (!cmp.rowHidden(row)) {
                            clear[size_t(row)] = take;
                            take = !take;
                        }
                    cmp.clearRows([&clear](int row) { return clear[size_t(row)] != 0; });
                }
                BenchTimer t;
                try {
                    written += cmp.save(*ctx->gvConn).rows;
                    const std::lock_guard<std::mutex> lock(m);
                    saveSeconds.push_back(t.seconds());
                    ++n;
                    ++saves;
                } catch (const SaveConflict&) {
                    ++conflicts;
                    built = false;
                } catch (const AppError& e) {
                    if (e.number() != QString::number(locking::kLockTimeout)) throw;
                    ++gaveUp;
                    built = false;
                }
            }
            int shown = 0;
            for (int row = 1; row < cmp.rows(); ++row) shown += cmp.rowHidden(row) ? 0 : 1;
            std::fprintf(stderr, "buyers-%d: buyer %d (%s, %s): %d items, %d saves, %lld flags written\n",
                         buyers, i, qPrintable(c.deptNo), qPrintable(c.stkNoB), shown, saves, written);
        } catch (const std::exception& e) {
            ++failures;
            const std::lock_guard<std::mutex> lock(m);
            if (firstFailure.isEmpty()) firstFailure = QString::fromUtf8(e.what());
        }
    };
    const auto exporter = [&] {
        try {
            auto ctx = connect(env);
            for (int n = 0; n < kExports && wall.seconds() < kLimitSeconds; ++n) {
                std::this_thread::sleep_for(std::chrono::seconds(kExportEverySeconds));
                BenchTimer t;
                const ExportByStockResult r = ExportByStock(*ctx).run(criteriaOf(*ctx, env));
                const std::lock_guard<std::mutex> lock(m);
                exportSeconds.push_back(t.seconds());
                std::fprintf(stderr, "buyers-%d: export %s in %.3f s: %s\n", buyers, outcomeName(r.outcome),
                             t.seconds(), qPrintable(r.message()));
                if (r.outcome == ExportByStockResult::Outcome::Done)
                    ++exportsDone;
                else
                    ++exportsFailed;
            }
        } catch (const std::exception& e) {
            ++exportsFailed;
            std::fprintf(stderr, "buyers-%d: export failed: %s\n", buyers, e.what());
        }
        exportsOver = true;
    };

    std::vector<std::thread> threads;
    for (int i = 0; i < buyers; ++i) threads.emplace_back(buyer, i);
    threads.emplace_back(exporter);
    for (std::thread& t : threads) t.join();
    const double seconds = wall.seconds();
    std::fprintf(stderr,
                 "buyers-%d: %zu saves in %.1f s = %.2f saves/s, save p50 %.3f s p95 %.3f s max %.3f s; "
                 "%d conflicts, %d gave up waiting, %d buyers failed%s%s\n",
                 buyers, saveSeconds.size(), seconds, double(saveSeconds.size()) / seconds,
                 percentile(saveSeconds, 0.5), percentile(saveSeconds, 0.95), percentile(saveSeconds, 1),
                 conflicts.load(), gaveUp.load(), failures.load(), firstFailure.isEmpty() ? "" : ": ",
                 qPrintable(firstFailure));
    std::fprintf(stderr, "buyers-%d: exports %d done, %d failed, p95 %.3f s max %.3f s\n", buyers,
                 exportsDone, exportsFailed, percentile(exportSeconds, 0.95), percentile(exportSeconds, 1));
    return seconds;
}
}  // namespace

namespace {
double exportL(BenchEnv& env, const char* name) {
    const CriteriaValue c = criteriaOf(env.ctx, env);
    // What the set-up changed is in the log before the clock starts.
    {
        DbTransaction tx(env.ctx.conn());
        awardaudit::sealOutside(env.ctx, env.ctx.conn());
        tx.commit();
    }
    BenchTimer t;
    const ExportByStockResult r = ExportByStock(env.ctx).run(c);
    const double seconds = t.seconds();
    std::fprintf(stderr, "%s: %s: %s\n", name, outcomeName(r.outcome), qPrintable(r.message()));
    if (r.outcome != ExportByStockResult::Outcome::Done)
        throw AppError(5, "the export did not run: " + r.reason);
    return seconds;
}

// The copies of an earlier export of the period, and whether there are any.
bool copiesThere(BenchEnv& env, bool remove) {
    const CriteriaValue c = criteriaOf(env.ctx, env);
    const quotationsql::ExportScope s = exportwrites::scope(env.ctx, c, ExportByStock::exportMark(c.stockNo));
    DbConnection& db = env.ctx.conn();
    const bool there = quotationreads::count(db, "select count(*) from supp_po where " +
                                                     quotationsql::exportCopies(env.ctx, s)) > 0;
    if (there && remove) {
        DbTransaction tx(db);
        exportwrites::deleteCopies(db, env.ctx, s);
        tx.commit();
    }
    return there;
}
}  // namespace

// Warehouse 1's decisions of the period copied to its departments over the copies of an earlier
// export, which go (on L: 25,002 copies each); the earlier export is made first when there is none.
SPC_BENCH_CASE("export-L") {
    if (!copiesThere(env, false)) exportL(env, "export-L (the earlier export, not timed)");
    return exportL(env, "export-L");
}

// The same where no earlier export left copies: they are removed first (not timed).
SPC_BENCH_CASE("export-L-first") {
    copiesThere(env, true);
    return exportL(env, "export-L-first");
}

SPC_BENCH_CASE("buyers-2") {
    return buyers(env, 2);
}
SPC_BENCH_CASE("buyers-4") {
    return buyers(env, 4);
}
SPC_BENCH_CASE("buyers-8") {
    return buyers(env, 8);
}
SPC_BENCH_CASE("buyers-16") {
    return buyers(env, 16);
}
