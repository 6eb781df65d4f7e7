/*
 * Tests frmSure::SHOWMSG: which buttons show, where they sit, the window height, the field list
 * built from a row set, and the list the shared instance builds with AddLine. It also tests
 * DispElaMsg's flood on an ElasticPanel. SHOWMSG blocks until the dialog is answered, so WhenShown
 * polls every 5 ms until the dialog is visible, and showAndPress records what it sees into a Seen
 * and then clicks a button. Expected positions and heights are given in twips and converted with
 * tw.
 */
#include <gtest/gtest.h>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

#include "data/lookupqueries.h"
#include "dialogs/frmsure.h"
#include "dialogs/statusline.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "testenv.h"

namespace {
// The -1 and false defaults stay in place if the dialog never showed, which makes a missing show
// stand out from real values.
struct Seen {
    bool cancelShown = false, msgShown = false, listShown = false;
    int okLeft = -1, cancelLeft = -1, height = -1;
    QString title, okText;
};

// Runs `act` once the dialog is on the screen (SHOWMSG lets events run before it shows itself).
// Acts on the dialog once it shows; stops waiting when the guard goes, so a call that returns
// without showing never leaves a stray action behind for later tests.
class WhenShown {
  public:
    WhenShown(QDialog& d, std::function<void()> act) { poll(d, std::move(act), alive_); }
    // Clearing the flag makes any timer still queued return without acting.
    ~WhenShown() { *alive_ = false; }

