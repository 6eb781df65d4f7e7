/*
 * A push button that paints its caption itself, word-wrapped and centred, with an optional access
 * key drawn small and underlined at its top left. The style draws the frame with an empty text,
 * then paintEvent draws the key and the caption. captionIn pushes the caption right of the key
 * only when the two would overlap. keepDesignedSize freezes the current size as the preferred one,
 * and minimumSizeHint searches for the narrowest width at which the wrapped caption still fits
 * that height.
 */
#include "platform/widgets/wrapbutton.h"

#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace {
// With TextShowMnemonic an & in the caption underlines the next letter instead of showing itself.
constexpr int kTextFlags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
// Room kept between the caption and the button's frame: the style's contents margin and a little.
constexpr int kMarginX = 4, kMarginY = 2;
}  // namespace

void WrapButton::setBackColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Button, c);
    setPalette(p);
}

void WrapButton::setAccessKey(QChar key) {
    // Stored upper case, so "a" and "A" give the same shortcut and the same drawn letter; a null
    // char removes the shortcut and draws no key.
    key_ = key.toUpper();
    setShortcut(key_.isNull() ? QKeySequence() : QKeySequence(Qt::ALT | Qt::Key(key_.unicode())));
    // A tooltip set by the caller is kept.
    if (toolTip().isEmpty() && !key_.isNull()) setToolTip(QStringLiteral("Alt+%1").arg(key_));
    // The key's width enters minimumSizeHint, so the layout must ask again.
    updateGeometry();
    update();
}

bool WrapButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && !key_.isNull()) {
        auto* se = static_cast<QShortcutEvent*>(e);
        // Only the exact Alt+key, and only when no other shortcut shares it; anything else goes to
        // QPushButton. The base handling would move the focus to the button, while click() presses
        // it at once. The event is consumed even when the button is disabled.
        if (se->key() == shortcut() && !se->isAmbiguous()) {
            if (isEnabled()) click();
            return true;
        }
    }
    return QPushButton::event(e);
}

void WrapButton::keepDesignedSize() {
    designed_ = size();
    // Fixed height and a Maximum width policy: the layout may make the button narrower than
    // designed, never wider.
    setFixedHeight(designed_.height());
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    updateGeometry();
}

QSize WrapButton::sizeHint() const {
    // Before keepDesignedSize, designed_ is invalid and the plain QPushButton hint applies.
    if (!designed_.isValid()) return QPushButton::sizeHint();
    // Never narrower than the caption needs, whatever the design said.
    return designed_.expandedTo(minimumSizeHint());
}

QSize WrapButton::minimumSizeHint() const {
    const int h = designed_.isValid() ? designed_.height() : QPushButton::sizeHint().height();
    const QFontMetrics fm = fontMetrics();
    const auto fits = [&](int w) {
        // The room at width w, after margins and the key, and whether the wrapped caption's
        // bounding box stays inside it.
        const QRect room = captionIn(QRect(0, 0, w, h).adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY));
        const QRect need = fm.boundingRect(room, kTextFlags, text());
        return room.contains(need);
    };
    // The narrowest width at which the wrapped caption still fits the height.
    int hi = fm.boundingRect(QRect(0, 0, 10000, h), kTextFlags, text()).width() + 2 * kMarginX + 2;
    if (!key_.isNull()) hi += keyRect(QRect()).width() + 1;
    int lo = 2 * kMarginX + 1;
    // When even that width does not fit the height, e.g. a font taller than the button, the search
    // is skipped and that width is returned.
    if (!fits(hi)) return {hi, h};
    // Binary search for the least width that fits, taking any wider width to fit too; e.g. lo 9,
    // hi 120: mid 64 fits so hi 64, mid 36 fails so lo 37, and so on until lo meets hi.
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (fits(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return {hi, h};
}

QFont WrapButton::keyFont() const {
    QFont small = font();
    // 80 percent of the caption font, at least 8 points: 12 pt gives 9.6, 9 pt gives 8, and a font
    // set in pixels, which reports -1, gives 8.
    small.setPointSizeF(std::max(8.0, font().pointSizeF() * 0.8));
    small.setUnderline(true);
    return small;
}

QRect WrapButton::keyRect(const QRect& outer) const {
    const QFontMetrics fm(keyFont());
    // One pixel in from the left and two wider than the letter; only the width matters when outer
    // is empty, as in minimumSizeHint.
    return QRect(outer.left() + 1, outer.top(), fm.horizontalAdvance(key_) + 2, fm.height());
}

QRect WrapButton::captionIn(const QRect& outer) const {
    QRect r = outer;
    if (key_.isNull()) return r;
    // The caption moves right only as far as it would run under the key.
    const QRect tip = keyRect(outer);
    // Tested where the centred caption would stand: a short caption in a wide button clears the
    // key and stays centred over the full width.
    if (fontMetrics().boundingRect(r, kTextFlags, text()).intersects(tip)) r.setLeft(tip.right() + 1);
    return r;
}

QRect WrapButton::captionRect() const {
    return captionIn(rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY));
}

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    // Cleared so the style draws frame, focus and icon but not the caption.
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    // A disabled button takes the palette's Disabled text colour.
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    if (!key_.isNull()) {
        const QFont captionFont = p.font();
        p.setFont(keyFont());
        p.drawText(keyRect(rect().adjusted(kMarginX, kMarginY, -kMarginX, -kMarginY)),
                   Qt::AlignLeft | Qt::AlignTop, QString(key_));
        // The caption font comes back after the key's smaller, underlined one.
        p.setFont(captionFont);
    }
    p.drawText(captionRect(), kTextFlags, caption);
}
