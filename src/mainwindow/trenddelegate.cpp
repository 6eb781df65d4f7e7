#include "mainwindow/trenddelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "mainwindow/comparisongridmodel.h"

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const int trend = index.data(ComparisonGridModel::TrendRole).toInt();
    if (trend == 0) return;
    // Just before the figure; where the figure fills the cell (the widest price of its column), a
    // smaller mark in the top left corner, above the figure rather than over its first digit.
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QRect r = option.rect;
    const int margin = (opt.widget ? opt.widget->style() : QApplication::style())
                           ->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                       1;
    const int textWidth = QFontMetrics(opt.font).horizontalAdvance(opt.text);
    const qreal beside = r.right() - margin - textWidth - 6.0 - 2.0;
    const bool room = beside >= r.left() + 1.0;
    const qreal w = room ? 6 : 5, h = room ? 5 : 4;
    const qreal x = room ? beside : r.left() + 1.0;
    const qreal cy = room ? r.top() + r.height() / 2.0 : r.top() + 1.0 + h / 2;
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
