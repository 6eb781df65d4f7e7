/*
 * Builds per-item savings lines from a comparison grid's decisions, sums them into totals, and
 * formats those totals as text. savingsLines walks the DecisionSupport lines and looks up each
 * one's quantity by the row number of its chosen quotation. savingsOf then turns the line, that
 * quantity and any reason into a SavingsLine. gridQuantities builds the quantity map from the
 * grid's PONum cells, and readSavings adds the reasons read on the program's connection.
 * savingsTotals and gridSavings both fold lines through addTo. gridSavings does this row by row,
 * with no reasons, so every award above the lowest lands in the reasonless bucket.
 */
#include "compare/savings.h"

#include <cmath>
#include <optional>

#include "compare/comparison.h"
#include "data/codecase.h"
#include "data/conversions.h"

namespace {
// The chosen quotation's row number of a decided row.
qint64 chosenRno(const Comparison& cmp, const DecisionSupport& ds, int row) {
    return qint64(cmp.rowNumber(row, ds.chosenCol(row)));
}

// One decided item's savings, for report G and the line under the grid alike.
SavingsLine savingsOf(const DataContext& ctx, const Comparison& cmp, const DecisionLine& d,
                      std::optional<double> qty, const QHash<QString, savingsreads::Why>& reasons) {
    SavingsLine l;
    l.d = d;
    for (const Comparison::Cell& c : cmp.cellsOf(d.row))
        if (c.col >= Comparison::FirstSuppCol && c.col <= cmp.lastSupplierCol() && !c.blank) ++l.quotes;
    l.hasQty = qty.has_value();
    l.qty = qty.value_or(0);
    // Mean 12, chosen 10, qty 5 gives vsMean 10. Without a quantity qty is 0, so every amount is
    // 0, though the percents still come from the prices.
    l.vsMean = (d.mean - d.chosen) * l.qty;
    l.hasVsMeanPct = d.mean > 0;
    l.vsMeanPct = l.hasVsMeanPct ? (d.mean - d.chosen) / d.mean * 100 : 0;
    l.hasVsPrevious = d.hasPrevious;
    l.vsPrevious = d.hasPrevious ? (d.previous - d.chosen) * l.qty : 0;
    l.hasVsPreviousPct = d.hasPrevious && d.previous > 0;
    l.vsPreviousPct = l.hasVsPreviousPct ? (d.previous - d.chosen) / d.previous * 100 : 0;
    // Chosen 11, lowest 10, qty 3 gives missed 3; a line at the lowest price keeps missed at 0.
    l.notLowest = !isLowestPrice(d.chosen, d.lowest);
    l.missed = l.notLowest ? (d.chosen - d.lowest) * l.qty : 0;
    // Reasons are looked up only for awards above the lowest. An empty map, as gridSavings passes,
    // skips the lookup, and the line's reason stays empty.
    if (l.notLowest && !reasons.isEmpty()) {
        const auto why = reasons.constFind(codecase::key(ctx, d.code));
        if (why != reasons.constEnd()) {
            l.reason = why->reason;
            l.note = why->note;
        }
    }
    return l;
}

// Adds a line to the totals; the awards above the lowest without a reason go to `none`, which the
// caller puts last.
void addTo(SavingsTotals& t, SavingsTotals::ByReason& none, const SavingsLine& l) {
    ++t.items;
    if (l.single()) ++t.single;
    if (l.d.hasPrevious) ++t.withPrevious;
    if (l.notLowest) {
        ++t.notLowest;
        // An empty reason keeps the line in `none`, so reasonless awards are counted apart from
        // the named ones.
        SavingsTotals::ByReason* r = &none;
        if (!l.reason.isEmpty()) {
            r = nullptr;
            // The linear search over byReason keeps the reasons in the order they first appear.
            for (SavingsTotals::ByReason& x : t.byReason)
                if (x.reason == l.reason) r = &x;
            if (!r) r = &t.byReason.emplace_back(SavingsTotals::ByReason{l.reason, 0, 0});
        }
        ++r->items;
        r->missed += l.missed;
    } else {
        ++t.atLowest;
    }
    // A line without a quantity is still counted in items, atLowest or notLowest and its reason
    // bucket, but none of its amounts or baselines enter the sums.
    if (!l.hasQty) {
        ++t.withoutQty;
        return;
    }
    t.vsMean += l.vsMean;
    // meanBase sums mean × qty, so amountText can show vsMean as a share of what the items would
    // have cost at the mean.
    t.meanBase += l.d.mean * l.qty;
    t.missed += l.missed;
    if (l.hasVsPrevious) {
        t.vsPrevious += l.vsPrevious;
        t.previousBase += l.d.previous * l.qty;
    }
}
}  // namespace

