#pragma once
#include <QAbstractTableModel>
#include <QFont>
#include <QFontMetrics>
#include <vector>

#include "compare/comparison.h"

// Text widths from the advances of single characters, each measured once: sizing a column over
// tens of thousands of cells costs a table look-up per character.
class TextWidthCache {
  public:
    explicit TextWidthCache(const QFont& font);
    int pixels(const QString& text);
    // Width of a text in a grid cell, margins included, in twips.
    int cellTwips(const QString& text);

  private:
    QFontMetrics fm_;
    std::vector<qint16> bmp_;  // advance per code unit, -1 when not measured yet
};

// The comparison grid as a table for a view: shown rows only (hidden rows are left out), all
// columns (the view hides the hidden ones), row 0 as the horizontal head.
class ComparisonGridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit ComparisonGridModel(const Comparison& cmp, QObject* parent = nullptr);

    // After a build: takes the rows and columns anew.
    void reload();
    // While a build changes the grid underneath: shows nothing until the next reload.
    void clear();
    // After a decision: the winner cells changed.
    void decisionsChanged();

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
    const Comparison& cmp_;
    std::vector<int> rows_;
    int cols_ = 0;
};
