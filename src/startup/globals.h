#pragma once
#include <QString>

#include "data/context.h"
#include "data/messages.h"
#include "platform/errorlog.h"
#include "platform/widgets/msgbox.h"

class QWidget;

// The program's one settings record. Written at start-up; only the buffers change afterwards.
struct Globals : DataContext {
    QString gvLogFile;
    QString gvCorpName;
    QString gvUserID;
    QString gvGrpID;
    QString gvLoginWS;
    QString gvMenuCntStr;

    // Message catalogue.
    std::unique_ptr<DbConnection> gvMsgConn;
    std::unique_ptr<MessageCatalogue> gvMsgCmd;

    QWidget* gvMainForm = nullptr;
};

Globals& gv();

// Closes the message catalogue and the database connection. The record is a static that outlives
// Qt's list of SQL connections, so every end of the program closes them before main returns.
void closeConnections(Globals& g);

// Program folder, name and title: where the running executable lives and what it is called.
void setProgramLocation(Globals& g, const QString& executablePath);

// Who and where the program runs: the login and computer names as the system gives them.
struct HostIdentity {
    QString loginName;
    QString computerName;
    static HostIdentity current();
};

// Fills the record from the parameter file and the login; `folder` replaces "<program folder>/../DAT" and
// "<program folder>/../LOG" when given.
void InitGlobal(Globals& g, const QString& fileName = QStringLiteral("VXPARAM.INI"),
                const QString& folder = QString());
void InitGlobal(Globals& g, const QString& fileName, const QString& folder, const HostIdentity& host);

QString ReadINI(const QString& file, const QString& section, const QString& key);
QString GetLoginName();
QString GetPCName();
void ResetLogFile(const Globals& g, int kilobytes = 100);
void ResetErrFile(const Globals& g, int kilobytes = 100);

// The one way an error of the engine reaches the user: the error-log record and its box, on the log
// file and title of `ctx`.
void ShowErrLog(const DataContext& ctx, const QString& proc, const AppError& err);
// The same for the exception being handled (use inside catch (...)).
void ShowErrLog(const DataContext& ctx, const QString& proc);
// The record and a box that asks whether to go on, for the exception being handled.
msgbox::Answer AskErrLog(const DataContext& ctx, const QString& proc);

// The three error-log writers on the program's log and title.
void WriteErrLog(const QString& proc, const AppError& err);
void ShowErrLog(const QString& proc, const AppError& err);
msgbox::Answer AskErrLog(const QString& proc, const AppError& err);
// The same for the exception being handled (use inside catch (...)).
void WriteErrLog(const QString& proc);
void ShowErrLog(const QString& proc);
msgbox::Answer AskErrLog(const QString& proc);

// Version texts: "1.0.25".
QString programVersion();
