/*
 * Tests the frame frmPrintSign draws around a report: the header line, the title, the print time,
 * the sign line, the page number "頁次:p/n" and the logo, with their positions and alignment in both
 * orientations. The parameterised tests run once per database backend from TestContext, because
 * the header comes from the xxPARAM table. The other tests use a plain DataContext.
 * writeSampleReport fills the report, and frm.document() exposes the laid-out pages for
 * inspection.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "preview_support.h"
#include "testenv.h"

// Parameterised by Backend and instantiated below for each backend through
// SPC_INSTANTIATE_BACKENDS.
class PageFrameTest : public testing::TestWithParam<Backend> {};

TEST_P(PageFrameTest, EveryPageCarriesItsNumberOfTheCount) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    // Three rows fit on one page and 110 rows need three, so both a single page and a count above
    // one are tested.
    for (int rows : {3, 110}) {
        Report report;
        frmPrintSign frm(t.ctx);
        writeSampleReport(frm, report, t.ctx, rows, Orientation::Portrait, "廠商決價表");
        const int n = frm.document().pageCount();
        ASSERT_EQ(n, rows == 3 ? 1 : 3);
        for (int p = 1; p <= n; ++p) {
            // Each page holds exactly one page number with its own number and the total. For
            // example, page 2 of 3 reads "頁次:2/3".
            const auto num = itemsStartingWith(frm.document().page(p), "頁次:");
            ASSERT_EQ(num.size(), 1u);
            EXPECT_EQ(num[0].text, QString("頁次:%1/%2").arg(p).arg(n));
            EXPECT_EQ(itemsStartingWith(frm.document().page(p), "廠商決價表").size(), 1u);
        }
        // Once the report is written, the view stands on the first page.
        EXPECT_EQ(frm.currentPage(), 1);
    }
}

TEST_P(PageFrameTest, HeaderLineIsTheParameterInUpperCaseElseTheCustomerName) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    t.ctx.gvCustName = "大明工業";
    struct Case {
        QString param;  // empty: no row
        QString header, member;
    } cases[] = {
        {"", "大明工業", ""},
        {"acme 採購部 ltd.", "ACME 採購部 LTD.", "ACME 採購部 LTD."},
    };
    for (const Case& c : cases) {
        // Clearing the table in every case keeps the first case free of a row from an earlier run.
        t.exec("DELETE FROM xxPARAM");
        if (!c.param.isEmpty())
            t.exec("INSERT INTO xxPARAM (ParamID, ParamValue) VALUES ('ReportHeader', '" + c.param + "')");
        Report report;
        frmPrintSign frm(t.ctx);
        writeSampleReport(frm, report, t.ctx, 3);
        const Page& p = frm.document().page(1);
        EXPECT_EQ(itemsStartingWith(p, c.header).size(), 1u) << c.header.toStdString();
        EXPECT_EQ(frm.gvReportHeader, c.member);
    }
    // Reading the parameter must log no error in either case.
    EXPECT_EQ(t.errLog(), "");
}

SPC_INSTANTIATE_BACKENDS(PageFrameTest);

TEST(PageFrame, ElementsSitAtTheirPlacesInBothOrientations) {
    DataContext ctx;
    ctx.gvCustName = "大明工業";
    for (Orientation o : {Orientation::Portrait, Orientation::Landscape}) {
        Report report;
        frmPrintSign frm(ctx);
        writeSampleReport(frm, report, ctx, 3, o, "廠商比價表");
        const ReportDocument& d = frm.document();
        const Page& p = d.page(1);
        // The right edge of the body, used for right-aligned items and for the centre.
        const double right = d.pageWidth() - d.marginRight();
        // The bottom of the body. The sign line and the page number sit below it.
        const double foot = d.pageHeight() - d.marginBottom();
        struct Want {
            QString prefix;
            double y;
            TextAlign align;
        } wants[] = {
            {"大明工業", 400, TextAlign::Center},
            {"廠商比價表", 700, TextAlign::Center},
            {"列印時間: ", d.marginTop() - 300, TextAlign::Right},
            {"部門主管:", foot + 150, TextAlign::Left},
            {"頁次:1/1", foot + 600, TextAlign::Right},
        };
        for (const Want& w : wants) {
            const auto found = itemsStartingWith(p, w.prefix);
            ASSERT_EQ(found.size(), 1u) << w.prefix.toStdString();
            const QRectF r = found[0].rect;
            EXPECT_EQ(r.top(), w.y) << w.prefix.toStdString();
            if (w.align == TextAlign::Left) {
                EXPECT_NEAR(r.left(), d.marginLeft(), 0.5);
            }
            if (w.align == TextAlign::Right) {
                EXPECT_NEAR(r.right(), right, 0.5);
            }
            if (w.align == TextAlign::Center) {
                // Centred items are centred between the left and right margins, within half a
                // unit.
                EXPECT_NEAR(r.center().x(), (d.marginLeft() + right) / 2, 0.5);
            }
        }
        // The frame stays in the margins, clear of the body.
        for (const PageItem& it : p.items) {
            // An item counts as frame when it is a picture, starts more than 1 unit above the top
            // margin, or starts below the foot. Every other item must end no lower than the foot,
            // give or take 0.5.
            const bool frame =
                it.kind == PageItem::Picture || it.rect.top() < d.marginTop() - 1 || it.rect.top() > foot;
            if (!frame) {
                EXPECT_LE(it.rect.bottom(), foot + 0.5) << it.text.toStdString();
            }
        }
    }
}

TEST(PageFrame, SignLineIsSeventyCharactersAndAnEmptyTitleStillPrints) {
    DataContext ctx;
    Report report;
    frmPrintSign frm(ctx);
    // The labels with their padding add up to 5 + 29 + 5 + 27 + 4 = 70 characters, so the prefix
    // checked below is the whole line.
    EXPECT_EQ(report.signLine().size(), 70);
    EXPECT_TRUE(report.signLine().startsWith("部門主管:" + QString(29, ' ') + "單位主管:" + QString(27, ' ') +
                                             "製表人:"));
    writeSampleReport(frm, report, ctx, 1);
    const auto& items = frm.document().page(1).items;
    // With no title, an item with empty text is still placed at 700, the title's line.
    EXPECT_TRUE(std::any_of(items.begin(), items.end(),
                            [](const PageItem& it) { return it.text.isEmpty() && it.rect.top() == 700; }));
}

// A file that is no image, a missing file and a directory all fall back to the built-in logo at
// 480×480. The real 40×20 pixel picture comes out at 600×300, 15 units per pixel.
TEST(PageFrame, LogoIsTheFilesPictureOrTheBuiltInOne) {
    QTemporaryDir dir;
    const QString notPicture = dir.filePath("logo.png");
    QFile f(notPicture);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    QImage real(40, 20, QImage::Format_RGB32);
    real.fill(Qt::red);
    const QString picture = dir.filePath("real.png");
    ASSERT_TRUE(real.save(picture));
    struct Case {
        QString file;
        QSizeF size;
    } cases[] = {
        {notPicture, {480, 480}},
        {dir.filePath("missing.png"), {480, 480}},
        {dir.path(), {480, 480}},
        {picture, {600, 300}},
    };
    for (const Case& c : cases) {
        DataContext ctx;
        ctx.gvLogoFile = c.file;
        Report report;
        frmPrintSign frm(ctx);
        writeSampleReport(frm, report, ctx, 1);
        int logos = 0;
        for (const PageItem& it : frm.document().page(1).items) {
            if (it.kind != PageItem::Picture) continue;
            ++logos;
            // The logo's top-left corner is at 800, 500 whichever picture is used.
            EXPECT_EQ(it.rect, QRectF(QPointF(800, 500), c.size)) << c.file.toStdString();
        }
        // Exactly one picture on the page, so a failed load never adds a second one.
        EXPECT_EQ(logos, 1);
    }
}
