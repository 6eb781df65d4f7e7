#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <limits>
#include <vector>

#include "data/besideread.h"
#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/quotationqueries.h"
#include "platform/bigarray.h"

class Comparison;

// Several quotations of one supplier, item and period (departments) count as one: the decided one,
// else the one entered last (the highest row number); quotationsql::quotationOrder puts that one last.

// A percentage rounded to one decimal as plain number text ("97.5"); the signed form carries "+"
// above zero ("+5", "-3.2", "0").
QString percentText(double percent);
QString signedPercentText(double percent);

// What the decision of the shown rows is worth, for the line under the grid.
struct DecisionSummary {
    int shown = 0;      // rows shown
    int decided = 0;    // shown rows with a chosen supplier
    int notLowest = 0;  // decided rows whose chosen price is above the row's lowest
    // Average of chosen ÷ mean quoted price of the row, in percent, over `ofMeanCount` rows.
    int ofMeanCount = 0;
    double ofMeanPercent = 0;
    // Average change of the chosen price against the previous period's decided price, in percent,
    // over `changeCount` rows.
    int changeCount = 0;
    double changePercent = 0;
};
// The parts of the summary line: decided of shown, not lowest, share of the mean, change.
QString decidedText(const DecisionSummary& s);
QString notLowestText(const DecisionSummary& s);
QString ofMeanText(const DecisionSummary& s);
QString changeText(const DecisionSummary& s);

// One decided item as report G prints it; the figures of the row, percentages where defined.
struct DecisionLine {
    int row = 0;  // grid row
    QString code, name, unit;
    QString chosenSupp;
    QString chosenPrice;  // as the grid shows it
    double chosen = 0;
    double lowest = 0;
    QString lowestSupp;
    double mean = 0;
    double highest = 0;
    bool hasPrevious = false;
    double previous = 0;  // the previous period's decided price
    bool hasVsLowest = false, hasOfMean = false, hasVsPrevious = false;
    double vsLowest = 0;    // (chosen - lowest) / lowest, percent
    double ofMean = 0;      // chosen / mean, percent
    double vsPrevious = 0;  // (chosen - previous) / previous, percent
};

// Decision support over a built comparison grid: the lowest price of each row, the chosen cell,
// the same supplier's price in the previous period, and what the decision is worth. Everything
// comes from the grid's own rows plus one query for the previous period, so it can follow every
// decision at once.
//
// The previous period is the latest quotation period that begins before the criteria's, with the
// grid's department rule (the department when one is given, else every department); a supplier's
// several quotations of an item there count as one (quotationOrder).
class DecisionSupport {
  public:
    explicit DecisionSupport(DataContext& ctx);

    // After a build: the grid's cells and the previous period's prices. Throws AppError when the
    // query fails (the cues then stay empty); with the connection gone the cues go without the
    // previous period, since whatever found the connection gone has told the user.
    void load(const Comparison& cmp);
    // The same with the previous period's prices read beforehand for the grid's criteria.
    void load(const Comparison& cmp, const PreviousPrices& prev);
    void clear();
    // After a decision: the summary. The chosen cells are the grid's own, as they stand.
    void refresh(const Comparison& cmp);

    bool loaded() const { return loaded_; }
    // The previous period; invalid dates when there is none.
    QDate previousBegin() const { return prevB_; }
    QDate previousEnd() const { return prevE_; }

    // Per grid cell (row 1 and on, supplier columns).
    bool lowest(int row, int col) const;
    bool chosen(int row, int col) const;
    // +1 higher than the same supplier's price in the previous period, -1 lower, 0 equal or none.
    int trend(int row, int col) const;
    bool hasEarlier(int row, int col) const;
    double earlierPrice(int row, int col) const;
    // The tooltip of a price cell: the earlier price, its period and the change; "" without one.
    QString earlierText(int row, int col) const;

    // Per grid row.
    int chosenCol(int row) const;  // the grid's decision; 0 when the row is not decided or its price missing
    bool hasPreviousDecided(int row) const;
    double previousDecided(int row) const;

    const DecisionSummary& summary() const { return summary_; }
    // Decided shown rows whose chosen price is not the lowest, in grid order.
    std::vector<int> notLowestRows() const;
    // The decided shown rows, in grid order, as report G prints them.
    std::vector<DecisionLine> lines(const Comparison& cmp) const;
    // The line of one decided row (chosenCol above 0); without `texts` its figures only (the code,
    // names and price texts stay empty), which is all that totals need.
    DecisionLine line(const Comparison& cmp, int row, bool texts = true) const;

  private:
    static constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
    struct Cell {
        int col = 0;
        bool blank = true;
        bool earlierDecided = false;  // the earlier price: whether decided, and its row number
        double value = 0;
        double earlier = kNone;
        double earlierRno = 0;
    };
    struct Row {
        int firstCell = 0, cellCount = 0;  // into cells_
        bool hidden = true;
        bool priced = false;
        double low = 0, high = 0, mean = 0;
        int lowCol = 0;  // leftmost lowest
        double prevDecided = kNone;
        double prevDecidedRno = 0;
    };
    const Cell* cell(int row, int col) const;
    Cell* cell(int row, int col);
    const Row* rowAt(int row) const;
    void applyPrevious(const Comparison& cmp, const PreviousPrices& prev);

    DataContext& ctx_;
    const Comparison* cmp_ = nullptr;  // the grid loaded: the chosen cells are its decisions
    bool loaded_ = false;
    BigArray<Row> rows_;  // index = grid row - 1
    BigArray<Cell> cells_;
    QDate prevB_, prevE_;
    DecisionSummary summary_;
};

// The previous period's prices of a grid's criteria, read beside the grid's build (BesideRead), so
// that the cues add little to the build.
class PreviousPricesReader {
  public:
    PreviousPricesReader(DataContext& ctx, const CriteriaValue& c);

    // Whether these are the prices of a grid built from `c`.
    bool serves(const CriteriaValue& c) const { return c == criteria_; }
    // The prices; throws AppError when the program's connection fails to read them, and answers
    // none when that connection is gone (the user is told of that elsewhere).
    PreviousPrices take();
    // Whether take() had them from the second connection.
    bool readBeside() const { return read_.readBeside(); }

  private:
    DataContext& ctx_;
    CriteriaValue criteria_;
    BesideRead<PreviousPrices> read_;
};
