#include "startup/bmmain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include "platform/msgbox.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"

QString runningCopyLockFile(const QString& executablePath) {
    const QString abs = QFileInfo(executablePath).absoluteFilePath();
    const QByteArray key = QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // The user's runtime folder when the session has one, else the temporary folder.
    QString dir;
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + "/" + QFileInfo(abs).completeBaseName() + "-" + QString::fromLatin1(key) + ".lock";
}

StartResult runStartup(Globals& g, const QString& executablePath,
                       const std::function<QWidget*()>& createMainWindow) {
    StartResult r;
    std::unique_ptr<QWidget> window;
    try {
        r.lock = std::make_unique<QLockFile>(runningCopyLockFile(executablePath));
        r.lock->setStaleLockTime(0);
        if (!r.lock->tryLock(0)) {
            r.lock.reset();
            r.exitCode = exitcode::SecondCopy;
            return r;
        }
        setProgramLocation(g, executablePath);
        QDir::setCurrent(g.programFolder);
        InitGlobal(g, "VXPARAM.INI");
        InitMsgDB(g);
        InitGCNT(g);
        window.reset(createMainWindow());
        g.gvMainForm = window.get();
        if (!SetRight(g, g.programName, g.gvMsg, g.gvMainForm)) {
            g.gvMsg = QString(g.gvMsg.toString() + "\r\n" + LocalMsg(g, "ProgStopRun"));
            msgbox::show(g.programTitle, g.gvMsg.toString(), msgbox::Icon::Error);
            g.gvMainForm = nullptr;
            r.exitCode = exitcode::Refused;
            return r;
        }
        window->show();
        r.window = window.release();
        return r;
    } catch (const StopProgram& stop) {
        r.exitCode = stop.exitCode ? stop.exitCode : exitcode::Failed;
    } catch (...) {
        ShowErrLog(g, "sub_Main");
        if (window && window->isVisible()) {
            r.window = window.release();
            return r;
        }
        r.exitCode = exitcode::Failed;
    }
    g.gvMainForm = nullptr;
    return r;
}

int Main(int argc, char** argv, std::function<QWidget*()> createMainWindow) {
    std::unique_ptr<QApplication> ownApp;
    if (!QCoreApplication::instance()) ownApp = std::make_unique<QApplication>(argc, argv);
    const QString exe = QCoreApplication::applicationFilePath();
    StartResult r = runStartup(gv(), exe, createMainWindow);
    int rc = r.exitCode;
    if (rc == 0) {
        std::unique_ptr<QWidget> window(r.window);
        rc = QCoreApplication::exec();
        window.reset();
        gv().gvMainForm = nullptr;
    }
    closeConnections(gv());
    return rc;
}
