#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDir>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QSet>
#include <QTabBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "compare/lastcriteria.h"
#include "compare/pricehistory.h"
#include "data/connection.h"
#include "data/schema.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/frmpricehistory.h"
#include "mainwindow/trenddelegate.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "preview/frmprintsign.h"
#include "startup/globals.h"
#include "testenv.h"

// How the main window fits the screen and shows what it knows: its layouts at every size, the cues
// of selected rows, the terms of a quotation, and the criteria it offers at the next start.
// March 2024, department D01; the quotations carry their terms (Remark, PONum):
//   I01  甲 10 (decided, 含稅), 乙 8 (含稅), 丙 8 (未稅, 100)     February 甲 9 (decided)
//   I02  甲 6 (含稅), 乙 5 (未稅)
namespace {
const char* kFitFixture = R"(INSERT INTO Supp (SuppNo, SuppSName) VALUES ('A01', '甲');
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
        openOn(g, *db, dir.path());
        g.gvUserID = "U25";
        lastcriteria::forget(g.programName, g.gvUserID);
        runSqlScript(*g.gvConn, kFitFixture);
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

    QAbstractItemModel* grid() const { return w->fgList->model(); }
    QVariant data(int viewRow, int col, int role) const { return grid()->index(viewRow, col).data(role); }
    // The grid's cell as the screen shows it.
    QImage cellImage(int viewRow, int col) const {
        const QRect r = w->fgList->visualRect(grid()->index(viewRow, col));
        return w->fgList->viewport()->grab(r).toImage();
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    QStringList boxes;
};

// The history window with the proposed file name noted and a file name given instead of the dialog.
class SavingHistory : public frmPriceHistory {
  public:
    using frmPriceHistory::frmPriceHistory;
    QString proposed, file;

  protected:
    QString chooseSaveFileName(const QString& defaultName) override {
        proposed = defaultName;
        return file;
    }
};

// One item's history with `suppliers` lines over thirteen months, every price different.
PriceHistory history(int suppliers) {
    PriceHistory h;
    h.stkNo = "I01";
    for (int m = 0; m < 13; ++m) {
        const QDate b = QDate(2025, 3, 1).addMonths(m);
        h.periods.emplace_back(b, b.addMonths(1).addDays(-1));
    }
    for (int s = 0; s < suppliers; ++s) {
        PriceSeries ps{QString("V%1").arg(s + 1, 4, 10, QChar('0')), QString("供應商%1號").arg(s + 1), {}};
        for (const auto& [b, e] : h.periods) ps.points.push_back({b, e, 100.0 + s + b.month(), false});
        h.series.push_back(ps);
    }
    h.lowest = 101;
    h.highest = 100 + suppliers + 12;
    return h;
}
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

// A selected row keeps its cues: the chosen cell its shading, the lowest price its colour.
TEST_P(WindowFit, SelectedRowsKeepTheirCues) {
    build();
    // I01: 甲's 10 is chosen and not the lowest (orange); 乙's 8 is a lowest price (green).
    const QColor orange = bgr(0x0080C0FF);
    ASSERT_EQ(data(0, 4, Qt::BackgroundRole).value<QColor>(), orange);
    const auto backOf = [&](int col) {
        // The colour most of the cell has: its background, whatever the figure, its marks and the
        // focus frame cover.
        const QImage cell = cellImage(0, col);
        QHash<QRgb, int> count;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x) ++count[cell.pixel(x, y)];
        QRgb most = 0;
        for (auto it = count.cbegin(); it != count.cend(); ++it)
            if (it.value() > count.value(most)) most = it.key();
        return QColor(most);
    };
    const auto inkOf = [&](int col) {
        // The darkest pixel of the cell is the figure's.
        const QImage cell = cellImage(0, col);
        QColor ink = Qt::white;
        for (int y = 0; y < cell.height(); ++y)
            for (int x = 0; x < cell.width(); ++x)
                if (qGray(cell.pixel(x, y)) < qGray(ink.rgb())) ink = cell.pixel(x, y);
        return ink;
    };
    w->fgList->clearSelection();
    QCoreApplication::processEvents();
    const QColor plainBack = backOf(5);
    EXPECT_EQ(backOf(4), orange);

