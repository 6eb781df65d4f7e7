#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include "boxes.h"
#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/fmspcq31.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/frozentableview.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
struct GridWindow {
    TestDatabase db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    QStringList boxes;
    msgbox::Answer answer = msgbox::Answer::Ok;  // to every message box

    explicit GridWindow(Backend backend = Backend::Sqlite) : db(backend) {
        openOn(g, db, dir.path());
        runSqlScript(*g.gvConn, R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('B01', '乙');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I02', '螺帽', 'M4', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I03', '墊片', 'M5', 'PCS');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 10, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I01', 'D01', 8, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I02', 'D01', 5, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');)");
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            boxes << text;
            return answer;
        });
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
    }
    ~GridWindow() { msgbox::setHandler({}); }

    QAbstractItemModel* grid() const { return w->fgList->model(); }
    QString cell(int viewRow, int col) const { return grid()->index(viewRow, col).data().toString(); }
    QString head(int col) const { return grid()->headerData(col, Qt::Horizontal).toString(); }
    QString flag(const QString& supp, const QString& item) {
        Recordset rs = g.gvConn->query("select BestBuy from SUPP_PO where SuppNo = '" + supp +
                                       "' and STKNo = '" + item + "'");
        return rs.text(0);
    }
    void clickHead(int col) {
        QHeaderView* h = w->fgList->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
};

// Answers the question with buttons of its own that the next step asks, with the button `press`; its
// text, title and buttons are recorded. A step that asks nothing leaves them empty.
struct Choice {
    QString asked, title;
    QStringList buttons;
    explicit Choice(const QString& press) {
        QTimer::singleShot(0, [this, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            asked = box->text();
            title = box->windowTitle();
            QAbstractButton* hit = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                buttons << b->text();
                if (b->text() == press) hit = b;
            }
            if (hit)
                hit->click();
            else
                box->reject();
        });
    }
};
}  // namespace

TEST(GridWindow, EnteringThePageBuildsTheGridAndAHeadClickDecidesWhatTheSaveWrites) {
    GridWindow t;
    t.w->txtSuppNo[0]->setText("A01");
    t.w->txtSuppName[0]->setText("甲商");
    t.w->txtSTKNoB->setText("I01");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->tabPage->currentIndex(), 1);
    EXPECT_TRUE(t.w->isEnabled());

    // I03 has no quotation and is not shown; columns 0-3 stay in place.
    ASSERT_EQ(t.grid()->rowCount(), 2);
    EXPECT_EQ((QStringList{t.head(4), t.head(5), t.head(6)}), (QStringList{"甲商", "乙", "決標廠商"}));
    EXPECT_EQ((QStringList{t.cell(0, 0), t.cell(0, 4), t.cell(0, 5), t.cell(0, 6)}),
              (QStringList{"I01", "10", "8", "甲商"}));
    EXPECT_EQ(t.grid()->index(0, 6).data(Qt::BackgroundRole).value<QColor>(), bgr(0x00C0FFFF));
    auto* frozen = qobject_cast<FrozenTableView*>(t.w->fgList);
    ASSERT_NE(frozen, nullptr);
    EXPECT_EQ(frozen->frozenColumnCount(), 4);

    t.w->chkDispSupp->setChecked(false);
    EXPECT_TRUE(t.w->fgList->isColumnHidden(5));
    EXPECT_FALSE(t.w->fgList->isColumnHidden(4));
    t.w->chkDispSupp->setChecked(true);
    EXPECT_FALSE(t.w->fgList->isColumnHidden(5));

    // Row I01 selected, head "乙" clicked: B01 wins I01 and nothing gets sorted.
    t.w->fgList->selectRow(0);
    t.clickHead(5);
    EXPECT_EQ(t.cell(0, 6), "乙");
    EXPECT_EQ(t.cell(0, 0), "I01");
    t.w->cmdSave->click();
    EXPECT_EQ(t.w->elaMsg->caption(), "存檔完成,1 項");
    EXPECT_EQ((QStringList{t.flag("A01", "I01"), t.flag("B01", "I01"), t.flag("B01", "I02")}),
              (QStringList{"", "Y", ""}));
    EXPECT_TRUE(t.w->isEnabled());
    EXPECT_TRUE(t.boxes.isEmpty());
}

