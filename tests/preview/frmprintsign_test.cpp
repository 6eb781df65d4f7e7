/*
 * Tests the report preview frmPrintSign, mostly through TestPreview. Its onSave and onPrintDialog
 * hooks stand in for the file and print dialogs, and proposedNames and printDialogs count what was
 * offered. Tests drive the preview window through buttons, keys, mouse and wheel: paging, zoom,
 * the page label, the toolbar layout, CSV saving, printing to PDF, window placement and the live
 * view shown while a report is still being written. A few tests open the real Qt dialogs through a
 * zero-delay timer. Others check the helper functions zoomStep, pageOfText, csvStartFolder,
 * withCsvSuffix and printFileProposal.
 */
#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "platform/qtchinese.h"
#include "platform/settingsstore.h"
#include "preview_support.h"
#include "report/reportrender.h"
#include "typedreport.h"

namespace {
QPushButton* button(QWidget& w, const char* name) {
    return w.findChild<QPushButton*>(name);
}

// Captures every message box for its lifetime and answers it with answer. The destructor restores
// the default handler, so only one Boxes may be alive at a time.
struct Boxes {
    QStringList texts;
    msgbox::Answer answer = msgbox::Answer::Ok;
    Boxes() {
        // answer is read when a box comes up, so a test may change it after construction.
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            texts << text;
            return answer;
        });
    }
    ~Boxes() { msgbox::setHandler({}); }
};

struct PreviewTest : testing::Test {
    QTemporaryDir dir;
    DataContext ctx;
    void SetUp() override {
        // The error log lives in the test's temporary folder, so errLog shows only this test's
        // entries.
        ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
        ctx.gvCustName = "大明工業";
    }
    void TearDown() override {
        // Removes the user-dirs.dirs file that documentsFolder wrote.
        if (!userDirs.isEmpty()) QFile::remove(userDirs);
    }
    QString userDirs;
    QString errLog() { return QString::fromUtf8(readAll(ctx.gvErrFile)); }
    // A folder 文件 of the test's own, made the user's Documents folder until the test ends; empty when
    // that fails.
    QString documentsFolder() {
        const QString docs = dir.filePath("文件");
        QDir().mkpath(docs);
        // XDG_DOCUMENTS_DIR in this file is what QStandardPaths reports as DocumentsLocation, so
        // the folder 文件 becomes the user's Documents folder.
        userDirs =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/user-dirs.dirs";
        QFile dirs(userDirs);
        if (!dirs.open(QIODevice::WriteOnly)) return QString();
        dirs.write(("XDG_DOCUMENTS_DIR=\"" + docs + "\"\n").toUtf8());
        return docs;
    }
};
// A report titled `title` of one table whose heads are `heads` and whose rows are `rows`, with `csv`
// columns in its CSV; `frm` views it as it is written.
void writeTable(frmPrintSign& frm, Report& r, const QString& title, const QStringList& heads,
                const std::vector<QStringList>& rows = {}, int csv = 0) {
    r.setTitle(title);
    // A csv of 0 means one CSV column per head.
    r.setCsvColumns(csv > 0 ? csv : int(heads.size()));
    // The preview gets the report before any table or row, so it sees the report while it is
    // written.
    frm.view(r);
    ReportTable t;
    // Each column is left-aligned text, 900 units wide.
    for (const QString& h : heads) t.columns.push_back({h, {TextAlign::Left, 900}, CellKind::Text, {}});
    r.addTable(t);
    for (const QStringList& row : rows) r.addRow(row);
    r.end();
}
}  // namespace

TEST_F(PreviewTest, PagingButtonsStayWithinTheDocument) {
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 110);
    ASSERT_EQ(frm.document().pageCount(), 3);
    struct Step {
        const char* button;
        int page;
    } steps[] = {{"cmdPrevious", 1}, {"cmdNext", 2}, {"cmdNext", 3},    {"cmdNext", 3},
                 {"cmdFirst", 1},    {"cmdLast", 3}, {"cmdPrevious", 2}};
    for (const Step& s : steps) {
        button(frm, s.button)->click();
        EXPECT_EQ(frm.currentPage(), s.page) << s.button;
    }
}