    w->fgList->setFocus();
    w->fgList->selectRow(0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->fgList->selectionModel()->isRowSelected(0));
    EXPECT_EQ(backOf(4), orange) << "the chosen cell's shading is lost under the selection";
    // The selection still shows on the other cells, and it is not the shading.
    const QColor selectedBack = backOf(5);
    EXPECT_NE(selectedBack, plainBack);
    EXPECT_NE(selectedBack, orange);
    // The selected shaded cell carries the selection colour in its bands.
    const QImage chosen = cellImage(0, 4);
    EXPECT_NE(QColor(chosen.pixel(4, 0)), orange);
    // The current cell, the one a key acts on, is framed.
    w->fgList->selectionModel()->setCurrentIndex(grid()->index(0, 6), QItemSelectionModel::NoUpdate);
    QCoreApplication::processEvents();
    ASSERT_TRUE(w->fgList->hasFocus());
    const QModelIndex current = w->fgList->currentIndex();
    EXPECT_EQ(cellImage(current.row(), current.column()).pixel(0, 0), TrendDelegate::kFocusColor);
    EXPECT_NE(cellImage(1, current.column()).pixel(0, 0), TrendDelegate::kFocusColor);
    // 乙's lowest price stays green.
    const QColor ink = inkOf(5);
    EXPECT_GT(ink.green(), ink.red() + 60) << ink.name().toStdString();
    EXPECT_GT(ink.green(), ink.blue() + 60) << ink.name().toStdString();
}

// The remark and PONum of a quotation are in its cell's tooltip; a remark that is not the row's is
// marked in the cell's corner; the price history lists them.
TEST_P(WindowFit, TheTermsOfAQuotationAreShown) {
    build();
    EXPECT_EQ(data(0, 4, Qt::ToolTipRole).toString(),
              "備註:含稅\n上期報價 9(2024/02/01～2024/02/29)\n較上期漲 11.1%");
    EXPECT_EQ(data(0, 6, Qt::ToolTipRole).toString(), "備註:未稅\n數量:100\n備註與本列其他報價不同");
    // I01: two 含稅 and one 未稅; I02: one of each, so both differ.
    const struct {
        int row, col;
        bool differs;
    } marks[] = {{0, 4, false}, {0, 5, false}, {0, 6, true}, {1, 4, true}, {1, 5, true}};
    for (const auto& m : marks)
        EXPECT_EQ(data(m.row, m.col, ComparisonGridModel::RemarkDiffersRole).toBool(), m.differs)
            << m.row << "," << m.col;
    // The mark is drawn: blue in the top right corner of 丙's cell, not in 乙's.
    const auto corner = [&](int col) {
        const QImage cell = cellImage(0, col);
        return QColor(cell.pixel(cell.width() - 2, 1));
    };
    EXPECT_GT(corner(6).blue(), 180);
    EXPECT_LT(corner(6).red(), 60);
    EXPECT_LT(corner(5).blue() - corner(5).red(), 60);

    PriceHistoryRequest r;
    r.stkNo = "I01";
    r.criteria = w->comparison().criteria();
    const PriceHistory h = loadPriceHistory(g, r);
    QStringList terms;
    for (const PriceSeries& s : h.series)
        for (const PricePoint& p : s.points)
            terms << s.suppNo + ":" + p.remark + ":" + (p.poNum.isValid() ? p.poNum.toString() : "-");
    terms.sort();
    EXPECT_EQ(terms, (QStringList{"A01:含稅:-", "A01:含稅:-", "B01:含稅:-", "C01:未稅:100"}));
    for (const PriceSeries& s : h.series) {
        if (s.suppNo == "C01") {
            EXPECT_EQ(pricePointText(g, s, s.points.at(0)),
                      "丙\n2024/03/01～2024/03/31\n報價 8\n備註:未稅\n數量:100");
        }
    }
    frmPriceHistory frm(g, h, "螺絲");
    QStringList listed;
    for (int row = 0; row < frm.lstQuotes->rowCount(); ++row)
        listed << frm.lstQuotes->item(row, 1)->text() + "," + frm.lstQuotes->item(row, 2)->text() + "," +
                      frm.lstQuotes->item(row, 3)->text() + "," + frm.lstQuotes->item(row, 5)->text();
    // March first, then February.
    EXPECT_EQ(listed.size(), 4);
    EXPECT_TRUE(listed.contains("丙,8,100,未稅")) << listed.join(" | ").toStdString();
    EXPECT_EQ(listed.last(), "甲,9,,含稅");
}

// The criteria of the last grid come back at the next start, with the coming month as the period.
TEST_P(WindowFit, TheLastCriteriaAreOfferedAtTheNextStart) {
    w->txtDeptNo->setText("D01");
    w->txtDeptName->setText("採購部");
    w->txtSTKNoB->setText("I01");
    w->txtSTKNoE->setText("I02");
    build();
    w->tabPage->setSwitchHandler({});
    w.reset();
    open();
    EXPECT_EQ(w->txtPODateB->text(), "2024/03/01");
    EXPECT_EQ(w->txtPODateE->text(), "2024/03/31");
    EXPECT_EQ(w->txtDeptNo->text(), "D01");
    EXPECT_EQ(w->txtDeptName->text(), "採購部");
    EXPECT_EQ(w->txtSTKNoB->text(), "I01");
    EXPECT_EQ(w->txtSTKNoE->text(), "I02");
    // The same criteria build the same grid.
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    EXPECT_EQ(grid()->rowCount(), 2);

    // Another user's start offers nothing of it.
    w.reset();
    g.gvUserID = "U26";
    lastcriteria::forget(g.programName, g.gvUserID);
    open();
    EXPECT_EQ(w->txtDeptNo->text(), "");
    EXPECT_EQ(w->txtSTKNoB->text(), "");
}

