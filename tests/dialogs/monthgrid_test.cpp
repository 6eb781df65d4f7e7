/*
 * Tests MonthGrid, the value type behind the calendar grid. It covers where each day falls in a
 * weeks-by-days layout that starts on Sunday, the heading and month key, the selected cell,
 * stepping between months, the text a cell yields when picked, and row heights. cellOfDay scans
 * every cell with dayAt and returns (-1, -1) when the day is not there.
 */
#include <gtest/gtest.h>

#include "dialogs/monthgrid.h"

namespace {
struct Cell {
    int week, column;
    // A defaulted == lets EXPECT_EQ compare cells.
    bool operator==(const Cell&) const = default;
};
Cell cellOfDay(const MonthGrid& m, int day) {
    for (int w = 0; w < MonthGrid::weeks; ++w)
        for (int c = 0; c < MonthGrid::days; ++c)
            if (m.dayAt(w, c) == day) return {w, c};
    return {-1, -1};
}
}  // namespace

TEST(MonthGrid, LaysOutDaysSundayFirst) {
    struct Case {
        QDate date;
        Cell first, last;
        int weeksUsed, divisor;
        QString key, heading;
    };
    const Case cases[] = {
        // First day a Sunday.
        {QDate(2023, 10, 17), {0, 0}, {4, 2}, 5, 5, "2023/10", "2023年 10月"},
        // A 30-day month beginning on a Saturday reaches the sixth week.
        {QDate(2024, 6, 1), {0, 6}, {5, 0}, 6, 6, "2024/06", "2024年 6月"},
        // February of a common year beginning on a Sunday fills four weeks exactly.
        {QDate(2015, 2, 10), {0, 0}, {3, 6}, 4, 5, "2015/02", "2015年 2月"},
        {QDate(2004, 5, 7), {0, 6}, {5, 1}, 6, 6, "2004/05", "2004年 5月"},
    };
    // The divisor is 6 for a month that uses six weeks and 5 otherwise, even for February 2015,
    // which uses four.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString());
        const MonthGrid m(c.date);
        EXPECT_EQ(cellOfDay(m, 1), c.first);
        EXPECT_EQ(cellOfDay(m, m.daysInMonth()), c.last);
        EXPECT_EQ(m.weeksUsed(), c.weeksUsed);
        EXPECT_EQ(m.rowDivisor(), c.divisor);
        EXPECT_EQ(m.monthKey(), c.key);
        EXPECT_EQ(m.heading(), c.heading);
        // The selected cell is the one holding the given date's day.
        EXPECT_EQ((Cell{m.selectedWeek(), m.selectedColumn()}), cellOfDay(m, c.date.day()));
        int filled = 0;
        for (int w = 0; w < MonthGrid::weeks; ++w)
            for (int col = 0; col < MonthGrid::days; ++col) filled += m.cellText(w, col).isEmpty() ? 0 : 1;
        // Only day cells have text, so the filled count equals the month's length.
        EXPECT_EQ(filled, m.daysInMonth());
    }
}

TEST(MonthGrid, NavigationKeepsTheDayOrCutsItToTheMonthEnd) {
    struct Case {
        QDate from;
        int steps;  // + next, - previous
        QDate to;
    };
    const Case cases[] = {
        {QDate(2024, 5, 31), 1, QDate(2024, 6, 30)},   {QDate(2024, 5, 31), 2, QDate(2024, 7, 30)},
        {QDate(2024, 1, 31), 1, QDate(2024, 2, 29)},   {QDate(2023, 1, 31), 1, QDate(2023, 2, 28)},
        {QDate(2024, 3, 31), -1, QDate(2024, 2, 29)},  {QDate(2023, 12, 15), 1, QDate(2024, 1, 15)},
        {QDate(2024, 1, 15), -1, QDate(2023, 12, 15)},
    };
    for (const Case& c : cases) {
        MonthGrid m(c.from);
        // next and previous return a new grid, which replaces m.
        for (int i = 0; i < std::abs(c.steps); ++i) m = c.steps > 0 ? m.next() : m.previous();
        EXPECT_EQ(m.date(), c.to) << c.from.toString(Qt::ISODate).toStdString() << " " << c.steps;
        // The selection follows the day after it has been cut to the month's end.
        EXPECT_EQ(m.dayAt(m.selectedWeek(), m.selectedColumn()), c.to.day());
    }
}

TEST(MonthGrid, PickedTextOnlyForDayCells) {
    const MonthGrid june(QDate(2024, 6, 20));
    // June 2024 starts on Saturday, column 6. The cells before the 1st, the cells after the 30th
    // and coordinates outside the grid all yield empty text.
    EXPECT_EQ(june.pickedText(0, 0), "");
    EXPECT_EQ(june.pickedText(0, 6), "2024/06/01");
    EXPECT_EQ(june.pickedText(1, 0), "2024/06/02");
    EXPECT_EQ(june.pickedText(5, 0), "2024/06/30");
    EXPECT_EQ(june.pickedText(5, 1), "");
    EXPECT_EQ(june.pickedText(-1, 3), "");
}

// Integer division drops the remainder, so 4155 / 6 gives 692.
TEST(MonthGrid, WeekRowsShareTheGridHeightInWholeUnits) {
    EXPECT_EQ(MonthGrid(QDate(2024, 6, 1)).rowHeight(4455, 300), 692);  // (4455 - 300) / 6
    EXPECT_EQ(MonthGrid(QDate(2015, 2, 1)).rowHeight(4455, 300), 831);  // / 5
}
