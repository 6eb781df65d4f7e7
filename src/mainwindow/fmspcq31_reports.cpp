#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include "compare/comparison.h"
#include "compare/reports.h"
#include "dialogs/frmsure.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/reportspreview.h"
#include "platform/sysinfo.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "startup/globals.h"

namespace {
void acknowledge(const QString& msg) {
    frmSure::instance().SHOWMSG(msg, "訊息視窗", "N", nullptr, "確定", "取消", false);
}
}  // namespace

ReportHooks fmSPCQ31::reportHooks(bool disableWindow) {
    ReportHooks h;
    if (disableWindow) {
        h.busy = [this] {
            setEnabled(false);
            QApplication::setOverrideCursor(Qt::WaitCursor);
        };
    }
    // Long reports say how far they are and keep the screen painted; user input waits.
    h.progress = [this](qint64 done, qint64 total) {
        elaMsg->setCaption(reports::kWorking + " " + QString::number(done) +
                           (total > 0 ? "/" + QString::number(total) : QString()));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return h;
}

void fmSPCQ31::cmdPrintA_Click() {
    try {
        const Comparison& cmp = comparison();
        if (cmp.rows() <= 1) return;
        GridSnapshot grid = snapshotOf(cmp);
        // The widths the user sees, in whole pixels; a hidden column keeps the width it was sized to.
        const QHeaderView* head = fgList->horizontalHeader();
        for (int c = 0; c < int(grid.widthTwips.size()); ++c) {
            const bool shown = c < head->count() && !head->isSectionHidden(c) && head->sectionSize(c) > 0;
            grid.widthTwips[c] = shown ? toTwips(head->sectionSize(c)) : toTwips(tw(grid.widthTwips[c]));
        }
        frmPrintSign frm(g_);
        PreviewTarget target(frm);
        if (reports::printA(g_, criteria(), grid, target).built) frm.exec();
    } catch (...) {
        ShowErrLog("cmdPrintA_Click");
    }
}

void fmSPCQ31::cmdPrintB_Click() {
    try {
        showStatus(reports::kWorking);
        frmPrintSign frm(g_);
        PreviewTarget target(frm);
        if (!DataCheck() || !connectionReady()) return;
        const ReportOutcome r = reports::printB(g_, criteria(), target, reportHooks(false));
        if (!r.built) {
            if (!r.status.isEmpty()) showStatus(r.status);
            return;
        }
        showStatus(reports::kDone);
        frm.exec();
    } catch (...) {
        ShowErrLog("cmdPrintB_Click");
    }
}

void fmSPCQ31::runListingReport(const QString& letter) {
    const QString proc = "cmdPrint" + letter + "_Click";
    try {
        showStatus(reports::kWorking);
        frmPrintSign frm(g_);
        // A long report shows its first page while the rest is still being written.
        frm.setLiveView(true);
        PreviewTarget target(frm);
        if (DataCheck() && connectionReady()) {
            const ReportOutcome r =
                reports::print(letter, g_, criteria(), GridSnapshot{}, target, reportHooks(true));
            if (!r.message.isEmpty()) acknowledge(r.message);
            if (!r.status.isEmpty()) showStatus(r.status);
            if (r.built) {
                // C tells it is done after the preview closes, the others before it opens.
                if (letter == "C") {
                    restoreNormalCursor();
                    frm.exec();
                    showStatus(reports::kDone);
                } else {
                    showStatus(reports::kDone);
                    restoreNormalCursor();
                    frm.exec();
                }
            }
        }
    } catch (...) {
        ShowErrLog(proc);
    }
    setEnabled(true);
    restoreNormalCursor();
}

void fmSPCQ31::cmdPrintC_Click() {
    runListingReport("C");
}
void fmSPCQ31::cmdPrintD_Click() {
    runListingReport("D");
}
void fmSPCQ31::cmdPrintE_Click() {
    runListingReport("E");
}
void fmSPCQ31::cmdPrintF_Click() {
    runListingReport("F");
}
