#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "boxes.h"
#include "data/connection.h"
#include "data/schema.h"
#include "dialogs/listmodel.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindowtest.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
const char* kFixture = R"(INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '採購部', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('B02', '製造部', '2');
INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲商', '甲商股份有限公司');
INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A02', '乙商', '乙商有限公司');
INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '丙商', '丙商企業社');
INSERT INTO STK (STKNo, STKName) VALUES ('M001', '螺絲');
INSERT INTO STK (STKNo, STKName) VALUES ('M002', '螺帽');
INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('LTYPE', '1', '原料');
INSERT INTO xxCODE (CodeType, Code, Dscp) VALUES ('LTYPE', '2', '五金');)";

// The list of a pick window, moved to the row whose first cell is `code`, then Enter.
void pickInList(QDialog* d, const QString& code) {
    auto* view = d->findChild<PickListView*>("fgCode");
    ASSERT_TRUE(view);
    const int row = view->pickModel()->findExact(0, code);
    ASSERT_GE(row, 0) << code.toStdString();
    view->setCurrentRow(row);
    QTest::keyClick(view, Qt::Key_Return);
}

class CriteriaWindow : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        openOn(g, *db, dir.path());
        runSqlScript(*g.gvConn, kFixture);
        w = std::make_unique<fmSPCQ31>(g);
        w->today = [] { return QDate(2024, 1, 31); };
        w->endProgram = [] {};
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    void TearDown() override { w.reset(); }

    // Focus into `field`, type `text` over its content (or empty it), then press `key` there.
    void typeAndPress(QLineEdit* field, const QString& text, int key = Qt::Key_Tab) {
        field->setFocus();
        field->selectAll();
        bool ascii = true;
        for (QChar ch : text) ascii = ascii && ch.unicode() < 128;
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else if (ascii)
            QTest::keyClicks(field, text);
        else
            field->insert(text);
        QTest::keyClick(field, Qt::Key(key));
    }
    QString status() const { return w->elaMsg->caption(); }
    // The window's focus field (a window made inactive by a list gets it back when active again).
    QWidget* focus() const { return w->focusWidget(); }
    QString errLog() const {
        QFile f(g.gvErrFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
};
}  // namespace

TEST_P(CriteriaWindow, LeavingAFieldRunsItsCheckAndAFailureKeepsTheFocus) {
    struct Case {
        QLineEdit* fmSPCQ31::*field;
        QString typed;
        int key;
        QString message;  // "" = passes
        QString textAfter;
        QLineEdit* fmSPCQ31::*name;
        QString nameAfter;
    };
    const Case cases[] = {
        {&fmSPCQ31::txtPODateB, "20240201", Qt::Key_Tab, "", "2024/02/01", nullptr, ""},
        {&fmSPCQ31::txtPODateE, "2024/02/30", Qt::Key_Tab, "日期格式錯誤", "2024/02/30", nullptr, ""},
        {&fmSPCQ31::txtDeptNo, "s1", Qt::Key_Return, "", "S1", &fmSPCQ31::txtDeptName, "倉庫別:1"},
        {&fmSPCQ31::txtDeptNo, "S123", Qt::Key_Down, "部門別代碼一定要三碼", "S123", nullptr, ""},
        {&fmSPCQ31::txtDeptNo, "b02", Qt::Key_Up, "", "B02", &fmSPCQ31::txtDeptName, "製造部"},
        {&fmSPCQ31::txtDeptNo, "C99", Qt::Key_Tab, "無此部門代號", "C99", nullptr, ""},
        {&fmSPCQ31::txtSTKNoB, "X9", Qt::Key_Return, "無此物料代號", "X9", nullptr, ""},
        {&fmSPCQ31::txtSTKNoE, "X9", Qt::Key_Tab, "無此物料代號", "X9", nullptr, ""},
        {&fmSPCQ31::txtSTKNoE, "M002", Qt::Key_Return, "", "M002", &fmSPCQ31::txtStkNameE, "螺帽"},
        {&fmSPCQ31::txtLType, "anything", Qt::Key_Return, "", "anything", nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        QLineEdit* field = (*w).*c.field;
        w->elaMsg->setCaption("");
        typeAndPress(field, c.typed, c.key);
        EXPECT_EQ(status(), c.message);
        EXPECT_EQ(field->text(), c.textAfter);  // no Enter character either
        if (c.message.isEmpty()) {
            EXPECT_NE(focus(), field);
        } else {
            EXPECT_EQ(focus(), field);
            EXPECT_EQ(field->selectedText(), c.textAfter);
            field->clear();  // an empty field always passes: let the next case leave it
        }
        if (c.name) {
            EXPECT_EQ(((*w).*c.name)->text(), c.nameAfter);
        }
    }
    EXPECT_EQ(errLog(), "");
}

TEST_P(CriteriaWindow, AFailedCheckSwallowsTheClickExceptOnTheExitButton) {
    typeAndPress(w->txtSTKNoB, "NOPE");
    ASSERT_EQ(focus(), w->txtSTKNoB);
    // A click on another field or a button neither moves the focus nor reaches the button.
    QTest::mouseClick(w->txtDeptNo, Qt::LeftButton);
    EXPECT_EQ(focus(), w->txtSTKNoB);
    w->elaMsg->setCaption("");
    QTest::mouseClick(w->txtSuppNo[2], Qt::LeftButton);
    EXPECT_EQ(status(), "無此物料代號");
    EXPECT_EQ(focus(), w->txtSTKNoB);
    // Neither the tab nor its access key brings the next page.
    QTabBar* tabs = w->tabPage->tabBar();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    QTest::keyClick(w->txtSTKNoB, Qt::Key_2, Qt::AltModifier);
    EXPECT_EQ(w->tabPage->currentIndex(), 0);
    EXPECT_EQ(focus(), w->txtSTKNoB);
    // The exit button asks its question without a check.
    Boxes boxes(msgbox::Answer::No);
    w->elaMsg->setCaption("unchanged");
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].text, "確定要離開嗎?");
    // After a correction the click goes through.
    w->txtSTKNoB->setFocus();
    w->txtSTKNoB->setText("M001");
    QTest::mouseClick(w->txtDeptNo, Qt::LeftButton);
    EXPECT_EQ(focus(), w->txtDeptNo);
    EXPECT_EQ(w->txtStkNameB->text(), "螺絲");
}

