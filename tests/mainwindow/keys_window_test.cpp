#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>

#include "data/connection.h"
#include "data/schema.h"
#include "dialogs/frmfgdate.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindowtest.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

// A period decided from the keyboard alone. March 2024, every department:
//   I01 螺絲  甲 10 (decided), 乙 8, 丙 8
//   I02 螺帽  甲 0, 乙 5
//   I03 墊片  甲 12, 丙 15 (decided)
namespace {
const char* kKeysFixture = R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('B01', '乙');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('C01', '丙');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I02', '螺帽', 'M4', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I03', '墊片', 'M5', 'PCS');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 10, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I01', 'D01', 8, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('C01', 'I01', 'D01', 8, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I02', 'D01', 0, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I02', 'D01', 5, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I03', 'D01', 12, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('C01', 'I03', 'D01', 15, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');)";

class KeysWindow : public MainWindowTest {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        answer = msgbox::Answer::Yes;
        openWindow(kKeysFixture);
    }

    // Page 1 from the keyboard: Alt+2 in the first date field.
    void enterGrid() {
        w->txtPODateB->setFocus();
        QTest::keyClick(w->txtPODateB, Qt::Key_2, Qt::AltModifier);
        ASSERT_EQ(w->tabPage->currentIndex(), 1);
        ASSERT_EQ(w->fgList->model()->rowCount(), 3);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    // Sends a key to whatever has the focus, as the keyboard does.
    void key(Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QWidget* f = focused();
        ASSERT_NE(f, nullptr);
        QTest::keyClick(f, k, m);
    }
    QStringList winners() const {
        QStringList v;
        const int c = w->fgList->model()->columnCount() - 1;
        for (int r = 0; r < w->fgList->model()->rowCount(); ++r)
            v << w->fgList->model()->index(r, c).data().toString();
        return v;
    }
    QString flags() {
        return columnText(
            "select STKNo || ':' || SuppNo from SUPP_PO where BestBuy = 'Y' order by STKNo, SuppNo");
    }
    // The first column of every row, joined by " ".
    QString columnText(const QString& sql) {
        Recordset rs = g.conn().query(sql);
        QStringList v;
        for (; !rs.eof(); rs.moveNext()) v << rs.text(0);
        return v.join(' ');
    }
};
}  // namespace

