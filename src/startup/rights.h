#pragma once
#include <QString>
#include <QVariant>

class DbConnection;
class QWidget;
struct DataContext;
struct Globals;

// What the menu database says about one user and one program.
struct RunRight {
    bool allowed = false;
    bool menuReached = false;  // false: the menu database could not be opened (the reason says so)
    QString reason;            // why not: a catalogue text, or the rights query when the group has no row
    QString userId;  // the user as his record spells him (found by the code-case rule: "u01" is "U01")
    QString grpId;   // his group, read from his own record
    QString aFlag, dFlag, uFlag, qFlag, pFlag;
};

// The program's rights check, for every way in (the program, spcq31-report --root, spcq31-decide):
// looks `userId` up in VX_User of `menu`, takes his group from that record (never from what a caller
// hands over) and reads the group's VX_Right row for `progId`; RFlag exactly "N" refuses. The
// reasons come from `g`'s message catalogue. A database error throws AppError.
// This is a gate for the user interface, not a security boundary: a user who holds the database's
// password can reach its tables without any program. On a server the database's own roles decide.
RunRight checkRunRight(Globals& g, DbConnection& menu, const QString& userId, const QString& progId);
// The same on a connection of its own to the menu database of `menuCntStr`. When that cannot be
// opened, the reason is "Connect_VXMENU_Fail" with the string (its password masked).
RunRight checkRunRight(Globals& g, const QString& menuCntStr, const QString& userId, const QString& progId);

// The right to run the program at start-up: takes the menu program's hand-over (menu connection,
// group, user), empties it, and runs checkRunRight on the menu database; the handed-over group is
// not used. False with the reason in `reason` when the user may not run `progId`. The other flags
// hide the standard buttons of `form`.
bool SetRight(Globals& g, const QString& progId, QVariant& reason, QWidget* form = nullptr);
// The reason SetRight gives when the menu handed over no user (or no menu connection).
QString noHandOverText();
