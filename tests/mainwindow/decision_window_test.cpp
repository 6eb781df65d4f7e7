#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "compare/comparison.h"
#include "compare/decisionsupport.h"
#include "compare/gridsheet.h"
#include "compare/reasonsheet.h"
#include "data/awardreasons.h"
#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/frmawardreason.h"
#include "mainwindow/frmpricehistory.h"
#include "mainwindowtest.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "preview/frmprintsign.h"
#include "report/reportoutput.h"
#include "startup/globals.h"
#include "testenv.h"

// The grid page's decision support as the buyer meets it. March 2024, every department:
//   I01  甲 10 (decided), 乙 8, 丙 8    February 甲 9 (decided), 乙 8, 丙 10
//   I02  甲 0, 乙 5                      February 甲 1, 乙 5 (decided)
//   I03  甲 12, 丙 15 (decided)          February 丙 14 (decided)
namespace {
const char* kDecisionFixture = R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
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
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('C01', 'I03', 'D01', 15, 'Y', '2024/03/01 00:00:00', '2024/03/31 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I01', 'D01', 9, 'Y', '2024/02/01 00:00:00', '2024/02/29 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I01', 'D01', 8, '', '2024/02/01 00:00:00', '2024/02/29 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('C01', 'I01', 'D01', 10, '', '2024/02/01 00:00:00', '2024/02/29 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('A01', 'I02', 'D01', 1, '', '2024/02/01 00:00:00', '2024/02/29 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('B01', 'I02', 'D01', 5, 'Y', '2024/02/01 00:00:00', '2024/02/29 00:00:00');
INSERT INTO SUPP_PO (SuppNo, STKNo, DeptNo, POPrice, BestBuy, PODateB, PODateE) VALUES ('C01', 'I03', 'D01', 14, 'Y', '2024/02/01 00:00:00', '2024/02/29 00:00:00');)";

// The history window with a file name given instead of the save dialog.
class SavingHistory : public frmPriceHistory {
  public:
    using frmPriceHistory::frmPriceHistory;
    QString file;

  protected:
    QString chooseSaveFileName(const QString&) override { return file; }
};

class DecisionWindow : public MainWindowTest {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        openWindow(kDecisionFixture);
    }

    QAbstractItemModel* grid() const { return w->fgList->model(); }
    QVariant data(int viewRow, int col, int role) const { return grid()->index(viewRow, col).data(role); }
    QStringList summary() const {
        return {w->lblDecided->text(), w->lblNotLowest->text(), w->lblOfMean->text(), w->lblChange->text()};
    }
    void clickHead(int col) {
        QHeaderView* h = w->fgList->horizontalHeader();
        const QPoint at(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2);
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, at);
    }
    std::vector<int> selectedViewRows() const {
        std::vector<int> rows;
        for (const QModelIndex& i : w->fgList->selectionModel()->selectedRows()) rows.push_back(i.row());
        std::sort(rows.begin(), rows.end());
        return rows;
    }
};
}  // namespace

// With the server gone, entering the grid page again tells the lost connection once: the cues of the
// grid still shown add no box of their own.
TEST_P(DecisionWindow, LostServerIsToldOnceOnTheGridPage) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    ASSERT_EQ(grid()->rowCount(), 3);
    ASSERT_TRUE(w->tabPage->setCurrentIndex(0));
    g.gvCntStr.clear();  // nothing to open the connection again from
    g.gvConn->close();
    w->tabPage->setCurrentIndex(1);
    EXPECT_EQ(boxes, QStringList{connectionLostText()});
    boxes.clear();
}

