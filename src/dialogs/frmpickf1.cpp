/*
 * Builds the one-column pick window and runs it. PickItem loads the given rows into the model,
 * selects the first row and runs the dialog modally. It then reads back the first cell of the
 * current row. The view's pick signal sets picked_ before accepting; Esc, the close button and
 * "離開" end exec() too but leave it false, which is how a pick is told apart from a close.
 */
#include "dialogs/frmpickf1.h"

#include <QHeaderView>
#include <QPushButton>

#include "dialogs/listmodel.h"
#include "platform/twips.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

frmPickF1::frmPickF1(const DataContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    try {
        setObjectName("frmPickF1");
        preparePickWindow(this);
        setWindowTitle("選取項目輔助視窗");
        setFont(layoutFont("Times New Roman", 12));
        setFixedSize(tw(4140), tw(7185));

        model_ = new PickListModel(1, this);
        fgCode = new PickListView(this);
        fgCode->setObjectName("fgCode");
        fgCode->setGeometry(twRect(30, 0, 4110, 6435));
        fgCode->setFont(layoutFont("新細明體", 19.5));
        fgCode->setPickModel(model_);
        fgCode->horizontalHeader()->hide();
        fgCode->horizontalHeader()->setStretchLastSection(true);
        fgCode->verticalHeader()->setDefaultSectionSize(tw(800));
        fgCode->setShowGrid(true);
        fgCode->setStyleSheet(
            QString("QTableView { color: %1; background-color: %2; }"
                    "QTableView::item:selected { color: %3; background-color: %2; }")
                .arg(bgr(0x00FF00FF).name(), bgr(0x00C0C0C0).name(), bgr(0x00FF0000).name()));
        // A click only picks a real row. Enter or Space accepts even with row -1, and PickItem
        // then turns that into false.
        connect(fgCode, &PickListView::pickRequested, this, [this](int row, bool byClick) {
            if (byClick && row < 0) return;
            picked_ = true;
            accept();
        });

        cmdCancel = new QPushButton("離開", this);
        cmdCancel->setObjectName("cmdCancel");
        cmdCancel->setGeometry(twRect(3090, 6450, 1020, 720));
        cmdCancel->setFont(layoutFont("細明體", 12));
        cmdCancel->setStyleSheet(QString("background-color: %1;").arg(bgr(0x00C0C0C0).name()));
        // Not auto-default, so focusing the button does not make it the dialog's default.
        cmdCancel->setAutoDefault(false);
        connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
        PlaceFormBottomRight(this);
    } catch (...) {
        ShowErrLog(ctx_, "載入代碼輸入輔助視窗");
    }
}

bool frmPickF1::PickItem(const TextRows& rows, QString& pvItem) {
    try {
        // Reset on every call so that a pick from an earlier showing cannot count for this one.
        picked_ = false;
        model_->clearRows();
        model_->appendRows(rows);
        // With no rows the window is never shown and pvItem keeps its old value.
        if (model_->rows() == 0) return false;
        fgCode->setCurrentRow(0);
        fgCode->setFocus();
        exec();
        const int row = fgCode->currentRow();
        // Both tests are needed. picked_ is false after Esc or "離開", and row is -1 when Enter or
        // Space came with no current row.
        if (!picked_ || row < 0) return false;
        pvItem = model_->text(row, 0);
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "DispCode");
        return false;
    }
}