TEST_F(PreviewTest, SaveProposesTheTitleAndWritesTheReportWhereChosen) {
    struct Case {
        QString header, proposed;
        bool cancel;
    } cases[] = {
        {"廠商比價表", "廠商比價表", false},
        {"", "報表輸出SPCQ31", false},
        {"廠商決價表", "廠商決價表", true},
    };
    for (const Case& c : cases) {
        Report report;
        TestPreview frm(ctx);
        // A name chosen without a suffix is saved with ".csv".
        const QString target = dir.filePath("chosen-" + c.proposed);
        frm.onSave = [&](const QString&) { return c.cancel ? QString() : target; };
        // Three heads but six CSV columns, so every row is padded with empty fields. The first row
        // has a comma and quotes inside its fields.
        writeTable(frm, report, c.header, {"a", "b", "c"}, {{"d,1", "\"q\"", ""}, {"", "", ""}}, 6);
        button(frm, "cmdSaveDoc")->click();
        EXPECT_EQ(frm.proposedNames, QStringList{c.proposed});
        // A name chosen without a suffix is never written as it is, only with ".csv" added.
        EXPECT_FALSE(QFile::exists(target));
        if (c.cancel) {
            EXPECT_FALSE(QFile::exists(target + ".csv"));
        } else {
            // A UTF-8 byte order mark, then CRLF rows of six fields each. "d,1" is quoted because
            // of its comma, and "q" in quotes becomes """q""" with its quotes doubled. The empty
            // row is five commas.
            EXPECT_EQ(readAll(target + ".csv"),
                      QByteArray("\xEF\xBB\xBF"
                                 "a,b,c,,,\r\n\"d,1\",\"\"\"q\"\"\",,,,\r\n,,,,,\r\n"));
        }
    }
    EXPECT_EQ(errLog(), "");
}

TEST_F(PreviewTest, FailedSaveIsLoggedAndShownOnce) {
    Boxes boxes;
    Report report;
    TestPreview frm(ctx);
    writeTable(frm, report, "廠商比價表", {"a"});
    // The folder "missing" does not exist, so writing the file fails.
    frm.onSave = [&](const QString&) { return dir.filePath("missing/廠商比價表.csv"); };
    button(frm, "cmdSaveDoc")->click();
    // The failure shows one box and adds one log entry. Both start with the handler's name.
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].startsWith("處理程序: (cmdSaveDoc_Click)"));
    EXPECT_EQ(errLog().count("處理程序: (cmdSaveDoc_Click)"), 1);
}

// 存檔 once the report has ended, and only for a report that has a CSV.
TEST_F(PreviewTest, SaveButtonOnlyForAReportWithCsvColumns) {
    for (int csv : {0, 5}) {
        Report report;
        TestPreview frm(ctx);
        report.setCsvColumns(csv);
        frm.view(report);
        report.addLine("一");
        // The save button stays hidden while the report is still being written, whatever its CSV.
        EXPECT_TRUE(button(frm, "cmdSaveDoc")->isHidden());
        report.end();
        EXPECT_EQ(button(frm, "cmdSaveDoc")->isHidden(), csv == 0) << csv;
    }
}

// With nothing to print, the setup button never opens the print dialog.
TEST_F(PreviewTest, SetupPrinterPrintsTheChosenRangeAndNothingOnAnEmptyDocument) {
    TestPreview empty(ctx);
    button(empty, "cmdSetupPrinter")->click();
    EXPECT_EQ(empty.printDialogs, 0);

    const QString pdf = dir.filePath("range.pdf");
    for (bool confirm : {false, true}) {
        Report report;
        TestPreview frm(ctx);
        writeSampleReport(frm, report, ctx, 110);
        // The dialog is offered pages 1 to 3. The hook sends output to a PDF and moves the start
        // to page 2. Returning false cancels the print.
        frm.onPrintDialog = [&](QPrinter& p, int& from, int& to) {
            EXPECT_EQ(from, 1);
            EXPECT_EQ(to, 3);
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
            from = 2;
            return confirm;
        };
        button(frm, "cmdSetupPrinter")->click();
        EXPECT_EQ(frm.printDialogs, 1);
        // A cancelled dialog writes no file. The file appears only on the confirmed pass.
        EXPECT_EQ(QFile::exists(pdf), confirm);
    }
    // Only pages 2 and 3 were printed, and each keeps its number out of the total 3.
    EXPECT_EQ(pdfPageCount(pdf), 2);
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains("頁次:2/3")) << text.toStdString();
    EXPECT_TRUE(text.contains("頁次:3/3"));
    EXPECT_FALSE(text.contains("頁次:1/3"));
}

