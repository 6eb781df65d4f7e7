#include "compare/saveplan.h"

#include <QMap>
#include <QSet>
#include <algorithm>

#include "compare/quotationrule.h"
#include "data/codecase.h"
#include "data/conversions.h"

namespace saveplan {
namespace {
const QString kY = QStringLiteral("Y");

awardlog::Winner winnerOf(const DecisionRow* d) {
    if (!d) return {};
    return {d->suppNo, d->price.isNull() ? QVariant() : QVariant(numericValue(d->price))};
}
}  // namespace

Plan plan(const DataContext& ctx, const std::vector<Row>& rows, const std::vector<DecisionRow>& found,
          std::optional<awardlog::How> loggedAs) {
    Plan p;
    // What the grid believes the database holds: its own quotations as read, and the winners outside
    // it. Any other quotation that holds "Y" was decided by someone else since the build.
    QHash<QString, int> rowOfItem;  // item key -> index into rows
    struct Known {
        QString flag;
        int row;
    };
    QHash<qint64, Known> known;
    QHash<qint64, int> outsideKnown;  // row number -> grid row
    for (int i = 0; i < int(rows.size()); ++i) {
        const Row& r = rows[size_t(i)];
        const QString key = codecase::key(ctx, r.stkNo);
        if (!rowOfItem.contains(key)) rowOfItem.insert(key, i);
        for (const auto& [rno, flag] : r.known) known.insert(rno, {flag, r.row});
        for (qint64 rno : r.outsideKnown) outsideKnown.insert(rno, r.row);
    }

    // The quotations of each row, and the check that they stand as the grid read them.
    std::vector<std::vector<const DecisionRow*>> ofRow(rows.size());
    QSet<int> moved;
    QSet<qint64> seen;
    for (const DecisionRow& d : found) {
        const auto r = rowOfItem.constFind(codecase::key(ctx, d.stkNo));
        if (r == rowOfItem.constEnd()) continue;
        ofRow[size_t(*r)].push_back(&d);
        seen.insert(d.rno);
        const auto k = known.constFind(d.rno);
        if (k != known.constEnd()) {
            if (d.flag != k->flag) moved.insert(rows[size_t(*r)].row);
        } else if (outsideKnown.contains(d.rno) ? d.flag != kY : d.flag == kY) {
            moved.insert(rows[size_t(*r)].row);
        }
    }
    for (auto k = known.constBegin(); k != known.constEnd(); ++k)
        if (!seen.contains(k.key())) moved.insert(k->row);
    for (auto o = outsideKnown.constBegin(); o != outsideKnown.constEnd(); ++o)
        if (!seen.contains(o.key())) moved.insert(*o);
    if (!moved.isEmpty()) {
        p.conflicts.assign(moved.begin(), moved.end());
        std::sort(p.conflicts.begin(), p.conflicts.end());
        return p;
    }

    // One winner per item and department: the chosen quotation, or without a department the chosen
    // supplier's quotation that counts in each department; every other flag is taken off.
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        QSet<qint64> winners;
        if (r.chosenRno) {
            winners.insert(*r.chosenRno);
        } else if (!r.chosenSupp.isEmpty()) {
            const QString supp = codecase::key(ctx, r.chosenSupp);
            QHash<QString, const DecisionRow*> best;  // department key -> its quotation that counts
            for (const DecisionRow* d : ofRow[i]) {
                if (codecase::key(ctx, d->suppNo) != supp) continue;
                const DecisionRow*& b = best[codecase::key(ctx, d->deptNo)];
                if (!b ||
                    quotationrule::countsOver(d->flag == kY, double(d->rno), b->flag == kY, double(b->rno)))
                    b = d;
            }
            for (const DecisionRow* d : best) winners.insert(d->rno);
        }
        if (!winners.isEmpty()) ++p.items;
        // Per department: the winner that counted (the latest "Y") and the new one.
        QMap<QString, std::pair<const DecisionRow*, const DecisionRow*>> byDept;
        for (const DecisionRow* d : ofRow[i]) {
            const QString flag = winners.contains(d->rno) ? kY : QString();
            p.after.insert(d->rno, flag);
            if (flag != d->flag) p.writes.push_back({double(d->rno), flag});
            if (d->flag != kY && flag != kY) continue;
            auto& [was, now] = byDept[codecase::key(ctx, d->deptNo)];
            if (d->flag == kY && (!was || d->rno > was->rno)) was = d;
            if (flag == kY) now = d;
        }
        for (const auto& [was, now] : byDept) {
            const awardlog::Winner before = winnerOf(was), afterWinner = winnerOf(now);
            if (awardlog::sameAward(ctx, before, afterWinner)) continue;
            const DecisionRow* d = now ? now : was;
            const bool withReason = now && !r.reason.isEmpty();
            p.changes.push_back({d->deptNo, d->stkNo, before, afterWinner, loggedAs.value_or(r.how),
                                 withReason ? r.reason : QString(), withReason ? r.note : QString()});
        }
    }
    std::sort(
        p.writes.begin(), p.writes.end(),
        [](const quotationsql::FlagByRNo& a, const quotationsql::FlagByRNo& b) { return a.rno < b.rno; });
    return p;
}

}  // namespace saveplan
