#pragma once
#include <QHash>
#include <QString>
#include <vector>

#include "compare/decisionsupport.h"
#include "data/savingsqueries.h"

class Comparison;

// What each decided item saves, against stated baselines: the mean of the row's real prices, the
// previous period's decided price, and the lowest real price (what a higher award misses). Amounts
// are the price difference times the chosen quotation's quantity (PONum); a saving below the
// baseline is positive, one above it negative.
struct SavingsLine {
    DecisionLine d;
    int quotes = 0;  // suppliers with a real price in the row
    bool single() const { return quotes == 1; }
    bool hasQty = false;
    double qty = 0;
    // (mean - chosen) × qty, and (mean - chosen) / mean in percent where the mean is above 0.
    double vsMean = 0;
    bool hasVsMeanPct = false;
    double vsMeanPct = 0;
    // (previous - chosen) × qty, and its percent of the previous price, where there is one.
    bool hasVsPrevious = false;
    double vsPrevious = 0;
    bool hasVsPreviousPct = false;
    double vsPreviousPct = 0;
    // Above the lowest real price: (chosen - lowest) × qty, and the reason the award log gives.
    bool notLowest = false;
    double missed = 0;
    QString reason, note;
};

struct SavingsTotals {
    int items = 0, atLowest = 0, notLowest = 0, single = 0, withoutQty = 0, withPrevious = 0;
    // Sums over the lines with a quantity: savings and their baselines (baseline price × qty).
    double vsMean = 0, meanBase = 0;
    double vsPrevious = 0, previousBase = 0;
    double missed = 0;
    struct ByReason {
        QString reason;  // "" for none given
        int items = 0;
        double missed = 0;
    };
    // The awards above the lowest price by reason, in the order the reasons first come; none last.
    std::vector<ByReason> byReason;
};

// The lines of the decided shown rows of a grid and its cues, with the quantities (by row number)
// and the reasons (by item code key) read for them.
std::vector<SavingsLine> savingsLines(const DataContext& ctx, const Comparison& cmp,
                                      const DecisionSupport& ds, const QHash<qint64, double>& quantities,
                                      const QHash<QString, savingsreads::Why>& reasons);
// The quantities (PONum) of the decided shown rows' chosen quotations as the grid read them, by row
// number; a quotation without one is left out.
QHash<qint64, double> gridQuantities(const Comparison& cmp, const DecisionSupport& ds);
// The same, with those quantities and the reasons read on the program's connection: report G's lines.
std::vector<SavingsLine> readSavings(DataContext& ctx, const Comparison& cmp, const DecisionSupport& ds);
SavingsTotals savingsTotals(const std::vector<SavingsLine>& lines);
// Report G's totals for the grid's decisions as they stand, as the line under the grid tells them: no
// statement runs, and the reasons (which only split the missed savings) are left out.
SavingsTotals gridSavings(const DataContext& ctx, const Comparison& cmp, const DecisionSupport& ds);

// An amount to the cent ("-0" shows as 0), and one with its share of the base ("21(+2.6%)").
QString centsText(double v);
QString amountText(double amount, double base);
// The savings part of the line under the grid, in report G's words and figures:
// "較均價節省 21(+2.6%)  較上期節省 -58(-8.3%)  錯失節省 58"; "" when nothing is decided.
QString savingsText(const SavingsTotals& t);
