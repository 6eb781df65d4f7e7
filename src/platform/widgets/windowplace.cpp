/*
 * Converts a window's place to and from a settings text and fits a stored place onto the screens
 * present now. WindowPlaceKeeper ties both to one window: it filters the window's hide event and
 * listens for application quit to store, while restore reads, fits and applies the place. The
 * armed_ flag, cleared by forget(), stops every later store.
 */
#include "platform/widgets/windowplace.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "platform/settingsstore.h"

QString WindowPlace::toText() const {
    // Example: an 800 x 600 window at (100, 50), maximised, gives "100,50,800,600,max".
    QString s = QString("%1,%2,%3,%4").arg(rect.left()).arg(rect.top()).arg(rect.width()).arg(rect.height());
    if (maximized) s += QStringLiteral(",max");
    return s;
}

std::optional<WindowPlace> WindowPlace::fromText(const QString& text) {
    const QStringList parts = text.split(',');
    // Four numbers, or four plus the marker; "1,2,3" or "1,2,3,4,5,6" give no place.
    if (parts.size() != 4 && parts.size() != 5) return std::nullopt;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return std::nullopt;
    }
    WindowPlace p;
    p.rect = QRect(v[0], v[1], v[2], v[3]);
    if (parts.size() == 5) {
        if (parts[4].trimmed() != QLatin1String("max")) return std::nullopt;
        p.maximized = true;
    }
    // A width or height of zero or less, e.g. "0,0,0,0", is no place.
    if (p.rect.width() < 1 || p.rect.height() < 1) return std::nullopt;
    return p;
}

QRect placeOnScreens(const QRect& stored, const QList<QRect>& screens) {
    if (screens.isEmpty()) return stored;
    // The strip a user grabs to move the window must be reachable.
    const QRect grip(stored.left(), stored.top(), stored.width(), std::min(stored.height(), 30));
    for (const QRect& s : screens)
        if (s.intersected(grip).width() >= std::min(grip.width(), 100)) return stored;
    const QRect& first = screens.front();
    // Shrunk to the first screen and centred on it; a 2000 x 1200 place on a 1920 x 1040 screen
    // becomes 1920 x 1040 at that screen's top left.
    const QSize size = stored.size().boundedTo(first.size());
    return QRect(first.left() + (first.width() - size.width()) / 2,
                 first.top() + (first.height() - size.height()) / 2, size.width(), size.height());
}

WindowPlaceKeeper::WindowPlaceKeeper(QWidget* window, QString app, QString section, QString key)
    : QObject(window),
      window_(window),
      app_(std::move(app)),
      section_(std::move(section)),
      key_(std::move(key)) {
    window_->installEventFilter(this);
    // Without an application object there is no quit signal; the hide filter still stores.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            // At quit a shown window has had no hide event yet, so its place is stored here.
            if (armed_ && window_->isVisible()) store();
        });
}

bool WindowPlaceKeeper::restore() {
    const std::optional<WindowPlace> p = WindowPlace::fromText(settings::get(app_, section_, key_));
    if (!p) return false;
    QList<QRect> screens;
    for (QScreen* s : QGuiApplication::screens()) screens << s->availableGeometry();
    window_->setGeometry(placeOnScreens(p->rect, screens));
    // Only the maximised bit changes; other state bits stay as they were.
    window_->setWindowState(p->maximized ? (window_->windowState() | Qt::WindowMaximized)
                                         : (window_->windowState() & ~Qt::WindowMaximized));
    return true;
}

void WindowPlaceKeeper::store() {
    WindowPlace p;
    p.maximized = window_->isMaximized();
    // While maximised, the normal geometry is stored when Qt knows it, so that restoring gives
    // back the size from before maximising.
    p.rect =
        p.maximized && window_->normalGeometry().isValid() ? window_->normalGeometry() : window_->geometry();
    settings::set(app_, section_, key_, p.toText());
}

bool WindowPlaceKeeper::eventFilter(QObject* watched, QEvent* e) {
    // A hide while minimised stores nothing; the event always goes on to the base handling.
    if (watched == window_ && e->type() == QEvent::Hide && armed_ && !window_->isMinimized()) store();
    return QObject::eventFilter(watched, e);
}
