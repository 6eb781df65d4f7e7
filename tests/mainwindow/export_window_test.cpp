#include <gtest/gtest.h>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
    QString said;
    bool mainWindowWasEnabled = true;
    std::shared_ptr<std::function<void()>> poll = std::make_shared<std::function<void()>>();
    explicit MessageAnswerer(QWidget* mainWindow) {
        std::weak_ptr<std::function<void()>> weak = poll;
        *poll = [this, mainWindow, weak] {
            frmSure& d = frmSure::instance();
            if (d.isVisible()) {
                said = d.elaMsg->caption();
                mainWindowWasEnabled = mainWindow->isEnabled();
                d.cmdOK->click();
            } else if (auto p = weak.lock()) {
                QTimer::singleShot(10, [weak] {
                    if (auto q = weak.lock()) (*q)();
                });
            }
        };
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
        g.programFolder = dir.path();
        g.gvErrFile = dir.filePath("SPCQ31.ERR");
        g.gvConn = std::make_unique<DbConnection>();
        g.gvConn->open(db.connectionString());
        SetDBType(g);
        runSqlScript(*g.gvConn, R"(INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '一廠', '1');
INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A02', '二廠', '1');
INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES ('P1', '2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V1', 'K1', 'S1', 10, 'Y');)");
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
    }
    QString count() {
        Recordset rs = g.gvConn->query("select count(*) from SUPP_PO where USERID = 'STK-1'");
        return rs.text(0);
    }
};
}  // namespace

TEST(ExportWindow, ButtonCopiesAndSaysSoThenEnablesTheWindow) {
    ExportWindow e;
    e.w->txtStockNo->setText("1");
    EXPECT_EQ(e.w->txtDeptNo->text(), "S1");
    MessageAnswerer answer(e.w.get());
    e.w->cmdExportByStock_Click();
    EXPECT_EQ(answer.said, "展開完成");
    EXPECT_FALSE(answer.mainWindowWasEnabled);
    EXPECT_EQ(e.count(), "2");
    EXPECT_TRUE(e.w->isEnabled());
}

TEST(ExportWindow, WarehouseWithoutDepartmentsIsTold) {
    ExportWindow e;
    runSqlScript(
        *e.g.gvConn,
        "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy) VALUES ('P9', "
        "'2024/03/01 00:00:00', '2024/03/31 00:00:00', 'V1', 'K1', 'S9', 10, 'Y');");
    e.w->txtStockNo->setText("9");
    MessageAnswerer answer(e.w.get());
    e.w->cmdExportByStock_Click();
    EXPECT_EQ(answer.said, "沒有符合指定倉庫別的部門");
    EXPECT_TRUE(e.w->isEnabled());
}