TEST_F(PreviewTest, PrintingToPdfCarriesBodyAndFrame) {
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 110, Orientation::Landscape, "廠商決價表");
    const QString pdf = dir.filePath("all.pdf");
    frm.printer().setOutputFormat(QPrinter::PdfFormat);
    frm.printer().setOutputFileName(pdf);
    button(frm, "cmdPrint")->click();
    // The print button is enabled again after the job.
    EXPECT_TRUE(button(frm, "cmdPrint")->isEnabled());
    const int pages = frm.document().pageCount();
    EXPECT_EQ(pdfPageCount(pdf), pages);
    const QString text = pdfText(pdf);
    for (const QString& s :
         {QString("廠商決價表"), QString("大明工業"), QString("列印時間: "), QString("部門主管:"),
          QString("不鏽鋼螺絲 0001"), QString("頁次:%1/%1").arg(pages)})
        EXPECT_TRUE(text.contains(s)) << s.toStdString();
    const QString info = runTool("pdfinfo", {pdf});
    EXPECT_TRUE(info.contains(QRegularExpression("Page size:\\s+84\\d x 59\\d")))
        << info.toStdString();  // A4 landscape

    // One page: the page shown.
    button(frm, "cmdLast")->click();
    const QString one = dir.filePath("one.pdf");
    frm.printer().setOutputFileName(one);
    // The print-page button prints only the page in front, which after cmdLast is the last page.
    button(frm, "cmdPrintPage")->click();
    EXPECT_EQ(pdfPageCount(one), 1);
    EXPECT_TRUE(pdfText(one).contains(QString("頁次:%1/%1").arg(pages)));
}

// Alt+P opens the print dialog with the pages to print in it; cancelled, nothing is printed.
TEST_F(PreviewTest, AltPAsksForThePrinterAndThePages) {
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 110, Orientation::Portrait, "廠商決價表");
    frm.show();
    QApplication::setActiveWindow(&frm);
    const QString pdf = dir.filePath("alt-p.pdf");
    frm.printer().setOutputFormat(QPrinter::PdfFormat);
    frm.printer().setOutputFileName(pdf);
    int offeredFrom = 0, offeredTo = 0;
    frm.onPrintDialog = [&](QPrinter&, int& from, int& to) {
        offeredFrom = from;
        offeredTo = to;
        return false;
    };
    // The first Alt+P is cancelled by the hook. It must still count as one dialog, offer the full
    // range, and write nothing.
    QTest::keyClick(&frm, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(frm.printDialogs, 1);
    EXPECT_EQ(offeredFrom, 1);
    EXPECT_EQ(offeredTo, frm.document().pageCount());
    EXPECT_FALSE(QFile::exists(pdf));
    // Pages 2 to 2 chosen: one page printed.
    frm.onPrintDialog = [](QPrinter&, int& from, int& to) {
        // Choosing the range 2 to 2 prints a single page.
        from = to = 2;
        return true;
    };
    QTest::keyClick(&frm, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(frm.printDialogs, 2);
    EXPECT_EQ(pdfPageCount(pdf), 1);
}

TEST_F(PreviewTest, FailedPrintAsksAndGivesTheButtonBack) {
    // Both answers to the question leave the print button enabled again.
    for (msgbox::Answer answer : {msgbox::Answer::Yes, msgbox::Answer::No}) {
        Boxes boxes;
        boxes.answer = answer;
        Report report;
        TestPreview frm(ctx);
        writeSampleReport(frm, report, ctx, 3);
        frm.printer().setOutputFormat(QPrinter::PdfFormat);
        frm.printer().setOutputFileName(dir.filePath("missing/out.pdf"));
        button(frm, "cmdPrint")->click();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].startsWith("處理程序: (cmdPrint_Click)"));
        EXPECT_TRUE(boxes.texts[0].endsWith("  是否要繼續執行作業?"));
        EXPECT_TRUE(button(frm, "cmdPrint")->isEnabled());
    }
}

TEST_F(PreviewTest, BarClickTogglesZoomAndFittedView) {
    Report report;
    TestPreview frm(ctx);
    frm.resize(800, 600);
    frm.show();
    writeSampleReport(frm, report, ctx, 3);
    const ReportDocument& d = frm.document();
    QWidget* bar = frm.findChild<QWidget*>("vsFrame");
    ASSERT_FALSE(frm.zoomView());
    EXPECT_LE(frm.shownImage().height() / frm.shownImage().devicePixelRatio(), 600);
    // A click near the bar's right end switches between the fitted view and the zoomed view.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, 5));
    ASSERT_TRUE(frm.zoomView());
    // Zoomed, the image is pageWidth / 15 × 0.8 logical pixels wide, with the device pixel ratio
    // divided out.
    EXPECT_NEAR(frm.shownImage().width() / frm.shownImage().devicePixelRatio(), d.pageWidth() / 15 * 0.8, 1);
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 5, 5));
    EXPECT_FALSE(frm.zoomView());
}

