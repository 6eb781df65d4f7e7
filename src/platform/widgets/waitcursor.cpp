/*
 * Cursor and bell helpers that do nothing unless the application object is a QApplication, so they
 * also run without a window system; WaitCursor pops only a cursor it pushed itself.
 */
#include "platform/widgets/waitcursor.h"

#include <QApplication>

void beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

WaitCursor::WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        active_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (active_) QApplication::restoreOverrideCursor();
}

void restoreNormalCursor() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
