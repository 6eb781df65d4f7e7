#pragma once
#include <QDialog>
#include <optional>

#include "data/context.h"
#include "data/textrows.h"

class QLineEdit;
class PickListModel;
class PickListView;

// The code picker "代碼輸入輔助視窗": lists rows as code, description (and a third column)
// and lets the user pick one with a click, Enter or Space; Esc closes it without a pick. Kept alive
// between uses, so the heads a caller gave stay until another caller replaces them.
class frmCode : public QDialog {
    Q_OBJECT
  public:
    explicit frmCode(DataContext& ctx, QWidget* parent = nullptr);

    // Shows `rows`; a pick writes the code into `ptxt1` and the description into `ptxt2` (either may
    // be null). False when there are no rows (nothing shown) or on an error; true once the window was
    // shown, picked or not (`fvCode` tells).
    bool ShowPick(const TextRows& rows, QLineEdit* ptxt1, QLineEdit* ptxt2,
                  const std::optional<QString>& pvLabel1 = std::nullopt,
                  const std::optional<QString>& pvLabel2 = std::nullopt);
    // Shows `rows` starting on the first code that begins with `pvStart`; true with the picked code in
    // `pvItem`.
    bool PickItem(const TextRows& rows, QString& pvItem, const QString& pvStart = QString());
    // Empties the list and appends `rows`; true when a row was loaded.
    bool FGLoad_NoRedraw(PickListModel& grid, const TextRows& rows, int* pvRecCount = nullptr);

    QString fvCode;  // code of the row picked in the current showing, else empty

    PickListView* fgCode = nullptr;
    PickListModel* list() const { return model_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void pickRow(int row);
    bool loadGeneral(const TextRows& rows);

    DataContext& ctx_;
    PickListModel* model_ = nullptr;
    QLineEdit* target1_ = nullptr;
    QLineEdit* target2_ = nullptr;
    bool startOnTop_ = false;
};
