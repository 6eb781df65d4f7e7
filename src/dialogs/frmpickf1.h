#pragma once
#include <QDialog>

#include "data/context.h"
#include "data/textrows.h"

class QPushButton;
class PickListModel;
class PickListView;

// The one-column picker "選取項目輔助視窗": lists the first field of each record (no header) at the
// bottom-right of the screen; a click on a row, Enter or Space picks, Esc or "離開" closes without a pick.
class frmPickF1 : public QDialog {
    Q_OBJECT
  public:
    explicit frmPickF1(const DataContext& ctx, QWidget* parent = nullptr);

    // Lists the first field of `rows`; true with the chosen text in `pvItem`. False, `pvItem`
    // unchanged, when nothing was chosen or there were no rows (nothing shown).
    bool PickItem(const TextRows& rows, QString& pvItem);

    PickListView* fgCode = nullptr;
    QPushButton* cmdCancel = nullptr;
    PickListModel* list() const { return model_; }

  private:
    const DataContext& ctx_;
    PickListModel* model_ = nullptr;
    bool picked_ = false;
};
