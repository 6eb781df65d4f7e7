/*
 * Implements a framed caption panel that paints a back colour, a flood bar from the left and a
 * wrapped caption, and a label that reports clicks. Each setter stores its value and schedules a
 * repaint. Both widgets emit clicked only when a left press is later released inside them.
 */
#include "platform/widgets/elasticpanel.h"

#include <QMouseEvent>
#include <QPainter>

ElasticPanel::ElasticPanel(QWidget* parent) : QFrame(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void ElasticPanel::setCaption(const QString& text) {
    if (caption_ == text) return;
    caption_ = text;
    update();
}

void ElasticPanel::setFloodPercent(int percent) {
    // Out-of-range values are clamped, so 150 becomes 100 and -5 becomes 0. An unchanged value
    // skips the repaint.
    percent = qBound(0, percent, 100);
    if (floodPercent_ == percent) return;
    floodPercent_ = percent;
    update();
}

void ElasticPanel::setFloodColor(const QColor& c) {
    floodColor_ = c;
    update();
}

void ElasticPanel::setForeColor(const QColor& c) {
    foreColor_ = c;
    update();
}

void ElasticPanel::setBackColor(const QColor& c) {
    backColor_ = c;
    update();
}

void ElasticPanel::setCaptionAlignment(Qt::Alignment a) {
    align_ = a;
    update();
}

void ElasticPanel::paintEvent(QPaintEvent* e) {
    {
        // The painter lives in its own scope so that it is closed before QFrame::paintEvent draws
        // the frame over the fill.
        QPainter p(this);
        const QRect r = contentsRect();
        // An invalid back colour, which is the default, fills nothing.
        if (backColor_.isValid()) p.fillRect(rect(), backColor_);
        if (floodPercent_ > 0) {
            QRect f = r;
            // The bar covers that share of the contents width, rounded down: 33 percent of 200
            // pixels is 66.
            f.setWidth(r.width() * floodPercent_ / 100);
            p.fillRect(f, floodColor_);
        }
        if (!caption_.isEmpty()) {
            p.setPen(foreColor_);
            p.setFont(font());
            p.drawText(r.adjusted(2, 1, -2, -1), int(align_) | Qt::TextWordWrap, caption_);
        }
    }
    QFrame::paintEvent(e);
}

void ElasticPanel::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    QFrame::mousePressEvent(e);
}

void ElasticPanel::mouseReleaseEvent(QMouseEvent* e) {
    // Press and release must both be the left button, and the release must land inside the widget,
    // so dragging out before releasing cancels the click.
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QFrame::mouseReleaseEvent(e);
    // clicked is emitted only after the base handler has run.
    if (click) Q_EMIT clicked();
}

void ClickLabel::mousePressEvent(QMouseEvent* e) {
    pressed_ = e->button() == Qt::LeftButton;
    QLabel::mousePressEvent(e);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
    const bool click = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
    pressed_ = false;
    QLabel::mouseReleaseEvent(e);
    if (click) Q_EMIT clicked();
}
