/*
 * Drives the frmFgDate calendar dialog with clicks and keys while it runs modally. onShow queues
 * the actions for when PickDate's window is up, and the test then checks PickDate's result,
 * DATEPICKED and the labels. PickDate returns true when a day is picked. Escape, a click on an
 * empty cell, or onShow closing a window left open all make it return false and leave DATEPICKED
 * as it was. ctx.gvCalendar chooses the form in which the picked date is shown.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "dialogs/frmfgdate.h"
#include "modal.h"

namespace {
// Clicks the centre of the cell's visual rectangle, given in viewport coordinates, because the
// viewport receives the grid's mouse events.
void clickCell(QTableWidget* grid, int row, int column) {
    const QRect r = grid->visualRect(grid->model()->index(row, column));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}

QPoint cellOf(QTableWidget* grid, const QString& text) {
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c)
            if (grid->item(r, c)->text() == text) return {r, c};
    return {-1, -1};
}

class Calendar : public testing::Test {
  protected:
    // The error log goes into a temporary directory that belongs to the test.
    void SetUp() override { ctx.gvErrFile = logDir.filePath("SPCQ31.ERR"); }
    QTemporaryDir logDir;
    DataContext ctx;
};
}  // namespace

TEST_F(Calendar, ClickOnADayPicksItInDisplayForm) {
    struct Case {
        QString calendar;
        QString day;
        QString picked;
    };
    // The year part follows the calendar setting. Under CC/MM/DD, 31 May 2004 shows as 93/05/31.
    for (const Case& c : {Case{"YYYY/MM/DD", "7", "2004/05/07"}, Case{"CC/MM/DD", "31", "93/05/31"}}) {
        ctx.gvCalendar = c.calendar;
        frmFgDate cal(ctx);
        onShow(&cal, [&] {
            EXPECT_EQ(cal.Label1->text(), "2004年 5月");
            EXPECT_EQ(cal.fgCal->property("tag").toString(), "2004/05");
            const QPoint cell = cellOf(cal.fgCal, c.day);
            clickCell(cal.fgCal, cell.x(), cell.y());
        });
        // The dialog opens on the month of the given date. The day that gets picked comes from the
        // click, not from this date.
        EXPECT_TRUE(cal.PickDate(QVariant("2004/05/17")));
        EXPECT_EQ(cal.DATEPICKED, c.picked);
        EXPECT_EQ(cal.lblDate->text(), c.picked);
    }
}

TEST_F(Calendar, EmptyCellsDoNothingAndEscapeCancels) {
    frmFgDate cal(ctx);
    cal.DATEPICKED = "before";
    bool stayedOpen = false;
    onShow(&cal, [&] {
        clickCell(cal.fgCal, 0, 0);  // June 2024 begins on a Saturday: Sunday of week one is empty
        stayedOpen = cal.isVisible();
        // Escape closes the dialog without a pick, so PickDate returns false.
        QTest::keyClick(cal.fgCal, Qt::Key_Escape);
        EXPECT_FALSE(cal.isVisible());
    });
    EXPECT_FALSE(cal.PickDate(QVariant(QDate(2024, 6, 12))));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(cal.DATEPICKED, "before");
}

TEST_F(Calendar, NextMonthFromThe31stSelectsTheLastDayThatExists) {
    frmFgDate cal(ctx);
    // Sets the month before the window is shown. PickDate() without a date then opens on it, as
    // the next test shows for a month shown earlier.
    cal.DoCalendar(QDate(2024, 5, 31));
    QStringList selected;
    onShow(&cal, [&] {
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(cal.imgNext, Qt::LeftButton);
            // After two steps the day stays at 30: June cut it from 31, and July keeps the 30.
            selected << cal.lblDate->text() + " " + cal.fgCal->currentItem()->text();
        }
        QTest::mouseClick(cal.imgPrev, Qt::LeftButton);
        selected << cal.lblDate->text();
    });
    // Nothing was picked. onShow closed the window, so PickDate returns false.
    EXPECT_FALSE(cal.PickDate());
    EXPECT_EQ(selected, QStringList({"2024/06/30 30", "2024/07/30 30", "2024/06/30"}));
}

TEST_F(Calendar, OpensOnTheMonthLastShownOrOnTheDateGiven) {
    struct Case {
        std::optional<QVariant> given;
        QString heading;
    };
    const QDate today = QDate::currentDate();
    const QString thisMonth = QString::number(today.year()) + "年 " + QString::number(today.month()) + "月";
    frmFgDate cal(ctx);
    // The cases share one dialog and run in order. With no date, or with text that is not a date,
    // the dialog opens on the month it last showed, or on the current month the first time.
    const Case cases[] = {
        {std::nullopt, thisMonth},
        {QVariant("2010/08/09"), "2010年 8月"},
        {std::nullopt, "2010年 8月"},
        {QVariant("not a date"), thisMonth},
        {QVariant(QDate(1999, 12, 31)), "1999年 12月"},
    };
    for (const Case& c : cases) {
        QString shown;
        onShow(&cal, [&] { shown = cal.Label1->text(); });
        EXPECT_FALSE(cal.PickDate(c.given));
        EXPECT_EQ(shown, c.heading);
    }
}

// Arrows move the highlight; Enter or Space picks the highlighted day, on an empty cell nothing happens.
TEST_F(Calendar, EnterAndSpacePickTheHighlightedDay) {
    struct Case {
        std::vector<Qt::Key> keys;
        bool picked;
        QString date;
    };
    // From Friday 17 May 2024 the first three cases pick 18, 24 and 16. The 1st is a Wednesday, so
    // the first week's Sunday to Tuesday cells are empty, and the fourth case ends on one of them.
    const Case cases[] = {
        {{Qt::Key_Right, Qt::Key_Return}, true, "2024/05/18"},
        {{Qt::Key_Down, Qt::Key_Enter}, true, "2024/05/24"},
        {{Qt::Key_Left, Qt::Key_Space}, true, "2024/05/16"},
        {{Qt::Key_Up, Qt::Key_Up, Qt::Key_Up, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Return},
         false,
         ""},
    };
    for (const Case& c : cases) {
        frmFgDate cal(ctx);
        bool stayedOpen = false;
        onShow(&cal, [&] {
            EXPECT_EQ(cal.fgCal->currentItem()->text(), "17");
            for (Qt::Key k : c.keys) QTest::keyClick(cal.fgCal, k);
            stayedOpen = cal.isVisible();
        });
        EXPECT_EQ(cal.PickDate(QVariant("2024/05/17")), c.picked) << c.date.toStdString();
        // A pick closes the dialog itself. Without one it is still open after the keys, and onShow
        // closes it.
        EXPECT_EQ(stayedOpen, !c.picked);
        if (c.picked) {
            EXPECT_EQ(cal.DATEPICKED, c.date);
        }
    }
}

TEST_F(Calendar, WeekdayHeadAndButtonInTheGridFont) {
    frmFgDate cal(ctx);
    for (const QFont& f : {cal.fgCal->horizontalHeader()->font(), cal.cmdExit->font(), cal.fgCal->font()}) {
        EXPECT_EQ(f.family(), "Times New Roman");
        EXPECT_DOUBLE_EQ(f.pointSizeF(), 15.75);
    }
}

// PageUp and PageDown turn the month from the highlighted day; a month of five weeks shows no sixth
// row for the arrows to get lost in, a month of six shows it.
TEST_F(Calendar, PageKeysTurnTheMonthAndOnlyTheWeeksOfTheMonthAreThere) {
    frmFgDate cal(ctx);
    QStringList seen;
    onShow(&cal, [&] {
        // Gives the heading, the highlighted day, and 5 or 6 depending on whether the sixth week
        // row is hidden.
        const auto now = [&] {
            return cal.Label1->text() + " " + cal.fgCal->currentItem()->text() + " " +
                   (cal.fgCal->isRowHidden(5) ? "5" : "6");
        };
        seen << now();  // May 2024: Wednesday the 1st to Friday the 31st, five weeks
        // Right moves to the 18th, and PageDown keeps day 18 in June.
        QTest::keyClick(cal.fgCal, Qt::Key_Right);
        QTest::keyClick(cal.fgCal, Qt::Key_PageDown);
        seen << now();  // June 2024 reaches a sixth week
        QTest::keyClick(cal.fgCal, Qt::Key_PageUp);
        QTest::keyClick(cal.fgCal, Qt::Key_PageUp);
        seen << now();
        // Down as far as it goes in April: the last visible week, never the hidden row.
        for (int i = 0; i < 6; ++i) QTest::keyClick(cal.fgCal, Qt::Key_Down);
        // April 2024 runs from Monday the 1st to Tuesday the 30th, so the Thursday column is empty
        // in the fifth week, row 4.
        seen << QString::number(cal.fgCal->currentRow());
        QTest::keyClick(cal.fgCal, Qt::Key_Up);
        QTest::keyClick(cal.fgCal, Qt::Key_Return);
    });
    EXPECT_TRUE(cal.PickDate(QVariant("2024/05/17")));
    EXPECT_EQ(seen, QStringList({"2024年 5月 17 5", "2024年 6月 18 6", "2024年 4月 18 5", "4"}));
    EXPECT_EQ(cal.DATEPICKED, "2024/04/25");  // a week above the empty Thursday of the last week
}
