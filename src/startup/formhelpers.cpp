/*
 * Form helpers that select text, turn Enter and the arrow keys into Tab moves, place a window on
 * its screen, empty named fields and test for a file. The three placing functions share screenRect
 * and outerSize. These fall back to the primary screen, and to the inner size of a window that is
 * not shown yet.
 */
#include "startup/formhelpers.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextEdit>
#include <algorithm>

#include "platform/twips.h"

void SelAllText(QLineEdit* box) {
    if (!box) return;
    box->setCursorPosition(0);
    box->setSelection(0, int(box->text().size()));
}

void KeyDownToTab(QWidget* field, int key) {
    if (!field) return;
    bool forward;
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
        forward = true;
    else if (key == Qt::Key_Up)
        forward = false;
    else
        return;
    // The same key stroke the user would type, so focus rules and checks behave as for Tab.
    QKeyEvent tab(QEvent::KeyPress, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                  forward ? Qt::NoModifier : Qt::ShiftModifier);
    // sendEvent delivers the Tab at once through the field's own event handling instead of queuing
    // it.
    QApplication::sendEvent(field, &tab);
}

namespace {
QRect screenRect(QWidget* form) {
    QScreen* s = form->screen() ? form->screen() : QGuiApplication::primaryScreen();
    return s ? s->geometry() : QRect();
}
QSize outerSize(QWidget* form) {
    // Only a shown window has a frame geometry that includes its title bar and borders; before
    // that, only the inner size is known.
    return form->isVisible() ? form->frameGeometry().size() : form->size();
}
}  // namespace

void CenterForm(QWidget* form) {
    if (!form) return;
    const QRect s = screenRect(form);
    const QSize w = outerSize(form);
    // With a 1920x1080 screen at 0,0 and an 800x600 window, x is (1920-800)/2 = 560 and y is
    // (1080-600-tw(375))/2.
    form->move(s.left() + (s.width() - w.width()) / 2, s.top() + (s.height() - w.height() - tw(375)) / 2);
}

void PlaceFormBottomRight(QWidget* form) {
    if (!form) return;
    const QRect s = screenRect(form);
    const QSize w = outerSize(form);
    form->move(s.left() + s.width() - w.width(), s.top() + s.height() - w.height() - tw(375));
}

void PlaceFormBeside(QWidget* form, const QWidget* field) {
    if (!form || !field) return;
    QScreen* screen = field->screen() ? field->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect avail = screen->availableGeometry();
    // A window manager adds a title bar and borders to a window not shown yet.
    constexpr int kFrameTop = 32, kFrameSide = 8;
    QSize w = outerSize(form);
    // The frame allowance turns a 400x300 window not shown yet into 416x340 for placing.
    if (!form->isVisible()) w += QSize(2 * kFrameSide, kFrameTop + kFrameSide);
    const QPoint top = field->mapToGlobal(QPoint(0, 0));
    int y = top.y() + field->height();
    // QRect::bottom is the last row inside, hence +1. For example, with an area of 0..1079, a
    // field at y 900 and 20 high, and a window 340 high, y starts at 920. Since 920+340 > 1080 and
    // 900-340 = 560 >= 0, the window goes above at 560.
    if (y + w.height() > avail.bottom() + 1 && top.y() - w.height() >= avail.top()) y = top.y() - w.height();
    // The max keeps the upper bound at least the left edge, so a window wider than the area is
    // pinned at the left and clamp never gets an inverted range.
    const int x = std::clamp(top.x(), avail.left(), std::max(avail.left(), avail.right() + 1 - w.width()));
    y = std::clamp(y, avail.top(), std::max(avail.top(), avail.bottom() + 1 - w.height()));
    // A window's position is its frame's.
    form->move(x, y);
}

namespace {
void clearByPrefix(QWidget* form, const QString& prefix) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // The match is case-sensitive, so "TxtName" is left alone. findChildren searches at any
        // depth.
        if (!w->objectName().startsWith(prefix, Qt::CaseSensitive)) continue;
        if (auto* e = qobject_cast<QLineEdit*>(w))
            e->setText(QString());
        else if (auto* c = qobject_cast<QComboBox*>(w)) {
            // An editable combo keeps its list and loses only its edit text; index -1 leaves a
            // fixed combo with no choice shown.
            if (c->isEditable())
                c->setEditText(QString());
            else
                c->setCurrentIndex(-1);
        } else if (auto* t = qobject_cast<QTextEdit*>(w))
            t->clear();
        else if (auto* p = qobject_cast<QPlainTextEdit*>(w))
            p->clear();
    }
}
}  // namespace

void ClearFormText(QWidget* form) {
    if (!form) return;
    clearByPrefix(form, "txt");
    clearByPrefix(form, "cbo");
}

bool ChkFileExist(const QString& path) {
    // An empty path answers false without asking the file system; isFile follows links, so a link
    // to a file counts.
    if (path.isEmpty()) return false;
    return QFileInfo(path).isFile();
}
