/*
 * Sizes each grid column for whoever shows or prints the grid. A column starts at the width of its
 * head and grows to the widest text among the rows that are not hidden: the code, name, unit and
 * spec, the winner text and each placed price.
 */
#include "compare/columnsizing.h"

#include <algorithm>

#include "compare/comparison.h"

std::vector<int> contentWidths(const Comparison& cmp, const TextMeasure& measure) {
    const int nc = cmp.cols();
    std::vector<int> w(size_t(nc), 0);
    for (int c = 0; c < nc; ++c) w[size_t(c)] = measure(cmp.head(c));
    const int winner = cmp.winnerCol();
    // A winner column of 0 means that none is set, and the winner must also lie inside the grid.
    const bool hasWinner = winner > 0 && winner < nc;
    const auto widen = [&](int c, const QString& text) {
        w[size_t(c)] = std::max(w[size_t(c)], measure(text));
    };
    // Row 0 is the head row, which the loop above has already measured.
    for (int row = 1; row < cmp.rows(); ++row) {
        if (cmp.rowHidden(row)) continue;
        for (int c = Comparison::ColCode; c <= Comparison::ColSpec; ++c) widen(c, cmp.text(row, c));
        if (hasWinner) {
            const QString name = cmp.text(row, winner);
            if (!name.isEmpty()) widen(winner, name);
        }
        for (const Comparison::Cell& cell : cmp.cellsOf(row))
            if (cell.col < nc) widen(cell.col, cmp.quotations()[size_t(cell.quote)].price);
    }
    return w;
}
