/*
 * Repositions child widgets by anchor flags as their container grows. AnchorLayout records each
 * child's geometry when it is added and reapplies place to every child on each resize of the
 * container, through an event filter. A child must be added before anything moves it from its
 * designed spot.
 */
#include "platform/widgets/anchors.h"

#include <QEvent>
#include <QWidget>

namespace anchor {
QRect place(const QRect& designed, const QSize& designSize, const QSize& now, int edges) {
    // Growth is clamped at zero, so a smaller container leaves every child where it was designed.
    // For a 400-pixel design shown at 500, dw is 100: a Right child moves 100, a Left|Right child
    // grows 100, and an HCenter child moves 50.
    const int dw = std::max(0, now.width() - designSize.width());
    const int dh = std::max(0, now.height() - designSize.height());
    QRect r = designed;
    if (edges & HCenter) {
        r.translate(dw / 2, 0);
    } else if ((edges & Right) && (edges & Left)) {
        r.setWidth(r.width() + dw);
    } else if (edges & Right) {
        r.translate(dw, 0);
    }
    if ((edges & Bottom) && (edges & Top)) {
        r.setHeight(r.height() + dh);
    } else if (edges & Bottom) {
        r.translate(0, dh);
    }
    return r;
}
}  // namespace anchor

AnchorLayout::AnchorLayout(QWidget* container, const QSize& designSize)
    : QObject(container), container_(container), designSize_(designSize) {
    container_->installEventFilter(this);
}

void AnchorLayout::add(QWidget* child, int edges) {
    items_.push_back({child, child->geometry(), edges});
}

void AnchorLayout::apply() {
    for (const Item& it : items_)
        it.child->setGeometry(anchor::place(it.designed, designSize_, container_->size(), it.edges));
}

bool AnchorLayout::eventFilter(QObject* watched, QEvent* e) {
    if (watched == container_ && e->type() == QEvent::Resize) apply();
    return QObject::eventFilter(watched, e);
}
