#pragma once
#include <QString>

// Per-user settings store: application / section / key, text values; absent reads as empty.
// One INI file per application under the user's config folder ($XDG_CONFIG_HOME/vexor/).
namespace settings {
QString folder();
QString get(const QString& app, const QString& section, const QString& key);
void set(const QString& app, const QString& section, const QString& key, const QString& value);

// The entries the program and its tools use, by name.

// The suite's hand-over from its menu to the program it starts (SYS, VX).
struct HandOver {
    QString apid;  // the installation: the key of its stored connection
    QString userId;
    QString grpId;
    QString menuCntStr;  // the menu database's connection
};
HandOver handOver();
void setHandOver(const HandOver& h);

// An installation's stored business connection (VEXOR): its string and its password as ciphered
// with the site's key.
QString connectionString(const QString& apid);
QString cipheredPassword(const QString& apid);
void setConnection(const QString& apid, const QString& cntStr, const QString& cipheredPassword);
// The installation folder whose sign-in stored that connection ("" when none was recorded): a stored
// connection serves only its own installation.
QString connectionRoot(const QString& apid);
void setConnectionRoot(const QString& apid, const QString& root);

// A program's own preferences (LUMA, the program's name): the folder of the last file saved, and
// whether report A also prints the chosen supplier's column.
QString csvFolder(const QString& program);
void setCsvFolder(const QString& program, const QString& folder);
bool includeWinner(const QString& program);
void setIncludeWinner(const QString& program, bool on);

// The sign-in window's memory (VXMENU, SignIn): the last user and installation, the installations
// chosen so far ("|" between them), and the connection typed for an installation.
QString signInUser();
void setSignInUser(const QString& userId);
QString signInRoot();
void setSignInRoot(const QString& root);
QString signInRoots();
void setSignInRoots(const QString& roots);
QString signInConnection(const QString& rootKey);
void setSignInConnection(const QString& rootKey, const QString& cntStr);
}  // namespace settings
