/*
 * Shows a modal message box through one entry point, or hands the request to an installed handler
 * instead. The handler lives in a function-local static that setHandler replaces. While the
 * handler is non-empty, show never builds a box.
 */
#include "platform/widgets/msgbox.h"

#include <QApplication>
#include <QMessageBox>

namespace msgbox {
namespace {
Handler& handler() {
    static Handler h;
    return h;
}
}  // namespace

void setHandler(Handler h) {
    handler() = std::move(h);
}

Answer show(const QString& title, const QString& text, Icon icon, Buttons buttons, QWidget* parent) {
    // A non-empty handler answers every call, and the parent is not passed to it.
    if (handler()) return handler()(title, text, icon, buttons);
    // Without a QApplication, such as in a console program, nothing is shown and None is returned.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return Answer::None;
    // With no parent and no active window, the box is a top-level window.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setWindowTitle(title);
    box.setText(text);
    switch (icon) {
        case Icon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
    }
    // exec blocks until the box closes. Any result other than the four standard buttons maps to
    // None.
    switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        case QMessageBox::Cancel:
            return Answer::Cancel;
        default:
            return Answer::None;
    }
}
}  // namespace msgbox
