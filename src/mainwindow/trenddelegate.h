#pragma once
#include <QStyledItemDelegate>

// Draws a price cell as usual and, when its TrendRole says so, a small ▲ (red, higher than the
// previous period) or ▼ (green, lower) at its left edge, where the right-aligned figure leaves room.
class TrendDelegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};
