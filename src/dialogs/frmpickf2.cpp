/*
 * Builds the headed three-column pick window and runs it. PickRST loads the records through
 * FGLoadRST and fits the first two columns to their contents. It replaces heads only where some
 * are given, runs the dialog modally, and copies the current row's first two cells into PickCode
 * and PickDscp. cancelled_ is set true at the start of each call and only the view's pick signal
 * clears it, so every other way of closing counts as a cancel.
 */
#include "dialogs/frmpickf2.h"

#include <QHeaderView>
#include <QPushButton>

#include "dialogs/fgloadrst.h"
#include "dialogs/listmodel.h"
#include "platform/twips.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

frmPickF2::frmPickF2(const DataContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    try {
        setObjectName("frmPickF2");
        preparePickWindow(this);
        setWindowTitle("代碼輸入輔助視窗");
        setFont(layoutFont("新細明體", 12));
        setFixedSize(tw(4725), tw(5715));

        // Three columns, but only the first two get heads here; the third starts with an empty
        // head.
        model_ = new PickListModel(3, this);
        model_->setHeader(0, "代碼");
        model_->setHeader(1, "說明");
        fgCode = new PickListView(this);
        fgCode->setObjectName("fgCode");
        fgCode->setGeometry(twRect(0, 0, 4695, 5115));
        fgCode->setFont(layoutFont("Times New Roman", 14.25));
        fgCode->setPickModel(model_);
        // Starting widths for the three columns. After loading, PickRST fits the first two to
        // their contents, so only the third keeps its width.
        const int widths[] = {1140, 2040, 1140};
        for (int c = 0; c < 3; ++c) fgCode->setColumnWidth(c, tw(widths[c]));
        fgCode->setStyleSheet(QString("QTableView { background-color: %1; }").arg(bgr(0x00C0FFFF).name()));
        connect(fgCode, &PickListView::pickRequested, this, [this](int row, bool byClick) {
            if (byClick && row < 0) return;
            cancelled_ = false;
            accept();
        });

        cmdCancel = new QPushButton("取消", this);
        cmdCancel->setObjectName("cmdCancel");
        cmdCancel->setGeometry(twRect(3660, 5160, 1020, 510));
        cmdCancel->setFont(layoutFont("細明體", 12));
        cmdCancel->setStyleSheet(QString("background-color: %1;").arg(bgr(0x00C0C0C0).name()));
        cmdCancel->setAutoDefault(false);
        connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    } catch (...) {
        ShowErrLog(ctx_, "載入代碼輸入輔助視窗");
    }
}

bool frmPickF2::PickRST(const TextRows& rows, const std::optional<QString>& pvColHead1,
                        const std::optional<QString>& pvColHead2) {
    try {
        // Cleared before anything else, so a cancel returns with PickCode empty while PickDscp
        // still holds the previous pick.
        PickCode.clear();
        PlaceFormBottomRight(this);
        // Counted as a cancel until the pick signal says otherwise.
        cancelled_ = true;
        FGLoadRST(ctx_, *model_, rows);
        fgCode->resizeColumnToContents(0);
        fgCode->resizeColumnToContents(1);
        // An omitted head keeps whatever text it already had.
        if (pvColHead1) model_->setHeader(0, *pvColHead1);
        if (pvColHead2) model_->setHeader(1, *pvColHead2);
        // An empty list still opens the window, with no current row; frmPickF1 does not open in
        // that case.
        fgCode->setCurrentRow(model_->rows() > 0 ? 0 : -1);
        fgCode->setFocus();
        exec();
        if (cancelled_) return false;
        const int row = fgCode->currentRow();
        // Accepted without a current row, as by Enter on an empty list: both outputs are emptied.
        if (row < 0) {
            PickCode.clear();
            PickDscp.clear();
            return false;
        }
        PickCode = model_->text(row, 0);
        PickDscp = model_->text(row, 1);
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "fmCode_PickCode");
        return false;
    }
}
