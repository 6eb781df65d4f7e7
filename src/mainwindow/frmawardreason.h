#pragma once
#include <QDialog>
#include <QElapsedTimer>

#include "compare/reasonsheet.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

// "決標原因": before a save, the items whose winner is not the lowest real price, each with its
// reason and note. Select lines, pick a reason, 套用 gives it to all of them. 確定 goes on with the
// save (where the site requires reasons, only when every line has one); 略過 saves without them
// where the site only asks; 取消 does not save.
//
// From the keyboard: Tab goes through the lines, the reason list, the note and the buttons; in the
// list a number key or the first letters of a reason pick it, and no reason is picked until the buyer
// picks one; Enter in the list or the note applies the picked reason (nothing when none is picked),
// on a button presses it; the buttons and fields have Alt keys.
class frmAwardReason : public QDialog {
    Q_OBJECT
  public:
    frmAwardReason(ReasonSheet& sheet, const QString& title, QWidget* parent = nullptr);

    QTableWidget* fgReasons = nullptr;
    QListWidget* lstReason = nullptr;
    QLineEdit* txtNote = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSkip = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblMissing = nullptr;

    // The reason picked in the list; empty when none is.
    QString pickedReason() const;
    void cmdApply_Click();

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void showLines();
    // Type-ahead in the reason list: a digit picks by number, letters by the start of code or text.
    bool reasonKey(QKeyEvent* k);

    ReasonSheet& sheet_;
    QString typed_;
    QElapsedTimer typedAt_;
};
