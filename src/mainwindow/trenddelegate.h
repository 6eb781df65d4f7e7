#pragma once
#include <QStyledItemDelegate>

// Draws a price cell as usual and, when its TrendRole says so, a small ▲ (red, higher than the
// previous period) or ▼ (green, lower) just before the right-aligned figure, or in the top left
// corner where the figure fills the cell.
class TrendDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
