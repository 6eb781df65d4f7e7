/*
 * Lets only one copy of the program run per executable path, and brings that copy's window forward
 * when the program is started again. A lock file in the user's private runtime folder decides
 * which start runs; a start that loses the lock connects to the winner's local socket and exits.
 * runStartup takes the lock, sets up the globals, creates the window, checks rights and then
 * listens for later starts. Main creates a QApplication only if none exists, runs the event loop
 * only when the exit code is 0, and always closes connections.
 */
#include "startup/bmmain.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include "platform/sysinfo.h"
#include "platform/widgets/msgbox.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"

namespace {
// <private runtime folder>/<program name>-<hash of the program's path><suffix>
QString runningCopyPath(const QString& executablePath, const QString& suffix) {
    const QString abs = QFileInfo(executablePath).absoluteFilePath();
    // The first 16 hex digits of the SHA-1 of the absolute path, so copies in different folders
    // get separate locks and sockets.
    const QByteArray key = QCryptographicHash::hash(abs.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    // Never a folder other users can write: their lock would stop this user's program.
    return sysinfo::privateRuntimeFolder() + "/" + QFileInfo(abs).completeBaseName() + "-" +
           QString::fromLatin1(key) + suffix;
}

void bringToFront(QWidget* w) {
    // Only the minimized bit is cleared, so a maximized window comes back maximized.
    if (w->isMinimized()) w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
    // A dialog the window waits on stays above it.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != w) {
        modal->raise();
        modal->activateWindow();
    }
}

// The running copy hears second starts on a socket of its user's private folder; the server goes
// with the window.
void listenForSecondStarts(const QString& name, QWidget* window) {
    auto* server = new QLocalServer(window);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a copy that ended without removing it; this copy holds the lock.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        delete server;
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, window, [server, window] {
        // Every pending connection is closed unread; any connection counts as a request.
        while (QLocalSocket* s = server->nextPendingConnection()) {
            s->close();
            s->deleteLater();
        }
        bringToFront(window);
    });
}

// Asks the running copy to show its window; nothing happens when it does not listen (yet).
void pokeRunningCopy(const QString& name) {
    QLocalSocket s;
    s.connectToServer(name);
    // If no copy is listening within 2 seconds, this start just exits.
    if (!s.waitForConnected(2000)) return;
    s.write("front\n");
    s.waitForBytesWritten(2000);
    s.disconnectFromServer();
}
}  // namespace

QString runningCopyLockFile(const QString& executablePath) {
    return runningCopyPath(executablePath, ".lock");
}

QString runningCopySocket(const QString& executablePath) {
    return runningCopyPath(executablePath, ".sock");
}

StartResult runStartup(Globals& g, const QString& executablePath,
                       const std::function<QWidget*()>& createMainWindow) {
    StartResult r;
    std::unique_ptr<QWidget> window;
    try {
        r.lock = std::make_unique<QLockFile>(runningCopyLockFile(executablePath));
        r.lock->setStaleLockTime(0);
        // A zero timeout returns at once; the lock object is dropped because it was never held.
        if (!r.lock->tryLock(0)) {
            r.lock.reset();
            pokeRunningCopy(runningCopySocket(executablePath));
            r.exitCode = exitcode::SecondCopy;
            return r;
        }
        setProgramLocation(g, executablePath);
        // InitGlobal below is given only a bare file name.
        QDir::setCurrent(g.programFolder);
        InitGlobal(g, "VXPARAM.INI");
        InitMsgDB(g);
        InitGCNT(g);
        window.reset(createMainWindow());
        g.gvMainForm = window.get();
        // If rights are refused, the window is destroyed on return, so the global pointer is
        // cleared first.
        if (!SetRight(g, g.programName, g.gvMsg, g.gvMainForm)) {
            g.gvMsg = QString(g.gvMsg.toString() + "\r\n" + LocalMsg(g, "ProgStopRun"));
            msgbox::show(g.programTitle, g.gvMsg.toString(), msgbox::Icon::Error);
            g.gvMainForm = nullptr;
            r.exitCode = exitcode::Refused;
            return r;
        }
        window->show();
        // This only happens after the window is shown, so a second start before that point finds
        // no server.
        listenForSecondStarts(runningCopySocket(executablePath), window.get());
        r.window = window.release();
        return r;
    } catch (const StopProgram& stop) {
        // An exit code of 0 becomes Failed, so Main does not enter the event loop without a
        // window.
        r.exitCode = stop.exitCode ? stop.exitCode : exitcode::Failed;
    } catch (...) {
        ShowErrLog(g, "sub_Main");
        // A window that is already visible keeps running, with the exit code left as on success.
        if (window && window->isVisible()) {
            r.window = window.release();
            return r;
        }
        r.exitCode = exitcode::Failed;
    }
    // The unique_ptr destroys any window here, so the global pointer must not point at it.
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
        // The window goes before the global pointer is cleared and before connections close.
        window.reset();
        gv().gvMainForm = nullptr;
    }
    closeConnections(gv());
    return rc;
}