// The page keys act wherever the focus is in the window, a button included, and stay within the
// document; the bar tells the page shown of how many.
TEST_F(PreviewTest, KeysTurnPagesAndTheBarTellsWhichPage) {
    Report report;
    TestPreview frm(ctx);
    frm.resize(800, 600);
    frm.show();
    QApplication::setActiveWindow(&frm);
    writeSampleReport(frm, report, ctx, 110);
    ASSERT_EQ(frm.document().pageCount(), 3);
    auto* label = frm.findChild<QLabel*>("lblPage");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "第 1 頁 / 共 3 頁");
    // With the focus on a button, the keys below must still turn pages.
    button(frm, "cmdPrint")->setFocus();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int page;
    } steps[] = {{Qt::Key_PageUp, {}, 1},
                 {Qt::Key_PageDown, {}, 2},
                 {Qt::Key_PageDown, {}, 3},
                 {Qt::Key_PageDown, {}, 3},
                 {Qt::Key_Home, {}, 1},
                 {Qt::Key_End, {}, 3},
                 {Qt::Key_Left, {}, 2},
                 {Qt::Key_Right, {}, 3},
                 {Qt::Key_Up, {}, 2},
                 {Qt::Key_Down, {}, 3},
                 {Qt::Key_Home, Qt::ControlModifier, 1}};
    for (const Step& st : steps) {
        QTest::keyClick(QApplication::focusWidget(), st.key, st.mods);
        EXPECT_EQ(frm.currentPage(), st.page) << QKeySequence(st.key | st.mods).toString().toStdString();
        EXPECT_EQ(label->text(), QString("第 %1 頁 / 共 3 頁").arg(st.page));
    }
    // A page taller than the view scrolls with Up and Down before the next page comes.
    QTest::keyClick(&frm, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&frm, Qt::Key_Plus, Qt::ControlModifier);
    QTest::keyClick(&frm, Qt::Key_Plus, Qt::ControlModifier);
    QScrollBar* v = frm.findChild<QScrollArea*>("elaMin")->verticalScrollBar();
    ASSERT_GT(v->maximum(), 0);
    // While the page is not scrolled to its bottom, Down scrolls within it instead of turning the
    // page.
    QTest::keyClick(&frm, Qt::Key_Down);
    EXPECT_EQ(frm.currentPage(), 1);
    EXPECT_GT(v->value(), 0);
    v->setValue(v->maximum());
    // At the bottom, Down turns to the next page and scrolls back to the top.
    QTest::keyClick(&frm, Qt::Key_Down);
    EXPECT_EQ(frm.currentPage(), 2);
    EXPECT_EQ(v->value(), 0);
}

// The page count stays in sight: after the buttons in a wide window, on a row of its own in a
// narrow one, over no button either way.
TEST_F(PreviewTest, ThePageTextHasRoomAtEveryWidth) {
    Report report;
    TestPreview frm(ctx);
    frm.show();
    frm.setWindowState(Qt::WindowNoState);
    writeSampleReport(frm, report, ctx, 110);
    auto* label = frm.findChild<QLabel*>("lblPage");
    QWidget* bar = frm.findChild<QWidget*>("vsFrame");
    // At 1400 the label fits on the row of buttons, its top above cmdExit's bottom. At 500 and 700
    // it moves to a row of its own.
    for (int width : {500, 700, 1400}) {
        frm.resize(width, 600);
        // Lets the layout apply the new width before the geometry is measured.
        QCoreApplication::processEvents();
        const QRect r = label->geometry();
        EXPECT_TRUE(bar->rect().contains(r)) << width;
        // The label is wide enough for its whole text.
        EXPECT_GE(r.width(), label->fontMetrics().horizontalAdvance(label->text())) << width;
        for (QPushButton* b : bar->findChildren<QPushButton*>()) {
            if (!b->isVisible()) continue;
            EXPECT_FALSE(b->geometry().intersects(r)) << width << " " << b->objectName().toStdString();
        }
        EXPECT_EQ(r.top() < button(frm, "cmdExit")->geometry().bottom(), width == 1400) << width;
    }
}