TEST_P(DecisionWindow, TheGridShowsItsCuesAndTheSummaryFollowsEveryDecision) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    ASSERT_EQ(grid()->rowCount(), 3);
    const QColor green(0, 128, 0);
    // I01: 乙 and 丙 share the lowest 8; 甲's 10 is chosen and is not the lowest.
    EXPECT_NE(data(0, 4, Qt::ForegroundRole).value<QColor>(), green);
    EXPECT_EQ(data(0, 5, Qt::ForegroundRole).value<QColor>(), green);
    EXPECT_EQ(data(0, 6, Qt::ForegroundRole).value<QColor>(), green);
    EXPECT_TRUE(data(0, 5, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(data(0, 4, Qt::BackgroundRole).value<QColor>(), bgr(0x0080C0FF));
    EXPECT_FALSE(data(0, 5, Qt::BackgroundRole).isValid());
    // Against February: 甲 up from 9, 乙 level, 丙 down from 10; I02 甲's real 0 is its lowest.
    EXPECT_EQ(data(0, 4, ComparisonGridModel::TrendRole).toInt(), 1);
    EXPECT_EQ(data(0, 5, ComparisonGridModel::TrendRole).toInt(), 0);
    EXPECT_EQ(data(0, 6, ComparisonGridModel::TrendRole).toInt(), -1);
    EXPECT_EQ(data(0, 4, Qt::ToolTipRole).toString(), "上期報價 9(2024/02/01～2024/02/29)\n較上期漲 11.1%");
    EXPECT_EQ(data(1, 4, Qt::ForegroundRole).value<QColor>(), green);
    EXPECT_FALSE(data(2, 4, Qt::ToolTipRole).isValid());  // 甲 did not quote I03 in February
    // The displayed texts stay the grid's own.
    EXPECT_EQ(data(0, 4, Qt::DisplayRole).toString(), "10");

    EXPECT_TRUE(w->elaDecision->isVisible());
    EXPECT_EQ(summary(), (QStringList{"已決標 2/3 項", "非最低價決標 2 項", "平均為均價之 113.2%",
                                      "較上期決標價平均 +9.1%"}));

    // A click on the count selects the two rows.
    QTest::mouseClick(w->lblNotLowest, Qt::LeftButton);
    EXPECT_EQ(selectedViewRows(), (std::vector<int>{0, 2}));

    // Row I01 selected, head 丙 clicked: 丙's 8 is a lowest price, and the cell turns light yellow.
    w->fgList->selectRow(0);
    clickHead(6);
    EXPECT_EQ(data(0, 7, Qt::DisplayRole).toString(), "丙");
    EXPECT_EQ(data(0, 6, Qt::BackgroundRole).value<QColor>(), bgr(0x00C0FFFF));
    EXPECT_FALSE(data(0, 4, Qt::BackgroundRole).isValid());
    EXPECT_EQ(summary(), (QStringList{"已決標 2/3 項", "非最低價決標 1 項", "平均為均價之 101.7%",
                                      "較上期決標價平均 -2%"}));

    // 自動決價: I01 keeps 丙 8 of 26/3 (tied at the lowest, it is the lowest), I02 甲 0 of 2.5, I03 甲 12
    // of 13.5; against 9, 5 and 14. It asks first, of I03 alone: 丙's 15 is above 甲's 12.
    answer = msgbox::Answer::Yes;
    w->cmdAutoSelect->click();
    EXPECT_EQ(boxes, QStringList{"有 1 項物料已選定的決標廠商不是最低價,要改為最低價嗎?\n"
                                 "(選「否」保留這些選擇,只為其他物料決價)"});
    boxes.clear();
    EXPECT_EQ(summary(), (QStringList{"已決標 3/3 項", "非最低價決標 0 項", "平均為均價之 60.4%",
                                      "較上期決標價平均 -41.8%"}));
    QTest::mouseClick(w->lblNotLowest, Qt::LeftButton);
    EXPECT_EQ(w->elaMsg->caption(), "沒有非最低價決標的物料");

    // 清除設定 on every row, after a question.
    w->fgList->selectAll();
    w->cmdClear->click();
    EXPECT_EQ(boxes, QStringList{"確定要清除 3 項物料的決標設定嗎?"});
    boxes.clear();
    EXPECT_EQ(summary()[0], "已決標 0/3 項");
    EXPECT_EQ(summary()[3], "無上期決標價可比較");
}

// 匯出Excel (Alt+X) on 設定報價 writes the grid with its cues; the spreadsheet and the grid's texts as
// CSV are left for the read-back (tests/compare/xlsx_readback.py checks the cells and the cues:
// I01 甲 10 chosen, not the lowest, ▲; 乙 and 丙 8 bold green; 丙 ▼).
TEST_P(DecisionWindow, ExportExcelWritesTheGridWithItsCues) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    ASSERT_TRUE(w->cmdExportXlsx->isVisible());
    EXPECT_EQ(w->cmdExportXlsx->text(), "&X匯出Excel");
    QStringList proposed;
    const QString file = dir.filePath("grid");
    w->chooseXlsxFile = [&](const QString& name) {
        proposed << name;
        return file;
    };
    EXPECT_EQ(w->cmdExportXlsx->shortcut(), QKeySequence(Qt::ALT | Qt::Key_X));
    w->cmdExportXlsx->click();
    EXPECT_EQ(proposed, QStringList{"廠商比價表.xlsx"});
    QFile f(file + ".xlsx");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.read(2), QByteArray("PK"));

    // What the sheet must hold: the lines above, the heads, the rows shown, as the grid has them.
    RowBuffer rows;
    const Comparison& cmp = w->comparison();
    rows.reset(cmp.cols());
    for (const QString& h : gridsheet::headings(cmp)) rows.addLine(h, "|", ";");
    QStringList heads;
    for (int c = 0; c < cmp.cols(); ++c) heads << cmp.head(c);
    rows.addLine(heads.join('|'), "|", ";");
    for (int r = 1; r < cmp.rows(); ++r) {
        if (cmp.rowHidden(r)) continue;
        QStringList cells;
        for (int c = 0; c < cmp.cols(); ++c) cells << cmp.text(r, c);
        rows.addLine(cells.join('|'), "|", ";");
    }
    QDir().mkpath(SPC_XLSX_DIR);
    const QString kept = QString(SPC_XLSX_DIR "/grid-%1").arg(GetParam() == Backend::Pg ? "pg" : "sqlite");
    rows.writeCsv(kept + ".csv");
    QFile::remove(kept + ".xlsx");
    ASSERT_TRUE(QFile::copy(file + ".xlsx", kept + ".xlsx"));

    // Cancelled: nothing written, nothing said.
    w->chooseXlsxFile = [](const QString&) { return QString(); };
    QFile::remove(file + ".xlsx");
    w->cmdExportXlsx->click();
    EXPECT_FALSE(QFile::exists(file + ".xlsx"));

    // Over a FIFO: refused, said with the path, the FIFO left as it is.
    const QString fifo = dir.filePath("pipe.xlsx");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    w->chooseXlsxFile = [&](const QString&) { return fifo; };
    boxes.clear();
    w->cmdExportXlsx->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("不是一般檔案: " + fifo)) << boxes[0].toStdString();
    boxes.clear();
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_P(DecisionWindow, F9OpensThePriceHistoryOfTheCurrentRowWithTheGridsDecision) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    w->fgList->selectRow(0);
    clickHead(6);  // I01 to 丙, not saved
    QStringList lines, decided;
    QString hover;
    onModal([&](QDialog* d) {
        auto* h = qobject_cast<frmPriceHistory*>(d);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->windowTitle(), "價格走勢 - I01 螺絲");
        for (QLineSeries* s : h->lines()) lines << s->name() + ":" + QString::number(s->count());
        for (const QPointF& p : h->decidedMarks()->points())
            decided << QString("%1,%2").arg(p.x()).arg(p.y());
        // Hovering 乙's March point.
        Q_EMIT h->lines()[1]->hovered(QPointF(1, 8), true);
        hover = h->lastHoverText();
        QTest::keyClick(h, Qt::Key_Escape);
        EXPECT_FALSE(h->isVisible());
    });
    QTest::keyClick(w->fgList, Qt::Key_F9);
    EXPECT_EQ(lines, (QStringList{"甲:2", "乙:2", "丙:2"}));
    // February's saved 甲 9 and this grid's 丙 8 in March.
    EXPECT_EQ(decided, (QStringList{"0,9", "1,8"}));
    EXPECT_EQ(hover, "乙\n2024/03/01～2024/03/31\n報價 8");

    // The button does the same; without a current row the status line asks for one.
    w->fgList->setCurrentIndex({});
    w->fgList->clearSelection();
    w->cmdPriceHistory->click();
    EXPECT_EQ(w->elaMsg->caption(), "請先在表格中選擇一項物料");
}