TEST_P(CriteriaWindow, SupplierF4TakesASinglePrefixMatchWithoutAList) {
    typeAndPress(w->txtSuppNo[1], "B", Qt::Key_F4);
    EXPECT_EQ(w->txtSuppNo[1]->text(), "B01");
    EXPECT_EQ(w->txtSuppName[1]->text(), "丙商");
    EXPECT_EQ(focus(), w->txtSuppNo[2]);
    // A prefix with several matches lists only those.
    int listed = 0;
    onModal([&](QDialog* d) {
        listed = d->findChild<PickListView*>("fgCode")->pickModel()->rows();
        pickInList(d, "A02");
    });
    typeAndPress(w->txtSuppNo[3], "A", Qt::Key_F4);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(w->txtSuppNo[3]->text(), "A02");
    EXPECT_EQ(w->txtSuppName[3]->text(), "乙商");
}

TEST_P(CriteriaWindow, APickedSupplierAlreadyEnteredIsRefused) {
    w->txtSuppNo[0]->setText("A01");
    w->txtSuppNo[2]->setText("old");
    w->txtSuppName[2]->setText("old name");
    onModal([](QDialog* d) { pickInList(d, "A01"); });
    w->txtSuppNo[2]->setFocus();
    QTest::keyClick(w->txtSuppNo[2], Qt::Key_F8);
    EXPECT_EQ(status(), "此廠商已選擇,不可以重複選擇廠商");
    EXPECT_EQ(w->txtSuppNo[2]->text(), "old");
    EXPECT_EQ(w->txtSuppName[2]->text(), "old name");
    EXPECT_EQ(w->txtSuppNo[0]->text(), "A01");
    // Typed, the same code fails its check when the field is left.
    w->elaMsg->setCaption("");
    typeAndPress(w->txtSuppNo[2], "A01");
    EXPECT_EQ(status(), "此廠商已選擇,不可以重複選擇廠商");
    EXPECT_EQ(focus(), w->txtSuppNo[2]);
}

