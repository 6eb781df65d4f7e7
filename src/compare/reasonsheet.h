#pragma once
#include <QString>
#include <vector>

#include "data/awardreasons.h"

class Comparison;

// The reasons a save asks for: one line per item whose new winner is not its lowest real price,
// filled in together (several lines may take one reason at once), then handed to the grid.
class ReasonSheet {
  public:
    struct Line {
        int row = 0;  // grid row
        QString code, name;
        QString chosenSupp, chosenPrice, lowestPrice;
        QString reason, note;
    };

    // The lines of the rows `cmp` would save with such a winner; `required`: the site requires a reason.
    ReasonSheet(const Comparison& cmp, std::vector<awardreasons::Reason> reasons, bool required);

    const std::vector<Line>& lines() const { return lines_; }
    const std::vector<awardreasons::Reason>& reasons() const { return reasons_; }
    bool required() const { return required_; }
    bool empty() const { return lines_.empty(); }

    // Gives the lines `indexes` the reason (a text of the list; "" takes it off) and the note.
    void apply(const std::vector<int>& indexes, const QString& reason, const QString& note);
    // Lines still without a reason.
    int missing() const;
    // Whether the save may go on: every line has its reason, or the site only asks.
    bool mayGoOn() const { return !required_ || missing() == 0; }
    // The reasons and notes into the grid, for its next save.
    void commit(Comparison& cmp) const;

  private:
    std::vector<Line> lines_;
    std::vector<awardreasons::Reason> reasons_;
    bool required_;
};