TEST_F(PreviewTest, CtrlPlusMinusAndTheWheelZoomCtrlZeroFitsThePage) {
    Report report;
    TestPreview frm(ctx);
    frm.resize(800, 600);
    frm.show();
    QApplication::setActiveWindow(&frm);
    writeSampleReport(frm, report, ctx, 3);
    ASSERT_FALSE(frm.zoomView());
    const double fitted = frm.shownPercent();
    const auto width = [&] { return frm.shownImage().width() / frm.shownImage().devicePixelRatio(); };
    const double fittedWidth = width();
    // Ctrl with "=" also zooms in. The first step starts from the fitted percentage.
    QTest::keyClick(&frm, Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_TRUE(frm.zoomView());
    EXPECT_EQ(frm.zoomPercent(), zoomStep(fitted, 1));
    EXPECT_GT(width(), fittedWidth);
    QTest::keyClick(&frm, Qt::Key_Minus, Qt::ControlModifier);
    QTest::keyClick(&frm, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_LT(frm.shownPercent(), fitted);
    const double before = frm.shownPercent();
    QWidget* viewport = frm.findChild<QScrollArea*>("elaMin")->viewport();
    const QPointF at(10, 10);
    // One wheel notch (an angle delta of 120) with Ctrl pressed zooms in one step from the
    // percentage shown.
    QWheelEvent up(at, viewport->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                   Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &up);
    EXPECT_EQ(frm.zoomPercent(), zoomStep(before, 1));
    // Ctrl+0 leaves the zoom and returns to exactly the fitted percentage.
    QTest::keyClick(&frm, Qt::Key_0, Qt::ControlModifier);
    EXPECT_FALSE(frm.zoomView());
    EXPECT_DOUBLE_EQ(frm.shownPercent(), fitted);
}

TEST(PreviewZoom, StepsInAndOutWithinLimits) {
    struct Case {
        double from;
        int direction;
        int to;
    };
    // Stepping moves to the next level: 80 goes up to 90 or down to 75, 62.3 to 67 or 50, 100.2 up
    // to 110, 99.8 down to 90. The range is 25 to 400. Values outside it move to the nearest
    // limit: 10 up gives 25, 900 down gives 400.
    for (const Case& c :
         {Case{80, 1, 90}, Case{80, -1, 75}, Case{62.3, 1, 67}, Case{62.3, -1, 50}, Case{100.2, 1, 110},
          Case{99.8, -1, 90}, Case{400, 1, 400}, Case{25, -1, 25}, Case{10, 1, 25}, Case{900, -1, 400}})
        EXPECT_EQ(zoomStep(c.from, c.direction), c.to) << c.from << " " << c.direction;
    EXPECT_EQ(pageOfText(2, 14), "第 2 頁 / 共 14 頁");
    // With no pages, the page text is empty.
    EXPECT_EQ(pageOfText(0, 0), "");
}

TEST_F(PreviewTest, ExitAndEscapeEndTheModalShow) {
    for (bool escape : {false, true}) {
        Report report;
        TestPreview frm(ctx);
        writeSampleReport(frm, report, ctx, 3);
        // The zero-delay timer fires once exec() has started its event loop, so the exit really
        // ends the modal show.
        QTimer::singleShot(0, &frm, [&] {
            if (escape)
                QTest::keyClick(&frm, Qt::Key_Escape);
            else
                button(frm, "cmdExit")->click();
        });
        frm.exec();
        EXPECT_FALSE(frm.isVisible());
        EXPECT_EQ(frm.windowTitle(), "報表預覽畫面");
        // The window keeps its title and its maximised state.
        EXPECT_TRUE(frm.windowState() & Qt::WindowMaximized);
    }
}

TEST_F(PreviewTest, PageImageShowsShadeLogoAndText) {
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 110, Orientation::Portrait, "廠商決價表");
    const double scale = 1.0 / 15;
    // Page 2 is rendered at 1/15 scale, so page units divide by 15 into pixels.
    const QImage img = renderReportPage(frm.document(), 2, scale);
    const QString out = qEnvironmentVariable("SPC_PREVIEW_PNG_DIR");
    // When SPC_PREVIEW_PNG_DIR is set, every page is also saved as PNG and printed to a PDF there,
    // which is then turned into PNGs, for looking at by eye.
    if (!out.isEmpty()) {
        for (int p = 1; p <= frm.document().pageCount(); ++p)
            renderReportPage(frm.document(), p, 150.0 / 1440).save(QString("%1/page%2.png").arg(out).arg(p));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(out + "/report.pdf");
        printReport(frm.document(), printer, 1, frm.document().pageCount());
        runTool("pdftoppm", {"-r", "100", "-png", out + "/report.pdf", out + "/pdf"});
    }
    // The repeated title row on page 2 is shaded yellow just below the top margin.
    const QColor shade = img.pixelColor(int(frm.document().pageWidth() / 2 * scale),
                                        int((frm.document().marginTop() + 60) * scale));
    EXPECT_EQ(shade, QColor(255, 255, 0));
    // The built-in logo is drawn at 800, 500.
    EXPECT_NE(img.pixelColor(int(850 * scale), int(550 * scale)), QColor(Qt::white));
    // Text in the body.
    int dark = 0;
    // Counts pixels with a gray value under 128 between 1500 and 3000 units down the page.
    for (int y = int(1500 * scale); y < int(3000 * scale); ++y)
        for (int x = 0; x < img.width(); ++x) dark += qGray(img.pixel(x, y)) < 128;
    EXPECT_GT(dark, 100);
}

TEST_F(PreviewTest, FittedPageFillsThePreviewAreaOnceShown) {
    // Reports end their document before the window is shown; the whole page must then still fill
    // the area it is shown in, not the size the area had before.
    Report report;
    TestPreview frm(ctx);
    writeSampleReport(frm, report, ctx, 3);
    frm.resize(800, 600);
    frm.show();
    // Lets the show and resize take effect before the image size is read.
    QCoreApplication::processEvents();
    const double shownHeight = frm.shownImage().height() / frm.shownImage().devicePixelRatio();
    const int areaHeight = frm.findChild<QScrollArea*>("elaMin")->viewport()->height();
    EXPECT_GT(areaHeight, 300);
    // The fitted page takes between 80% and 100% of the viewport's height.
    EXPECT_GT(shownHeight, areaHeight * 0.8);
    EXPECT_LE(shownHeight, areaHeight);
}

TEST(CsvSaveFolder, LastFolderThenDocumentsThenHome) {
    QTemporaryDir d;
    const QString last = d.filePath("last"), docs = d.filePath("docs"), home = d.filePath("home");
    const struct {
        bool lastThere, docsThere;
        QString want;
    } cases[] = {{true, true, last}, {false, true, docs}, {true, false, last}, {false, false, home}};
    for (const auto& c : cases) {
        QDir(last).removeRecursively();
        QDir(docs).removeRecursively();
        if (c.lastThere) QDir().mkpath(last);
        if (c.docsThere) QDir().mkpath(docs);
        EXPECT_EQ(csvStartFolder(last, docs, home), c.want);
    }
    // An empty last folder falls back too. At this point both folders have been removed, so the
    // answer is home.
    EXPECT_EQ(csvStartFolder("", docs, home), home);
    const struct {
        const char* chosen;
        const char* saved;
    } names[] = {{"/t/廠商比價表", "/t/廠商比價表.csv"},
                 {"/t/a.csv", "/t/a.csv"},
                 {"/t/a.CSV", "/t/a.CSV"},
                 {"/t/a.txt", "/t/a.txt"},
                 {"/t.d/a", "/t.d/a.csv"}};
    for (const auto& n : names)
        EXPECT_EQ(withCsvSuffix(QString::fromUtf8(n.chosen)), QString::fromUtf8(n.saved));
}

// The real save dialog: opens in the documents folder, proposes "<title>.csv", adds ".csv" to a name
// typed without it; the next time it opens where the last file went.
TEST_F(PreviewTest, SaveDialogStartsInDocumentsProposesCsvAndRemembersTheFolder) {
    const QString docs = documentsFolder();
    ASSERT_FALSE(docs.isEmpty());
    // Checks that the user-dirs.dirs override took effect before relying on it.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), docs);
    // No remembered folder, so the first dialog opens in Documents.
    settings::set("LUMA", "SPCQ31", "CsvFolder", "");
    // Loads the Chinese Qt translations that the title and text checks below expect.
    ASSERT_TRUE(installQtChinese());
    const QString other = dir.filePath("other");
    QDir().mkpath(other);

    const struct {
        QString typed;
        QString opensIn;
        QString written;
    } steps[] = {
        {"mine", docs, docs + "/mine.csv"},
        {other + "/second", docs, other + "/second.csv"},
        {"third.csv", other, other + "/third.csv"},
    };
    for (const auto& step : steps) {
        Report report;
        frmPrintSign frm(ctx);
        writeTable(frm, report, "廠商比價表", {"a", "=1+2", "c"});
        QString opened, proposed, title;
        QStringList texts;
        bool sawDialog = false, listView = false;
        // Runs inside the file dialog's own event loop, reads its state, types the name and
        // accepts.
        QTimer::singleShot(0, &frm, [&] {
            auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dlg) return;
            sawDialog = true;
            opened = dlg->directory().absolutePath();
            title = dlg->windowTitle();
            listView = dlg->viewMode() == QFileDialog::List;
            for (QLabel* l : dlg->findChildren<QLabel*>())
                if (l->isVisible()) texts << l->text();
            for (QAbstractButton* b : dlg->findChildren<QPushButton*>())
                if (b->isVisible()) texts << b->text();
            auto* name = dlg->findChild<QLineEdit*>("fileNameEdit");
            // Without Qt's file name field the dialog is rejected. The checks on proposed and
            // opened then fail.
            if (!name) return dlg->reject();
            proposed = name->text();
            name->setText(step.typed);
            QMetaObject::invokeMethod(dlg, "accept");
            // Rejects a dialog still open after accept, so the test cannot hang.
            if (dlg->isVisible()) dlg->reject();
        });
        button(frm, "cmdSaveDoc")->click();
        ASSERT_TRUE(sawDialog);
        EXPECT_EQ(opened, step.opensIn);
        EXPECT_EQ(proposed, "廠商比價表.csv");
        // Qt's own texts in Chinese; no English word, only access-key letters.
        EXPECT_EQ(title, "另存新檔");
        EXPECT_TRUE(listView);
        EXPECT_GE(texts.size(), 4);
        // Once access keys such as "(&S)" are removed, no Latin letter may remain in any visible
        // label or button.
        for (const QString& t : texts)
            EXPECT_FALSE(QString(t)
                             .remove(QRegularExpression("\\(&[A-Z]\\)"))
                             .contains(QRegularExpression("[A-Za-z]")))
                << t.toStdString();
        // The head "=1+2" is written as '=1+2, with a leading apostrophe.
        EXPECT_EQ(readAll(step.written), QByteArray("\xEF\xBB\xBF"
                                                    "a,'=1+2,c\r\n"))
            << step.written.toStdString();
    }
    EXPECT_EQ(errLog(), "");
}

