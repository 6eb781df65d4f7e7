/*
 * Builds one item's price history. Grid suppliers get series first, in column order. Each
 * quotation row then sets the point for its supplier and period, adding a series for any supplier
 * not in the grid. Points are moved into their series in period order while the overall lowest and
 * highest prices are tracked, and the current decision can override the decided flags of the
 * criteria's own period. Grid series without points are then dropped, and the added suppliers are
 * sorted by code key. pricePointText formats the hover text of a point.
 */
#include "compare/pricehistory.h"

#include <QHash>
#include <algorithm>
#include <map>

#include "compare/decisionsupport.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/quotationqueries.h"

namespace {
QString periodText(const DataContext& ctx, const QDate& b, const QDate& e) {
    return DBDateDisp(ctx, QDateTime(b, QTime())) + "～" + DBDateDisp(ctx, QDateTime(e, QTime()));
}
}  // namespace

PriceHistory loadPriceHistory(DataContext& ctx, const PriceHistoryRequest& r) {
    PriceHistory h;
    h.stkNo = r.stkNo;
    const CriteriaValue& c = r.criteria;
    // Without a valid begin date or an item code the history is empty and `from` stays invalid.
    if (!c.dateB.isValid() || r.stkNo.trimmed().isEmpty()) return h;
    h.from = c.dateB.addMonths(-12);

    QHash<QString, int> index;  // supplier key -> series
    for (const auto& [code, name] : r.suppliers) {
        const QString key = codecase::key(ctx, code);
        // Grid codes with the same key share one series, which keeps the first code and name.
        if (index.contains(key)) continue;
        index.insert(key, int(h.series.size()));
        h.series.push_back({code, name, {}});
    }
    // Series below this index come from the grid; series at or above it were added from query
    // rows.
    const int fromGrid = int(h.series.size());
    const QString winnerKey = codecase::key(ctx, r.currentWinner);

    // Per series and period: the quotation that counts comes last (quotationOrder).
    std::vector<std::map<std::pair<QDate, QDate>, PricePoint>> points(h.series.size());
    std::map<std::pair<QDate, QDate>, bool> periods;
    quotationreads::priceHistory(ctx, c, r.stkNo, [&](HistoryRow&& row) {
        const QDate b = row.begin, e = row.end;
        const QString& supp = row.suppNo;
        const QString key = codecase::key(ctx, supp);
        int s = index.value(key, -1);
        if (s < 0) {
            s = int(h.series.size());
            index.insert(key, s);
            const QString& name = row.shortName;
            h.series.push_back({supp, name.isEmpty() ? supp : name, {}});
            // points stays parallel to series, one map per series.
            points.emplace_back();
        }
        periods[{b, e}] = true;
        // A later row for the same supplier and period overwrites every field, so the query's row
        // order decides which quotation counts.
        PricePoint& p = points[size_t(s)][{b, e}];
        p.begin = b;
        p.end = e;
        p.price = row.price;
        p.decided = row.bestBuy.trimmed().toUpper() == QLatin1String("Y");
        p.remark = row.remark.trimmed();
        p.poNum = row.poNum;
    });
    bool first = true;
    for (size_t s = 0; s < h.series.size(); ++s) {
        for (auto& [period, p] : points[s]) {
            if (r.useCurrentDecision && p.begin == c.dateB && p.end == c.dateE)
                p.decided = !winnerKey.isEmpty() && codecase::key(ctx, h.series[s].suppNo) == winnerKey;
            // The first point seeds both bounds. For example, prices 12, 9 and 15 give lowest 9
            // and highest 15; with no points both stay 0.
            h.lowest = first ? p.price : std::min(h.lowest, p.price);
            h.highest = first ? p.price : std::max(h.highest, p.price);
            first = false;
            h.series[s].points.push_back(p);
        }
    }
    // The map's ordering lists periods by begin, then by end.
    for (const auto& [period, seen] : periods) h.periods.push_back(period);
    // Grid suppliers without a price in these periods draw nothing; the others follow in code order.
    std::vector<PriceSeries> kept;
    for (int s = 0; s < fromGrid; ++s)
        if (!h.series[size_t(s)].points.empty()) kept.push_back(std::move(h.series[size_t(s)]));
    std::vector<PriceSeries> rest(std::make_move_iterator(h.series.begin() + fromGrid),
                                  std::make_move_iterator(h.series.end()));
    // A stable sort keeps series whose keys compare equal in the order the rows first brought
    // them.
    std::stable_sort(rest.begin(), rest.end(), [&ctx](const PriceSeries& a, const PriceSeries& b) {
        return codecase::key(ctx, a.suppNo) < codecase::key(ctx, b.suppNo);
    });
    for (auto& s : rest) kept.push_back(std::move(s));
    h.series = std::move(kept);
    return h;
}

QString pricePointText(const DataContext& ctx, const PriceSeries& s, const PricePoint& p) {
    return s.suppName + "\n" + periodText(ctx, p.begin, p.end) + "\n" +
           QStringLiteral("報價 %1").arg(plainNumber(p.price)) +
           (p.decided ? QStringLiteral(" (決標)") : QString()) +
           (p.remark.isEmpty() ? QString() : QStringLiteral("\n備註:%1").arg(p.remark)) +
           (p.poNum.isValid() ? QStringLiteral("\n數量:%1").arg(plainNumber(p.poNum.toDouble())) : QString());
}