TEST(GridWindow, AMissingDateKeepsTheQueryPageInFront) {
    GridWindow t;
    t.w->txtPODateE->clear();
    EXPECT_FALSE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->tabPage->currentIndex(), 0);
    EXPECT_EQ(t.w->elaMsg->caption(), "請指定報價有效日期迄日");
}

TEST(GridWindow, AFailedSaveIsLoggedChangesNothingAndGivesTheWindowBack) {
    GridWindow t;
    t.g.gvConn->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON SUPP_PO WHEN NEW.SuppNo = 'B01' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    t.answer = msgbox::Answer::Yes;  // 甲's decided 10 gives way to 乙's 8
    t.w->cmdAutoSelect->click();
    EXPECT_EQ(t.cell(0, 6), "乙");
    t.boxes.clear();
    t.w->cmdSave->click();
    ASSERT_EQ(t.boxes.size(), 1);
    EXPECT_TRUE(t.boxes[0].contains("cmdSave_Click"));
    EXPECT_NE(t.w->elaMsg->caption(), "存檔完成");
    EXPECT_EQ((QStringList{t.flag("A01", "I01"), t.flag("B01", "I01")}), (QStringList{"Y", ""}));
    EXPECT_TRUE(t.w->isEnabled());
}

// A build that read no quotation (the table is damaged) leaves nothing a save could write: 存檔 must
// not report success.
TEST(GridWindow, ASaveAfterAFailedBuildDoesNotSayItSaved) {
    GridWindow t;
    t.g.gvConn->execute("ALTER TABLE SUPP_PO RENAME TO SUPP_PO_GONE");
    t.w->tabPage->setCurrentIndex(1);
    t.boxes.clear();
    t.w->cmdSave->click();
    EXPECT_EQ(t.w->elaMsg->caption(), "沒有比價資料可供存檔");
    EXPECT_TRUE(t.boxes.isEmpty());
    EXPECT_TRUE(t.w->isEnabled());
}