TEST_P(DecisionWindow, ReportGPrintsTheGridsCurrentDecisions) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    answer = msgbox::Answer::Yes;
    w->cmdAutoSelect->click();
    boxes.clear();
    QStringList rows;
    QString header;
    onModal([&](QDialog* d) {
        auto* frm = qobject_cast<frmPrintSign*>(d);
        ASSERT_TRUE(frm);
        header = frm->fvHeader;
        ASSERT_TRUE(frm->report());
        const RowBuffer list = csvRows(*frm->report());
        for (int r = 0; r < list.rows(); ++r) rows << list.row(r).value(0);
    });
    w->cmdPrintG->click();
    EXPECT_EQ(header, "決標效益分析表");
    ASSERT_EQ(rows.size(), 13);
    EXPECT_EQ(rows.mid(0, 2),
              (QStringList{"報價有效日期:2024/03/01～2024/03/31", "上期報價期間:2024/02/01～2024/02/29"}));
    EXPECT_TRUE(rows[2].startsWith("比較基準:"));
    EXPECT_EQ(rows.mid(4), (QStringList{"代號", "I01", "I02", "I03",
                                        "決標 3 項:最低價決標 3 項,非最低價決標 0 項,單一報價 0 項",
                                        "無數量者 3 項不計入金額合計", "較均價節省合計 0",
                                        "較上期決標價節省合計 0(有上期決標價者 3 項)", "錯失節省合計 0"}));
}

