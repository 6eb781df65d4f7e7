/*
 * Shows a modal question box with buttons worded by the caller, and maps the clicked button back
 * to its index in the list.
 */
#include "dialogs/choicebox.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

int askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
              int defaultButton, int escapeButton) {
    // With no parent given, the active window becomes the box's parent.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setObjectName("choiceBox");
    box.setWindowTitle(title);
    box.setText(text);
    box.setIcon(QMessageBox::Question);
    std::vector<QPushButton*> added;
    for (int i = 0; i < buttons.size(); ++i) {
        QPushButton* b = box.addButton(buttons[i], QMessageBox::ActionRole);
        b->setObjectName(QString("choice%1").arg(i));
        added.push_back(b);
    }
    // An out-of-range index such as -1 leaves the box with no default or escape button.
    if (defaultButton >= 0 && defaultButton < int(added.size())) box.setDefaultButton(added[defaultButton]);
    if (escapeButton >= 0 && escapeButton < int(added.size())) box.setEscapeButton(added[escapeButton]);
    box.exec();
    for (int i = 0; i < int(added.size()); ++i)
        if (box.clickedButton() == added[i]) return i;
    // When none of the added buttons was clicked, the answer is escapeButton, even if it is out of
    // range like -1.
    return escapeButton;
}