// Into the grid, choose, clear, undo, redo and save without a mouse event.
TEST_P(KeysWindow, APeriodIsDecidedUndoneAndSavedFromTheKeyboard) {
    enterGrid();
    // The grid has the keys at once, on the first supplier's price of the first item.
    EXPECT_EQ(focused(), w->fgList);
    EXPECT_EQ(w->fgList->currentIndex().row(), 0);
    EXPECT_EQ(w->fgList->currentIndex().column(), 4);
    EXPECT_EQ(w->lblDecided->text(), "已決標 2/3 項");

    // I01: right to 乙, Enter.
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(winners(), (QStringList{"乙", "", "丙"}));
    // I02: down, left to 甲, Space.
    key(Qt::Key_Down);
    key(Qt::Key_Left);
    key(Qt::Key_Space);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));
    EXPECT_EQ(w->lblDecided->text(), "已決標 3/3 項");
    // I03 has no price of 乙: its decision stays, and the status line says why.
    key(Qt::Key_Down);
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));
    EXPECT_EQ(w->elaMsg->caption(), "此廠商沒有所選物料的報價");
    // On an item column Enter chooses nothing.
    key(Qt::Key_Home);
    key(Qt::Key_Return);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));
    EXPECT_EQ(w->elaMsg->caption(), "請移到廠商的報價欄,再按 Enter 或空白鍵決標");

    // Shift+Up twice selects all three; Delete clears them after the question of 清除設定.
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Up, Qt::ShiftModifier);
    key(Qt::Key_Delete);
    EXPECT_EQ(boxes, QStringList{"確定要清除 3 項物料的決標設定嗎?"});
    boxes.clear();
    EXPECT_EQ(winners(), (QStringList{"", "", ""}));
    EXPECT_EQ(w->lblDecided->text(), "已決標 0/3 項");

    // Back one step at a time, and forward again; the summary follows.
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));
    EXPECT_EQ(w->lblDecided->text(), "已決標 3/3 項");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(winners(), (QStringList{"乙", "", "丙"}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(winners(), (QStringList{"甲", "", "丙"}));
    EXPECT_EQ(w->lblDecided->text(), "已決標 2/3 項");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w->elaMsg->caption(), "沒有可以復原的決標");
    key(Qt::Key_Y, Qt::ControlModifier);
    key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));

    // Alt+L: 自動決價, which asks before it replaces 丙 in I03 with 甲's lower 12; the grid keeps the keys.
    key(Qt::Key_L, Qt::AltModifier);
    EXPECT_EQ(focused(), w->fgList);
    EXPECT_EQ(boxes.size(), 1);
    boxes.clear();
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "甲"}));
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));

    // Ctrl+S saves: one winner per item; the history ends there.
    w->fgList->setFocus();
    key(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(w->elaMsg->caption(), "存檔完成,2 項");
    EXPECT_EQ(flags(), "I01:B01 I02:A01 I03:C01");
    key(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(winners(), (QStringList{"乙", "甲", "丙"}));
    EXPECT_EQ(w->elaMsg->caption(), "沒有可以復原的決標");
}

// Tab goes from the grid through the buttons left to right; every button has an Alt key of its own
// beside a caption that kept its text.
TEST_P(KeysWindow, TheGridLeadsTheTabOrderAndEveryButtonHasAnAccessKey) {
    enterGrid();
    QStringList order;
    for (int i = 0; i < 10; ++i) {
        order << focused()->objectName();
        key(Qt::Key_Tab);
    }
    EXPECT_EQ(order, (QStringList{"fgList", "cmdAutoSelect", "chkDispSupp", "cmdPrintA", "chkIncludeSupp",
                                  "cmdClear", "cmdSave", "cmdPrintG", "cmdPriceHistory", "cmdExportXlsx"}));

    struct Case {
        WrapButton* button;
        QString caption;
        QChar key;
    };
    const Case cases[] = {{w->cmdPrintE, "選擇該廠商,依期間列印最後報價 ", 'E'},
                          {w->cmdPrintD, "選擇該廠商,依期間列印所有報價 ", 'D'},
                          {w->cmdPrintC, "依物料類別或代號選取期間所有報價廠商", 'C'},
                          {w->cmdPrintB, "廠商決價表", 'B'},
                          {w->cmdPrintF, "依期間列印最後報價 ", 'F'},
                          {w->cmdExportByStock, "展開倉庫別報價單", 'W'},
                          {w->cmdAutoSelect, "自動決價", 'L'},
                          {w->cmdPrintA, "廠商比價表", 'A'},
                          {w->cmdClear, "清除設定", 'R'},
                          {w->cmdSave, "存檔", 'S'},
                          {w->cmdPrintG, "決標效益分析表", 'G'},
                          {w->cmdPriceHistory, "價格走勢(F9)", 'H'}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.button->text(), c.caption);
        EXPECT_EQ(c.button->accessKey(), c.key) << c.caption.toStdString();
        EXPECT_EQ(c.button->shortcut(), QKeySequence(Qt::ALT | Qt::Key(c.key.unicode())));
    }

    // Alt+V turns 顯示所有的廠商 off and Alt+I 含決標廠商 over, and the grid keeps the keys.
    w->fgList->setFocus();
    ASSERT_TRUE(w->chkDispSupp->isChecked());
    const bool include = w->chkIncludeSupp->isChecked();
    key(Qt::Key_V, Qt::AltModifier);
    key(Qt::Key_I, Qt::AltModifier);
    EXPECT_FALSE(w->chkDispSupp->isChecked());
    EXPECT_NE(w->chkIncludeSupp->isChecked(), include);
    EXPECT_EQ(focused(), w->fgList);
}

