// Reports B to F when the database fails under them: the buyer is told in the program's words and the
// status line no longer says the report is being written.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTemporaryDir>

#include "boxes.h"
#include "compare/reports.h"
#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "startup/globals.h"
#include "testenv.h"

namespace {
class ReportWindow : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        openOn(g, *db, dir.path());
        g.gvCntStr = db->connectionString();
        runSqlScript(*g.gvConn, R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
INSERT INTO STK (STKNo, STKName, STKDscp, Unit) VALUES ('I01', '螺絲', 'M3', 'PCS');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 10, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');)");
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        w->txtPODateB->setText("2024/03/01");
        w->txtPODateE->setText("2024/03/31");
        w->txtSTKNoB->setText("I01");
        w->txtSTKNoE->setText("I01");
        w->txtSuppNo[0]->setText("A01");
    }
    // Each report button in turn; `check` sees the boxes it showed.
    void eachReport(const std::function<void(const char*, const Boxes&)>& check) {
        const std::pair<const char*, void (fmSPCQ31::*)()> buttons[] = {{"B", &fmSPCQ31::cmdPrintB_Click},
                                                                        {"C", &fmSPCQ31::cmdPrintC_Click},
                                                                        {"D", &fmSPCQ31::cmdPrintD_Click},
                                                                        {"E", &fmSPCQ31::cmdPrintE_Click},
                                                                        {"F", &fmSPCQ31::cmdPrintF_Click}};
        for (const auto& [letter, click] : buttons) {
            Boxes boxes;
            (w.get()->*click)();
            check(letter, boxes);
            EXPECT_NE(w->elaMsg->caption(), reports::kWorking) << letter;
            EXPECT_TRUE(w->isEnabled()) << letter;
        }
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
};

// The server ends the session while the report reads: the connection-lost text, on the status line
// and in one box, and the next report opens the connection again.
TEST_P(ReportWindow, LostConnectionIsToldInTheProgramsWords) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a server session to end";
    // Every read of the quotations ends the session that reads them.
    runSqlScript(*g.gvConn, R"(CREATE FUNCTION spc_end_session() RETURNS boolean AS $$
BEGIN PERFORM pg_terminate_backend(pg_backend_pid()); PERFORM pg_sleep(1); RETURN true; END $$ LANGUAGE plpgsql;
ALTER TABLE SUPP_PO RENAME TO SUPP_PO_T;
CREATE VIEW SUPP_PO AS SELECT * FROM SUPP_PO_T WHERE spc_end_session();)");
    eachReport([&](const char* letter, const Boxes& boxes) {
        ASSERT_EQ(boxes.shown.size(), 1) << letter;
        EXPECT_EQ(boxes.shown[0].text, connectionLostText()) << letter;
        EXPECT_EQ(w->elaMsg->caption(), connectionLostText()) << letter;
    });
}

// Any other failure goes to the error log and its box; the status line is cleared.
TEST_P(ReportWindow, OtherFailureLeavesNoWorkingText) {
    runSqlScript(*g.gvConn, "ALTER TABLE SUPP_PO RENAME TO SUPP_PO_T");
    eachReport([&](const char* letter, const Boxes& boxes) {
        ASSERT_EQ(boxes.shown.size(), 1) << letter;
        EXPECT_NE(boxes.shown[0].text, connectionLostText()) << letter;
        EXPECT_EQ(w->elaMsg->caption(), "") << letter;
    });
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(ReportWindow);
