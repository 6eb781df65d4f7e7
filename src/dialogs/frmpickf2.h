#pragma once
#include <QDialog>
#include <optional>

#include "data/context.h"
#include "data/textrows.h"

class QPushButton;
class PickListModel;
class PickListView;

// The two-column picker "代碼輸入輔助視窗": lists every field of each record under a header at the
// bottom-right of the screen; a click on a row, Enter or Space picks, Esc or "取消" cancels.
class frmPickF2 : public QDialog {
    Q_OBJECT
  public:
    explicit frmPickF2(const DataContext& ctx, QWidget* parent = nullptr);

    // True with the chosen row's first two cells in PickCode and PickDscp. False after a cancel
    // (PickCode empty, PickDscp as it was) or a confirmation without a row (both empty).
    bool PickRST(const TextRows& rows, const std::optional<QString>& pvColHead1 = std::nullopt,
                 const std::optional<QString>& pvColHead2 = std::nullopt);

    QString PickCode;
    QString PickDscp;

    PickListView* fgCode = nullptr;
    QPushButton* cmdCancel = nullptr;
    PickListModel* list() const { return model_; }

  private:
    const DataContext& ctx_;
    PickListModel* model_ = nullptr;
    bool cancelled_ = true;
};