// A step of the build that fails is the window's to show: one error-log record and its box, and the
// grid is built as far as it goes.
TEST(GridWindow, AFailedBuildStepIsLoggedAndShownByTheWindow) {
    GridWindow t;
    t.g.gvConn->execute("DROP TABLE STK");
    t.w->txtSuppNo[0]->setText("A01");
    t.w->txtSuppName[0]->setText("甲商");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    ASSERT_EQ(t.boxes.size(), 1);
    EXPECT_TRUE(t.boxes[0].startsWith("處理程序: (GetSTKDscp)\r\n")) << t.boxes[0].toStdString();
    QFile log(t.g.gvErrFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The box tells the fault in Chinese; the driver's words are the log's.
    const QString logged = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(t.boxes[0].contains(dbFaultText(DbFault::Other))) << t.boxes[0].toStdString();
    EXPECT_FALSE(t.boxes[0].contains("no such table")) << t.boxes[0].toStdString();
    EXPECT_TRUE(logged.contains("處理程序: (GetSTKDscp)\r\n") && logged.contains("no such table"));
    EXPECT_EQ(t.cell(0, 0), "I01");
    EXPECT_TRUE(t.w->isEnabled());
}

// The frozen item columns and the scrolling price columns are one grid to the user: a plain click
// on either sets the anchor that shift-arrows and shift-clicks extend from.
TEST(GridWindow, ShiftSelectionExtendsFromTheLastClickOnEitherPart) {
    enum Kind { Price, Name, ShiftPrice, ShiftName, ShiftDown };
    struct Step {
        Kind kind;
        int row = 0;
    };
    const struct {
        const char* name;
        bool scrolled;
        std::vector<Step> steps;
        std::vector<int> selected;
        int currentRow, currentCol;
    } cases[] = {
        {"price I03, name I01, shift-down", false, {{Price, 2}, {Name, 0}, {ShiftDown}}, {0, 1}, 1, 1},
        {"price I02, name I01, shift-click price I03",
         false,
         {{Price, 1}, {Name, 0}, {ShiftPrice, 2}},
         {0, 1, 2},
         2,
         4},
        {"name I03, price I02, shift-click name I01",
         false,
         {{Name, 2}, {Price, 1}, {ShiftName, 0}},
         {0, 1},
         0,
         1},
        {"name I01, shift-down twice", false, {{Name, 0}, {ShiftDown}, {ShiftDown}}, {0, 1, 2}, 2, 1},
        {"scrolled: price I03, name I01, shift-down",
         true,
         {{Price, 2}, {Name, 0}, {ShiftDown}},
         {0, 1},
         1,
         1},
        {"scrolled: name I01, shift-click price I03", true, {{Name, 0}, {ShiftPrice, 2}}, {0, 1, 2}, 2, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow t;
        t.g.gvConn->execute(
            "INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', "
            "'I03', 'D01', 7, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00')");
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        auto* view = qobject_cast<FrozenTableView*>(t.w->fgList);
        ASSERT_NE(view, nullptr);
        QTableView* frozen = view->frozenView();
        ASSERT_EQ(t.grid()->rowCount(), 3);
        int priceCol = 4;
        if (c.scrolled) {
            // Scrolled by the first price column, which then lies under the item columns.
            int frozenWidth = 0;
            for (int col = 0; col < 4; ++col) frozenWidth += view->columnWidth(col);
            view->resize(frozenWidth + view->columnWidth(5) + view->columnWidth(6) / 2 +
                             2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width(),
                         view->height());
            view->horizontalScrollBar()->setValue(view->columnWidth(4));
            ASSERT_EQ(view->horizontalScrollBar()->value(), view->columnWidth(4));
            priceCol = 5;
        }
        const int scrolledBy = view->horizontalScrollBar()->value();
        auto click = [&](QTableView* v, int row, int col, Qt::KeyboardModifiers mods) {
            const QPoint at = v->visualRect(t.grid()->index(row, col)).center();
            ASSERT_TRUE(v->viewport()->rect().contains(at));
            // A click on the scrolling part must not land where the frozen part covers it.
            if (v == view) {
                ASSERT_GE(at.x(), frozen->width());
            }
            QTest::mouseClick(v->viewport(), Qt::LeftButton, mods, at);
        };
        for (const Step& s : c.steps) {
            switch (s.kind) {
                case Price:
                case ShiftPrice:
                    click(view, s.row, priceCol, s.kind == ShiftPrice ? Qt::ShiftModifier : Qt::NoModifier);
                    break;
                case Name:
                case ShiftName:
                    click(frozen, s.row, 1, s.kind == ShiftName ? Qt::ShiftModifier : Qt::NoModifier);
                    break;
                case ShiftDown:
                    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
                    break;
            }
        }
        EXPECT_EQ(view->horizontalScrollBar()->value(), scrolledBy);
        std::vector<int> selected;
        for (int r = 0; r < t.grid()->rowCount(); ++r)
            if (view->selectionModel()->isRowSelected(r, {})) selected.push_back(r);
        EXPECT_EQ(selected, c.selected);
        EXPECT_EQ(view->currentIndex().row(), c.currentRow);
        EXPECT_EQ(view->currentIndex().column(), c.currentCol);
        // The head click acts on exactly these rows.
        EXPECT_EQ(view->selectionModel()->selectedRows().size(), int(c.selected.size()));
        // The application keeps the modifiers of the last key event, and a simulated Shift release still
        // carries Shift: let no Shift outlive the case.
        QTest::keyRelease(view, Qt::Key_Shift);
    }
}

// The decision's questions, on both databases.
class GridWindowOn : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override { SPC_REQUIRE_BACKEND(GetParam()); }
};

// Decisions not saved yet are not dropped without a word: leaving the page or ending the program asks
// first; "否" keeps them, "是" gives them up and "存檔" saves them before going on.
TEST_P(GridWindowOn, UnsavedDecisionsAreNotDroppedWithoutAsking) {
    const QString discard = "決標資料尚未存檔,確定要放棄嗎?";
    const QString leave = "確定要離開嗎?";
    enum Way { ToQueryPage, Exit };
    const struct {
        const char* name;
        bool decide, save;
        Way way;
        const char* press;  // the answer to the unsaved-decisions question
        const char* asked;
        QStringList boxes;  // message boxes after it
        int pageAfter;
        int ended;
        const char* winnerAfter;  // winner cell of I01
        bool saved;
    } cases[] = {
        {"leave, 否",
         true,
         false,
         ToQueryPage,
         "否",
         "決標資料尚未存檔,確定要放棄嗎?",
         {},
         1,
         0,
         "乙",
         false},
        {"leave, 是",
         true,
         false,
         ToQueryPage,
         "是",
         "決標資料尚未存檔,確定要放棄嗎?",
         {},
         0,
         0,
         "甲商",
         false},
        {"leave, 存檔",
         true,
         false,
         ToQueryPage,
         "存檔",
         "決標資料尚未存檔,確定要放棄嗎?",
         {},
         0,
         0,
         "乙",
         true},
        {"leave after saving", true, true, ToQueryPage, "否", "", {}, 0, 0, "乙", true},
        {"leave, nothing decided", false, false, ToQueryPage, "否", "", {}, 0, 0, "甲商", false},
        {"exit, 否", true, false, Exit, "否", "決標資料尚未存檔,確定要放棄嗎?", {}, 1, 0, "乙", false},
        {"exit, 是", true, false, Exit, "是", "決標資料尚未存檔,確定要放棄嗎?", {leave}, 1, 1, "乙", false},
        {"exit, 存檔",
         true,
         false,
         Exit,
         "存檔",
         "決標資料尚未存檔,確定要放棄嗎?",
         {leave},
         1,
         1,
         "乙",
         true},
        {"exit after saving", true, true, Exit, "否", "", {leave}, 1, 1, "乙", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow t(GetParam());
        int ended = 0;
        t.w->endProgram = [&ended] { ++ended; };
        t.w->txtSuppNo[0]->setText("A01");
        t.w->txtSuppName[0]->setText("甲商");
        t.w->txtSTKNoB->setText("I01");
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        ASSERT_EQ(t.cell(0, 6), "甲商");
        if (c.decide) {
            t.answer = msgbox::Answer::Yes;  // 乙's 8 replaces 甲's 10
            t.w->cmdAutoSelect->click();
            ASSERT_EQ(t.cell(0, 6), "乙");
        }
        if (c.save) t.w->cmdSave->click();
        t.answer = msgbox::Answer::Yes;
        t.boxes.clear();
        Choice choice(c.press);
        if (c.way == ToQueryPage)
            QTest::mouseClick(t.w->tabPage->tabBar(), Qt::LeftButton, {},
                              t.w->tabPage->tabBar()->tabRect(0).center());
        else
            t.w->cmdExit->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(choice.asked, c.asked);
        if (!choice.asked.isEmpty()) {
            EXPECT_EQ(choice.title, "供應商比價作業");
            EXPECT_EQ(choice.buttons, (QStringList{"存檔", "是", "否"}));
        }
        EXPECT_EQ(t.boxes, c.boxes);
        EXPECT_EQ(t.w->tabPage->currentIndex(), c.pageAfter);
        EXPECT_EQ(ended, c.ended);
        EXPECT_EQ(t.cell(0, 6), c.winnerAfter);
        EXPECT_EQ(t.flag("A01", "I01"), c.saved ? "" : "Y");
        EXPECT_EQ(t.flag("B01", "I01"), c.saved ? "Y" : "");
    }
}

// 清除設定 on more than one decided row and 自動決價 over choices that are not the lowest price ask
// first; "否" to 自動決價 keeps those choices and decides only the other rows.
TEST_P(GridWindowOn, ClearingSeveralDecisionsOrReplacingChoicesAsksFirst) {
    const QString clear2 = "確定要清除 2 項物料的決標設定嗎?";
    const QString replace1 =
        "有 1 項物料已選定的決標廠商不是最低價,要改為最低價嗎?\n(選「否」保留這些選擇,只為其他物料決價)";
    enum Action { Auto, ClearAll, ClearOne };
    const struct {
        const char* name;
        Action action;
        bool decideI02;  // 乙 for I02 first
        msgbox::Answer answer;
        QStringList boxes;
        QStringList winners;  // of I01 and I02 afterwards
    } cases[] = {
        {"auto, 是", Auto, false, msgbox::Answer::Yes, {replace1}, {"乙", "乙"}},
        {"auto, 否", Auto, false, msgbox::Answer::No, {replace1}, {"甲", "乙"}},
        {"clear two, 否", ClearAll, true, msgbox::Answer::No, {clear2}, {"甲", "乙"}},
        {"clear two, 是", ClearAll, true, msgbox::Answer::Yes, {clear2}, {"", ""}},
        {"clear all, one decided", ClearAll, false, msgbox::Answer::No, {}, {"", ""}},
        {"clear one", ClearOne, true, msgbox::Answer::No, {}, {"", "乙"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GridWindow t(GetParam());
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        ASSERT_EQ(t.cell(0, 6), "甲");
        if (c.decideI02) {
            t.w->fgList->selectRow(1);
            t.clickHead(5);
            ASSERT_EQ(t.cell(1, 6), "乙");
        }
        t.boxes.clear();
        t.answer = c.answer;
        switch (c.action) {
            case Auto:
                t.w->fgList->clearSelection();
                t.w->cmdAutoSelect->click();
                break;
            case ClearAll:
                t.w->fgList->selectAll();
                t.w->cmdClear->click();
                break;
            case ClearOne:
                t.w->fgList->selectRow(0);
                t.w->cmdClear->click();
                break;
        }
        EXPECT_EQ(t.boxes, c.boxes);
        EXPECT_EQ((QStringList{t.cell(0, 6), t.cell(1, 6)}), c.winners);
    }
}

// "存檔完成" is true until the next decision that is not saved.
TEST_P(GridWindowOn, SavedIsSaidUntilTheNextDecision) {
    GridWindow t(GetParam());
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    t.w->fgList->selectRow(1);
    t.clickHead(5);
    t.w->cmdSave->click();
    EXPECT_EQ(t.w->elaMsg->caption(), "存檔完成,1 項");
    // A choice the grid already has changes nothing: still saved.
    t.clickHead(5);
    EXPECT_EQ(t.w->elaMsg->caption(), "存檔完成,1 項");
    t.w->fgList->selectRow(0);
    t.clickHead(5);
    EXPECT_EQ(t.cell(0, 6), "乙");
    EXPECT_EQ(t.w->elaMsg->caption(), "");
}

// Item criteria that no quotation of the period meets give the head row alone and say so: nothing of
// an earlier grid stays, not its supplier heads nor its count on the status line.
TEST_P(GridWindowOn, CriteriaWithoutQuotationsLeaveNothingOfAnEarlierGrid) {
    for (const bool supplier : {false, true}) {
        SCOPED_TRACE(supplier ? "a supplier entered" : "no supplier");
        GridWindow t(GetParam());
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        ASSERT_EQ(t.w->elaMsg->caption(), "比價資料: 2 項物料, 2 家廠商");
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(0));
        // I03 is quoted by nobody in the period.
        t.w->txtSTKNoB->setText("I03");
        t.w->txtSTKNoE->setText("I03");
        if (supplier) {
            t.w->txtSuppNo[0]->setText("A01");
            t.w->txtSuppName[0]->setText("甲商");
        }
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        EXPECT_EQ(t.grid()->rowCount(), 0);
        EXPECT_EQ(t.grid()->columnCount(), 4);
        EXPECT_EQ(t.w->elaMsg->caption(), "沒有報價資料");
        EXPECT_FALSE(t.w->elaDecision->isVisible());
        // Nothing to decide or print: no question, no preview (closed at once should one come up).
        QString opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                opened = m->objectName();
                m->close();
            }
        });
        t.w->cmdAutoSelect->click();
        t.w->cmdPrintA->click();
        QCoreApplication::processEvents();
        EXPECT_EQ(opened, "");
        EXPECT_TRUE(t.boxes.isEmpty());
        // The next build with quotations is whole again.
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(0));
        t.w->txtSTKNoB->setText("I01");
        t.w->txtSTKNoE->setText("I01");
        ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
        EXPECT_EQ(t.grid()->rowCount(), 1);
        EXPECT_EQ(t.head(6), "決標廠商");
    }
}

