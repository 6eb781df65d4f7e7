#pragma once
#include <QString>
#include <QStringList>

#include "support/installation.h"

// What vxmenu's sign-in window works with: the installations it offers, the connection each one
// names, and the hand-over it leaves for the program. Plain logic; the window is signinwindow.h.

// The installation of the installed package when `toolFolder` is its bin folder: <bin>/../lib/spcq31
// holding BIN/SPCQ31; empty otherwise.
QString packagedRoot(const QString& toolFolder);
// The program a demo installation copies: the package's, else the build tree's app/SPCQ31.
QString programToCopy(const QString& toolFolder);
// The user's demo installation, made on first sign-in.
QString userDemoRoot();

// The connections an installation names for the menu: [VXMENU] CntStr and MenuCntStr of its
// parameter file, else its own SQLite files DAT/SPCDATA.DB and DAT/VXMENU.DB.
struct SiteConnections {
    QString cntStr;
    QString menuCntStr;
};
SiteConnections siteConnections(const InstallPaths& paths);

struct SignIn {
    QString root;
    QString userId;
    QString cntStr;    // business database; a Password= in it is stored enciphered, never in clear
    QString password;  // empty: the password stored at the last sign-in stays
    QString apid = QStringLiteral("SPCQ31");
};

struct SignInOutcome {
    bool ok = false;
    QString message;  // why not, for the user
    HandOver handOver;
    QString program;
};

// Checks the installation, the user (found by the code-case rule; his group comes from the menu
// database) and the business connection, and prepares the hand-over; writes nothing.
SignInOutcome prepareSignIn(const SignIn& s);

// The connection string the program opens: `cntStr` with the password added as it adds the stored one.
QString withStoredPassword(const QString& cntStr, const QString& password);
// Why the business connection failed, in the user's words, with the connection (password masked) and
// the driver's text (the password blotted out).
QString connectFailureText(const QString& cntStr, const QString& password, const QString& driverText);
