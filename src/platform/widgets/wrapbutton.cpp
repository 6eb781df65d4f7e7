#include "platform/widgets/wrapbutton.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
// Room kept between the caption and the button's frame: the style's contents margin and a little.
constexpr int kMarginX = 4, kMarginY = 2;
}  // namespace

void WrapButton::setBackColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Button, c);
    setPalette(p);
}

void WrapButton::keepDesignedSize() {
    designed_ = size();
    setFixedHeight(designed_.height());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

QSize WrapButton::sizeHint() const {
    if (!designed_.isValid()) return QPushButton::sizeHint();
    // Never narrower than the caption needs, whatever the design said.
    return designed_.expandedTo(minimumSizeHint());
}

QSize WrapButton::minimumSizeHint() const {
    const int h = designed_.isValid() ? designed_.height() : QPushButton::sizeHint().height();
    const QFontMetrics fm = fontMetrics();
    const int room = h - 2 * kMarginY;
    const auto fits = [&](int w) {
        const QRect need = fm.boundingRect(QRect(0, 0, w - 2 * kMarginX, room), kTextFlags, text());
        return need.height() <= room && need.width() <= w - 2 * kMarginX;
    };
    // The narrowest width at which the wrapped caption still fits the height.
    int hi = fm.boundingRect(QRect(0, 0, 10000, room), kTextFlags, text()).width() + 2 * kMarginX + 2;
    int lo = 2 * kMarginX + 1;
    if (!fits(hi)) return {hi, h};
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return {hi, h};
}

QRect WrapButton::captionRect() const {
    return rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY);
}

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    p.drawText(captionRect(), kTextFlags, caption);
}