// The grid page sizes each column to its head and the widest text of the rows shown, in the grid's
// font; a build that lays out nothing keeps the widths of the columns that stay.
TEST(GridWindow, ColumnsAreSizedToTheTextsShown) {
    GridWindow t;
    const QString longName = QString(30, QChar(0x9577));  // 長…長
    t.g.gvConn->execute("UPDATE STK SET STKName = '" + longName + "' WHERE STKNo = 'I02'");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    auto* view = qobject_cast<FrozenTableView*>(t.w->fgList);
    ASSERT_NE(view, nullptr);
    const std::vector<int> widths = t.w->columnWidths();
    ASSERT_EQ(int(widths.size()), t.grid()->columnCount());
    for (int c = 0; c < t.grid()->columnCount(); ++c) {
        if (!view->isColumnHidden(c)) {
            // The head keeps its least width.
            const int least = view->horizontalHeader()->minimumSectionSize();
            EXPECT_EQ(view->columnWidth(c), std::max(least, tw(widths[size_t(c)]))) << c;
        }
    }
    const QFontMetrics fm(view->font());
    EXPECT_GE(view->columnWidth(1), fm.horizontalAdvance(longName));
    EXPECT_LT(view->columnWidth(2), fm.horizontalAdvance(longName));  // 單位: short texts only

    // Criteria without a quotation: the grid is empty, the item columns keep their widths.
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(0));
    t.w->txtSTKNoB->setText("I03");
    t.w->txtSTKNoE->setText("I03");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    ASSERT_EQ(t.grid()->columnCount(), 4);
    EXPECT_EQ(t.w->columnWidths(), std::vector<int>(widths.begin(), widths.begin() + 4));
}

