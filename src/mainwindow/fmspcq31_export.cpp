/*
 * Runs the export by warehouse. It plans from the criteria, asks the buyer to confirm the plan,
 * then runs with a progress line and acknowledges the outcome. The BusyWindow starts later, so the
 * window is disabled only from busy.begin() on.
 */
#include <QLineEdit>

#include "compare/exportbystock.h"
#include "mainwindow/busy.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "startup/globals.h"

void fmSPCQ31::cmdExportByStock_Click() {
    // From the run on the window stays disabled until the message has been acknowledged; it repaints
    // meanwhile.
    BusyWindow busy(*this, *elaMsg, BusyWindow::Start::Later);
    try {
        ExportByStock exporter(g_);
        const CriteriaValue c = criteria();
        // The connection is checked only when a warehouse is given; with none, the plan is asked
        // for directly.
        if (!c.stockNo.isEmpty() && !connectionReady()) return;
        // The user sees which departments are written before anything is.
        const ExportByStockResult plan = exporter.plan(c);
        if (plan.outcome != ExportByStockResult::Outcome::Ready) {
            // A plan that is not Ready ends here, with its message acknowledged only when it has
            // text.
            if (const QString msg = plan.message(); !msg.isEmpty()) acknowledge(msg);
            return;
        }
        if (msgbox::show(g_.programTitle, plan.question(), msgbox::Icon::Question, msgbox::Buttons::YesNo,
                         this) != msgbox::Answer::Yes)
            return;
        busy.begin();
        const QString statusBefore = elaMsg->caption();
        int lastShown = -1;
        const ExportByStockResult r = exporter.run(
            c,
            [&](int done, int total) {
                // For example, done 37 of 200 gives 18. The status is rewritten only when the
                // percent changes, and a total of 0 counts as 100.
                const int percent = total ? done * 100 / total : 100;
                if (percent == lastShown) return;
                lastShown = percent;
                busy.say(QString("展開倉庫別報價單 %1/%2").arg(done).arg(total));
            },
            lockWaiting());
        // The progress overwrote the status caption, so the caption from before the run comes
        // back.
        elaMsg->setCaption(statusBefore);
        busy.normalCursor();
        QString msg = r.message();
        // A run with no message still acknowledges, using the nothing-left text.
        if (msg.isEmpty()) msg = ExportByStock::nothingLeftText();
        acknowledge(msg);
    } catch (...) {
        busy.normalCursor();
        ShowErrLog("cmdExportByStock_Click");
    }
}
