// Column sizing of the comparison grid: each column as wide as its head and the widest text of the
// rows shown, measured by the view's font.
#include <algorithm>

#include "compare/comparison.h"

void Comparison::sizeColumns() {
    if (!measure_) return;
    std::vector<int> w(cols_.size(), 0);
    for (size_t c = 0; c < cols_.size(); ++c) w[c] = measure_(cols_[c].head);
    const int nc = cols();
    const bool hasWinner = winnerCol_ > 0 && winnerCol_ < nc;
    for (const Item& it : items_) {
        if (it.hidden) continue;
        w[ColCode] = std::max(w[ColCode], measure_(it.code));
        w[ColName] = std::max(w[ColName], measure_(it.name));
        w[ColUnit] = std::max(w[ColUnit], measure_(it.unit));
        w[ColSpec] = std::max(w[ColSpec], measure_(it.spec));
        if (hasWinner && !it.winner.isEmpty()) w[winnerCol_] = std::max(w[winnerCol_], measure_(it.winner));
        for (const Cell& c : it.cells)
            if (c.col < nc) w[c.col] = std::max(w[c.col], measure_(quotes_[c.quote].price));
    }
    for (size_t c = 0; c < cols_.size(); ++c) cols_[c].widthTwips = w[c];
}
