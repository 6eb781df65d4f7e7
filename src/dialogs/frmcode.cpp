/*
 * Builds the code picker dialog around a three-column PickListModel shown in a PickListView, and
 * offers two ways to fill and run it. ShowPick reloads the list and writes a pick into up to two
 * line edits. PickItem loads rows through loadGeneral and returns the picked code. Both clear
 * fvCode first and run the dialog modally; pickRow sets fvCode and accepts. Targets and header
 * labels stay on the object between calls.
 */
#include "dialogs/frmcode.h"

#include <QHeaderView>
#include <QLineEdit>

#include "dialogs/listmodel.h"
#include "platform/twips.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

frmCode::frmCode(DataContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    try {
        setObjectName("frmCode");
        preparePickWindow(this);
        setWindowTitle("代碼輸入輔助視窗");
        setFont(layoutFont("新細明體", 12));
        setFixedSize(tw(8475), tw(7755));

        model_ = new PickListModel(3, this);
        model_->setHeader(0, "代碼");
        model_->setHeader(1, "說明");
        fgCode = new PickListView(this);
        fgCode->setObjectName("fgCode");
        fgCode->setGeometry(twRect(30, 120, 8325, 7515));
        fgCode->setFont(layoutFont("Times New Roman", 12));
        fgCode->setPickModel(model_);
        fgCode->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        fgCode->verticalHeader()->setSectionResizeMode(QHeaderView::Interactive);
        const int widths[] = {1140, 2040, 1140};
        for (int c = 0; c < 3; ++c) fgCode->setColumnWidth(c, tw(widths[c]));
        const QColor yellow = bgr(0x00C0FFFF);
        fgCode->setStyleSheet(QString("QTableView { background-color: %1; }").arg(yellow.name()));
        connect(fgCode, &PickListView::pickRequested, this, [this](int row, bool) { pickRow(row); });
        CenterForm(this);
    } catch (...) {
        ShowErrLog(ctx_, "載入代碼輸入輔助視窗");
    }
}

void frmCode::pickRow(int row) {
    try {
        // A row outside the list is ignored, and the dialog stays open.
        if (row < 0 || row >= model_->rows()) return;
        // fvCode is set before accept, so the caller can read it once exec returns. A close
        // without a pick leaves it empty.
        fvCode = model_->text(row, 0);
        if (target1_) target1_->setText(fvCode);
        if (target2_) target2_->setText(model_->text(row, 1));
        accept();
    } catch (...) {
        ShowErrLog(ctx_, "fgCode_Click");
    }
}

void frmCode::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list has its size only now: scroll the start row to the top.
    if (startOnTop_) fgCode->setCurrentRow(fgCode->currentRow(), true);
}

bool frmCode::FGLoad_NoRedraw(PickListModel& grid, const TextRows& rows, int* pvRecCount) {
    try {
        grid.clearRows();
        if (rows.empty()) return false;
        const int n = grid.appendRows(rows);
        if (pvRecCount) *pvRecCount = n;
        // Gives false when rows were given but appendRows reports none added.
        return n > 0;
    } catch (...) {
        ShowErrLog(ctx_, "FGLoad_NoRedraw");
        return false;
    }
}

bool frmCode::ShowPick(const TextRows& rows, QLineEdit* ptxt1, QLineEdit* ptxt2,
                       const std::optional<QString>& pvLabel1, const std::optional<QString>& pvLabel2) {
    try {
        fvCode.clear();
        // Restores three columns in case an earlier loadGeneral set the model to another field
        // count.
        if (model_->cols() < 3) model_->setCols(3);
        model_->clearRows();
        // Its answer is not used; the row count checked below decides.
        FGLoad_NoRedraw(*model_, rows);
        fgCode->resizeColumnToContents(0);
        fgCode->resizeColumnToContents(1);
        // With no rows the dialog is not shown, and the targets of the previous call are kept.
        if (model_->rows() == 0) return false;
        fgCode->setCurrentRow(0);
        // The targets are set only once the dialog will show, so pickRow writes into this call's
        // edits.
        target1_ = ptxt1;
        target2_ = ptxt2;
        // A label not given keeps the header text from the last call that set it.
        if (pvLabel1) model_->setHeader(0, *pvLabel1);
        if (pvLabel2) model_->setHeader(1, *pvLabel2);
        CenterForm(this);
        fgCode->setFocus();
        exec();
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "ShowPick");
        return false;
    }
}

bool frmCode::loadGeneral(const TextRows& rows) {
    try {
        model_->setCols(rows.columns());
        model_->appendRows(rows);
        if (model_->rows() >= 1) fgCode->setCurrentRow(0);
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "FGLoad");
        return false;
    }
}

bool frmCode::PickItem(const TextRows& rows, QString& pvItem, const QString& pvStart) {
    try {
        fvCode.clear();
        // Clearing the targets stops an earlier ShowPick's edits from receiving this pick.
        target1_ = target2_ = nullptr;
        loadGeneral(rows);
        if (!pvStart.isEmpty()) {
            // A case-sensitive prefix search of column 0 starting at row 0. For example, 'A1'
            // finds 'A10' but not 'a10'. With no match, the first row is selected and not scrolled
            // to the top.
            const int row = model_->findPrefix(0, pvStart, 0, Qt::CaseSensitive);
            fgCode->setCurrentRow(row >= 0 ? row : 0, row >= 0);
            startOnTop_ = row >= 0;
        }
        CenterForm(this);
        fgCode->setFocus();
        exec();
        // Reset, so a later showing without a start does not scroll the old row to the top.
        startOnTop_ = false;
        // pvItem is left unchanged when nothing was picked.
        if (fvCode.isEmpty()) return false;
        pvItem = fvCode;
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "PickItem");
        return false;
    }
}