// The summary line tells report G's totals for the decisions as they stand, follows a choice and its
// undo, and a click on them opens report G with the same figures. Each March quotation for 10 pieces:
// I01 甲 10 of a mean 26/3 and February's 9, I03 丙 15 of 13.5 and 14; 8 and 12 were the lowest.
TEST_P(DecisionWindow, TheSummaryLineTellsReportGsSavingsAndOpensIt) {
    g.conn().execute("update SUPP_PO set PONum = 10 where PODateB = '2024/03/01 00:00:00'");
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    ASSERT_TRUE(w->lblSavings->isVisible());
    const QString first = "較均價節省 -28.33(-12.8%)  較上期節省 -20(-8.7%)  錯失節省 50";
    EXPECT_EQ(w->lblSavings->text(), first);
    // The figures of the line; those of report G as the click opens it.
    const auto lineFigures = [&] {
        QStringList f;
        for (const char* word : {"較均價節省 ", "較上期節省 ", "錯失節省 "}) {
            const QString label = w->lblSavings->text(), wd = QString::fromUtf8(word);
            f << label.mid(label.indexOf(wd) + wd.size()).section(' ', 0, 0);
        }
        return f;
    };
    const auto openedFigures = [&] {
        QStringList f{"-", "-", "-"};
        QString header;
        onModal([&](QDialog* d) {
            auto* frm = qobject_cast<frmPrintSign*>(d);
            ASSERT_TRUE(frm);
            header = frm->fvHeader;
            ASSERT_TRUE(frm->report());
            const RowBuffer list = csvRows(*frm->report());
            for (int r = 0; r < list.rows(); ++r) {
                const QString s = list.row(r).value(0);
                if (s.startsWith("較均價節省合計 ")) f[0] = s.section(' ', 1);
                if (s.startsWith("較上期決標價節省合計 ")) f[1] = s.section(' ', 1).section(")(", 0, 0) + ")";
                if (s.startsWith("錯失節省合計 ")) f[2] = s.section(' ', 1);
            }
        });
        QTest::mouseClick(w->lblSavings, Qt::LeftButton);
        EXPECT_EQ(header, "決標效益分析表");
        return f;
    };
    EXPECT_EQ(openedFigures(), lineFigures());

    // I01 to 丙's lowest 8: 6.67 against the mean, 10 against February, nothing missed there.
    w->fgList->selectRow(0);
    clickHead(6);
    EXPECT_EQ(w->lblSavings->text(), "較均價節省 -8.33(-3.8%)  較上期節省 0(0%)  錯失節省 30");
    EXPECT_EQ(openedFigures(), lineFigures());
    // Ctrl+Z takes it back, and the line with it.
    QApplication::setActiveWindow(w.get());
    w->fgList->setFocus();
    QTest::keyClick(w->fgList, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(data(0, 7, Qt::DisplayRole).toString(), "甲");
    EXPECT_EQ(w->lblSavings->text(), first);
    EXPECT_EQ(openedFigures(), lineFigures());
}

TEST_P(DecisionWindow, TheHistoryWindowSavesItsChartAsPng) {
    PriceHistory h;
    h.stkNo = "I01";
    h.periods = {{QDate(2024, 2, 1), QDate(2024, 2, 29)}, {QDate(2024, 3, 1), QDate(2024, 3, 31)}};
    h.series = {{"A01",
                 "甲",
                 {{QDate(2024, 2, 1), QDate(2024, 2, 29), 9, true},
                  {QDate(2024, 3, 1), QDate(2024, 3, 31), 10, false}}}};
    h.lowest = 9;
    h.highest = 10;
    SavingHistory frm(g, h, "螺絲");
    frm.resize(640, 400);
    frm.show();
    frm.file = dir.filePath("chart.png");
    frm.cmdSavePicture->click();
    QImage saved(frm.file);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), frm.chartView()->size() * frm.chartView()->devicePixelRatio());
    EXPECT_EQ(frm.hoverText(0, QPointF(0, 9)), "甲\n2024/02/01～2024/02/29\n報價 9 (決標)");
    // A file that cannot be written is said so.
    frm.file = dir.filePath("no/such/folder/chart.png");
    frm.cmdSavePicture->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("圖檔無法存入"));
    boxes.clear();
}

