#pragma once
#include <QDate>
#include <QString>
#include <QStringList>

#include "support/demodata.h"

// An installation of the program as the suite lays it out:
// <root>/BIN (program, message catalogue), <root>/DAT (parameter file, databases), <root>/LOG.
struct InstallPaths {
    explicit InstallPaths(const QString& root);
    QString root, bin, dat, log;

    QString program() const { return bin + "/SPCQ31"; }
    QString catalogue() const { return bin + "/VXMSG.MDB"; }
    QString paramFile() const { return dat + "/VXPARAM.INI"; }
    QString businessDb() const { return dat + "/SPCDATA.DB"; }
    QString menuDb() const { return dat + "/VXMENU.DB"; }
    // OLE DB strings of the two databases (no password).
    QString businessCntStr() const;
    QString menuCntStr() const;
};

// The password the demo stores (enciphered) for its business database.
inline QString demoDbPassword() {
    return QStringLiteral("vxdemo");
}
// The demo's user with the right to run the program, and his group.
inline QString demoUser() {
    return QStringLiteral("U01");
}
inline QString demoGroup() {
    return QStringLiteral("BUYER");
}

struct InstallOptions {
    DataSize size = DataSize::demo();
    QString sizeName = QStringLiteral("S");
    QDate today = QDate::currentDate();
    QString programBinary;  // copied to <root>/BIN/SPCQ31 when given, present and newer
};

// What createInstallation did, for the user.
struct InstallReport {
    QStringList created;
    QStringList reused;
};

// Creates what is missing of an installation; keeps what is there. The business database is made
// anew only when it was made for another size or holds no quotations for next month's period.
// Throws AppError.
InstallReport createInstallation(const InstallPaths& paths, const InstallOptions& options);

// A new message catalogue (VXMSG.MDB) with the messages the program looks up; throws AppError.
void writeCatalogue(const QString& file);

// The PwdKey of the installation's parameter file.
QString installationPwdKey(const InstallPaths& paths);

// The hand-over the suite's menu leaves in the per-user settings store before it starts a program.
struct HandOver {
    QString apid = QStringLiteral("SPCQ31");
    QString cntStr;  // connection string without password
    QString password;
    QString pwdKey;
    QString menuCntStr;
    QString userId;
    QString grpId;
    QString root;  // the installation folder the connection belongs to
};
// Splits a "Password=" out of a connection string; returns the rest.
QString splitPassword(const QString& connectionString, QString* password);
// The database password the tools take beside a connection string, out of sight of other users (a
// command line shows in ps): the first line of standard input when `fromStdin`, else
// SPC_DB_PASSWORD. False when neither gives one.
bool passwordFromStdinOrEnvironment(bool fromStdin, QString* password);
// `connectionString` with "Password=" added unless it names one already.
QString addPassword(const QString& connectionString, const QString& password);
void writeHandOver(const HandOver& h);
// The demo's hand-over: the installation's databases, the demo password, user U01 of group BUYER.
HandOver demoHandOver(const InstallPaths& paths);

// Starts the program detached in its own folder; false when it could not be started.
bool startProgram(const QString& programFile);
// True when a window can be shown: a display, or a platform chosen explicitly.
bool displayAvailable();
QString noDisplayAdvice();
