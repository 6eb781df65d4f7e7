#pragma once
#include <QString>

class QLineEdit;
class QWidget;

// Caret to the start and the whole text selected.
void SelAllText(QLineEdit* box);
// Enter and Down move the focus to the next field as Tab does, Up to the previous one as Shift+Tab;
// any other key does nothing. `field` is the widget that got the key (Qt key codes).
void KeyDownToTab(QWidget* field, int key);
// Centre on the screen, 375 twips higher than the middle.
void CenterForm(QWidget* form);
// Bottom-right corner of the screen, 375 twips above the bottom.
void PlaceFormBottomRight(QWidget* form);
// Beside `field`: under it, or above it where there is no room below, and wholly inside the part of
// its screen that windows may use (the frame of a window not shown yet is allowed for).
void PlaceFormBeside(QWidget* form, const QWidget* field);
// Empties every text field whose object name starts with "txt", then every one starting with "cbo".
void ClearFormText(QWidget* form);
// True for an existing file that is not a folder.
bool ChkFileExist(const QString& path);