// 存檔 with an award above the row's lowest price asks for its reason in one window: 取消 saves nothing;
// where the site requires reasons, 確定存檔 waits for one, and the reason goes into the award log.
TEST_P(DecisionWindow, ASaveAsksForTheReasonsOfAwardsAboveTheLowestPrice) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    w->fgList->selectRow(1);
    clickHead(5);  // I02 to 乙's 5 over 甲's 0
    const auto logged = [&] {
        Recordset rs = g.gvConn->query(
            "select count(*) , max(STKNo || ' ' || NewSuppNo || ' ' || Reason || '/' || Note) from "
            "SUPP_PO_LOG");
        return rs.text(0) + " " + rs.text(1);
    };
    bool shown = false;
    onModal([&](QDialog* d) {
        auto* f = qobject_cast<frmAwardReason*>(d);
        ASSERT_TRUE(f);
        shown = true;
        ASSERT_EQ(f->fgReasons->rowCount(), 1);
        EXPECT_EQ((QStringList{f->fgReasons->item(0, 0)->text(), f->fgReasons->item(0, 3)->text(),
                               f->fgReasons->item(0, 4)->text()}),
                  (QStringList{"I02", "5", "0"}));
        EXPECT_TRUE(f->cmdSkip->isVisible());  // the site only asks
        EXPECT_TRUE(f->cmdOK->isEnabled());
        f->cmdCancel->click();
    });
    w->cmdSave->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w->elaMsg->caption(), "未存檔");
    EXPECT_EQ(logged(), "0 ");

    runSqlScript(*g.gvConn, "INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('AwardReasonRequired', 'Y')");
    shown = false;
    onModal([&](QDialog* d) {
        auto* f = qobject_cast<frmAwardReason*>(d);
        ASSERT_TRUE(f);
        shown = true;
        EXPECT_FALSE(f->cmdSkip->isVisible());
        EXPECT_FALSE(f->cmdOK->isEnabled());
        EXPECT_EQ(f->lblMissing->text(), "尚有 1 項未填原因");
        // From the keyboard alone: the lines have the keys, Tab goes on to the reason list.
        QApplication::setActiveWindow(f);
        const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
            QTest::keyClick(QApplication::focusWidget(), k, m);
        };
        ASSERT_EQ(QApplication::focusWidget(), f->fgReasons);
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->lstReason);
        // Enter before a reason is picked applies nothing (the list shows 交期 first).
        key(Qt::Key_Return);
        EXPECT_EQ(f->fgReasons->item(0, 5)->text(), "");
        EXPECT_EQ(f->lblMissing->text(), "請先選擇原因");
        EXPECT_TRUE(f->isVisible());
        // 2 picks the second reason; Tab to the note, Enter applies both.
        key(Qt::Key_2);
        EXPECT_EQ(f->pickedReason(), "品質");
        key(Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), f->txtNote);
        // A note longer than its column is refused with the limit, never cut.
        f->txtNote->setText(QString(256, QChar(0x8aaa)));
        key(Qt::Key_Return);
        EXPECT_EQ(boxes, QStringList{"說明不可超過 255 個字(目前 256 個字)"});
        boxes.clear();
        EXPECT_EQ(f->fgReasons->item(0, 5)->text(), "");
        EXPECT_FALSE(f->cmdOK->isEnabled());
        f->txtNote->clear();
        f->txtNote->setFocus();
        QTest::sendKeyEvent(QTest::Click, f->txtNote, Qt::Key_unknown, QStringLiteral("樣品驗收合格"),
                            Qt::NoModifier);
        key(Qt::Key_Return);
        EXPECT_EQ(f->fgReasons->item(0, 5)->text(), "品質");
        EXPECT_EQ(f->fgReasons->item(0, 6)->text(), "樣品驗收合格");
        ASSERT_TRUE(f->cmdOK->isEnabled());
        // Every line has its reason: the keys are on 確定存檔, and Enter saves.
        ASSERT_EQ(QApplication::focusWidget(), f->cmdOK);
        key(Qt::Key_Return);
        EXPECT_FALSE(f->isVisible());
    });
    w->cmdSave->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(w->elaMsg->caption(), "存檔完成,1 項");
    EXPECT_EQ(logged(), "1 I02 B01 品質/樣品驗收合格");

    // The history window's second tab lists the item's records.
    QStringList record;
    QString tab, guard;
    onModal([&](QDialog* d) {
        auto* h = qobject_cast<frmPriceHistory*>(d);
        ASSERT_TRUE(h);
        tab = h->tabs->tabText(1);
        guard = h->lblLogGuard->text();
        ASSERT_EQ(h->fgLog->rowCount(), 1);
        for (int c = 2; c < h->fgLog->columnCount(); ++c) record << h->fgLog->item(0, c)->text();
        EXPECT_TRUE(h->cmdPrintLog->isEnabled());
    });
    w->fgList->selectRow(1);
    w->cmdPriceHistory->click();
    EXPECT_EQ(tab, "決標紀錄(1)");
    EXPECT_EQ(record, (QStringList{"D01", "I02", "", "", "B01", "5", "手動", "品質", "樣品驗收合格"}));
    EXPECT_TRUE(guard.startsWith("決標紀錄未受資料庫保護")) << guard.toStdString();

    // Once the site installs the log kept by the database, the tab says so.
    createSuiteSchema(*g.gvConn, "audit");
    onModal([&](QDialog* d) {
        auto* h = qobject_cast<frmPriceHistory*>(d);
        ASSERT_TRUE(h);
        guard = h->lblLogGuard->text();
    });
    w->cmdPriceHistory->click();
    EXPECT_TRUE(guard.startsWith("決標紀錄由資料庫記錄")) << guard.toStdString();
}

