/*
 * Runs the stock-based export and reports how it ended. The window is disabled and a wait cursor
 * is shown while ExportByStock runs. Its progress callback writes done/total into the status panel
 * and repaints. Afterwards the previous status text and the cursor are restored, and one message
 * is shown for the outcome. Any exception is logged, and the window is enabled again on both
 * paths.
 */
#include <QApplication>
#include <QLineEdit>

#include "compare/exportbystock.h"
#include "compare/fmspcq31.h"
#include "dialogs/frmsure.h"
#include "platform/elasticpanel.h"
#include "platform/sysinfo.h"
#include "startup/globals.h"

namespace {
// Shows msg in the shared confirmation dialog; the answer is not read.
void acknowledge(const QString& msg) {
    frmSure::instance().SHOWMSG(msg, "訊息視窗", "N", nullptr, "確定", "取消", false);
}
}  // namespace

void fmSPCQ31::cmdExportByStock_Click() {
    using Outcome = ExportByStockResult::Outcome;
    try {
        ExportByStock exporter(g_);
        ExportByStockResult r;
        // Kept so the status panel can be put back after the progress captions overwrite it.
        const QString statusBefore = elaMsg->caption();
        {
            // The window stays disabled until the message has been acknowledged; it repaints meanwhile.
            setEnabled(false);
            WaitCursor wait;
            int lastShown = -1;
            r = exporter.run(
                txtStockNo->text(), txtPODateB->text(), txtPODateE->text(), [&](int done, int total) {
                    // A total of 0 counts as 100 rather than dividing by zero. For example, 3 of 7
                    // gives 42. Repainting only when the percent changes limits the work to at
                    // most 101 updates.
                    const int percent = total ? done * 100 / total : 100;
                    if (percent != lastShown) {
                        lastShown = percent;
                        elaMsg->setCaption(QString("展開倉庫別報價單 %1/%2").arg(done).arg(total));
                        // User input is excluded so clicks and keys are not handled while the
                        // export is still running.
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    }
                });
        }
        elaMsg->setCaption(statusBefore);
        restoreNormalCursor();
        switch (r.outcome) {
            // Nothing shows no message at all.
            case Outcome::Nothing:
                break;
            case Outcome::NoDepartments:
                acknowledge("沒有符合指定倉庫別的部門");
                break;
            case Outcome::Done:
                acknowledge("展開完成");
                break;
            case Outcome::Failed:
                acknowledge("展開未完成,資料已還原為展開前的狀態");
                break;
        }
    } catch (...) {
        ShowErrLog("cmdExportByStock_Click");
    }
    // Reached after a normal end and after a caught exception alike.
    setEnabled(true);
    restoreNormalCursor();
}
