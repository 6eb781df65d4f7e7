/*
 * Paints grid cells in two stages. initStyleOption removes the focus and selection states before
 * the base style draws, and puts its own tint and text colour in their place. paint then draws on
 * top of the base result: selection bands on shaded cells, the remark corner, the focus frame and,
 * last, the trend triangle. The option paint receives still carries the selected and focus states,
 * because the base class strips them only in its own copy.
 */
#include "mainwindow/trenddelegate.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include "mainwindow/comparisongridmodel.h"

namespace {
// Blends each channel linearly, where share 0 gives a and 1 gives b; white mixed with pure blue at
// 0.35 gives (0.65, 0.65, 1.0), and alpha is always opaque.
QColor mixed(const QColor& a, const QColor& b, double share) {
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

// A cell counts as shaded when the model supplies a background of its own.
bool shaded(const QModelIndex& index) {
    return index.data(Qt::BackgroundRole).isValid();
}

void drawRemarkCorner(QPainter* painter, const QRect& r) {
    const qreal s = 6;
    QPainterPath p;
    // QRect::right() is one pixel left of left()+width(), hence the +1 to reach the true edge.
    p.moveTo(r.right() + 1 - s, r.top());
    p.lineTo(r.right() + 1, r.top());
    p.lineTo(r.right() + 1, r.top() + s);
    p.closeSubpath();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(p, QColor(0, 90, 220));
    painter->restore();
}
}  // namespace

void TrendDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // The frame of the current cell is drawn here, in place of the style's focus rectangle.
    option->state &= ~QStyle::State_HasFocus;
    if (!(option->state & QStyle::State_Selected)) return;
    // The style would cover the cell with the selection colour: the cell draws it itself.
    option->state &= ~QStyle::State_Selected;
    // The group follows whether the view's window is active, so tint and text colour dim along
    // with the rest of the selection.
    const QPalette::ColorGroup group =
        option->state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
    if (!shaded(index))
        option->backgroundBrush = mixed(option->palette.color(group, QPalette::Base),
                                        option->palette.color(group, QPalette::Highlight), kSelectionTint);
    // Only cells without a model text colour switch to the highlighted-text colour, so coloured
    // figures keep their colour.
    if (!index.data(Qt::ForegroundRole).isValid())
        option->palette.setColor(QPalette::Text, option->palette.color(group, QPalette::HighlightedText));
}

void TrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if ((option.state & QStyle::State_Selected) && shaded(index)) {
        const QPalette::ColorGroup group =
            option.state & QStyle::State_Active ? QPalette::Active : QPalette::Inactive;
        const QColor band = option.palette.color(group, QPalette::Highlight);
        const QRect r = option.rect;
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kSelectionBand), band);
        painter->fillRect(QRect(r.left(), r.bottom() + 1 - kSelectionBand, r.width(), kSelectionBand), band);
    }
    if (index.data(ComparisonGridModel::RemarkDiffersRole).toBool()) drawRemarkCorner(painter, option.rect);
    if (option.state & QStyle::State_HasFocus) {
        painter->save();
        painter->setPen(
            QPen(QColor::fromRgb(kFocusColor), kFocusFrame, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        painter->setBrush(Qt::NoBrush);
        // The pen is centred on the path, so insetting by half its width keeps the whole 2-pixel
        // frame inside the cell.
        const qreal half = kFocusFrame / 2.0;
        painter->drawRect(QRectF(option.rect).adjusted(half, half, -half, -half));
        painter->restore();
    }
    const int trend = index.data(ComparisonGridModel::TrendRole).toInt();
    // Only the sign of the trend matters: positive draws ▲, negative draws ▼, zero draws nothing.
    if (trend == 0) return;
    // Just before the figure; where the figure fills the cell (the widest price of its column), a
    // smaller mark in the top left corner, above the figure rather than over its first digit.
    QStyleOptionViewItem opt = option;
    // A freshly initialised copy supplies the displayed text and font for measuring the figure.
    initStyleOption(&opt, index);
    const QRect r = option.rect;
    const int margin = (opt.widget ? opt.widget->style() : QApplication::style())
                           ->pixelMetric(QStyle::PM_FocusFrameHMargin) +
                       1;
    const int textWidth = QFontMetrics(opt.font).horizontalAdvance(opt.text);
    // The triangle's width (6) and a 2-pixel gap go left of the text; with left 0, right 99,
    // margin 3 and text 60, beside is 28 and fits, while text 95 gives a negative value and the
    // corner mark.
    const qreal beside = r.right() - margin - textWidth - 6.0 - 2.0;
    const bool room = beside >= r.left() + 1.0;
    const qreal w = room ? 6 : 5, h = room ? 5 : 4;
    const qreal x = room ? beside : r.left() + 1.0;
    // In the corner, the smaller mark's centre sits at top+3 (top+1 plus half of height 4), above
    // the digits.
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
