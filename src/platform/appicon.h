#pragma once
#include <QIcon>
#include <QString>

// The name the desktop entry, the icon and the AppStream metadata share.
inline QString desktopId() {
    return QStringLiteral("tw.vexor.spcq31");
}
// The program's icon: the installed theme's, else the one built into the program.
QIcon programIcon();
// Gives every window of the application the icon and ties the application to its desktop entry.
void installProgramIcon();
