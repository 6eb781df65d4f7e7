#include <QApplication>
#include <QLineEdit>

#include "compare/exportbystock.h"
#include "dialogs/frmsure.h"
#include "mainwindow/fmspcq31.h"
#include "platform/sysinfo.h"
#include "platform/widgets/elasticpanel.h"
#include "startup/globals.h"

namespace {
void acknowledge(const QString& msg) {
    frmSure::instance().SHOWMSG(msg, "訊息視窗", "N", nullptr, "確定", "取消", false);
}
}  // namespace

void fmSPCQ31::cmdExportByStock_Click() {
    try {
        ExportByStock exporter(g_);
        ExportByStockResult r;
        const QString statusBefore = elaMsg->caption();
        {
            // The window stays disabled until the message has been acknowledged; it repaints meanwhile.
            setEnabled(false);
            WaitCursor wait;
            int lastShown = -1;
            if (!connectionReady()) {
                setEnabled(true);
                return;
            }
            r = exporter.run(
                criteria(),
                [&](int done, int total) {
                    const int percent = total ? done * 100 / total : 100;
                    if (percent != lastShown) {
                        lastShown = percent;
                        elaMsg->setCaption(QString("展開倉庫別報價單 %1/%2").arg(done).arg(total));
                        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                    }
                },
                lockWaiting());
        }
        elaMsg->setCaption(statusBefore);
        restoreNormalCursor();
        if (const QString msg = r.message(); !msg.isEmpty()) acknowledge(msg);
    } catch (...) {
        ShowErrLog("cmdExportByStock_Click");
    }
    setEnabled(true);
    restoreNormalCursor();
}