TEST_P(CriteriaWindow, ListsFillTheirFieldsAndMoveOn) {
    // Department list by F8.
    QStringList heads;
    onModal([&](QDialog* d) {
        auto* list = d->findChild<PickListView*>("fgCode")->pickModel();
        heads = {list->header(0), list->header(1)};
        pickInList(d, "B02");
    });
    w->txtDeptNo->setFocus();
    QTest::keyClick(w->txtDeptNo, Qt::Key_F8);
    EXPECT_EQ(heads, QStringList({"代號", "部門別"}));
    EXPECT_EQ(w->txtDeptNo->text() + w->txtDeptName->text(), "B02製造部");
    EXPECT_NE(focus(), w->txtDeptNo);

    // Item list by double-click: code and name written, the focus stays.
    onModal([](QDialog* d) { pickInList(d, "M002"); });
    w->txtSTKNoB->setFocus();
    QTest::mouseDClick(w->txtSTKNoB, Qt::LeftButton);
    EXPECT_EQ(w->txtSTKNoB->text() + w->txtStkNameB->text(), "M002螺帽");
    EXPECT_EQ(focus(), w->txtSTKNoB);
    // And by F8, as in the other fields.
    onModal([](QDialog* d) { pickInList(d, "M001"); });
    QTest::keyClick(w->txtSTKNoE, Qt::Key_F8);
    EXPECT_EQ(w->txtSTKNoE->text(), "M001");

    // Class list: a pick fills the field, a cancel empties it and leaves the focus there.
    onModal([](QDialog* d) { pickInList(d, "五金"); });
    w->txtLType->setFocus();
    QTest::keyClick(w->txtLType, Qt::Key_F8);
    EXPECT_EQ(w->txtLType->text(), "五金");
    EXPECT_NE(focus(), w->txtLType);
    onModal([](QDialog* d) { QTest::keyClick(d->findChild<PickListView*>("fgCode"), Qt::Key_Escape); });
    w->txtLType->setFocus();
    QTest::mouseDClick(w->txtLType, Qt::LeftButton);
    EXPECT_EQ(w->txtLType->text(), "");
    EXPECT_EQ(focus(), w->txtLType);
    onModal([](QDialog* d) { QTest::keyClick(d->findChild<PickListView*>("fgCode"), Qt::Key_Escape); });
    QTest::keyClick(w->txtLType, Qt::Key_F8);
    EXPECT_EQ(focus(), w->txtLType);
}

// A list whose table is gone shows the error box on the double-click, and no list.
TEST_P(CriteriaWindow, AListThatCannotBeReadSaysSo) {
    const struct {
        QLineEdit* fmSPCQ31::*field;
        const char* table;
        const char* proc;
    } cases[] = {
        {&fmSPCQ31::txtDeptNo, "Corp", "txtDeptNo_DblClick"},
        {&fmSPCQ31::txtSTKNoB, "STK", "txtSTKNoB_DblClick"},
        {&fmSPCQ31::txtLType, "xxCODE", "txtLType_DblClick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.proc);
        g.gvConn->execute(QString("DROP TABLE %1").arg(c.table));
        QLineEdit* field = w.get()->*c.field;
        field->setText("keep");
        Boxes boxes;
        field->setFocus();
        QTest::mouseDClick(field, Qt::LeftButton);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].title, "供應商比價作業");
        EXPECT_TRUE(boxes.shown[0].text.startsWith(QString("處理程序: (") + c.proc))
            << boxes.shown[0].text.toStdString();
        // The box tells the fault in Chinese; the driver's words (naming the table) are the log's.
        EXPECT_TRUE(boxes.shown[0].text.contains(dbFaultText(DbFault::Other)))
            << boxes.shown[0].text.toStdString();
        EXPECT_FALSE(boxes.shown[0].text.contains("no such table") ||
                     boxes.shown[0].text.contains("does not exist"));
        EXPECT_TRUE(errLog().contains(c.table, Qt::CaseInsensitive));
        EXPECT_TRUE(errLog().contains(QString("處理程序: (") + c.proc + ")"));
        EXPECT_EQ(field->text(), "keep");
        field->clear();
    }
}

TEST_P(CriteriaWindow, CalendarWritesThePickedDay) {
    w->txtPODateE->setText("keep");
    onModal([](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); });
    w->txtPODateE->setFocus();
    QTest::keyClick(w->txtPODateE, Qt::Key_F8);
    EXPECT_EQ(w->txtPODateE->text(), "keep");

    QString month;
    onModal([&](QDialog* d) {
        auto* cal = d->findChild<QTableWidget*>("fgCal");
        month = cal->property("tag").toString();
        for (int r = 0; r < cal->rowCount(); ++r)
            for (int c = 0; c < cal->columnCount(); ++c)
                if (cal->item(r, c)->text() == "15")
                    QTest::mouseClick(cal->viewport(), Qt::LeftButton, {},
                                      cal->visualRect(cal->model()->index(r, c)).center());
    });
    w->txtPODateB->setFocus();
    QTest::mouseDClick(w->txtPODateB, Qt::LeftButton);
    EXPECT_EQ(w->txtPODateB->text(), month + "/15");
    EXPECT_EQ(focus(), w->txtPODateE);
}