std::vector<SavingsLine> savingsLines(const DataContext& ctx, const Comparison& cmp,
                                      const DecisionSupport& ds, const QHash<qint64, double>& quantities,
                                      const QHash<QString, savingsreads::Why>& reasons) {
    std::vector<SavingsLine> out;
    for (const DecisionLine& d : ds.lines(cmp)) {
        // Keyed by the chosen quotation's row number; a missing entry becomes nullopt, so the line
        // has no quantity.
        const auto q = quantities.constFind(chosenRno(cmp, ds, d.row));
        out.push_back(savingsOf(
            ctx, cmp, d, q != quantities.constEnd() ? std::optional<double>(*q) : std::nullopt, reasons));
    }
    return out;
}

QHash<qint64, double> gridQuantities(const Comparison& cmp, const DecisionSupport& ds) {
    QHash<qint64, double> out;
    // Row 0 is never read. Rows without a chosen column (col <= 0) and hidden rows are skipped.
    for (int row = 1; row < cmp.rows(); ++row) {
        const int col = ds.chosenCol(row);
        if (col <= 0 || cmp.rowHidden(row)) continue;
        const QVariant qty = cmp.poNum(row, col);
        // An invalid PONum adds nothing, so that quotation gets no quantity in savingsLines.
        if (qty.isValid()) out.insert(chosenRno(cmp, ds, row), qty.toDouble());
    }
    return out;
}

std::vector<SavingsLine> readSavings(DataContext& ctx, const Comparison& cmp, const DecisionSupport& ds) {
    const CriteriaValue& c = cmp.criteria();
    // The reasons are read for the criteria's stored period bounds and department.
    return savingsLines(ctx, cmp, ds, gridQuantities(cmp, ds),
                        savingsreads::latestReasons(ctx, ctx.conn(), c.storedB(), c.storedE(), c.deptNo));
}

// Line by line, keeping none: after each decision of a large grid, lists of every line would cost
// more than the figures.
SavingsTotals gridSavings(const DataContext& ctx, const Comparison& cmp, const DecisionSupport& ds) {
    SavingsTotals t;
    // Without loaded cues the totals stay empty, so savingsText returns "".
    if (!ds.loaded()) return t;
    SavingsTotals::ByReason none;
    // Unlike gridQuantities, this loop does not skip hidden rows.
    for (int row = 1; row < cmp.rows(); ++row) {
        const int col = ds.chosenCol(row);
        if (col <= 0) continue;
        const QVariant qty = cmp.poNum(row, col);
        addTo(t, none,
              savingsOf(ctx, cmp, ds.line(cmp, row, false),
                        qty.isValid() ? std::optional<double>(qty.toDouble()) : std::nullopt, {}));
    }
    // `none` is appended only when it holds items, and it always comes last.
    if (none.items > 0) t.byReason.push_back(none);
    return t;
}

QString centsText(double v) {
    // -0.004 rounds to -0; the comparison below is true for -0, and assigning 0 drops the sign, so
    // the text shows "0".
    double r = std::round(v * 100) / 100;
    if (r == 0) r = 0;
    return plainNumber(r);
}

QString amountText(double amount, double base) {
    // Amount 21 with base 800 appends the signed text of 2.625 percent in brackets. A base of 0 or
    // less shows the amount alone.
    return centsText(amount) + (base > 0 ? "(" + signedPercentText(amount / base * 100) + "%)" : QString());
}

QString savingsText(const SavingsTotals& t) {
    if (t.items == 0) return {};
    QString s = QStringLiteral("較均價節省 %1  較上期節省 %2  錯失節省 %3")
                    .arg(amountText(t.vsMean, t.meanBase), amountText(t.vsPrevious, t.previousBase),
                         centsText(t.missed));
    // Notes how many decided items were left out of the sums for lack of a quantity.
    if (t.withoutQty > 0) s += QStringLiteral("  (無數量者 %1 項不計)").arg(t.withoutQty);
    return s;
}

SavingsTotals savingsTotals(const std::vector<SavingsLine>& lines) {
    SavingsTotals t;
    SavingsTotals::ByReason none;
    for (const SavingsLine& l : lines) addTo(t, none, l);
    if (none.items > 0) t.byReason.push_back(none);
    return t;
}
