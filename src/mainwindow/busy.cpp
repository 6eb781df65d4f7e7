/*
 * Makes the main window busy for a long step. begin disables it, keeps the focused child and shows
 * the wait cursor, and flood and say report progress while pumping events. The destructor always
 * clears the flood; only after begin does it re-enable the window, return the focus and restore
 * the cursor. Start::Later lets the object exist before the long part begins.
 */
#include "mainwindow/busy.h"

#include <QApplication>
#include <QWidget>

#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/waitcursor.h"

namespace {
constexpr int kRepaintEveryMs = 100;
}  // namespace

BusyWindow::BusyWindow(QWidget& window, ElasticPanel& statusLine, Start start)
    : window_(window), status_(statusLine) {
    if (start == Start::Now) begin();
}

BusyWindow::~BusyWindow() {
    status_.setFloodPercent(0);
    if (!begun_) return;
    window_.setEnabled(true);
    // Disabling took the focus away; the keyboard goes on where it was.
    if (focus_ && focus_->isVisible() && focus_->isEnabled() && !QApplication::focusWidget())
        focus_->setFocus(Qt::OtherFocusReason);
    restoreNormalCursor();
}

void BusyWindow::begin() {
    if (begun_) return;
    begun_ = true;
    // Only a focus widget inside this window is kept; QPointer turns null if it is deleted before
    // the destructor.
    if (QWidget* f = window_.focusWidget(); f && window_.isAncestorOf(f)) focus_ = f;
    window_.setEnabled(false);
    // The override cursor needs a QApplication, so a plain QCoreApplication gets none.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setOverrideCursor(Qt::WaitCursor);
    sinceRepaint_.start();
}

void BusyWindow::flood(int percent) {
    // Before begin the timer is invalid and every call paints. Example: after a paint, calls at 30
    // and 90 ms are dropped, value included, and the call at 120 ms paints and restarts the timer.
    if (sinceRepaint_.isValid() && sinceRepaint_.elapsed() < kRepaintEveryMs) return;
    status_.setFloodPercent(percent);
    QCoreApplication::processEvents();
    sinceRepaint_.restart();
}

void BusyWindow::say(const QString& text) {
    status_.setCaption(text);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void BusyWindow::normalCursor() {
    restoreNormalCursor();
}
