#include <QLineEdit>

#include "compare/exportbystock.h"
#include "mainwindow/busy.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "startup/globals.h"

void fmSPCQ31::cmdExportByStock_Click() {
    // The window stays disabled until the message has been acknowledged; it repaints meanwhile.
    BusyWindow busy(*this, *elaMsg);
    try {
        if (!connectionReady()) return;
        ExportByStock exporter(g_);
        const QString statusBefore = elaMsg->caption();
        int lastShown = -1;
        const ExportByStockResult r = exporter.run(
            criteria(),
            [&](int done, int total) {
                const int percent = total ? done * 100 / total : 100;
                if (percent == lastShown) return;
                lastShown = percent;
                busy.say(QString("展開倉庫別報價單 %1/%2").arg(done).arg(total));
            },
            lockWaiting());
        elaMsg->setCaption(statusBefore);
        busy.normalCursor();
        if (const QString msg = r.message(); !msg.isEmpty()) acknowledge(msg);
    } catch (...) {
        busy.normalCursor();
        ShowErrLog("cmdExportByStock_Click");
    }
}