TEST_F(PreviewTest, OpensMaximisedUntilTheUserLeavesItSmaller) {
    // Clearing the saved place starts the test from the maximised default.
    settings::set("LUMA", "SPCQ31", "Place.frmPrintSign", "");
    const QRect chosen(40, 50, 700, 450);
    {
        TestPreview frm(ctx);
        EXPECT_TRUE(frm.windowState() & Qt::WindowMaximized);
        frm.show();
        frm.setWindowState(Qt::WindowNoState);
        frm.setGeometry(chosen);
        QCoreApplication::processEvents();
        frm.hide();  // "離開"
    }
    {
        TestPreview frm(ctx);
        // The second window opens at the normal geometry the first one was left with.
        EXPECT_FALSE(frm.windowState() & Qt::WindowMaximized);
        EXPECT_EQ(frm.geometry(), chosen);
        frm.show();
        frm.setWindowState(Qt::WindowMaximized);
        QCoreApplication::processEvents();
        frm.hide();
    }
    TestPreview frm(ctx);
    // Once a window is left maximised, the next one opens maximised again.
    EXPECT_TRUE(frm.windowState() & Qt::WindowMaximized);
    // Clears the saved place again, so other tests start maximised.
    settings::set("LUMA", "SPCQ31", "Place.frmPrintSign", "");
}

