/*
 * Lays a month out as weeks of seven days, Sunday first, with 0 for cells outside the month. An
 * invalid date falls back to today.
 */
#include "dialogs/monthgrid.h"

MonthGrid::MonthGrid(const QDate& date) : date_(date.isValid() ? date : QDate::currentDate()) {}

int MonthGrid::firstWeekday() const {
    // dayOfWeek is 1 for Monday to 7 for Sunday, and % 7 makes Sunday 0. A month that starts on a
    // Wednesday gives 3, so week 0, column 3 is day 1.
    return QDate(date_.year(), date_.month(), 1).dayOfWeek() % 7;
}

int MonthGrid::dayAt(int week, int column) const {
    if (week < 0 || week >= weeks || column < 0 || column >= days) return 0;
    const int day = week * days + column - firstWeekday() + 1;
    return day >= 1 && day <= daysInMonth() ? day : 0;
}

QString MonthGrid::cellText(int week, int column) const {
    const int d = dayAt(week, column);
    return d ? QString::number(d) : QString();
}

// Zero-padded "yyyy/MM", the first part of the picked-date text.
QString MonthGrid::monthKey() const {
    return QString::number(date_.year()).rightJustified(4, '0') + "/" +
           QString::number(date_.month()).rightJustified(2, '0');
}

QString MonthGrid::heading() const {
    return QString::number(date_.year()) + "年 " + QString::number(date_.month()) + "月";
}

QString MonthGrid::pickedText(int week, int column) const {
    const int d = dayAt(week, column);
    return d ? monthKey() + "/" + QString::number(d).rightJustified(2, '0') : QString();
}

QString MonthGrid::weekdayHeads() {
    return "^週日|^週一|^週二|^週三|^週四|^週五|^週六";
}
