/*
 * Status line helpers. DispElaMsg floods the panel with a message and beeps, pauses while painting
 * continues, then clears the flood but keeps the caption. StatusMessage keeps the last state
 * message and its test, and review blanks the caption once the test fails, but only if the panel
 * still shows that exact text.
 */
#include "dialogs/statusline.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/waitcursor.h"
#include "startup/globals.h"

namespace {
// Sleeps Int(seconds * 1000) ms while the window keeps painting.
void pause(double seconds) {
    // Example: 0.2 s becomes a 200 ms deadline, while a zero or negative time has expired at once
    // and the loop never runs.
    QDeadlineTimer until(int(seconds * 1000));
    while (!until.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        // Each turn handles waiting events, with user input held back, then sleeps at most 10 ms
        // and never past the deadline.
        QThread::msleep(qMin<qint64>(10, qMax<qint64>(0, until.remainingTime())));
    }
}
}  // namespace

void DispElaMsg(ElasticPanel* panel, const QString& msg, int beeps) {
    try {
        if (!panel) throw AppError(91, "Object variable or With block variable not set");
        panel->setCaption(msg);
        panel->setFloodPercent(100);
        panel->repaint();
        QCoreApplication::processEvents();
        for (int i = 0; i < beeps; ++i) beep();
        pause(0.2);
        panel->setFloodPercent(0);
    } catch (...) {
        ShowErrLog("DispElaMsg");
    }
}

void StatusMessage::shown(const QString& msg, Holds holds) {
    msg_ = msg;
    holds_ = std::move(holds);
}

void StatusMessage::review(ElasticPanel* panel) {
    if (!holds_ || !panel) return;
    // Replaced by something else meanwhile: no longer this message's to take away.
    if (panel->caption() != msg_) {
        holds_ = {};
        return;
    }
    // While the state still holds, both message and test are kept for a later review.
    if (holds_()) return;
    holds_ = {};
    panel->setCaption(QString());
}