TEST_F(PreviewTest, LiveViewShowsTheFirstPageWhileTheReportIsStillWritten) {
    Report report;
    TestPreview frm(ctx);
    frm.setLiveView(true);
    struct Seen {
        bool visible = false, printable = true;
        int pages = 0;
        QString number;
    };
    std::optional<Seen> early;
    // Records the window's state at the first page shown while the document is still being
    // written.
    QObject::connect(&frm, &frmPrintSign::pageShown, [&](int page) {
        if (early || frm.document().ended()) return;
        early = Seen{frm.isVisible(), button(frm, "cmdPrint")->isEnabled(), frm.document().pageCount(),
                     itemsStartingWith(frm.document().page(page), "頁次:").at(0).text};
    });
    writeSampleReport(frm, report, ctx, 110, Orientation::Portrait, "廠商決價表");
    ASSERT_TRUE(early.has_value());
    EXPECT_TRUE(early->visible);
    EXPECT_FALSE(early->printable);  // printing and saving wait for the whole report
    // At that moment only two pages exist. The number has no total yet, which is filled in once
    // the report ends.
    EXPECT_EQ(early->pages, 2);
    EXPECT_EQ(early->number, "頁次:1");  // the count is not known yet
    // At the end: the count on the page, the buttons back, the page still shown.
    EXPECT_TRUE(button(frm, "cmdPrint")->isEnabled());
    EXPECT_EQ(itemsStartingWith(frm.document().page(1), "頁次:").at(0).text, "頁次:1/3");
    EXPECT_EQ(frm.currentPage(), 1);
    // The exit click is queued so that it runs inside exec().
    QTimer::singleShot(0, [&frm] { button(frm, "cmdExit")->click(); });
    frm.exec();
    EXPECT_FALSE(frm.isVisible());
}

