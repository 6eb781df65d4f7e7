// The criteria page's 寄送詢價單 (Alt+Q) and 匯入報價 (Alt+M): request sheets for the criteria, an
// answer's rows shown with their status before they are written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include "boxes.h"
#include "data/connection.h"
#include "data/schema.h"
#include "dialogs/frmsure.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "quotes/quoteintake.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
// Clicks 確定 of the message dialog when it shows and keeps its text.
struct Acknowledger {
    // Caption of the message dialog at the moment it was acknowledged; stays empty if the dialog
    // never showed.
    QString said;
    // The poll is shared so the timer callbacks can hold only weak pointers: once the Acknowledger
    // leaves its scope, any pending retry finds the pointer expired and does nothing.
    std::shared_ptr<std::function<void()>> poll = std::make_shared<std::function<void()>>();
    Acknowledger() {
        // A weak capture is needed here because a strong one would make the function own itself,
        // and it would never be freed.
        std::weak_ptr<std::function<void()>> weak = poll;
        *poll = [this, weak] {
            frmSure& d = frmSure::instance();
            if (d.isVisible()) {
                said = d.elaMsg->caption();
                d.cmdOK->click();
            } else {
                // Until the dialog appears, polling is retried every 10 ms.
                QTimer::singleShot(10, [weak] {
                    if (auto q = weak.lock()) (*q)();
                });
            }
        };
        // The first poll runs once the event loop turns, which happens inside the loop that the
        // key click's modal dialog starts.
        QTimer::singleShot(0, [weak] {
            if (auto q = weak.lock()) (*q)();
        });
    }
};
}  // namespace

TEST(QuotesWindow, RequestSheetsAndAnImportFromTheCriteriaPageByTheirAltKeys) {
    TestDatabase db{Backend::Sqlite};
    QTemporaryDir dir;
    Globals g;
    openOn(g, db, dir.path());
    g.gvUserID = "U01";
    runSqlScript(*g.gvConn, R"(INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D01', '一課', '1');
INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');
INSERT INTO STK (STKNo, STKName, Unit) VALUES ('I01', '螺絲', 'PCS');
INSERT INTO STK (STKNo, STKName, Unit) VALUES ('I02', '螺帽', 'PCS');)");
    auto w = std::make_unique<fmSPCQ31>(g);
    w->endProgram = [] {};
    w->show();
    QApplication::setActiveWindow(w.get());
    w->txtPODateB->setText("2024/03/01");
    w->txtPODateE->setText("2024/03/31");
    w->txtDeptNo->setText("D01");
    w->txtSuppNo[0]->setText("A01");

    const QString out = dir.filePath("rfq");
    QDir().mkpath(out);
    // The folder chooser is replaced so that no dialog blocks the test.
    w->chooseRequestFolder = [&] { return out; };
    {
        Acknowledger ack;
        QTest::keyClick(w.get(), Qt::Key_Q, Qt::AltModifier);
        // Supplier A01 with both items I01 and I02 gives one sheet of two items.
        EXPECT_EQ(ack.said, "已寫入 1 張詢價單 (每張 2 項物料) 至 " + out);
    }
    EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), 2);

    const QString answer = dir.filePath("answer.csv");
    QFile f(answer);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // I01 carries price 12 and remark 含運 and is counted as added; I02's price "abc" is counted as
    // refused.
    f.write("代號,單價,備註\nI01,12,含運\nI02,abc\n");
    f.close();
    w->chooseAnswerFiles = [&] { return QStringList{answer}; };
    int shown = 0;
    // This runs before anything is written, and returning true stands for 確定匯入.
    w->confirmImport = [&](const quotes::QuoteIntake& in) {
        ++shown;
        EXPECT_EQ(in.counts().added, 1);
        EXPECT_EQ(in.counts().refused, 1);
        EXPECT_EQ(g.conn().query("select count(*) from SUPP_PO").text(0), "0") << "nothing before 確定匯入";
        return true;
    };
    {
        Boxes boxes;
        Acknowledger ack;
        QApplication::setActiveWindow(w.get());
        QTest::keyClick(w.get(), Qt::Key_M, Qt::AltModifier);
        // On failure, the dialog text and the first box are printed to show what stopped the
        // import.
        EXPECT_EQ(shown, 1) << ack.said.toStdString()
                            << (boxes.shown.isEmpty() ? "" : boxes.shown[0].text.toStdString());
    }
    // The written row takes its supplier and department from the criteria fields and its user from
    // gvUserID.
    Recordset rs = g.conn().query("select SuppNo, DeptNo, STKNo, POPrice, Remark, USERID from SUPP_PO");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(QStringList({rs.text(0), rs.text(1), rs.text(2), rs.text(3), rs.text(4), rs.text(5)}).join(' '),
              "A01 D01 I01 12 含運 U01");
    EXPECT_TRUE(w->isEnabled());
}