  private:
    static void poll(QDialog& d, std::function<void()> act, std::shared_ptr<bool> alive) {
        // Using the dialog as the timer's context drops the timer if the dialog is destroyed. Each
        // lambda holds its own copy of the flag, so the flag outlives the WhenShown that made it.
        QTimer::singleShot(5, &d, [&d, act, alive] {
            if (!*alive) return;
            // When the dialog is not up yet, another poll is queued 5 ms later. This repeats until
            // it shows or the guard is cleared.
            if (d.isVisible())
                act();
            else
                poll(d, act, alive);
        });
    }
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Runs SHOWMSG, looks at the shown dialog and presses one of its buttons.
bool showAndPress(frmSure& d, const std::function<bool(frmSure&)>& call, bool pressOk, Seen& seen) {
    // The guard lives until SHOWMSG returns below, so polling stops once the call is over.
    WhenShown press(d, [&] {
        seen.cancelShown = !d.cmdCancel->isHidden();
        seen.msgShown = !d.ela1->isHidden();
        seen.listShown = !d.elaList->isHidden();
        seen.okLeft = d.cmdOK->x();
        seen.cancelLeft = d.cmdCancel->x();
        seen.height = d.height();
        seen.title = d.windowTitle();
        seen.okText = d.cmdOK->text();
        (pressOk ? d.cmdOK : d.cmdCancel)->click();
    });
    return call(d);
}
// Client height for the window's outer height in twips.
int clientHeight(int outer) {
    // The outer height is 510 twips larger than the client area: an outer 5910 gives tw(5400).
    return tw(outer - 510);
}
}  // namespace

TEST(FrmSure, ButtonsAndSizes) {
    // Two kinds of window appear in the cases. With ret "N" or "n" there is one button at 2160 and
    // the answer is true. With "Y" there are buttons at 815 and 3505, and only OK answers true. A
    // blank message hides the message panel, and the short size gives an outer height of 4200
    // instead of 5910.
    struct Case {
        const char* name;
        QString msg, ret;
        bool shortSize, pressOk;
        bool expected, cancelShown, msgShown;
        int okLeft, cancelLeft, outer;
    } cases[] = {
        {"acknowledgement", "匯出完成", "N", false, true, true, false, true, 2160, -1, 5910},
        {"lower-case n", "訊息", "n", false, true, true, false, true, 2160, -1, 5910},
        {"two buttons, first", "確定刪除?", "Y", false, true, true, true, true, 815, 3505, 5910},
        {"two buttons, second", "確定刪除?", "", false, false, false, true, true, 815, 3505, 5910},
        {"short window, empty message", "  ", "N", true, true, true, false, false, 2160, -1, 4200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frmSure d;
        Seen seen;
        const bool answer = showAndPress(
            d,
            [&](frmSure& f) {
                // The arguments are the message, title, ret, a row set (none here), the two button
                // texts and the short-size flag.
                return f.SHOWMSG(c.msg, "訊息視窗", c.ret, nullptr, "確定", "取消", c.shortSize);
            },
            c.pressOk, seen);
        EXPECT_EQ(answer, c.expected);
        EXPECT_EQ(seen.cancelShown, c.cancelShown);
        EXPECT_EQ(seen.msgShown, c.msgShown);
        EXPECT_FALSE(seen.listShown);
        EXPECT_EQ(seen.okLeft, tw(c.okLeft));
        if (c.cancelShown) {
            EXPECT_EQ(seen.cancelLeft, tw(c.cancelLeft));
        }
        EXPECT_EQ(seen.height, clientHeight(c.outer));
        EXPECT_EQ(seen.title, "訊息視窗");
        EXPECT_EQ(seen.okText, "確定");
        // The panel keeps the message text even when it is hidden, as in the blank-message case.
        EXPECT_EQ(d.elaMsg->caption(), c.msg);
        EXPECT_TRUE(d.isHidden());
    }
}

TEST(FrmSure, ClosingThroughTheFrameAnswersFalse) {
    frmSure d;
    // Closing through the frame rather than a button makes SHOWMSG answer false.
    WhenShown close(d, [&] { d.close(); });
    EXPECT_FALSE(d.SHOWMSG("訊息", "訊息視窗", "Y", nullptr, "確定", "取消", false));
}

class FrmSureList : public testing::TestWithParam<Backend> {};

TEST_P(FrmSureList, RowsAreListedOnTheirSide) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    // A01's NULL StockNo appears in the list as empty text.
    t.exec(
        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '採購部', NULL);\n"
        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A02', '倉管', '1');");
    {
        TextRows rs =
            lookupreads::rows(t.ctx, "Select CompNo, CompSName, StockNo From Corp Where CompNo = 'A01'");
        frmSure d;
        Seen seen;
        // The short-size flag is set, yet a shown list gives the tall 5910 height.
        showAndPress(
            d, [&](frmSure& f) { return f.SHOWMSG("", "訊息視窗", "N", &rs, "確定", "取消", true); }, true,
            seen);
        // The one record is laid out with one row per field and two columns: the field name and
        // its value.
        ASSERT_EQ(d.fgList->rowCount(), 3);
        ASSERT_EQ(d.fgList->columnCount(), 2);
        const QString expected[3][2] = {{"CompNo", "A01"}, {"CompSName", "採購部"}, {"StockNo", ""}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ(d.fgList->item(r, c)->text().toLower(), expected[r][c].toLower()) << r << "," << c;
        EXPECT_TRUE(seen.listShown);
        EXPECT_FALSE(seen.msgShown);  // an empty message with a list shows the list alone
        EXPECT_EQ(seen.height, clientHeight(5910));
    }
    {
        TextRows rs = lookupreads::rows(t.ctx, "Select CompNo, CompSName From Corp Order By CompNo");
        // read splits the rows into field names and one text list per record.
        const TransposedRecords tr = TransposedRecords::read(rs);
        ASSERT_EQ(tr.fieldNames.size(), 2);
        ASSERT_EQ(tr.records.size(), 2);
        EXPECT_EQ(tr.records[1], QStringList({"A02", "倉管"}));
    }
    {
        // No rows give no list.
        TextRows rs = lookupreads::rows(t.ctx, "Select CompNo From Corp Where CompNo = 'none'");
        frmSure d;
        Seen seen;
        showAndPress(
            d, [&](frmSure& f) { return f.SHOWMSG("無資料", "訊息視窗", "N", &rs, "確定", "取消", true); },
            true, seen);
        EXPECT_EQ(d.fgList->rowCount(), 0);
        EXPECT_FALSE(seen.listShown);
        // With no rows the list stays empty and the short height applies.
        EXPECT_EQ(seen.height, clientHeight(4200));
    }
}

SPC_INSTANTIATE_BACKENDS(FrmSureList);

TEST(FrmSure, InstanceKeepsItsListBetweenCalls) {
    // instance returns the same object on every call, so its state carries over between tests.
    frmSure& d = frmSure::instance();
    EXPECT_EQ(&d, &frmSure::instance());
    // Cleared first because the shared instance may still hold an earlier list.
    d.ClearMsgFrom();
    // AddLine splits on tabs, and the first line's three parts give three columns.
    d.AddLine("代號\t名稱\t備註");
    d.AddLine("A01\t甲\t");
    EXPECT_EQ(d.fgList->rowCount(), 2);
    EXPECT_EQ(d.fgList->columnCount(), 3);
    Seen seen;
    // The list built with AddLine is shown without a row set and makes the window tall.
    showAndPress(
        d, [](frmSure& f) { return f.SHOWMSG("清單", "訊息視窗", "N", nullptr, "確定", "取消", true); }, true,
        seen);
    EXPECT_TRUE(seen.listShown);
    EXPECT_EQ(seen.height, clientHeight(5910));
    // Left empty for any later user of the shared instance.
    d.ClearMsgFrom();
    EXPECT_EQ(d.fgList->rowCount(), 0);
}

TEST(StatusLine, ShowsTheMessageFloodedWhileItBeepsThenClearsTheFlood) {
    for (int beeps : {2, 0}) {
        ElasticPanel panel;
        panel.show();
        int floodDuring = -1;
        QString captionDuring;
        // A zero-delay timer can only fire while DispElaMsg lets events run, so it captures the
        // panel during the call. The test expects this with 0 beeps as well.
        QTimer::singleShot(0, &panel, [&] {
            floodDuring = panel.floodPercent();
            captionDuring = panel.caption();
        });
        DispElaMsg(&panel, "請指定報價有效日期起日", beeps);
        EXPECT_EQ(floodDuring, 100);
        EXPECT_EQ(captionDuring, "請指定報價有效日期起日");
        // When the call returns the flood is back to 0, while the caption stays.
        EXPECT_EQ(panel.floodPercent(), 0);
        EXPECT_EQ(panel.caption(), "請指定報價有效日期起日");
    }
}
