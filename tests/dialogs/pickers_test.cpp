/*
 * Tests the pick-list dialogs, the row loader, type-ahead timing and prefix search. Each Pickers
 * test loads a small fixture into a fresh context for one backend and turns a query into rows
 * through lookupreads::rows. It opens a picker with a callback, registered through onShow, that
 * drives the shown list with clicks or keys, then checks what the picker returned and wrote. The
 * kGestures table pairs each gesture with a row and whether it should pick, so one loop covers
 * clicks, keys and off-row clicks. The TypeAhead and PickListModel tests need no database.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "data/lookupqueries.h"
#include "dialogs/fgloadrst.h"
#include "dialogs/frmcode.h"
#include "dialogs/frmpickf1.h"
#include "dialogs/frmpickf2.h"
#include "dialogs/listmodel.h"
#include "modal.h"
#include "testenv.h"

namespace {
// Ordered by STKNo these are rows 0 to 3 (A1, A2, B1, C7); B1's NULL description and C7's NULL
// name are the cells the tests expect to read as empty text.
const char* kFixture =
    "INSERT INTO STK (STKNo, STKName, STKDscp) VALUES ('A1', '螺絲', 'M3');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp) VALUES ('A2', '螺帽', 'M4');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp) VALUES ('B1', '墊片', NULL);\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp) VALUES ('C7', NULL, 'X');\n"
    "INSERT INTO Corp (CompNo, CompSName) VALUES ('A01', '採購部');\n"
    "INSERT INTO Corp (CompNo, CompSName) VALUES ('B02', '製造部');";

const QString kItems = "select STKNo, STKName, STKDscp from STK order by STKNo";

void clickRow(PickListView* v, int row) {
    // Clicks the centre of the row's first cell, so the click lands on that row whatever the
    // column widths.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(row, 0)).center());
}
void clickHeader(PickListView* v) {
    // Point (5, 5) of the header viewport falls on the first header section, not on any row.
    QTest::mouseClick(v->horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
}
void clickBelowLastRow(PickListView* v) {
    // Three pixels above the viewport's bottom edge, which the four fixture rows are expected not
    // to reach, so the click hits no row.
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, QPoint(5, v->viewport()->height() - 3));
}

// The last two click somewhere off the rows first and then press Escape; none of the three Escape
// gestures may pick.
enum class Gesture { Click, Enter, Space, Escape, HeaderThenEscape, BelowThenEscape };

// Moves to `row` and performs the gesture on the list.
void perform(PickListView* v, int row, Gesture g) {
    // The current row is set before every gesture, so Enter and Space act on `row` and the Escape
    // cases have a current row that must not be taken.
    v->setCurrentRow(row);
    switch (g) {
        case Gesture::Click:
            clickRow(v, row);
            break;
        case Gesture::Enter:
            QTest::keyClick(v, Qt::Key_Return);
            break;
        case Gesture::Space:
            QTest::keyClick(v, Qt::Key_Space);
            break;
        case Gesture::Escape:
            QTest::keyClick(v, Qt::Key_Escape);
            break;
        case Gesture::HeaderThenEscape:
        case Gesture::BelowThenEscape:
            g == Gesture::HeaderThenEscape ? clickHeader(v) : clickBelowLastRow(v);
            // Checked before Escape: had the click closed the list, the Escape would go to a
            // closed window and the test would not see the fault.
            EXPECT_TRUE(v->window()->isVisible()) << "a click off the rows closed the list";
            QTest::keyClick(v, Qt::Key_Escape);
            break;
    }
}

struct GestureCase {
    Gesture gesture;
    int row;
    // Whether the gesture should choose the row at `row`.
    bool picks;
};
// With kItems, Click on row 1 picks A2, Enter on row 2 picks B1 and Space on row 0 picks A1.
const GestureCase kGestures[] = {
    {Gesture::Click, 1, true},
    {Gesture::Enter, 2, true},
    {Gesture::Space, 0, true},
    {Gesture::Escape, 1, false},
    {Gesture::HeaderThenEscape, 1, false},
    {Gesture::BelowThenEscape, 1, false},
};

class Pickers : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(kFixture);
    }
    // The rows a query module would give the list.
    TextRows rows(const QString& sql) const { return lookupreads::rows(t->ctx, sql); }
    std::unique_ptr<TestContext> t;
};
}  // namespace

// ShowPick answers true whenever there are rows; only a pick changes the fields. Click on row 1,
// for example, writes A2 and 螺帽, while the Escape cases leave fvCode empty and both fields at
// their old text.
TEST_P(Pickers, CodePickerWritesThePickedRowIntoBothFields) {
    frmCode picker(t->ctx);
    const QString codes[] = {"A1", "A2", "B1", "C7"};
    const QString names[] = {"螺絲", "螺帽", "墊片", ""};
    for (const GestureCase& g : kGestures) {
        SCOPED_TRACE(static_cast<int>(g.gesture));
        QLineEdit code("old"), name("old name");
        // ShowPick only returns once the list closes, so the gesture has to run from inside the
        // shown dialog.
        onShow(&picker, [&] { perform(picker.fgCode, g.row, g.gesture); });
        EXPECT_TRUE(picker.ShowPick(rows(kItems), &code, &name));
        EXPECT_EQ(picker.fvCode, g.picks ? codes[g.row] : "");
        EXPECT_EQ(code.text(), g.picks ? codes[g.row] : "old");
        EXPECT_EQ(name.text(), g.picks ? names[g.row] : "old name");
    }
}

TEST_P(Pickers, CodePickerShowsThreeColumnsAndKeepsGivenHeads) {
    frmCode picker(t->ctx);
    PickListModel* list = picker.list();
    QLineEdit code;
    QStringList seen;
    onShow(&picker, [&] {
        seen << list->header(0) << list->header(1) << list->text(0, 2) << list->text(2, 2);
        clickRow(picker.fgCode, 0);
    });
    ASSERT_TRUE(picker.ShowPick(rows(kItems), &code, nullptr, QString("物料"), QString("品名")));
    // Column 2 shows STKDscp: M3 for A1, and empty text for B1's NULL.
    EXPECT_EQ(seen, QStringList({"物料", "品名", "M3", ""}));
    EXPECT_EQ(code.text(), "A1");
    // Heads stay for the next caller that gives none; a query with two fields leaves the third column empty.
    onShow(&picker, [&] { seen = QStringList{list->header(0), list->text(0, 2)}; });
    // Both fields are null here: no caller field is written, the list is only looked at.
    picker.ShowPick(rows("select CompNo, CompSName from Corp order by CompNo"), nullptr, nullptr);
    EXPECT_EQ(seen, QStringList({"物料", ""}));
}

// With no rows the picker answers false, never shows itself and leaves both fields as they were.
TEST_P(Pickers, CodePickerWithoutRowsIsNotShown) {
    frmCode picker(t->ctx);
    QLineEdit code("keep"), name("keep too");
    EXPECT_FALSE(picker.ShowPick(rows("select STKNo, STKName from STK where STKNo = 'none'"), &code, &name));
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(code.text() + name.text(), "keepkeep too");
}

TEST_P(Pickers, CodePickerStartsOnTheFirstCodeBeginningWithTheStartText) {
    // Adds Z00 to Z59, so the list holds 64 rows and has to scroll; Z30 then sits at 4 + 30 = 34.
    for (int i = 0; i < 60; ++i)
        t->exec(QString("INSERT INTO STK (STKNo) VALUES ('Z%1')").arg(i, 2, 10, QChar('0')));
    frmCode picker(t->ctx);
    struct Case {
        QString start;
        int current;
        // Whether the found row must also be the top visible row; for "Q" nothing matches, the
        // list stays on row 0 and the top is not checked.
        bool top;
    };
    for (const Case& c :
         {Case{"A", 0, true}, Case{"Z3", 34, true}, Case{"B", 2, true}, Case{"Q", 0, false}}) {
        int current = -1;
        int top = -1;
        onShow(&picker, [&] {
            current = picker.fgCode->currentRow();
            top = picker.fgCode->rowAt(0);
            // Return takes the current row, so `item` must end as that row's code.
            QTest::keyClick(picker.fgCode, Qt::Key_Return);
        });
        QString item = "x";
        EXPECT_TRUE(picker.PickItem(rows(kItems), item, c.start));
        EXPECT_EQ(current, c.current) << c.start.toStdString();
        if (c.top) {
            EXPECT_EQ(top, c.current);
        }
        EXPECT_EQ(item, picker.list()->text(c.current, 0));
    }
}

TEST_P(Pickers, TypingMovesToTheFirstMatchingCode) {
    frmCode picker(t->ctx);
    QLineEdit code;
    QList<int> current;
    onShow(&picker, [&] {
        QTest::keyClicks(picker.fgCode, "b");
        current << picker.fgCode->currentRow();
        QTest::keyClicks(picker.fgCode, "x");  // "bx" matches nothing: the row stays
        current << picker.fgCode->currentRow();
        QTest::keyClick(picker.fgCode, Qt::Key_Escape);
    });
    picker.ShowPick(rows(kItems), &code, nullptr);
    // "b" matches B1 at row 2 case-insensitively.
    EXPECT_EQ(current, QList<int>({2, 2}));
}

TEST_P(Pickers, OneColumnPickerReturnsTheChosenText) {
    frmPickF1 picker(t->ctx);
    const QString texts[] = {"螺絲", "螺帽", "墊片", ""};
    for (const GestureCase& g : kGestures) {
        // Row 3 is C7, whose NULL name reads as empty text.
        if (g.gesture == Gesture::HeaderThenEscape) continue;  // this list has no header
        SCOPED_TRACE(static_cast<int>(g.gesture));
        TextRows rs = rows("select STKName from STK order by STKNo");
        QString item = "unchanged";
        onShow(&picker, [&] { perform(picker.fgCode, g.row, g.gesture); });
        EXPECT_EQ(picker.PickItem(rs, item), g.picks);
        EXPECT_EQ(item, g.picks ? texts[g.row] : "unchanged");
    }
    // A NULL first field is an empty row; choosing it answers true with empty text.
    TextRows rs = rows("select STKName from STK order by STKNo");
    QString item = "x";
    onShow(&picker, [&] { perform(picker.fgCode, 3, Gesture::Enter); });
    EXPECT_TRUE(picker.PickItem(rs, item));
    EXPECT_EQ(item, "");
    // The "離開" button closes without a pick; no rows show nothing.
    rs = rows("select STKName from STK");
    onShow(&picker, [&] { QTest::mouseClick(picker.cmdCancel, Qt::LeftButton); });
    EXPECT_FALSE(picker.PickItem(rs, item));
    // No callback is registered for this call, so it relies on the picker not opening when there
    // are no rows.
    rs = rows("select STKName from STK where 1 = 0");
    EXPECT_FALSE(picker.PickItem(rs, item));
}

TEST_P(Pickers, TwoColumnPickerReturnsCodeAndDescription) {
    frmPickF2 picker(t->ctx);
    for (const GestureCase& g : kGestures) {
        SCOPED_TRACE(static_cast<int>(g.gesture));
        TextRows rs = rows(kItems);
        picker.PickDscp = "previous";
        onShow(&picker, [&] { perform(picker.fgCode, g.row, g.gesture); });
        // PickRST answers whether a row was picked; without a pick PickCode is empty and PickDscp
        // keeps "previous". The second head becomes the header of column 1 either way.
        EXPECT_EQ(picker.PickRST(rs, QString("代號"), QString("部門別")), g.picks);
        const QString code = g.picks ? picker.list()->text(g.row, 0) : "";
        EXPECT_EQ(picker.PickCode, code);
        EXPECT_EQ(picker.PickDscp, g.picks ? picker.list()->text(g.row, 1) : "previous");
        EXPECT_EQ(picker.list()->header(1), "部門別");
    }
    // Without heads the field names stand at the top; every field gets a column.
    TextRows rs = rows(kItems);
    QStringList heads;
    onShow(&picker, [&] {
        // Upper-cased so the check does not depend on the letter case in which the backend reports
        // field names.
        for (int c = 0; c < picker.list()->cols(); ++c) heads << picker.list()->header(c).toUpper();
        QTest::mouseClick(picker.cmdCancel, Qt::LeftButton);
    });
    EXPECT_FALSE(picker.PickRST(rs));
    EXPECT_EQ(heads, QStringList({"STKNO", "STKNAME", "STKDSCP"}));
}

// FGLoadRST fills the list and reports the row count; an empty result answers false and leaves the
// earlier rows and columns in place.
TEST_P(Pickers, RowLoaderCountsRowsAndKeepsTheListForNoRows) {
    PickListModel list(3);
    TextRows rs = rows(kItems);
    int count = -1;
    ASSERT_TRUE(FGLoadRST(t->ctx, list, rs, &count));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(list.rows(), 4);
    EXPECT_EQ(list.cols(), 3);
    EXPECT_EQ(list.text(2, 2), "");
    EXPECT_EQ(list.text(0, 2), "M3");
    TextRows none = rows("select CompNo from Corp where 1 = 0");
    EXPECT_FALSE(FGLoadRST(t->ctx, list, none, &count));
    EXPECT_EQ(list.rows(), 4);
    EXPECT_EQ(list.cols(), 3);
}

SPC_INSTANTIATE_BACKENDS(Pickers);

// `at` is in milliseconds. 2500 and 4500 come 1500 and exactly 2000 after the key before, so the
// text grows to "abc"; 6501 comes 2001 later and starts over with "d".
TEST(TypeAhead, KeysWithinTwoSecondsExtendTheSearchALongerPauseRestartsIt) {
    TypeAhead t;
    struct Step {
        QString key;
        qint64 at;
        QString text;
    };
    for (const Step& s : {Step{"a", 1000, "a"}, Step{"b", 2500, "ab"}, Step{"c", 4500, "abc"},
                          Step{"d", 6501, "d"}, Step{"e", 6502, "de"}})
        EXPECT_EQ(t.add(s.key, s.at), s.text) << s.at;
}

TEST(PickListModel, PrefixSearchFindsTheFirstRowAtOrAfterTheStart) {
    PickListModel m(2);
    for (const char* code : {"A10", "a20", "B10", "A30"}) m.appendRow({code, "x"});
    struct Case {
        QString text;
        int from;
        Qt::CaseSensitivity cs;
        int row;
    };
    // The four rows are A10, a20, B10 and A30. "A2" finds a20 only when case is ignored. "A" from
    // row 1 with case kept passes a20 and B10 and finds A30 at row 3.
    for (const Case& c : {Case{"A", 0, Qt::CaseInsensitive, 0}, Case{"A2", 0, Qt::CaseInsensitive, 1},
                          Case{"A2", 0, Qt::CaseSensitive, -1}, Case{"A", 1, Qt::CaseSensitive, 3},
                          Case{"C", 0, Qt::CaseInsensitive, -1}})
        EXPECT_EQ(m.findPrefix(0, c.text, c.from, c.cs), c.row) << c.text.toStdString() << c.from;
}
