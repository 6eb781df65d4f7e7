#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <utility>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"

// The quoted prices of one item per period, one series per supplier, for the price history window.

struct PricePoint {
    QDate begin, end;  // the quotation period
    double price = 0;
    bool decided = false;
    // The quotation's terms: its remark ("" for none) and PONum (invalid when not given).
    QString remark = {};
    QVariant poNum = {};
};

struct PriceSeries {
    QString suppNo;
    QString suppName;
    std::vector<PricePoint> points;  // in period order
};

struct PriceHistory {
    QString stkNo;
    QDate from;                                    // the earliest period begin taken
    std::vector<std::pair<QDate, QDate>> periods;  // every period that has a price, in order
    std::vector<PriceSeries> series;
    double lowest = 0, highest = 0;  // over every point
    bool empty() const { return series.empty(); }
};

struct PriceHistoryRequest {
    QString stkNo;
    CriteriaValue criteria;  // the grid's: its period, its department rule
    // The grid's suppliers in column order (code, name as the head shows it); they come first.
    std::vector<std::pair<QString, QString>> suppliers;
    // The grid's current decision for the criteria's own period (supplier code, "" for none);
    // without it the saved flags count.
    bool useCurrentDecision = false;
    QString currentWinner;
};

// The twelve months of periods before the criteria's, and the criteria's own: periods that begin
// from one year before the criteria's begin up to it. Department rule as in the grid; a supplier's
// several quotations of one period count as one, as for the grid's previous period
// (quotationOrder). Throws AppError.
PriceHistory loadPriceHistory(DataContext& ctx, const PriceHistoryRequest& r);

// The hover text of a point: supplier, period, price and whether it was decided, and its terms.
QString pricePointText(const DataContext& ctx, const PriceSeries& s, const PricePoint& p);
