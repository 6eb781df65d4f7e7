#pragma once
#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <vector>

#include "compare/comparison.h"
#include "platform/textwidth.h"

class DecisionSupport;

// The comparison grid as a table for a view: shown rows only (hidden rows are left out), all
// columns (the view hides the hidden ones), row 0 as the horizontal head.
class ComparisonGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // A price cell's change against the previous period: +1, -1 or 0 (int).
    static constexpr int TrendRole = Qt::UserRole + 1;
    // A price cell whose remark differs from the row's other quotations (bool).
    static constexpr int RemarkDiffersRole = Qt::UserRole + 2;

    explicit ComparisonGridModel(const Comparison& cmp, QObject* parent = nullptr);

    // The lowest price, the chosen cell and the previous period's prices shown on the prices
    // (colour, bold face, tooltip, TrendRole); nullptr shows the plain grid. A price's tooltip tells
    // the quotation's terms (remark, PONum) in either case.
    void setCues(const DecisionSupport* cues) { cues_ = cues; }

    // After a build: takes the rows and columns anew.
    void reload();
    // While a build changes the grid underneath: shows nothing until the next reload.
    void clear();
    // After a decision: the winner cells and the cues of the chosen cells of every row changed.
    void decisionsChanged();
    // The same for the grid rows `gridRows` (in grid order): the grid announces them.
    void decisionsChanged(const std::vector<int>& gridRows);

    // Grid row of a view row and back (-1 when the row is not shown).
    int gridRow(int viewRow) const {
        return viewRow >= 0 && viewRow < int(rows_.size()) ? rows_[viewRow] : -1;
    }
    int viewRow(int gridRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    QVariant cue(int row, int col, int role) const;
    void rowsChanged(int firstView, int lastView);

    const Comparison& cmp_;
    const DecisionSupport* cues_ = nullptr;
    std::vector<int> rows_;
    int cols_ = 0;
};
