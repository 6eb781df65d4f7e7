/*
 * Paints the standard cell first. When the model's TrendRole is non-zero, it then draws a small
 * filled triangle against the cell's left edge, pointing up in red for a positive trend and down
 * in green for a negative one.
 */
#include "compare/trenddelegate.h"

#include <QPainter>
#include <QPainterPath>

#include "compare/comparisongridmodel.h"

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const int trend = index.data(ComparisonGridModel::TrendRole).toInt();
    if (trend == 0) return;
    const QRect r = option.rect;
    const qreal w = 6, h = 5;
    // The 6×5 triangle sits 1.5 pixels in from the left and is centred vertically. painter save
    // and restore confine the antialias hint to this shape.
    const qreal x = r.left() + 1.5, cy = r.top() + r.height() / 2.0;
    QPainterPath p;
    if (trend > 0) {
        p.moveTo(x, cy + h / 2);
        p.lineTo(x + w, cy + h / 2);
        p.lineTo(x + w / 2, cy - h / 2);
    } else {
        p.moveTo(x, cy - h / 2);
        p.lineTo(x + w, cy - h / 2);
        p.lineTo(x + w / 2, cy + h / 2);
    }
    p.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(p, trend > 0 ? QColor(220, 0, 0) : QColor(0, 150, 0));
    painter->restore();
}
