/*
 * Builds per-row and per-cell price cues over a comparison grid, and the summary of its decisions.
 * load copies each data row's supplier-column cells into one flat cells_ array; each Row keeps its
 * slice of it (firstCell, cellCount) with the row's lowest, highest and mean price. applyPrevious
 * then matches the previous period's quotations to rows by item code and to cells by supplier
 * column, and refresh recomputes the summary from the grid's current decisions. cell()
 * binary-searches a row's slice by column, and chosenCol reads decisions through cmp_, the grid
 * last loaded. The text functions format the parts of the summary line.
 */
#include "compare/decisionsupport.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include "compare/comparison.h"
#include "compare/quotationrule.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/locking.h"
#include "data/quotationqueries.h"

// Rounds to one decimal: 97.46 gives 974.6, rounded to 975, so 97.5; -0.04 gives -0.4, which
// rounds to -0.0, and the next line turns that into 0.
QString percentText(double percent) {
    double r = std::round(percent * 10) / 10;
    if (r == 0) r = 0;  // no "-0"
    return plainNumber(r);
}

QString signedPercentText(double percent) {
    const QString t = percentText(percent);
    // A "+" goes before positive values only: "5" becomes "+5", while "0" and "-3.2" stay as they
    // are.
    return t != QLatin1String("0") && !t.startsWith('-') ? "+" + t : t;
}

QString decidedText(const DecisionSummary& s) {
    return QStringLiteral("已決標 %1/%2 項").arg(s.decided).arg(s.shown);
}

QString notLowestText(const DecisionSummary& s) {
    return QStringLiteral("非最低價決標 %1 項").arg(s.notLowest);
}

QString ofMeanText(const DecisionSummary& s) {
    // Without any row to average, the percentage is shown as "-" instead of 0.
    return s.ofMeanCount > 0 ? QStringLiteral("平均為均價之 %1%").arg(percentText(s.ofMeanPercent))
                             : QStringLiteral("平均為均價之 -");
}

QString changeText(const DecisionSummary& s) {
    return s.changeCount > 0 ? QStringLiteral("較上期決標價平均 %1%").arg(signedPercentText(s.changePercent))
                             : QStringLiteral("無上期決標價可比較");
}

DecisionSupport::DecisionSupport(DataContext& ctx) : ctx_(ctx) {}

void DecisionSupport::clear() {
    loaded_ = false;
    rows_.clear();
    rows_.shrink_to_fit();
    cells_.clear();
    cells_.shrink_to_fit();
    prevB_ = prevE_ = QDate();
    summary_ = {};
    // Without cmp_, chosenCol answers 0 for every row, so nothing counts as chosen until the next
    // load.
    cmp_ = nullptr;
}

const DecisionSupport::Row* DecisionSupport::rowAt(int row) const {
    // Grid row 0 is the head, so grid row r lives at index r - 1; row 0 and rows past the end
    // answer null.
    return row >= 1 && row <= int(rows_.size()) ? &rows_[size_t(row - 1)] : nullptr;
}

const DecisionSupport::Cell* DecisionSupport::cell(int row, int col) const {
    const Row* r = rowAt(row);
    if (!r || r->cellCount == 0) return nullptr;
    const auto begin = cells_.begin() + r->firstCell, end = begin + r->cellCount;
    // Binary search for col within the row's slice, which load fills in the order cellsOf gives.
    const auto it = std::lower_bound(begin, end, col, [](const Cell& c, int v) { return c.col < v; });
    return it != end && it->col == col ? &*it : nullptr;
}

DecisionSupport::Cell* DecisionSupport::cell(int row, int col) {
    // Reuses the const search and drops const from its result; the cells belong to this object's
    // own cells_.
    return const_cast<Cell*>(std::as_const(*this).cell(row, col));
}

namespace {
// The previous period's prices, or none when the connection is gone: the cues are an addition to the
// grid, and the loss is told once, by the step that found it, not again in the error log's words.
PreviousPrices previousOrNone(DataContext& ctx, const std::function<PreviousPrices()>& read) {
    try {
        return read();
    } catch (...) {
        // Any other error goes on to the caller; only a lost connection turns into no previous
        // prices.
        if (!locking::isConnectionLost(ctx)) throw;
        return {};
    }
}
}  // namespace

