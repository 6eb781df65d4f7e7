#pragma once
#include <QDialog>
#include <optional>

#include "data/context.h"
#include "dialogs/monthgrid.h"

class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;

// The calendar "選取日期": one month in weeks; a click on a day picks it, "離開" or Esc closes without a
// pick. Kept alive between uses, so the month last shown and DATEPICKED persist.
class frmFgDate : public QDialog {
    Q_OBJECT
  public:
    explicit frmFgDate(const DataContext& ctx, QWidget* parent = nullptr);

    // Without a date the month last shown opens; with one, that date's month (today's when it does not
    // read as a date). True with the picked day in DATEPICKED (display form).
    bool PickDate(const std::optional<QVariant>& pvDate = std::nullopt);
    // Draws the month of `date` with that day selected.
    void DoCalendar(const QDate& date);

    QString DATEPICKED;

    const MonthGrid& month() const { return month_; }
    // The picked-date text of the current showing ("2004/05/07"), empty until a day is picked.
    QString pickedText() const { return picked_; }

    QToolButton* imgPrev = nullptr;
    QToolButton* imgNext = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lblDate = nullptr;
    QPushButton* cmdExit = nullptr;
    QTableWidget* fgCal = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void pickCell(int row, int column);
    void navigate(int months);

    const DataContext& ctx_;
    MonthGrid month_;
    QString picked_;
};
