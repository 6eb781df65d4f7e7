#pragma once
#include <QString>
#include <QVariant>

class QWidget;
struct Globals;

// The right to run the program: takes the menu program's hand-over (menu connection, group, user),
// empties it, and reads VX_User and VX_Right of the menu database. False with the reason in
// `reason` when the user may not run `progId`. The other flags hide the standard buttons of `form`.
bool SetRight(Globals& g, const QString& progId, QVariant& reason, QWidget* form = nullptr);

// The two queries, as run.
QString userQuery(const QString& userId);
QString rightQuery(const QString& grpId, const QString& progId);