void DecisionSupport::load(const Comparison& cmp) {
    load(cmp, previousOrNone(
                  ctx_, [&] { return quotationreads::previousPrices(ctx_.conn(), ctx_, cmp.criteria()); }));
}

void DecisionSupport::load(const Comparison& cmp, const PreviousPrices& prev) {
    clear();
    cmp_ = &cmp;
    // Grid row 0 is the head, so a grid of n rows has n - 1 data rows; an empty grid gives none.
    const int nRows = std::max(cmp.rows() - 1, 0);
    const int lastSupp = cmp.lastSupplierCol();
    rows_.assign(size_t(nRows), Row{});
    size_t total = 0;
    // Counting first lets cells_ be reserved once; the count includes cells outside the supplier
    // columns, so it can exceed what is kept.
    for (int r = 1; r <= nRows; ++r) total += cmp.cellsOf(r).size();
    cells_.reserve(total);
    for (int r = 1; r <= nRows; ++r) {
        Row& row = rows_[size_t(r - 1)];
        row.hidden = cmp.rowHidden(r);
        row.firstCell = int(cells_.size());
        double sum = 0;
        int n = 0;
        for (const Comparison::Cell& g : cmp.cellsOf(r)) {
            // Columns outside the supplier range are not kept, so cell() finds nothing for them.
            if (g.col < Comparison::FirstSuppCol || g.col > lastSupp) continue;
            Cell c;
            c.col = g.col;
            c.blank = g.blank;
            c.value = g.value;
            cells_.push_back(c);
            // Blank cells stay in the slice, so cell() still finds them, but they count toward
            // neither the extremes nor the mean.
            if (c.blank) continue;
            // The strict < keeps the leftmost of equal lowest prices: prices 5, 3, 3 in columns 4,
            // 5, 6 give low 3 at lowCol 5.
            if (n == 0 || c.value < row.low) {
                row.low = c.value;
                row.lowCol = c.col;
            }
            if (n == 0 || c.value > row.high) row.high = c.value;
            sum += c.value;
            ++n;
        }
        row.cellCount = int(cells_.size()) - row.firstCell;
        row.priced = n > 0;
        // A row without any priced cell gets mean 0, which refresh and line treat as having no
        // mean.
        row.mean = n > 0 ? sum / n : 0;
    }
    loaded_ = true;
    // applyPrevious needs rows_ and cells_ filled, and refresh needs loaded_ set, so these steps
    // must come last and in this order.
    applyPrevious(cmp, prev);
    refresh(cmp);
}

void DecisionSupport::applyPrevious(const Comparison& cmp, const PreviousPrices& prev) {
    // An invalid begin date means there is no previous period; the period dates then stay invalid.
    if (rows_.empty() || !prev.begin.isValid()) return;
    prevB_ = readDate(prev.begin).date();
    prevE_ = readDate(prev.end).date();

    QHash<QString, int> colOfKey;
    for (const SupplierColumn& s : cmp.supplierColumns()) {
        const QString key = codecase::key(ctx_, s.code);
        // The first column for a supplier key wins; its number is listNo read as an integer, 0
        // when listNo is not a number.
        if (!colOfKey.contains(key)) colOfKey.insert(key, s.listNo.toInt());
    }
    QHash<QString, int> colOfText;  // a few hundred suppliers, many rows each
    QString lastSupp;
    int lastCol = 0;

    // Of several quotations of one supplier and item the one that counts (quotationrule). Ranks are
    // kept beside the prices.
    for (const EarlierQuotation& q : prev.rows) {
        // Quotations of items that have no row in the grid are skipped.
        const int row = cmp.rowOfCode(q.stkNo);
        if (row < 1 || row > int(rows_.size())) continue;
        Row& r = rows_[size_t(row - 1)];
        // The row's previous decided price is the decided quotation with the highest row number:
        // of decided prices with rno 3 and 7, the one at 7 stays.
        if (q.decided && (std::isnan(r.prevDecided) || r.prevDecidedRno < q.rno)) {
            r.prevDecided = q.price;
            r.prevDecidedRno = q.rno;
        }
        // The rows come by supplier within a department: mostly the last row's supplier again.
        if (q.suppNo != lastSupp) {
            lastSupp = q.suppNo;
            auto it = colOfText.constFind(lastSupp);
            // Each distinct supplier text is keyed once and cached, with 0 when no column of the
            // grid belongs to it.
            if (it == colOfText.constEnd())
                it = colOfText.insert(lastSupp, colOfKey.value(codecase::key(ctx_, lastSupp), 0));
            lastCol = *it;
        }
        // A supplier without a column gives no cell cue, though its decided price has already
        // counted for the row above.
        if (lastCol == 0) continue;
        Cell* cellp = cell(row, lastCol);
        if (!cellp) continue;
        // A cell that already holds an earlier price takes the new one only when
        // quotationrule::countsOver ranks it above the one held.
        if (!std::isnan(cellp->earlier) &&
            !quotationrule::countsOver(q.decided, q.rno, cellp->earlierDecided, cellp->earlierRno))
            continue;
        cellp->earlier = q.price;
        cellp->earlierDecided = q.decided;
        cellp->earlierRno = q.rno;
    }
}

