#include "platform/widgets/wrapbutton.h"

#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

void WrapButton::setBackColor(const QColor& c) {
    QPalette p = palette();
    p.setColor(QPalette::Button, c);
    setPalette(p);
}

void WrapButton::setAccessKey(QChar key) {
    key_ = key.toUpper();
    setShortcut(key_.isNull() ? QKeySequence() : QKeySequence(Qt::ALT | Qt::Key(key_.unicode())));
    if (toolTip().isEmpty() && !key_.isNull()) setToolTip(QStringLiteral("Alt+%1").arg(key_));
    update();
}

bool WrapButton::event(QEvent* e) {
    if (e->type() == QEvent::Shortcut && !key_.isNull()) {
        auto* se = static_cast<QShortcutEvent*>(e);
        if (se->key() == shortcut() && !se->isAmbiguous()) {
            if (isEnabled()) click();
            return true;
        }
    }
    return QPushButton::event(e);
}

void WrapButton::paintEvent(QPaintEvent*) {
    QStylePainter p(this);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    const QString caption = opt.text;
    opt.text.clear();
    p.drawControl(QStyle::CE_PushButton, opt);
    QRect r = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, this).adjusted(1, 0, -1, 0);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const int flags = Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic;
    if (!key_.isNull()) {
        QFont small = font();
        small.setPointSizeF(std::max(8.0, font().pointSizeF() * 0.8));
        small.setUnderline(true);
        const QFontMetrics fm(small);
        const QRect tip(r.left() + 1, r.top(), fm.horizontalAdvance(key_) + 2, fm.height());
        // The caption moves right only as far as it would run under the key.
        if (p.fontMetrics().boundingRect(r, flags, caption).intersects(tip)) r.setLeft(tip.right() + 1);
        const QFont captionFont = p.font();
        p.setFont(small);
        p.drawText(tip, Qt::AlignLeft | Qt::AlignTop, QString(key_));
        p.setFont(captionFont);
    }
    p.drawText(r, flags, caption);
}
