/*
 * Drives the fmSPCQ31 export-by-warehouse action against a SQLite database that holds two
 * departments on warehouse 1 and one winning quote, checking the confirmation question, the
 * closing message and how many rows end up written. Boxes supplies the answer to the yes/no
 * question, while MessageAnswerer dismisses the frmSure message that follows and notes what it
 * said. count() reads back the rows the export wrote.
 */
#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "boxes.h"
#include "data/connection.h"
#include "data/schema.h"
#include "dialogs/frmsure.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
// Clicks "確定" of the message dialog as soon as it shows, noting its text and whether the main
// window was disabled meanwhile. Keep the returned object alive while the dialog may appear.
struct MessageAnswerer {
    // Caption of the message, left empty if the message never showed.
    QString said;
    // Whether the main window was enabled at the moment the message was visible; the successful
    // export expects it disabled.
    bool mainWindowWasEnabled = true;
    // Held by shared pointer so queued timers keep only weak references: once the answerer is
    // destroyed the pointer expires and any pending check does nothing instead of touching a dead
    // this.
    std::shared_ptr<std::function<void()>> poll = std::make_shared<std::function<void()>>();
    explicit MessageAnswerer(QWidget* mainWindow) {
        // The lambda captures a weak pointer rather than poll itself, otherwise the function would
        // own itself and never be freed.
        std::weak_ptr<std::function<void()>> weak = poll;
        *poll = [this, mainWindow, weak] {
            frmSure& d = frmSure::instance();
            if (d.isVisible()) {
                said = d.elaMsg->caption();
                mainWindowWasEnabled = mainWindow->isEnabled();
                d.cmdOK->click();
            } else if (auto p = weak.lock()) {
                // Not visible yet: check again in 10 ms, for as long as the answerer is still
                // alive.
                QTimer::singleShot(10, [weak] {
                    if (auto q = weak.lock()) (*q)();
                });
            }
        };
        // The first check runs as soon as any event loop turns, so it can fire inside whatever
        // loop the tested call enters while the message is up.
        QTimer::singleShot(0, [weak] {
            if (auto q = weak.lock()) (*q)();
        });
    }
};

struct ExportWindow {
    TestDatabase db{Backend::Sqlite};
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    ExportWindow() {
        openOn(g, db, dir.path());
        // Both Corp rows share StockNo 1, and the single quote P1 sits in department S1 for March
        // 2024, matching the dates set below; the export should write one copy per department, two
        // in all.
        runSqlScript(*g.gvConn, R"(INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '一廠', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A02', '二廠', '1');
INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES ('P1', '2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V1', 'K1', 'S1', 10, 'Y');)");
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
    }
    QString count() {
        // Counts only rows stamped with USERID 'STK-1', which the export writes; the seeded row
        // sets no USERID, so this starts at "0".
        Recordset rs = g.gvConn->query("select count(*) from SUPP_PO where USERID = 'STK-1'");
        return rs.text(0);
    }
};
}  // namespace

// The buyer is asked first, with the departments the export will write; after it the message says
// how many copies went to how many departments.
TEST(ExportWindow, AsksWithTheDepartmentsThenCopiesAndSaysHowMany) {
    ExportWindow e;
    e.w->txtStockNo->setText("1");
    EXPECT_EQ(e.w->txtDeptNo->text(), "S1");
    {
        // "否": nothing is written and nothing more is said.
        Boxes no(msgbox::Answer::No);
        MessageAnswerer answer(e.w.get());
        e.w->cmdExportByStock_Click();
        ASSERT_EQ(no.shown.size(), 1);
        EXPECT_EQ(no.shown[0].buttons, msgbox::Buttons::YesNo);
        EXPECT_EQ(no.shown[0].text,
                  "倉庫別 1 的 1 項決標資料將複製到以下 2 個部門,並取代各部門本期相同物料的決標:\n"
                  "A01 一廠、A02 二廠\n確定要展開嗎?");
        EXPECT_EQ(answer.said, "");
        EXPECT_EQ(e.count(), "0");
        // After a declined run the window is left enabled.
        EXPECT_TRUE(e.w->isEnabled());
    }
    Boxes yes(msgbox::Answer::Yes);
    MessageAnswerer answer(e.w.get());
    e.w->cmdExportByStock_Click();
    EXPECT_EQ(yes.shown.size(), 1);
    EXPECT_EQ(answer.said, "展開完成,共 2 筆複製到 2 個部門");
    // During the success message the main window was disabled; the last check shows it enabled
    // again once the message closed.
    EXPECT_FALSE(answer.mainWindowWasEnabled);
    EXPECT_EQ(e.count(), "2");
    EXPECT_TRUE(e.w->isEnabled());
}

// Stops that write nothing are told and ask nothing.
TEST(ExportWindow, StopsAreToldWithoutAsking) {
    ExportWindow e;
    runSqlScript(
        *e.g.gvConn,
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES ('P9', "
        "'2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V1', 'K1', 'S9', 10, 'Y');");
    // Each case pairs a warehouse entry with the message it must produce.
    struct Case {
        const char* warehouse;
        const char* said;
    } cases[] = {
        {"", "請指定倉庫別"},
        {"9", "沒有符合指定倉庫別的部門"},
    };
    for (const Case& c : cases) {
        Boxes boxes(msgbox::Answer::Yes);
        e.w->txtStockNo->setText(c.warehouse);
        MessageAnswerer answer(e.w.get());
        e.w->cmdExportByStock_Click();
        EXPECT_EQ(answer.said, QString::fromUtf8(c.said)) << c.warehouse;
        // No yes/no question was put, even though Boxes would have answered Yes.
        EXPECT_TRUE(boxes.shown.isEmpty()) << c.warehouse;
        EXPECT_TRUE(e.w->isEnabled());
    }
    // Neither stop wrote any copies.
    EXPECT_EQ(e.count(), "0");
}
