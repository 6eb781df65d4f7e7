#pragma once
#include <QDate>
#include <QString>

// One month laid out in weeks, Sunday first: week rows 0 to 5 under the heads, columns 0 (Sunday) to
// 6 (Saturday). The date it is drawn for is the selected day.
class MonthGrid {
  public:
    static constexpr int weeks = 6;
    static constexpr int days = 7;

    explicit MonthGrid(const QDate& date = QDate::currentDate());

    QDate date() const { return date_; }
    int daysInMonth() const { return date_.daysInMonth(); }
    // Week day of the first of the month, 0 = Sunday.
    int firstWeekday() const;
    // Day number in a cell, 0 for an empty one.
    int dayAt(int week, int column) const;
    QString cellText(int week, int column) const;
    int selectedWeek() const { return cellOf(date_.day()) / days; }
    int selectedColumn() const { return cellOf(date_.day()) % days; }
    // Week rows the month reaches (4 to 6); the rows are sized by 6 when it reaches the sixth, else by 5.
    int weeksUsed() const { return cellOf(daysInMonth()) / days + 1; }
    int rowDivisor() const { return weeksUsed() == 6 ? 6 : 5; }
    // Height of each week row for a grid of `gridHeight` with a head row of `headHeight`.
    int rowHeight(int gridHeight, int headHeight) const { return (gridHeight - headHeight) / rowDivisor(); }

    // "2004/05".
    QString monthKey() const;
    // "2004年 5月".
    QString heading() const;
    // "2004/05/07" for a cell holding a day, "" for an empty cell.
    QString pickedText(int week, int column) const;

    // One calendar month on or back; the day stays, or is cut to the end of a shorter month.
    MonthGrid next() const { return MonthGrid(date_.addMonths(1)); }
    MonthGrid previous() const { return MonthGrid(date_.addMonths(-1)); }

    static QString weekdayHeads();

  private:
    int cellOf(int day) const { return firstWeekday() + day - 1; }
    QDate date_;
};