// The reasons window from the keyboard: type-ahead and number keys pick a reason, Tab goes round
// lines, list, note and buttons, the buttons have Alt keys.
TEST_P(DecisionWindow, TheReasonsWindowIsWorkedFromTheKeyboard) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    w->fgList->selectRow(1);
    clickHead(5);  // I02 to 乙's 5 over 甲's 0
    ReasonSheet sheet(w->comparison(), awardreasons::defaults(), true);
    frmAwardReason f(sheet, "供應商比價作業");
    f.show();
    QApplication::setActiveWindow(&f);
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, m);
    };
    QStringList order;
    for (int i = 0; i < 7; ++i) {
        order << QApplication::focusWidget()->objectName();
        key(Qt::Key_Tab);
    }
    // 確定存檔 waits for the reasons and 略過 is hidden where they are required.
    EXPECT_EQ(order, (QStringList{"fgReasons", "lstReason", "txtNote", "cmdApply", "cmdCancel", "fgReasons",
                                  "lstReason"}));
    struct Case {
        QString typed, picked;
    };
    const Case cases[] = {{"1", "交期"},  {"3", "付款條件"}, {"品", "品質"}, {"原", "原供應商/相容性"},
                          {"其", "其他"}, {"9", "其他"}};  // no ninth: the pick stays
    f.lstReason->setFocus();
    for (const Case& c : cases) {
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
        QTest::sendKeyEvent(QTest::Click, f.lstReason, Qt::Key_unknown, c.typed, Qt::NoModifier);
        EXPECT_EQ(f.pickedReason(), c.picked) << c.typed.toStdString();
    }
    EXPECT_EQ(f.lblMissing->text(), "沒有第 9 個原因");
    struct Access {
        Qt::Key key;
        QWidget* to;
    };
    const Access access[] = {{Qt::Key_R, f.lstReason}, {Qt::Key_N, f.txtNote}, {Qt::Key_T, f.fgReasons}};
    for (const Access& a : access) {
        key(a.key, Qt::AltModifier);
        EXPECT_EQ(QApplication::focusWidget(), a.to);
    }
    EXPECT_EQ(f.cmdApply->shortcut(), QKeySequence(Qt::ALT | Qt::Key_A));
    EXPECT_EQ(f.cmdOK->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    EXPECT_EQ(f.cmdCancel->shortcut(), QKeySequence(Qt::ALT | Qt::Key_C));
    EXPECT_EQ(f.cmdSkip->shortcut(), QKeySequence(Qt::ALT | Qt::Key_K));
    // Enter on the lines applies nothing: it moves on to the reason list.
    key(Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f.lstReason);
    EXPECT_TRUE(f.isVisible());
}

