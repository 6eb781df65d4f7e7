#pragma once
#include <QDialog>

#include "compare/reasonsheet.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// "決標原因": before a save, the items whose winner is not the lowest real price, each with its
// reason and note. Select lines, pick a reason, 套用 gives it to all of them. 確定 goes on with the
// save (where the site requires reasons, only when every line has one); 略過 saves without them
// where the site only asks; 取消 does not save.
class frmAwardReason : public QDialog {
    Q_OBJECT
  public:
    frmAwardReason(ReasonSheet& sheet, const QString& title, QWidget* parent = nullptr);

    QTableWidget* fgReasons = nullptr;
    QComboBox* cboReason = nullptr;
    QLineEdit* txtNote = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSkip = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblMissing = nullptr;

    void cmdApply_Click();

  private:
    void showLines();

    ReasonSheet& sheet_;
};
