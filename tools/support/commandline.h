#pragma once
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <functional>

#include "data/criteriavalue.h"
#include "startup/globals.h"

// What spcq31-report and spcq31-decide share: the database to use and the criteria fields, given
// as options and checked as the window checks them.
namespace commandline {

using Say = std::function<void(const QString& text)>;

// The exit statuses of spcq31-report and spcq31-decide (the README's table).
namespace status {
constexpr int Done = 0;
constexpr int Refused = 1;   // an input the program refuses, in its own words
constexpr int Failed = 2;    // usage, connection, database or file failures
constexpr int Conflict = 3;  // another user changed the same decisions, or a lock wait ended
constexpr int NoRight = 4;   // the program's rights check refuses the user (--root)
}  // namespace status
// The status of a failure: Conflict for a lock wait that ended, else Failed.
int statusOf(const AppError& e);
// A failure logged (its driver's words) and told (its Chinese text); its status.
int failed(const QString& proc, const AppError& e, const Say& say);

struct CriteriaOptions {
    CriteriaOptions();
    void addTo(QCommandLineParser& p) const;
    QCommandLineOption root, user, cnt, pwStdin, from, to, dept, itemFrom, itemTo, lType, supp;
};

// Closes the program's connections when it goes: before the application object does.
struct ConnectionGuard {
    Globals& g;
    ~ConnectionGuard() { closeConnections(g); }
};

// Boxes of the program's routines (connection failures, error log) go to `say`; a question is
// answered No.
void sayBoxes(const Say& say);

// Checks what the options say of the database: exactly one of --root and --cnt, --user only with
// --root, at most five suppliers. 0, or the exit status after telling `say` why.
int checkUsage(const QCommandLineParser& p, const CriteriaOptions& o, const Say& say);

// Opens the business database: the connection stored for the program in the installation (--root,
// deciphered with its PwdKey), only for a user the program's rights check lets in (--user, else the
// user of the last sign-in; checkRunRight on the installation's menu database), or --cnt with the
// password from standard input or SPC_DB_PASSWORD. 0, or the exit status after telling `say` why:
// exitcode::Refused (4) when the rights check refuses the user.
int openDatabase(Globals& g, const QCommandLineParser& p, const CriteriaOptions& o, const Say& say);

// The criteria fields as the window would hold them once each was left: checked, names filled in.
// 0 with the parsed value, or 1 after telling `say` the check's message.
int checkedCriteria(Globals& g, const QCommandLineParser& p, const CriteriaOptions& o, CriteriaValue& out,
                    const Say& say);

}  // namespace commandline
