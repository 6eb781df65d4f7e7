/*
 * Collects one line for each row the comparison says needs a reason. Each line holds the item, the
 * chosen supplier and price, the lowest non-blank supplier price and the row's current reason and
 * note. apply edits chosen lines, missing counts lines without a reason, and commit hands every
 * line back to the grid through setReasons.
 */
#include "compare/reasonsheet.h"

#include "compare/comparison.h"
#include "data/conversions.h"

ReasonSheet::ReasonSheet(const Comparison& cmp, std::vector<awardreasons::Reason> reasons, bool required)
    : reasons_(std::move(reasons)), required_(required) {
    for (int row : cmp.rowsNeedingReason()) {
        Line l;
        l.row = row;
        l.code = cmp.text(row, Comparison::ColCode);
        l.name = cmp.text(row, Comparison::ColName);
        const int col = cmp.chosenCol(row);
        l.chosenSupp = cmp.head(col);
        l.chosenPrice = cmp.text(row, col);
        // -1 means no price was found yet, so a row whose supplier cells are all blank shows an
        // empty lowest price; a value of 0 still counts.
        double lowest = -1;
        for (const Comparison::Cell& c : cmp.cellsOf(row))
            if (c.col <= cmp.lastSupplierCol() && !c.blank && (lowest < 0 || c.value < lowest))
                lowest = c.value;
        l.lowestPrice = lowest < 0 ? QString() : plainNumber(lowest);
        l.reason = cmp.reason(row);
        l.note = cmp.note(row);
        lines_.push_back(std::move(l));
    }
}

void ReasonSheet::apply(const std::vector<int>& indexes, const QString& reason, const QString& note) {
    for (int i : indexes) {
        // Indexes outside the list are skipped silently.
        if (i < 0 || i >= int(lines_.size())) continue;
        // Values are stored trimmed, so a reason made only of spaces counts as missing.
        lines_[size_t(i)].reason = reason.trimmed();
        lines_[size_t(i)].note = note.trimmed();
    }
}

int ReasonSheet::missing() const {
    int n = 0;
    for (const Line& l : lines_)
        if (l.reason.isEmpty()) ++n;
    return n;
}

void ReasonSheet::commit(Comparison& cmp) const {
    std::vector<Comparison::RowReason> reasons;
    reasons.reserve(lines_.size());
    for (const Line& l : lines_) reasons.push_back({l.row, l.reason, l.note});
    cmp.setReasons(reasons);
}
