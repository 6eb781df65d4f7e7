#pragma once
#include <QString>
#include <QStringList>

class QWidget;

// A question whose answers need their own words ("存檔", "保留"): a modal box with the question icon
// and one button per answer, in the given order. Answers the index of the button pressed; Esc or
// closing the box answers `escapeButton`. Enter presses `defaultButton`.
int askChoice(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
              int defaultButton, int escapeButton);