// The item heads (代號, 物料名稱, 單位, 規格) stay in place over the scrolling suppliers; all heads
// are in the grid's 新細明體 12 pt.
TEST(GridWindow, EveryHeadInTheGridFont) {
    GridWindow t;
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    auto* frozen = qobject_cast<FrozenTableView*>(t.w->fgList);
    ASSERT_NE(frozen, nullptr);
    for (QHeaderView* h : {frozen->horizontalHeader(), frozen->frozenView()->horizontalHeader()}) {
        EXPECT_EQ(h->font().family(), "新細明體");
        EXPECT_DOUBLE_EQ(h->font().pointSizeF(), 12);
    }
    EXPECT_EQ(t.head(0), "代號");
}

// A failed step's message gives way to the result of the next step that succeeds.
TEST(GridWindow, ABuiltGridReplacesAnOlderFailureOnTheStatusLine) {
    GridWindow t;
    t.w->txtPODateE->clear();
    EXPECT_FALSE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->elaMsg->caption(), "請指定報價有效日期迄日");
    t.w->txtPODateE->setText("2024/03/31");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->elaMsg->caption(), "比價資料: 2 項物料, 2 家廠商");
}

// Another buyer changed a decision of these items after the grid was read: "存檔" writes nothing and
// says so; the other buyer's decision stands.
TEST(GridWindow, ASaveOverAnotherUsersDecisionIsRefusedWithTheCount) {
    GridWindow t;
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    t.answer = msgbox::Answer::Yes;
    t.w->cmdAutoSelect->click();  // B01 for I01 and I02
    {
        DbConnection other;
        other.open(t.db.connectionString());
        other.execute("update SUPP_PO set BestBuy = 'N' where SuppNo = 'A01' and STKNo = 'I01'");
    }
    t.boxes.clear();
    t.answer = msgbox::Answer::No;
    t.w->cmdSave->click();
    const QString offer =
        "其他使用者已變更 1 項決標資料,這次存檔沒有寫入任何資料:\n其他使用者 變更了 I01\n\n"
        "要重新載入這些物料的決標資料嗎?這些物料您的選擇將由資料庫的決標取代(其他物料尚未存檔的選擇會保留)";
    EXPECT_EQ(t.boxes, QStringList{offer});
    EXPECT_EQ(t.w->elaMsg->caption(), "其他使用者已變更 1 項決標資料,請重新查詢");
    EXPECT_EQ(t.flag("B01", "I01"), "");
    EXPECT_EQ(t.flag("B01", "I02"), "");
    EXPECT_TRUE(t.w->isEnabled());

    // Yes: I01 takes the database's state, marked; I02 keeps this buyer's unsaved 乙; the next save
    // goes through.
    t.boxes.clear();
    t.answer = msgbox::Answer::Yes;
    t.w->cmdSave->click();
    EXPECT_EQ(t.boxes, QStringList{offer});
    EXPECT_EQ(t.w->elaMsg->caption(), "已重新載入其他使用者變更的 1 項決標資料");
    EXPECT_EQ(t.cell(0, 6), "");
    EXPECT_EQ(t.grid()->index(0, 6).data(Qt::ToolTipRole).toString(), "其他使用者 變更");
    EXPECT_EQ(t.cell(1, 6), "乙");
    t.boxes.clear();
    t.w->cmdSave->click();
    EXPECT_TRUE(t.boxes.isEmpty()) << t.boxes.join('\n').toStdString();
    EXPECT_EQ(t.w->elaMsg->caption(), "存檔完成,1 項");
    EXPECT_EQ(t.flag("B01", "I01"), "");
    EXPECT_EQ(t.flag("A01", "I01"), "N");
    EXPECT_EQ(t.flag("B01", "I02"), "Y");
}

SPC_INSTANTIATE_BACKENDS(GridWindowOn);