void DecisionSupport::refresh(const Comparison& cmp) {
    summary_ = {};
    if (!loaded_) return;
    // A winner column outside the grid leaves every shown row undecided.
    const int wc = cmp.winnerCol();
    double ofMeanSum = 0, changeSum = 0;
    for (int r = 1; r <= int(rows_.size()); ++r) {
        Row& row = rows_[size_t(r - 1)];
        if (row.hidden) continue;
        ++summary_.shown;
        const QString winner = wc > 0 && wc < cmp.cols() ? cmp.text(r, wc) : QString();
        // A row counts as decided by the text in the winner column, but the figures below also
        // need chosenCol, which requires the chosen cell to have a price.
        if (winner.isEmpty()) continue;
        ++summary_.decided;
        const int chosen = chosenCol(r);
        if (chosen == 0) continue;
        // chosenCol above 0 means a non-blank cell exists at that column, so the pointer is not
        // null.
        const double v = cell(r, chosen)->value;
        if (!isLowestPrice(v, row.low)) ++summary_.notLowest;
        // Rows with mean 0 and rows without a positive previous decided price drop out of their
        // own averages, so the two averages can cover different rows.
        if (row.mean > 0) {
            ofMeanSum += v / row.mean * 100;
            ++summary_.ofMeanCount;
        }
        if (!std::isnan(row.prevDecided) && row.prevDecided > 0) {
            changeSum += (v - row.prevDecided) / row.prevDecided * 100;
            ++summary_.changeCount;
        }
    }
    // Chosen 90 against a mean of 100, and 120 against 100, give 90 and 120, averaged to 105.
    if (summary_.ofMeanCount > 0) summary_.ofMeanPercent = ofMeanSum / summary_.ofMeanCount;
    if (summary_.changeCount > 0) summary_.changePercent = changeSum / summary_.changeCount;
}

bool DecisionSupport::lowest(int row, int col) const {
    const Row* r = rowAt(row);
    const Cell* c = cell(row, col);
    // A blank cell, or a row with no price at all, is never the lowest.
    return r && c && !c->blank && r->priced && isLowestPrice(c->value, r->low);
}

bool DecisionSupport::chosen(int row, int col) const {
    const int c = chosenCol(row);
    return c > 0 && c == col;
}

int DecisionSupport::chosenCol(int row) const {
    // The grid's decision, where it names a cell with a price.
    const Row* r = rowAt(row);
    if (!r || r->hidden || !cmp_) return 0;
    const int col = cmp_->chosenCol(row);
    const Cell* c = col > 0 ? cell(row, col) : nullptr;
    // A decision naming a blank cell, or a column with no kept cell, answers 0.
    return c && !c->blank ? col : 0;
}

bool DecisionSupport::hasEarlier(int row, int col) const {
    const Cell* c = cell(row, col);
    return c && !c->blank && !std::isnan(c->earlier);
}

double DecisionSupport::earlierPrice(int row, int col) const {
    const Cell* c = cell(row, col);
    // Answers 0 without an earlier price; unlike hasEarlier it does not test whether the cell is
    // blank.
    return c && !std::isnan(c->earlier) ? c->earlier : 0;
}

int DecisionSupport::trend(int row, int col) const {
    if (!hasEarlier(row, col)) return 0;
    const Cell* c = cell(row, col);
    return c->value > c->earlier ? 1 : c->value < c->earlier ? -1 : 0;
}