TEST_F(PreviewTest, LiveViewClosedBeforeItsModalShowStaysClosed) {
    Report report;
    TestPreview frm(ctx);
    frm.setLiveView(true);
    bool closed = false;
    // Closes the window at the first page shown, while the report is still being written.
    QObject::connect(&frm, &frmPrintSign::pageShown, [&](int) {
        if (closed) return;
        closed = true;
        button(frm, "cmdExit")->click();
    });
    writeSampleReport(frm, report, ctx, 110);
    ASSERT_TRUE(closed);
    EXPECT_FALSE(frm.isVisible());
    bool shownAgain = false;
    // Every 500 ms the timer records whether the window has reappeared and hides it, so a window
    // exec() showed again cannot block the test.
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        shownAgain = shownAgain || frm.isVisible();
        frm.hide();
    });
    guard.start(500);
    // exec() on a window already closed returns Rejected.
    EXPECT_EQ(frm.exec(), QDialog::Rejected);
    EXPECT_FALSE(shownAgain);
    // Without the live view nothing shows before exec().
    Report plainReport;
    TestPreview plain(ctx);
    writeSampleReport(plain, plainReport, ctx, 110);
    // Writing the report does not show the window unless the live view is on.
    EXPECT_FALSE(plain.isVisible());
}

TEST(PrintFileProposal, TheReportAsPdfInTheLastFolderElseDocumentsElseHome) {
    QTemporaryDir d;
    const QString last = d.filePath("last"), docs = d.filePath("docs"), home = d.filePath("home");
    QDir().mkpath(docs);
    const struct {
        QString lastFolder, docName, want;
    } cases[] = {
        {"", "廠商比價表", docs + "/廠商比價表.pdf"},
        {last, "廠商比價表", docs + "/廠商比價表.pdf"},  // the last folder is gone
        {docs, " 決標效益分析表 ", docs + "/決標效益分析表.pdf"},
        {"", "A/B\\C", docs + "/A_B_C.pdf"},
        {"", "", docs + "/報表輸出.pdf"},
        {"", "..", docs + "/報表輸出.pdf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(printFileProposal(c.lastFolder, docs, home, c.docName), c.want) << c.docName.toStdString();
    QDir().mkpath(last);
    EXPECT_EQ(printFileProposal(last, docs, home, "x"), last + "/x.pdf");
    QDir(docs).removeRecursively();
    // With Documents removed and no last folder, the proposal falls to home.
    EXPECT_EQ(printFileProposal("", docs, home, "x"), home + "/x.pdf");
}

// The print dialog's file starts in Documents, then in the folder last printed to; the printer the
// dialog chooses first stays as it was.
TEST_F(PreviewTest, PrintDialogFileStartsInDocumentsThenTheLastFolder) {
    const QString docs = documentsFolder();
    ASSERT_FALSE(docs.isEmpty());
    // No remembered print folder, so the first dialog proposes a file in Documents.
    settings::set("LUMA", ctx.programName, kPrintFolder, "");
    const QString printed = dir.filePath("printed");
    QDir().mkpath(printed);
    for (const QString& opensIn : {docs, printed}) {
        Report report;
        frmPrintSign frm(ctx);
        writeSampleReport(frm, report, ctx, 10, Orientation::Portrait, "廠商比價表");
        QString proposed;
        bool sawDialog = false;
        QTimer::singleShot(0, &frm, [&] {
            QWidget* dlg = QApplication::activeModalWidget();
            if (!dlg) return;
            sawDialog = true;
            // "filename" and "printers" are the object names of the widgets in Qt's print dialog.
            auto* file = dlg->findChild<QLineEdit*>("filename");
            auto* printers = dlg->findChild<QComboBox*>("printers");
            if (file) proposed = file->text();
            // Reads the proposal and then rejects, in the second round or when either widget is
            // missing.
            if (!file || !printers || opensIn != docs) return (void)QMetaObject::invokeMethod(dlg, "reject");
            // The first time the report goes to a file elsewhere.
            printers->setCurrentIndex(printers->count() - 1);
            file->setText(printed + "/out.pdf");
            QMetaObject::invokeMethod(dlg, "accept");
        });
        button(frm, "cmdSetupPrinter")->click();
        ASSERT_TRUE(sawDialog);
        // Each round proposes the report's title with ".pdf" in the folder expected for that
        // round.
        EXPECT_EQ(proposed, opensIn + "/廠商比價表.pdf");
    }
    EXPECT_TRUE(QFile::exists(printed + "/out.pdf"));
    // The folder of the printed file is remembered under kPrintFolder.
    EXPECT_EQ(settings::get("LUMA", ctx.programName, kPrintFolder), printed);
    // Clears the remembered folder again for other tests.
    settings::set("LUMA", ctx.programName, kPrintFolder, "");
}