TEST_P(KeysWindow, FindMovesToTheNextItemWhoseCodeOrNameHoldsTheText) {
    enterGrid();
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(w->txtFind->isVisible());
    EXPECT_EQ(focused(), w->txtFind);
    const auto currentCode = [this] {
        return w->fgList->model()->index(w->fgList->currentIndex().row(), 0).data().toString();
    };
    // Typing finds from the current row on; Enter goes to the next match, round to the top.
    QTest::sendKeyEvent(QTest::Click, w->txtFind, Qt::Key_unknown, QStringLiteral("螺"), Qt::NoModifier);
    EXPECT_EQ(currentCode(), "I01");
    key(Qt::Key_Return);
    EXPECT_EQ(currentCode(), "I02");
    key(Qt::Key_Return);
    EXPECT_EQ(currentCode(), "I01");
    key(Qt::Key_Return, Qt::ShiftModifier);
    EXPECT_EQ(currentCode(), "I02");
    // By code too, and the found row is the one selected.
    w->txtFind->clear();
    QTest::keyClicks(w->txtFind, "i03");
    EXPECT_EQ(currentCode(), "I03");
    EXPECT_EQ(w->fgList->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(w->fgList->selectionModel()->selectedRows().value(0).row(), 2);
    w->txtFind->clear();
    QTest::keyClicks(w->txtFind, "zz");
    key(Qt::Key_Return);
    EXPECT_EQ(w->elaMsg->caption(), "找不到「zz」");
    EXPECT_EQ(currentCode(), "I03");
    // Esc gives the keys back to the grid, where Enter now decides the found row.
    key(Qt::Key_Escape);
    EXPECT_FALSE(w->txtFind->isVisible());
    EXPECT_EQ(focused(), w->fgList);
}

// A find moves the anchor of shift-selection with the current row: Shift+Down after finding I01 from
// I03 selects I01 and I02, and Enter decides just those two.
TEST_P(KeysWindow, ShiftSelectionStartsWhereAFindLanded) {
    enterGrid();
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    key(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(w->txtFind, "I01");
    key(Qt::Key_Escape);
    ASSERT_EQ(focused(), w->fgList);
    key(Qt::Key_Down, Qt::ShiftModifier);
    const auto selected = [this] {
        QList<int> rows;
        for (const QModelIndex& i : w->fgList->selectionModel()->selectedRows()) rows << i.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(selected(), (QList<int>{0, 1}));
    ASSERT_EQ(w->fgList->currentIndex().column(), 4);
    key(Qt::Key_Return);  // 甲 for I01 and I02, I03 untouched
    EXPECT_EQ(winners(), (QStringList{"甲", "甲", "丙"}));

    // Shift+Enter in the find box (a key held) moves the anchor all the same.
    key(Qt::Key_F, Qt::ControlModifier);
    w->txtFind->clear();
    QTest::keyClicks(w->txtFind, "I0");
    key(Qt::Key_Return, Qt::ShiftModifier);  // from I02 back to I01
    key(Qt::Key_Escape);
    key(Qt::Key_Down, Qt::ShiftModifier);
    key(Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<int>{0, 1, 2}));
}

TEST_P(KeysWindow, CopyPutsTheSelectedRowsWithTheHeadsOnTheClipboard) {
    enterGrid();
    QApplication::clipboard()->clear();
    // The current row alone: selected on entry.
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "代號\t物料名稱\t單位\t規格\t甲\t乙\t丙\t決標廠商\n"
              "I01\t螺絲\tPCS\tM3\t10\t8\t8\t甲\n");
    EXPECT_EQ(w->elaMsg->caption(), "已複製 1 項物料");
    // Rows 1 and 3 selected: Ctrl+arrows move without selecting, Ctrl+Space adds the row.
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_Down, Qt::ControlModifier);
    key(Qt::Key_Space, Qt::ControlModifier);
    ASSERT_EQ(w->fgList->selectionModel()->selectedRows().size(), 2);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "代號\t物料名稱\t單位\t規格\t甲\t乙\t丙\t決標廠商\n"
              "I01\t螺絲\tPCS\tM3\t10\t8\t8\t甲\n"
              "I03\t墊片\tPCS\tM5\t12\t\t15\t丙\n");
    // Columns the grid hides are left out: with no supplier entered, 顯示所有的廠商 off hides them all.
    w->chkDispSupp->setChecked(false);
    key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(),
              "代號\t物料名稱\t單位\t規格\t決標廠商\n"
              "I01\t螺絲\tPCS\tM3\t甲\n"
              "I03\t墊片\tPCS\tM5\t丙\n");
}

// F8 in a date field opens the calendar at the field's date, not today; PageDown turns to the next
// month, Enter picks, and the field takes the date.
TEST_P(KeysWindow, TheCalendarOpensAtTheFieldsDate) {
    QString heading;
    QTimer::singleShot(0, [&] {
        auto* cal = qobject_cast<frmFgDate*>(QApplication::activeModalWidget());
        if (!cal) {
            ADD_FAILURE() << "no calendar";
            return;
        }
        heading = cal->Label1->text();
        QTest::keyClick(cal->fgCal, Qt::Key_PageDown);
        QTest::keyClick(cal->fgCal, Qt::Key_Return);
    });
    w->txtPODateE->setFocus();
    QTest::keyClick(w->txtPODateE, Qt::Key_F8);
    EXPECT_EQ(heading, "2024年 3月");
    EXPECT_EQ(w->txtPODateE->text(), "2024/04/30");  // the 31st cut to April's last day
}

SPC_INSTANTIATE_BACKENDS(KeysWindow);
