#include "mainwindow/trenddelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <algorithm>

#include "mainwindow/comparisongridmodel.h"

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const int trend = index.data(ComparisonGridModel::TrendRole).toInt();
    if (trend == 0) return;
    // Just before the figure, or at the cell's left edge when the figure fills the cell.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect r = option.rect;
    const qreal w = 6, h = 5;
    const int margin = (opt.widget ? opt.widget->style() : QApplication::style())
                           ->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                       1;
    const int textWidth = QFontMetrics(opt.font).horizontalAdvance(opt.text);
    const qreal x = std::max(r.left() + 1.0, r.right() - margin - textWidth - w - 2.0);
    const qreal cy = r.top() + r.height() / 2.0;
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
