/*
 * Tests the grid page of the fmSPCQ31 comparison window against a SQLite database seeded with two
 * suppliers, three items and three March quotations. Each test builds a GridWindow, which opens
 * the connection, seeds the data, captures message boxes and shows the window with the period
 * already typed in. Switching tabPage to index 1 builds the grid; the tests then click heads,
 * toggle columns or save, and check the grid cells, the BestBuy flags in SUPP_PO and the status
 * caption elaMsg.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "compare/fmspcq31.h"
#include "data/connection.h"
#include "data/schema.h"
#include "platform/elasticpanel.h"
#include "platform/frozentableview.h"
#include "platform/msgbox.h"
#include "platform/switchtab.h"
#include "platform/twips.h"
#include "platform/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
// Members are destroyed in reverse order, so the window goes before the Globals that own its
// connection, and both go before the temporary folder and database.
struct GridWindow {
    TestDatabase db{Backend::Sqlite};
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    // Collects the text of every message box shown while the window lives.
    QStringList boxes;

    GridWindow() {
        g.programFolder = dir.path();
        g.gvErrFile = dir.filePath("SPCQ31.ERR");
        g.gvConn = std::make_unique<DbConnection>();
        g.gvConn->open(db.connectionString());
        SetDBType(g);
        runSqlScript(*g.gvConn, R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('B01', '乙');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I02', '螺帽', 'M4', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I03', '墊片', 'M5', 'PCS');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 10, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I01', 'D01', 8, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I02', 'D01', 5, '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');)");
        // Answers every box with Ok at once, so no modal dialog stops a test.
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            boxes << text;
            return msgbox::Answer::Ok;
        });
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
    }
    // The handler captures this, so it is reset here; otherwise a later box would write into a
    // destroyed fixture.
    ~GridWindow() { msgbox::setHandler({}); }

    QAbstractItemModel* grid() const { return w->fgList->model(); }
    QString cell(int viewRow, int col) const { return grid()->index(viewRow, col).data().toString(); }
    QString head(int col) const { return grid()->headerData(col, Qt::Horizontal).toString(); }
    // Reads BestBuy from the first row matching supplier and item; codes are pasted into the SQL
    // unescaped.
    QString flag(const QString& supp, const QString& item) {
        Recordset rs = g.gvConn->query("select BestBuy from SUPP_PO where SuppNo = '" + supp +
                                       "' and STKNo = '" + item + "'");
        return rs.text(0);
    }
    // Clicks the middle of the section in viewport coordinates, which already allow for horizontal
    // scrolling.
    void clickHead(int col) {
        QHeaderView* h = w->fgList->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
};
}  // namespace

TEST(GridWindow, EnteringThePageBuildsTheGridAndAHeadClickDecidesWhatTheSaveWrites) {
    GridWindow t;
    t.w->txtSuppNo[0]->setText("A01");
    t.w->txtSuppName[0]->setText("甲商");
    t.w->txtSTKNoB->setText("I01");
    // setCurrentIndex reports whether the page change was allowed; building the grid happens as
    // part of it.
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->tabPage->currentIndex(), 1);
    EXPECT_TRUE(t.w->isEnabled());

    // I03 has no quotation and is not shown; columns 0-3 stay in place.
    ASSERT_EQ(t.grid()->rowCount(), 2);
    // Supplier columns start at 4: A01 takes the name typed on the query page, B01 its SuppSName,
    // and column 6 names the winner, A01 by its BestBuy 'Y'.
    EXPECT_EQ((QStringList{t.head(4), t.head(5), t.head(6)}), (QStringList{"甲商", "乙", "決標廠商"}));
    EXPECT_EQ((QStringList{t.cell(0, 0), t.cell(0, 4), t.cell(0, 5), t.cell(0, 6)}),
              (QStringList{"I01", "10", "8", "甲商"}));
    EXPECT_EQ(t.grid()->index(0, 6).data(Qt::BackgroundRole).value<QColor>(), bgr(0x00C0FFFF));
    auto* frozen = qobject_cast<FrozenTableView*>(t.w->fgList);
    ASSERT_NE(frozen, nullptr);
    // The four frozen columns are the item columns 0 to 3.
    EXPECT_EQ(frozen->frozenColumnCount(), 4);

    // Unchecking hides B01's column 5 but leaves column 4, the supplier entered on the query page.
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
    // Saving moves the flag for I01 only: A01 loses it, B01 gains it, and I02's row stays empty.
    t.w->cmdSave->click();
    EXPECT_EQ(t.w->elaMsg->caption(), "存檔完成");
    EXPECT_EQ((QStringList{t.flag("A01", "I01"), t.flag("B01", "I01"), t.flag("B01", "I02")}),
              (QStringList{"", "Y", ""}));
    EXPECT_TRUE(t.w->isEnabled());
    EXPECT_TRUE(t.boxes.isEmpty());
}

TEST(GridWindow, AMissingDateKeepsTheQueryPageInFront) {
    GridWindow t;
    t.w->txtPODateE->clear();
    // An empty end date refuses the page change and names the missing field on the status line.
    EXPECT_FALSE(t.w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(t.w->tabPage->currentIndex(), 0);
    EXPECT_EQ(t.w->elaMsg->caption(), "請指定報價有效日期迄日");
}

TEST(GridWindow, AFailedSaveIsLoggedChangesNothingAndGivesTheWindowBack) {
    GridWindow t;
    // Any update that sets SuppNo to B01 is aborted, so the save cannot mark B01.
    t.g.gvConn->execute(
        "CREATE TRIGGER refuse BEFORE UPDATE ON SUPP_PO WHEN NEW.SuppNo = 'B01' BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    // The automatic pick chooses 乙 for I01, which the save then tries to write.
    t.w->cmdAutoSelect->click();
    EXPECT_EQ(t.cell(0, 6), "乙");
    t.w->cmdSave->click();
    ASSERT_EQ(t.boxes.size(), 1);
    // The box shows the name of the failing handler.
    EXPECT_TRUE(t.boxes[0].contains("cmdSave_Click"));
    EXPECT_NE(t.w->elaMsg->caption(), "存檔完成");
    // A01 still holds the flag, so the clearing of A01 did not stay either.
    EXPECT_EQ((QStringList{t.flag("A01", "I01"), t.flag("B01", "I01")}), (QStringList{"Y", ""}));
    EXPECT_TRUE(t.w->isEnabled());
}

// The item heads (代號, 物料名稱, 單位, 規格) stay in place over the scrolling suppliers; all heads
// are in the grid's 新細明體 12 pt.
TEST(GridWindow, EveryHeadInTheGridFont) {
    GridWindow t;
    ASSERT_TRUE(t.w->tabPage->setCurrentIndex(1));
    auto* frozen = qobject_cast<FrozenTableView*>(t.w->fgList);
    ASSERT_NE(frozen, nullptr);
    // Both the scrolling view's header and the frozen view's header are checked.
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
    // Two items, since I03 has no quotation, and the two suppliers A01 and B01.
    EXPECT_EQ(t.w->elaMsg->caption(), "比價資料: 2 項物料, 2 家廠商");
}
