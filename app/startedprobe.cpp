/*
 * Reports that the program started: an application-wide event filter waits for the top-level
 * window named fmSPCQ31 to show, writes its name and title to the file, then exits with code 0
 * once a main loop runs.
 */
#include "startedprobe.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QThread>
#include <QTimer>
#include <QWidget>

void StartedProbe::installFromEnvironment() {
    if (!qEnvironmentVariableIsSet("SPCQ31_STARTED_FILE")) return;
    auto* probe = new StartedProbe(qEnvironmentVariable("SPCQ31_STARTED_FILE"));
    probe->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(probe);
}

bool StartedProbe::eventFilter(QObject* watched, QEvent* e) {
    auto* w = qobject_cast<QWidget*>(watched);
    // done_ stops a later show of the same window from rewriting the file or starting a second
    // timer.
    if (e->type() == QEvent::Show && w && w->isWindow() && w->objectName() == "fmSPCQ31" && !done_) {
        done_ = true;
        QFile f(file_);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write((w->objectName() + "\n" + w->windowTitle() + "\n").toUtf8());
        // The window shows before the main loop runs; the program ends once it does.
        auto* poll = new QTimer(this);
        connect(poll, &QTimer::timeout, [] {
            if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
        });
        poll->start(10);
    }
    return QObject::eventFilter(watched, e);
}
