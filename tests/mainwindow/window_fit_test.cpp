#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/fmspcq31.h"
#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

// How the main window fits the screen and shows what it knows: its layouts at every size, the cues
// of selected rows, the terms of a quotation, and the criteria it offers at the next start.
// March 2024, department D01; the quotations carry their terms (Remark, PONum):
//   I01  甲 10 (decided, 含稅), 乙 8 (含稅), 丙 8 (未稅, 100)     February 甲 9 (decided)
//   I02  甲 6 (含稅), 乙 5 (未稅)
namespace {
const char* kFixture = R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('B01', '乙');
INSERT INTO Supp (SuppNo, SuppSName) VALUES ('C01', '丙');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I02', '螺帽', 'M4', 'PCS');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 10, NULL, '含稅', 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('B01', 'I01', 'D01', 8, NULL, '含稅', '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('C01', 'I01', 'D01', 8, 100, '未稅', '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('A01', 'I02', 'D01', 6, NULL, '含稅', '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('B01', 'I02', 'D01', 5, NULL, '未稅', '', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, PONum, Remark, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 9, NULL, '含稅', 'Y', '2024/02/01 00:00:00', '2024/02/29 00:00:00');)";

// The controls a user sees: what has a caption, a field, a table or a tab, not the containers.
bool isControl(const QWidget* w) {
    return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
           qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractItemView*>(w) ||
           qobject_cast<const QTabBar*>(w) ||
           (qobject_cast<const ElasticPanel*>(w) && w->children().isEmpty());
}

// A part of another control (a table's heads, a tab bar's arrows) counts as that control.
bool insideControl(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        if (isControl(p)) return true;
    return false;
}

QRect inWindow(const QWidget* w, const QWidget* window) {
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

// What is wrong with the visible controls of `window`: one cut by the window or by a container,
// two over each other, a caption wider or taller than its control.
QStringList layoutFaults(QWidget* window) {
    QStringList faults;
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->isVisibleTo(window) && isControl(w) && !insideControl(w, window)) controls.push_back(w);
    const auto name = [](const QWidget* w) {
        return w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName();
    };
    for (QWidget* w : controls) {
        const QRect r = inWindow(w, window);
        for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
            const QRect room = p == window ? window->rect() : inWindow(p, window);
            if (!room.contains(r)) faults << name(w) + " cut by " + name(p);
            if (p == window) break;
        }
        QSize need;
        if (auto* b = qobject_cast<WrapButton*>(w)) {
            const QRect caption = b->captionRect();
            const QRect text = b->fontMetrics().boundingRect(
                caption, Qt::AlignCenter | Qt::TextWordWrap | Qt::TextShowMnemonic, b->text());
            if (text.width() > caption.width() || text.height() > caption.height())
                faults << name(w) + " caption does not fit";
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QTabBar*>(w)) {
            need = w->sizeHint();
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            if (!l->text().isEmpty()) need = l->minimumSizeHint();
        } else if (qobject_cast<QLineEdit*>(w)) {
            need = QSize(0, w->minimumSizeHint().height());
        } else if (auto* v = qobject_cast<QTableView*>(w)) {
            // Room for a few rows under the heads.
            need =
                QSize(200, v->horizontalHeader()->height() + 5 * v->verticalHeader()->defaultSectionSize());
        }
        if (need.isValid() && (w->width() < need.width() || w->height() < need.height()))
            faults << QString("%1 is %2x%3, needs %4x%5")
                          .arg(name(w))
                          .arg(w->width())
                          .arg(w->height())
                          .arg(need.width())
                          .arg(need.height());
    }
    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (inWindow(controls[i], window).intersects(inWindow(controls[j], window)))
                faults << name(controls[i]) + " overlaps " + name(controls[j]);
    return faults;
}

class WindowFit : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        g.programFolder = dir.path();
        g.gvErrFile = dir.filePath("SPCQ31.ERR");
        g.gvUserID = "U01";
        g.gvConn = std::make_unique<DbConnection>();
        g.gvConn->open(db->connectionString());
        SetDBType(g);
        runSqlScript(*g.gvConn, kFixture);
        settings::set("LUMA", g.programName, "Place.fmSPCQ31", "");
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            boxes << text;
            return msgbox::Answer::Ok;
        });
        open();
    }
    void TearDown() override {
        w.reset();
        msgbox::setHandler({});
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    }
    void open() {
        w = std::make_unique<fmSPCQ31>(g);
        w->today = [] { return QDate(2024, 2, 10); };
        w->endProgram = [] {};
        w->show();
        QApplication::setActiveWindow(w.get());
    }
    void build() {
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
        ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
        ASSERT_EQ(w->fgList->model()->rowCount(), 2);
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    QStringList boxes;
};
}  // namespace

// From the least size to a full HD screen, on both pages: nothing cut, nothing over another
// control, every caption whole; the grid and the status strip follow the window.
TEST_P(WindowFit, EveryControlFitsFromTheLeastSizeToFullHd) {
    build();
    ASSERT_TRUE(w->elaDecision->isVisible());
    const QSize least = w->minimumSize();
    // Fits a small screen (1024x768 less a panel).
    EXPECT_LE(least.width(), 1024);
    EXPECT_LE(least.height(), 640);
    w->resize(600, 300);
    EXPECT_EQ(w->size(), least) << "the window shrinks below its least size";
    w->tabPage->setSwitchHandler({});
    for (const QSize size : {least, QSize(1280, 800), QSize(1920, 1080)}) {
        w->resize(size);
        for (int page : {1, 0}) {
            ASSERT_TRUE(w->tabPage->setCurrentIndex(page));
            QCoreApplication::processEvents();
            const QStringList faults = layoutFaults(w.get());
            EXPECT_TRUE(faults.isEmpty()) << size.width() << "x" << size.height() << " page " << page << ": "
                                          << faults.join("; ").toStdString();
        }
        ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
        QCoreApplication::processEvents();
        // The status strip at the bottom, the buttons and the summary line right under the grid.
        EXPECT_EQ(w->elaSBar->geometry().bottom(), w->height() - 1);
        const QRect grid = inWindow(w->fgList, w.get());
        for (QWidget* c : std::initializer_list<QWidget*>{w->cmdSave, w->cmdPrintG, w->cmdPriceHistory,
                                                          w->cmdExportXlsx, w->elaDecision}) {
            const QRect r = inWindow(c, w.get());
            EXPECT_GT(r.top(), grid.bottom()) << c->objectName().toStdString();
            EXPECT_LT(r.top(), grid.bottom() + 90) << c->objectName().toStdString();
        }
        EXPECT_GE(grid.height(), w->height() - 230);
        EXPECT_GE(grid.width(), w->width() - 40);
    }
}

SPC_INSTANTIATE_BACKENDS(WindowFit);