// 存圖 proposes the Documents folder, then the folder the last picture went to.
TEST_P(WindowFit, PicturesStartInDocumentsThenTheLastFolder) {
    settings::set("LUMA", g.programName, frmPriceHistory::kPictureFolder, "");
    SavingHistory frm(g, history(2), "螺絲");
    frm.show();
    frm.cmdSavePicture->click();  // cancelled
    EXPECT_EQ(frm.proposed, QDir(csvStartFolder(QString())).filePath("價格走勢_I01.png"));
    QTemporaryDir pictures;
    frm.file = QDir(pictures.path()).filePath("chart.png");
    frm.cmdSavePicture->click();
    ASSERT_TRUE(QFileInfo::exists(frm.file));
    frm.file.clear();
    frm.cmdSavePicture->click();
    EXPECT_EQ(frm.proposed, QDir(pictures.path()).filePath("價格走勢_I01.png"));
}

SPC_INSTANTIATE_BACKENDS(WindowFit);

// Each supplier of the largest grids gets a colour and a marker of his own.
TEST(PriceHistoryLook, EverySupplierHasHisOwnColourAndMarker) {
    QSet<QRgb> colors;
    QSet<QString> looks;
    for (int i = 0; i < 84; ++i) {
        const SeriesLook l = seriesLook(i);
        if (i < 12) colors.insert(l.color.rgb());
        looks.insert(QString("%1/%2").arg(l.color.name()).arg(l.marker));
    }
    EXPECT_EQ(colors.size(), 12);
    EXPECT_EQ(looks.size(), 84);
    // The markers differ in shape, not only in colour.
    const SeriesLook grey{Qt::darkGray, 0, Qt::SolidLine};
    QSet<QByteArray> shapes;
    for (int m = 0; m < 7; ++m) {
        SeriesLook l = grey;
        l.marker = m;
        const QImage img = markerImage(l, 11);
        shapes.insert(QByteArray(reinterpret_cast<const char*>(img.constBits()), int(img.sizeInBytes())));
    }
    EXPECT_EQ(shapes.size(), 7);
}

// Nine suppliers over thirteen months at the window's first size: nine looks, every month label
// whole, the legend in the window's own font.
TEST(PriceHistoryLook, LabelsAndLegendAreReadable) {
    Globals g;
    frmPriceHistory frm(g, history(9), "螺絲");
    frm.show();
    QCoreApplication::processEvents();
    QSet<QRgb> lineColors;
    for (QLineSeries* s : frm.lines()) lineColors.insert(s->pen().color().rgb());
    EXPECT_EQ(lineColors.size(), 9);
    for (QLineSeries* s : frm.lines()) EXPECT_FALSE(s->lightMarker().isNull());
    EXPECT_GE(frm.chart()->legend()->font().pointSizeF(), frm.font().pointSizeF());
    EXPECT_EQ(frm.chart()->legend()->alignment(), Qt::AlignRight);
    QStringList texts;
    for (QGraphicsItem* item : frm.chart()->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item); t && t->isVisible()) texts << t->toPlainText();
    const QStringList months = {"25/03", "04", "05", "06",    "07", "08", "09",
                                "10",    "11", "12", "26/01", "02", "03"};
    for (const QString& m : months) EXPECT_TRUE(texts.contains(m)) << m.toStdString();
    for (const QString& t : texts) EXPECT_FALSE(t.endsWith("...")) << t.toStdString();
}

TEST(PriceHistoryLook, PeriodLabels) {
    const struct {
        std::vector<QString> begins;
        QStringList labels;
    } cases[] = {
        {{"2025/11/01", "2025/12/01", "2026/01/01", "2026/02/01"}, {"25/11", "12", "26/01", "02"}},
        {{"2025/03/01", "2025/03/16", "2025/04/01"}, {"25/03", "03", "04"}},
        {{"2025/03/01", "2025/03/11", "2025/03/21"}, {"25/03", "03", "03 "}},
        {{"114/03/01", "114/04/01"}, {"114/03", "04"}},
    };
    for (const auto& c : cases) {
        QStringList got;
        for (int i = 0; i < int(c.begins.size()); ++i) got << periodLabel(c.begins, i);
        EXPECT_EQ(got, c.labels);
    }
}
