#pragma once
#include <gtest/gtest.h>
#include <QDialog>
#include <QTimer>

// Runs `action` once the modal window `d` is up. A window the action leaves open is closed right
// after it, so a failing test cannot hang in the window's loop.
template <class F>
void onShow(QDialog* d, F action) {
    QTimer::singleShot(0, d, [d, action] {
        if (!d->isVisible()) {
            ADD_FAILURE() << "window not shown";
            return;
        }
        action();
        if (d->isVisible()) d->reject();
    });
}