// Another buyer saves the same period: on PostgreSQL the window hears of it as the save commits, on
// SQLite its look at the award log a few seconds apart finds it. The changed row is marked at its
// head and in 決標廠商, the status line names the buyer, and a reload is offered; declined, report G
// says on the page what it does not hold; accepted, every changed row is reloaded and the buyer's own
// unsaved choice stays.
TEST_P(DecisionWindow, AnotherBuyersSaveIsMarkedAndItsReloadOffered) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    DataContext other;
    other.gvErrFile = g.gvErrFile;
    other.gvConn = std::make_unique<DbConnection>();
    other.gvConn->open(db->connectionString());
    SetDBType(other);
    CriteriaFields f;
    f.poDateB = "2024/03/01";
    f.poDateE = "2024/03/31";
    Comparison theirs(other);
    theirs.setUser("U02");
    ASSERT_FALSE(theirs.build(parseCriteria(other, f), true));
    const int i1 = theirs.rowOfCode("I01"), i3 = theirs.rowOfCode("I03");
    theirs.chooseColumn(Comparison::FirstSuppCol + 1, [i1](int r) { return r == i1; });  // 乙
    ASSERT_EQ(theirs.save(other.conn()).logged, 1);
    // Within five seconds on every route, without the window being activated.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w->elaMsg->caption() == "U02 已變更 1 項決標資料"; }, 5000))
        << w->elaMsg->caption().toStdString();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith("U02 於 2")) << boxes[0].toStdString();
    EXPECT_TRUE(boxes[0].endsWith(" 變更了 I01\n要重新載入這 1 項物料的決標資料嗎?(您尚未存檔的選擇會保留)"))
        << boxes[0].toStdString();
    boxes.clear();
    for (int col : {0, 7}) {
        EXPECT_TRUE(data(0, col, Qt::ToolTipRole).toString().startsWith("U02 "));
        EXPECT_TRUE(data(0, col, Qt::ToolTipRole).toString().endsWith("已變更此項決標(尚未重新載入)"));
        EXPECT_EQ(data(0, col, Qt::BackgroundRole).value<QColor>(), QColor(255, 205, 205));
    }
    EXPECT_EQ(data(0, 7, Qt::DisplayRole).toString(), "甲");  // declined: not reloaded
    EXPECT_EQ(data(1, 0, Qt::ToolTipRole).toString(), "");

    // Report G of the grid as it stands says so on the page.
    QStringList asked, rows;
    QTimer answering;
    answering.setInterval(20);
    QObject::connect(&answering, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(m)) {
            asked << box->text();
            for (QAbstractButton* b : box->buttons())
                if (b->text() == "照畫面列印") b->click();
        } else if (auto* frm = qobject_cast<frmPrintSign*>(m)) {
            if (frm->report()) {
                const RowBuffer list = csvRows(*frm->report());
                for (int r = 0; r < list.rows(); ++r) rows << list.row(r).value(0);
            }
            frm->reject();
        }
    });
    answering.start();
    w->cmdPrintG->click();
    answering.stop();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(asked[0].endsWith("變更了 I01\n本表依畫面列印,尚未含這 1 項的變更。"))
        << asked[0].toStdString();
    EXPECT_TRUE(rows.contains("※ 其他使用者已變更 1 項決標資料(I01),本表未含其變更,與資料庫不符"))
        << rows.join('\n').toStdString();

    // This buyer chooses 乙 for I02 and keeps it; U02 gives I03 to 甲; the reload takes I01 and I03.
    w->fgList->selectRow(1);
    clickHead(5);
    theirs.chooseColumn(Comparison::FirstSuppCol, [i3](int r) { return r == i3; });
    ASSERT_EQ(theirs.save(other.conn()).logged, 1);
    answer = msgbox::Answer::Yes;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return w->elaMsg->caption() == "已重新載入其他使用者變更的 2 項決標資料"; }, 5000))
        << w->elaMsg->caption().toStdString();
    EXPECT_EQ(boxes.size(), 1);
    boxes.clear();
    EXPECT_EQ(data(0, 7, Qt::DisplayRole).toString(), "乙");
    EXPECT_EQ(data(1, 7, Qt::DisplayRole).toString(), "乙");  // unsaved, kept
    EXPECT_EQ(data(2, 7, Qt::DisplayRole).toString(), "甲");
    EXPECT_EQ(data(2, 0, Qt::BackgroundRole).value<QColor>(), QColor(200, 220, 255));
    EXPECT_TRUE(data(2, 0, Qt::ToolTipRole).toString().startsWith("U02 "));
    // The save writes I02 alone.
    answer = msgbox::Answer::Ok;
    w->askReasons = [](ReasonSheet&) { return true; };
    w->cmdSave->click();
    EXPECT_EQ(w->elaMsg->caption(), "存檔完成,1 項");
    Recordset rs = g.conn().query(
        "select STKNo || ':' || SuppNo from SUPP_PO where BestBuy = 'Y' and PODateB = '2024/03/01 00:00:00' "
        "order by STKNo");
    QStringList flags;
    for (; !rs.eof(); rs.moveNext()) flags << rs.text(0);
    EXPECT_EQ(flags, (QStringList{"I01:B01", "I02:B01", "I03:A01"}));
}

SPC_INSTANTIATE_BACKENDS(DecisionWindow);