TEST_P(CriteriaWindow, HostileTextIsCheckedAsPlainText) {
    const QString before = [&] {
        Recordset rs = g.gvConn->query("select count(*) from Supp");
        return rs.text(0);
    }();
    QLineEdit* fields[] = {w->txtPODateB, w->txtDeptNo, w->txtSTKNoB, w->txtSTKNoE, w->txtSuppNo[0]};
    for (const QString& text : {QString("x'; DELETE FROM Supp; --"), QString("/*'*/"), QString("採購'部"),
                                QString(600, QChar('\''))}) {
        for (QLineEdit* field : fields) {
            w->elaMsg->setCaption("");
            typeAndPress(field, text);
            EXPECT_EQ(focus(), field) << field->objectName().toStdString();
            EXPECT_FALSE(status().isEmpty());
            field->clear();
        }
    }
    EXPECT_EQ(errLog(), "");
    Recordset rs = g.gvConn->query("select count(*) from Supp");
    EXPECT_EQ(rs.text(0), before);
}

TEST_P(CriteriaWindow, DataCheckNamesTheMissingDate) {
    w->txtPODateB->setText(" ");
    EXPECT_FALSE(w->DataCheck());
    EXPECT_EQ(status(), "請指定報價有效日期起日");
    w->txtPODateB->setText("2024/03/01");
    w->txtPODateE->clear();
    EXPECT_FALSE(w->DataCheck());
    EXPECT_EQ(status(), "請指定報價有效日期迄日");
    w->txtPODateE->setText("2024/02/01");
    EXPECT_TRUE(w->DataCheck());
}

// A name belongs to the code in its field: it goes when the code is changed, emptied or refused, and
// an accepted code shows as stored.
TEST_P(CriteriaWindow, NamesFollowTheirCodesAndAcceptedCodesShowAsStored) {
    struct Case {
        QLineEdit* field;
        QLineEdit* name;
        QString good, goodStored, goodName, bad;
    };
    const Case cases[] = {
        {w->txtDeptNo, w->txtDeptName, "b02", "B02", "製造部", "XYZ"},
        {w->txtSTKNoB, w->txtStkNameB, "m001", "M001", "螺絲", "NOPE"},
        {w->txtSTKNoE, w->txtStkNameE, "m002 ", "M002", "螺帽", "NOPE"},
        {w->txtSuppNo[0], w->txtSuppName[0], "b01", "B01", "丙商", "Q77"},
    };
    for (const Case& c : cases) {
        QLineEdit* field = c.field;
        QLineEdit* name = c.name;
        SCOPED_TRACE(field->objectName().toStdString());
        typeAndPress(field, c.good);
        EXPECT_EQ(field->text(), c.goodStored);
        EXPECT_EQ(name->text(), c.goodName);
        EXPECT_NE(focus(), field);
        // A refused code keeps no name of the code before it.
        typeAndPress(field, c.bad);
        EXPECT_EQ(focus(), field);
        EXPECT_EQ(name->text(), "");
        typeAndPress(field, c.good);
        EXPECT_EQ(name->text(), c.goodName);
        // Emptied, the code has no name.
        typeAndPress(field, "");
        EXPECT_EQ(field->text(), "");
        EXPECT_EQ(name->text(), "");
        EXPECT_NE(focus(), field);
    }
    // A list's pick writes the code as stored, with its name.
    onModal([](QDialog* d) { pickInList(d, "A02"); });
    typeAndPress(w->txtSuppNo[1], "a", Qt::Key_F4);
    EXPECT_EQ(w->txtSuppNo[1]->text() + w->txtSuppName[1]->text(), "A02乙商");
    EXPECT_EQ(errLog(), "");
}

