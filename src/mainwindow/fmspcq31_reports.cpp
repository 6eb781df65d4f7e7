#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

#include "compare/comparison.h"
#include "compare/gridsheet.h"
#include "compare/reports.h"
#include "mainwindow/busy.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/reportspreview.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/waitcursor.h"
#include "startup/globals.h"

namespace {
// Inside a report's catch: the status line no longer says the report is being written; a lost
// connection is told as such, any other failure goes to the error log and its box.
void reportFailed(fmSPCQ31& w, const QString& proc) {
    w.elaMsg->setCaption(QString());
    w.showDbFailure(proc);
}
}  // namespace

ReportHooks fmSPCQ31::reportHooks(BusyWindow& busy, bool disableWindow) {
    ReportHooks h;
    if (disableWindow) h.busy = [&busy] { busy.begin(); };
    // Long reports say how far they are and keep the screen painted; user input waits.
    h.progress = [&busy](qint64 done, qint64 total) {
        busy.say(reports::kWorking + " " + QString::number(done) +
                 (total > 0 ? "/" + QString::number(total) : QString()));
    };
    return h;
}

void fmSPCQ31::cmdPrintA_Click() {
    try {
        const Comparison& cmp = comparison();
        if (cmp.rows() <= 1) return;
        const std::optional<QString> notice = gridReportNotice();
        if (!notice) return;
        GridSnapshot grid = snapshotOf(cmp, columnWidths());
        grid.notice = *notice;
        // The widths the user sees, in whole pixels; a hidden column keeps the width it was sized to.
        const QHeaderView* head = fgList->horizontalHeader();
        for (int c = 0; c < int(grid.widthTwips.size()); ++c) {
            const bool shown = c < head->count() && !head->isSectionHidden(c) && head->sectionSize(c) > 0;
            grid.widthTwips[c] = shown ? toTwips(head->sectionSize(c)) : toTwips(tw(grid.widthTwips[c]));
        }
        Report report;
        frmPrintSign frm(g_);
        frm.view(report);
        if (reports::printA(g_, criteria(), grid, report).built) frm.exec();
    } catch (...) {
        ShowErrLog("cmdPrintA_Click");
    }
}

void fmSPCQ31::cmdExportXlsx_Click() {
    try {
        const Comparison& cmp = comparison();
        if (cmp.rows() <= 1) return;
        const QString name = gridsheet::kTitle + ".xlsx";
        QString file;
        if (chooseXlsxFile) {
            file = chooseXlsxFile(name);
        } else {
            // Qt's own dialog, in the program's language, where the preview saves its files.
            QFileDialog dlg(this, QString(), csvStartFolder(settings::csvFolder(g_.programName)),
                            QStringLiteral("Excel檔案(*.xlsx)"));
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            dlg.setAcceptMode(QFileDialog::AcceptSave);
            dlg.setDefaultSuffix("xlsx");
            dlg.selectFile(name);
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                file = dlg.selectedFiles().constFirst();
        }
        if (file.isEmpty()) return;
        if (QFileInfo(file).suffix().isEmpty()) file += ".xlsx";
        WaitCursor wait;
        gridsheet::write(cmp, columnWidths(), &decisionSupport(), file);
        settings::setCsvFolder(g_.programName, QFileInfo(file).absolutePath());
    } catch (...) {
        ShowErrLog("cmdExportXlsx_Click");
    }
}

void fmSPCQ31::cmdPrintB_Click() {
    // B keeps the window enabled; only its progress shows.
    BusyWindow busy(*this, *elaMsg, BusyWindow::Start::Later);
    try {
        showStatus(reports::kWorking);
        Report report;
        frmPrintSign frm(g_);
        frm.view(report);
        if (!DataCheck() || !connectionReady()) return;
        const ReportOutcome r = reports::printB(g_, criteria(), report, reportHooks(busy, false));
        if (!r.built) {
            if (!r.status.isEmpty()) showStatus(r.status);
            return;
        }
        showStatus(reports::kDone);
        frm.exec();
    } catch (...) {
        reportFailed(*this, "cmdPrintB_Click");
    }
}

void fmSPCQ31::runListingReport(const QString& letter) {
    const QString proc = "cmdPrint" + letter + "_Click";
    BusyWindow busy(*this, *elaMsg, BusyWindow::Start::Later);
    try {
        showStatus(reports::kWorking);
        Report report;
        frmPrintSign frm(g_);
        // A long report shows its first page while the rest is still being written.
        frm.setLiveView(true);
        frm.view(report);
        if (DataCheck() && connectionReady()) {
            const ReportOutcome r =
                reports::print(letter, g_, criteria(), GridSnapshot{}, report, reportHooks(busy, true));
            if (!r.message.isEmpty()) acknowledge(r.message);
            if (!r.status.isEmpty()) showStatus(r.status);
            if (r.built) {
                rememberCriteria();
                // C tells it is done after the preview closes, the others before it opens.
                if (letter == "C") {
                    busy.normalCursor();
                    frm.exec();
                    showStatus(reports::kDone);
                } else {
                    showStatus(reports::kDone);
                    busy.normalCursor();
                    frm.exec();
                }
            }
        }
    } catch (...) {
        reportFailed(*this, proc);
    }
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