QString DecisionSupport::earlierText(int row, int col) const {
    if (!hasEarlier(row, col)) return {};
    const Cell* c = cell(row, col);
    // Both period dates go through DBDateDisp as date-times at midnight.
    const QString period =
        DBDateDisp(ctx_, QDateTime(prevB_, QTime())) + "～" + DBDateDisp(ctx_, QDateTime(prevE_, QTime()));
    QString text = QStringLiteral("上期報價 %1(%2)").arg(plainNumber(c->earlier), period);
    if (c->value == c->earlier) return text + QStringLiteral("\n與上期持平");
    // With an earlier price of 0 no percentage exists, so only the price and period are shown.
    if (c->earlier == 0) return text;
    // 110 against an earlier 100 gives +10, shown as a rise of 10; 95 gives -5, shown as a fall of
    // 5.
    const double change = (c->value - c->earlier) / c->earlier * 100;
    return text + (change > 0 ? QStringLiteral("\n較上期漲 %1%").arg(percentText(change))
                              : QStringLiteral("\n較上期跌 %1%").arg(percentText(-change)));
}

bool DecisionSupport::hasPreviousDecided(int row) const {
    const Row* r = rowAt(row);
    return r && !std::isnan(r->prevDecided);
}

double DecisionSupport::previousDecided(int row) const {
    return hasPreviousDecided(row) ? rows_[size_t(row - 1)].prevDecided : 0;
}

std::vector<int> DecisionSupport::notLowestRows() const {
    std::vector<int> out;
    for (int r = 1; r <= int(rows_.size()); ++r) {
        const Row& row = rows_[size_t(r - 1)];
        const int chosen = chosenCol(r);
        // Hidden rows drop out here too, because chosenCol answers 0 for them.
        if (chosen == 0) continue;
        const Cell* c = cell(r, chosen);
        if (c && !isLowestPrice(c->value, row.low)) out.push_back(r);
    }
    return out;
}

DecisionLine DecisionSupport::line(const Comparison& cmp, int r, bool texts) const {
    // The row must be a data row whose chosenCol is above 0, since c is used below without a null
    // test.
    const Row& row = rows_[size_t(r - 1)];
    const int chosen = chosenCol(r);
    const Cell* c = cell(r, chosen);
    DecisionLine l;
    l.row = r;
    if (texts) {
        l.code = cmp.text(r, Comparison::ColCode);
        l.name = cmp.text(r, Comparison::ColName);
        l.unit = cmp.text(r, Comparison::ColUnit);
        l.chosenSupp = cmp.head(chosen);
        l.chosenPrice = cmp.text(r, chosen);
        // When the chosen price counts as lowest, the chosen supplier is named as the lowest, even
        // if another column holds an equal price further left.
        l.lowestSupp = isLowestPrice(c->value, row.low) ? l.chosenSupp : cmp.head(row.lowCol);
    }
    l.chosen = c->value;
    l.lowest = row.low;
    l.mean = row.mean;
    l.highest = row.high;
    l.hasPrevious = !std::isnan(row.prevDecided);
    l.previous = l.hasPrevious ? row.prevDecided : 0;
    // A lowest price of 0 gives a percentage only when the chosen price is also 0, and that
    // percentage is 0.
    if (row.low > 0 || l.chosen == row.low) {
        l.hasVsLowest = true;
        l.vsLowest = row.low > 0 ? (l.chosen - row.low) / row.low * 100 : 0;
    }
    if (row.mean > 0) {
        l.hasOfMean = true;
        l.ofMean = l.chosen / row.mean * 100;
    }
    if (l.hasPrevious && l.previous > 0) {
        l.hasVsPrevious = true;
        l.vsPrevious = (l.chosen - l.previous) / l.previous * 100;
    }
    return l;
}

std::vector<DecisionLine> DecisionSupport::lines(const Comparison& cmp) const {
    std::vector<DecisionLine> out;
    for (int r = 1; r <= int(rows_.size()); ++r)
        if (chosenCol(r) > 0) out.push_back(line(cmp, r));
    return out;
}

PreviousPricesReader::PreviousPricesReader(DataContext& ctx, const CriteriaValue& c)
    : ctx_(ctx), criteria_(c), read_(ctx, [&ctx = std::as_const(ctx), c](DbConnection& db) {
          return quotationreads::previousPrices(db, ctx, c);
      }) {}

PreviousPrices PreviousPricesReader::take() {
    // A lost connection answers no prices; any other error goes on to the caller.
    return previousOrNone(ctx_, [this] { return read_.take(); });
}