// The warehouse of the export and the department criterion agree: the department is the warehouse's
// own one, named when the warehouse is found in the company table, and goes with the warehouse.
TEST_P(CriteriaWindow, TheDepartmentFollowsTheWarehouse) {
    typeAndPress(w->txtDeptNo, "s2");
    EXPECT_EQ(w->txtDeptNo->text() + w->txtDeptName->text(), "S2倉庫別:2");

    // Typing the warehouse sets its department at once; the name comes with the check.
    w->txtStockNo->setFocus();
    w->txtStockNo->selectAll();
    QTest::keyClicks(w->txtStockNo, "1");
    EXPECT_EQ(w->txtDeptNo->text() + "|" + w->txtDeptName->text(), "S1|");
    QTest::keyClick(w->txtStockNo, Qt::Key_Tab);
    EXPECT_NE(focus(), w->txtStockNo);
    EXPECT_EQ(w->txtDeptNo->text() + "|" + w->txtDeptName->text(), "S1|倉庫別:1");

    // A warehouse the company table does not have is refused, in either field.
    w->elaMsg->setCaption("");
    typeAndPress(w->txtStockNo, "9");
    EXPECT_EQ(status(), "無此倉庫別");
    EXPECT_EQ(focus(), w->txtStockNo);
    EXPECT_EQ(w->txtStockNo->selectedText(), "9");
    EXPECT_EQ(w->txtDeptNo->text() + "|" + w->txtDeptName->text(), "S9|");
    // The exit button is not held up by it.
    Boxes boxes(msgbox::Answer::No);
    QTest::mouseClick(w->cmdExit, Qt::LeftButton);
    EXPECT_EQ(boxes.shown.size(), 1);

    // Emptied, the warehouse takes its department along.
    typeAndPress(w->txtStockNo, "");
    EXPECT_NE(focus(), w->txtStockNo);
    EXPECT_EQ(w->txtDeptNo->text() + "|" + w->txtDeptName->text(), "|");

    w->elaMsg->setCaption("");
    typeAndPress(w->txtDeptNo, "S9");
    EXPECT_EQ(status(), "無此倉庫別");
    EXPECT_EQ(focus(), w->txtDeptNo);
    EXPECT_EQ(w->txtDeptName->text(), "");
    EXPECT_EQ(errLog(), "");
}

// A message about a field's text or a missing date goes once that field holds an accepted text; a
// message about something else stays, and one that was replaced is not the field's to take away.
TEST_P(CriteriaWindow, AStatusMessageGoesWhenItsStateEnds) {
    typeAndPress(w->txtPODateE, "2024/02/30");
    EXPECT_EQ(status(), "日期格式錯誤");
    typeAndPress(w->txtPODateE, "2024/02/28");
    EXPECT_EQ(status(), "");

    typeAndPress(w->txtSuppNo[0], "Q77");
    EXPECT_EQ(status(), "廠商代號錯誤");
    typeAndPress(w->txtSuppNo[0], "A01");
    EXPECT_EQ(status(), "");

    // The missing from-date is said until a from-date is accepted; other fields do not end it.
    w->txtPODateB->clear();
    EXPECT_FALSE(w->DataCheck());
    EXPECT_EQ(status(), "請指定報價有效日期起日");
    typeAndPress(w->txtDeptNo, "A01");
    EXPECT_EQ(status(), "請指定報價有效日期起日");
    typeAndPress(w->txtPODateB, "20240201");
    EXPECT_EQ(status(), "");

    // Replaced meanwhile: the newer message stays.
    typeAndPress(w->txtSTKNoB, "NOPE");
    EXPECT_EQ(status(), "無此物料代號");
    w->showStatus("另一則訊息");
    typeAndPress(w->txtSTKNoB, "M001");
    EXPECT_EQ(status(), "另一則訊息");
}

// A period that ends before it starts or an item range that runs backwards is said before any grid is
// read, with the field to correct in focus; the message goes once the criteria can match again.
TEST_P(CriteriaWindow, CriteriaThatCanMatchNothingAreNamedBeforeTheGrid) {
    const QString period = "報價有效日期迄日不可以早於起日", items = "物料代號迄號不可以小於起號";
    w->txtPODateB->setText("2024/03/01");
    w->txtPODateE->setText("2024/02/01");
    EXPECT_FALSE(w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(w->tabPage->currentIndex(), 0);
    EXPECT_EQ(status(), period);
    EXPECT_EQ(focus(), w->txtPODateE);
    EXPECT_EQ(w->txtPODateE->selectedText(), "2024/02/01");
    // A from-date that is still later keeps the message; a period that can match ends it.
    typeAndPress(w->txtPODateE, "2024/02/15");
    EXPECT_EQ(status(), period);
    typeAndPress(w->txtPODateE, "2024/03/31");
    EXPECT_EQ(status(), "");

    w->txtSTKNoB->setText("M002");
    w->txtSTKNoE->setText("m001");
    EXPECT_FALSE(w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(w->tabPage->currentIndex(), 0);
    EXPECT_EQ(status(), items);
    EXPECT_EQ(focus(), w->txtSTKNoE);
    typeAndPress(w->txtSTKNoE, "M002");
    EXPECT_EQ(status(), "");
    EXPECT_EQ(errLog(), "");
}

SPC_INSTANTIATE_BACKENDS(CriteriaWindow);
