#include <gtest/gtest.h>

#include <QMap>
#include <QRegularExpression>
#include <map>
#include <numeric>

#include "report/cellpool.h"
#include "report/report.h"
#include "report/reportdocument.h"
#include "report/reportoutput.h"

namespace {
QStringList pageTexts(const Page& p) {
    QStringList out;
    for (const PageItem& it : p.items)
        if (it.kind == PageItem::Text) out << it.text;
    return out;
}

// A table of `rows` rows under one heading line, with "|" and ";" as the reports write it.
void buildTable(ReportDocument& d, int rows, Orientation o = Orientation::Portrait) {
    d.setOrientation(o);
    d.setSeparators("|", ";");
    d.startDoc();
    d.setFontSize(12);
    d.addLine("報價有效日期:2024/03/01～2024/03/31");
    d.addGap(200);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(10);
    d.addTable("<900|<2500|<800|<3000|>900;", "代號|物料名稱|單位|規格|單價;", QColor(255, 255, 0));
    for (int i = 1; i <= rows; ++i)
        d.addTableRow(QString("A%1|不鏽鋼螺絲|PCS|M3x10|%2;").arg(i, 4, 10, QChar('0')).arg(i * 1.5));
    d.endDoc();
}
}  // namespace

TEST(TableFormat, ParsesAlignmentWidthAndOneLineFlag) {
    struct Case {
        QString format;
        std::vector<std::tuple<TextAlign, double, bool>> want;
    } cases[] = {
        {"<900|<2500|<800|<3000|>900;",
         {{TextAlign::Left, 900, false},
          {TextAlign::Left, 2500, false},
          {TextAlign::Left, 800, false},
          {TextAlign::Left, 3000, false},
          {TextAlign::Right, 900, false}}},
        {"<1000|<2000|^800|>1000~|>1000~;",
         {{TextAlign::Left, 1000, false},
          {TextAlign::Left, 2000, false},
          {TextAlign::Center, 800, false},
          {TextAlign::Right, 1000, true},
          {TextAlign::Right, 1000, true}}},
        {"<1200~|>1000", {{TextAlign::Left, 1200, true}, {TextAlign::Right, 1000, false}}},
    };
    for (const Case& c : cases) {
        const auto cols = parseTableFormat(c.format, "|", ";");
        ASSERT_EQ(cols.size(), c.want.size()) << c.format.toStdString();
        for (size_t i = 0; i < cols.size(); ++i) {
            EXPECT_EQ(cols[i].align, std::get<0>(c.want[i])) << c.format.toStdString() << " col " << i;
            EXPECT_EQ(cols[i].width, std::get<1>(c.want[i])) << c.format.toStdString() << " col " << i;
            EXPECT_EQ(cols[i].oneLine, std::get<2>(c.want[i])) << c.format.toStdString() << " col " << i;
        }
    }
}

TEST(TextWrap, BreaksAtLineFeedsBlanksOrBetweenCharacters) {
    TextMeasurer m;
    const FontSpec f{"標楷體", 10, false};
    const double zi = m.width(f, u"字");
    struct Case {
        QString text;
        double maxWidth;
        QStringList want;
    } cases[] = {
        {"", 1000, {""}},
        {"一二三", zi * 3.5, {"一二三"}},
        {"一二三四五", zi * 2.5, {"一二", "三四", "五"}},
        {"a\nb", 5000, {"a", "b"}},
        {"a\r\n\r\nb", 5000, {"a", "", "b"}},
        {"alpha beta", m.width(f, u"alpha be"), {"alpha", "beta"}},
        // A range of two dates breaks after its "-", not inside a date; a sign is no break.
        {"04/01/01-04/03/31", m.width(f, u"04/01/01-04/0"), {"04/01/01-", "04/03/31"}},
        {"期間:2024/01/01-2024/01/31",
         m.width(f, u"期間:2024/01/01-2024"),
         {"期間:2024/01/01-", "2024/01/31"}},
        {"x -5", m.width(f, u"x -"), {"x", "-5"}},
        {"-125", m.width(f, u"-1"), {"-1", "25"}},
        {"一", 1, {"一"}},  // at least one character a line
    };
    for (const Case& c : cases) {
        QStringList got;
        for (const auto& l : m.wrap(f, c.text, c.maxWidth)) got << c.text.mid(l.start, l.length);
        EXPECT_EQ(got, c.want) << c.text.toStdString();
    }
}

TEST(ReportLayout, TableBreaksBetweenRowsAndRepeatsItsTitleRow) {
    ReportDocument d;
    buildTable(d, 150);
    ASSERT_GE(d.pageCount(), 3);
    const double bottom = d.pageHeight() - d.marginBottom();
    int rowsSeen = 0;
    for (int p = 1; p <= d.pageCount(); ++p) {
        const QStringList t = pageTexts(d.page(p));
        // Every page starts its part of the table with the title row.
        const int title = int(t.indexOf("代號"));
        ASSERT_GE(title, 0) << "page " << p;
        EXPECT_EQ(t.mid(title, 5), QStringList({"代號", "物料名稱", "單位", "規格", "單價"}));
        EXPECT_EQ(t.count("代號"), 1);
        rowsSeen += int(t.filter("不鏽鋼螺絲").size());
        for (const PageItem& it : d.page(p).items) {
            EXPECT_GE(it.rect.top(), d.marginTop() - 0.5) << "page " << p;
            EXPECT_LE(it.rect.bottom(), bottom + 0.5) << "page " << p;
        }
        // A page ends only because the next row would not have fitted.
        if (p < d.pageCount()) {
            double lowest = 0, rowHeight = 0;
            for (const PageItem& it : d.page(p).items)
                if (it.kind == PageItem::Frame)
                    lowest = std::max(lowest, it.rect.bottom()), rowHeight = it.rect.height();
            EXPECT_GT(lowest + rowHeight, bottom);
        }
    }
    EXPECT_EQ(rowsSeen, 150);
    // The title row alone is shaded, once per page.
    int fills = 0;
    for (int p = 1; p <= d.pageCount(); ++p)
        for (const PageItem& it : d.page(p).items) fills += it.kind == PageItem::Fill;
    EXPECT_EQ(fills, 5 * d.pageCount());
}

TEST(ReportLayout, CentredTableAndColumnAlignment) {
    ReportDocument d;
    buildTable(d, 1);
    const Page& p = d.page(1);
    double left = 1e9, right = 0;
    for (const PageItem& it : p.items)
        if (it.kind == PageItem::Frame)
            left = std::min(left, it.rect.left()), right = std::max(right, it.rect.right());
    EXPECT_NEAR(right - left, 8100, 0.5);
    EXPECT_NEAR(left - d.marginLeft(), d.pageWidth() - d.marginRight() - right, 0.5);
    // The price column is right-aligned: its text ends at the cell's inner right edge.
    for (const PageItem& it : p.items)
        if (it.text == "1.5") {
            EXPECT_NEAR(it.rect.right(), right - ReportDocument::cellPadX, 0.5);
        }
}

TEST(ReportLayout, LongCellsWrapInsideTheirColumnUnlessFlaggedOneLine) {
    ReportDocument d;
    d.setSeparators("|", ";");
    d.startDoc();
    const QString longText = "這是一段很長很長的物料規格說明文字需要換行";
    d.addTable("<1200~|<1200;", "廠商|規格;");
    d.addTableRow(longText + "|" + longText + ";");
    d.endDoc();
    int clipped = 0, wrapped = 0;
    for (const PageItem& it : d.page(1).items) {
        if (it.kind != PageItem::Text || it.text == "廠商" || it.text == "規格") continue;
        if (it.clip) {
            ++clipped;
            // Cut at a character: the whole characters that fit, and not one more.
            const double inner = 1200 - 2 * ReportDocument::cellPadX;
            const FontSpec& f = d.fonts().at(it.font);
            EXPECT_TRUE(longText.startsWith(it.text) && it.text.size() < longText.size());
            EXPECT_LE(d.measurer().width(f, it.text), inner);
            EXPECT_GT(d.measurer().width(f, longText.left(it.text.size() + 1)), inner);
            EXPECT_NEAR(it.rect.width(), inner, 0.5);
        } else {
            ++wrapped;
            EXPECT_LE(it.rect.right(), d.marginLeft() + 2400 - ReportDocument::cellPadX + 0.5);
        }
    }
    EXPECT_EQ(clipped, 1);
    EXPECT_GT(wrapped, 1);
}

TEST(ReportLayout, LandscapeSwapsThePageAndLinesFollowAlignment) {
    ReportDocument d;
    const QSizeF paper = d.paperSize();
    d.setOrientation(Orientation::Landscape);
    EXPECT_EQ(d.pageWidth(), paper.height());
    EXPECT_EQ(d.pageHeight(), paper.width());
    d.startDoc();
    struct Case {
        TextAlign align;
        QString text;
    } cases[] = {{TextAlign::Left, "左"},
                 {TextAlign::Center, "中間"},
                 {TextAlign::Right, "右邊"},
                 {TextAlign::Justify, "齊行"}};
    for (const Case& c : cases) {
        d.setAlignment(c.align);
        d.addLine(c.text);
    }
    d.endDoc();
    const double right = d.pageWidth() - d.marginRight();
    for (const PageItem& it : d.page(1).items) {
        if (it.text == "左" || it.text == "齊行") {
            EXPECT_NEAR(it.rect.left(), d.marginLeft(), 0.5);
        } else if (it.text == "右邊") {
            EXPECT_NEAR(it.rect.right(), right, 0.5);
        } else if (it.text == "中間") {
            EXPECT_NEAR(it.rect.center().x(), (d.marginLeft() + right) / 2, 0.5);
        }
    }
}

TEST(ReportLayout, GapsMoveDownAndAnEmptyDocumentHasOnePage) {
    ReportDocument d;
    d.startDoc();
    d.addLine("一");
    const double y = d.currentY();
    d.addGap(200);
    EXPECT_EQ(d.currentY(), y + 200);
    d.addLine("二");
    d.endDoc();
    EXPECT_EQ(d.page(1).items[1].rect.top(), y + 200);

    ReportDocument empty;
    empty.startDoc();
    empty.endDoc();
    EXPECT_EQ(empty.pageCount(), 1);
    EXPECT_EQ(ReportDocument().pageCount(), 0);
}

TEST(ReportLayout, PagesGrowWhileWritingAndLookTheSameWhenAskedAgain) {
    ReportDocument d;
    std::vector<int> done;
    d.setPageDoneHandler([&done](int page) { done.push_back(page); });
    d.setSeparators("|", ";");
    d.startDoc();
    d.addTable("<900|<2500;", "代號|名稱;");
    std::vector<QStringList> firstSeen;
    for (int i = 1; i <= 150; ++i) {
        d.addTableRow(QString("A%1|品名 %1;").arg(i));
        // A page is complete once the next has begun; its content no longer changes.
        if (d.pageCount() > int(firstSeen.size()) + 1)
            firstSeen.push_back(pageTexts(d.page(int(firstSeen.size()) + 1)));
    }
    d.endDoc();
    ASSERT_GE(d.pageCount(), 3);
    std::vector<int> want(size_t(d.pageCount()));
    std::iota(want.begin(), want.end(), 1);
    EXPECT_EQ(done, want);
    ASSERT_EQ(int(firstSeen.size()), d.pageCount() - 1);
    for (int p = 1; p < d.pageCount(); ++p) EXPECT_EQ(pageTexts(d.page(p)), firstSeen[size_t(p - 1)]) << p;
    EXPECT_EQ(pageTexts(d.page(d.pageCount())).last(), "品名 150");
    EXPECT_THROW(d.page(d.pageCount() + 1), std::out_of_range);
}

TEST(ReportLayout, FrameTextsKnowThePageAndTheCount) {
    ReportDocument d;
    d.startDoc();
    for (int i = 0; i < 120; ++i) d.addLine(QString("第%1行").arg(i));
    d.addFrameText([](int page, int count) { return QString("%1/%2").arg(page).arg(count); }, FontSpec{},
                   TextAlign::Right, 100, 1000, 5000);
    d.endDoc();
    ASSERT_GE(d.pageCount(), 2);
    const Page last = d.page(d.pageCount());
    EXPECT_EQ(last.items.back().text, QString("%1/%1").arg(d.pageCount()));
    EXPECT_NEAR(last.items.back().rect.right(), 5000, 0.5);
    d.clearFrame();
    EXPECT_NE(d.page(1).items.back().text, QString("1/%1").arg(d.pageCount()));
}

TEST(CellPool, EachTextOnceWithItsNumber) {
    CellPool pool;
    EXPECT_EQ(pool.intern(u""), 0u);
    const std::uint32_t a = pool.intern(u"永豐五金");
    const std::uint32_t b = pool.intern(u"個");
    EXPECT_NE(a, b);
    EXPECT_EQ(pool.intern(QString("永豐") + "五金"), a);
    EXPECT_EQ(pool.text(a), u"永豐五金");
    // Many texts and one longer than a block stay whole and findable.
    const QString longText(100000, QChar(u'長'));
    const std::uint32_t l = pool.intern(longText);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 30000; ++i) ids.push_back(pool.intern(QString("S%1").arg(i)));
    for (int i = 0; i < 30000; i += 997) EXPECT_EQ(pool.text(ids[size_t(i)]), QString("S%1").arg(i));
    EXPECT_EQ(pool.intern(longText), l);
    EXPECT_EQ(pool.text(l).size(), 100000);
    EXPECT_EQ(pool.intern(u"個"), b);
    EXPECT_EQ(pool.size(), 30004u);
}

// ---- tables wider than the page ----

namespace {
// Report A's shape: code, name, unit and spec, `suppliers` price columns and the winner, `rows`
// rows, on landscape A4; every price cell a text of its own ("row.supplier"), a heading line
// above and a total line below.
void writeWideReport(Report& r, int suppliers, int rows) {
    r.setTitle("廠商比價表");
    r.setSignLine("核准:　　　　審核:　　　　經辦:");
    r.setCsvColumns(50);
    r.setOrientation(Orientation::Landscape);
    r.setFontSize(12);
    r.addLine("報價有效日期:2024/02/01～2024/02/29");
    r.addGap(200);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(10);
    ReportTable t;
    t.titleShade = QColor(255, 255, 0);
    t.repeatColumns = 2;
    t.columns = {{"代號", {TextAlign::Left, 900}, CellKind::Text, {}},
                 {"物料名稱", {TextAlign::Left, 2200}, CellKind::Text, {}},
                 {"單位", {TextAlign::Left, 600}, CellKind::Text, {}},
                 {"規格", {TextAlign::Left, 1500}, CellKind::Text, {}}};
    for (int s = 1; s <= suppliers; ++s)
        t.columns.push_back({QString("廠商%1").arg(s), {TextAlign::Right, 950}, CellKind::Number, {}});
    t.columns.push_back({"決標廠商", {TextAlign::Left, 1100}, CellKind::Text, {}});
    r.addTable(t);
    for (int i = 1; i <= rows; ++i) {
        QStringList cells{QString("H%1").arg(i, 5, 10, QChar('0')), QString("物料%1").arg(i), "PCS",
                          QString("規格%1").arg(i)};
        for (int s = 1; s <= suppliers; ++s) cells << QString("%1.%2").arg(i).arg(s, 2, 10, QChar('0'));
        cells << QString("得標%1").arg(i);
        r.addRow(cells);
    }
    r.addGap(200);
    r.setAlignment(TextAlign::Left);
    r.addLine("合計 " + QString::number(rows) + " 項");
    r.end();
}

// On which pages each text stands.
QMap<QString, QList<int>> pagesOfTexts(const ReportDocument& d) {
    QMap<QString, QList<int>> at;
    for (int p = 1; p <= d.pageCount(); ++p)
        for (const QString& t : pageTexts(d.page(p))) at[t] << p;
    return at;
}
}  // namespace

// A table wider than the page continues on further sheets with the item's code and name repeated:
// every cell is on paper once, inside the margins, and the sheets count every page.
TEST(WideTable, EveryCellPrintsOnceWithTheItemColumnsOnEverySheet) {
    for (const int suppliers : {1, 5, 8, 12, 30}) {
        SCOPED_TRACE(suppliers);
        const int rows = 70;
        Report r;
        writeWideReport(r, suppliers, rows);
        ReportDocument d;
        writeDocument(r, d);
        const double total = 900 + 2200 + 600 + 1500 + suppliers * 950 + 1100;
        const int slices = d.tableSlices(0);
        EXPECT_EQ(slices > 1, total > d.pageWidth() - 2 * ReportDocument::paperEdge);
        EXPECT_EQ(d.pageCount() % slices, 0);
        const QMap<QString, QList<int>> at = pagesOfTexts(d);
        for (int i = 1; i <= rows; ++i) {
            const QString code = QString("H%1").arg(i, 5, 10, QChar('0'));
            // The code and name on each sheet of its band: consecutive pages, one per slice.
            const QList<int> codePages = at.value(code);
            ASSERT_EQ(codePages.size(), slices) << code.toStdString();
            EXPECT_EQ(codePages.last() - codePages.first(), slices - 1);
            EXPECT_EQ(at.value(QString("物料%1").arg(i)), codePages);
            // Every other cell once, on a sheet of the row's band.
            QStringList others{"PCS", QString("規格%1").arg(i), QString("得標%1").arg(i)};
            for (int s = 1; s <= suppliers; ++s) others << QString("%1.%2").arg(i).arg(s, 2, 10, QChar('0'));
            for (const QString& cell : others.mid(1)) {
                ASSERT_EQ(at.value(cell).size(), 1) << cell.toStdString();
                EXPECT_TRUE(codePages.contains(at.value(cell).first())) << cell.toStdString();
            }
        }
        // Every supplier's title, once per band.
        for (int s = 1; s <= suppliers; ++s)
            EXPECT_EQ(at.value(QString("廠商%1").arg(s)).size(), d.pageCount() / slices) << s;
        // The heading and the total once; the sign-off line and "頁次:n/N" on every sheet.
        EXPECT_EQ(at.value("報價有效日期:2024/02/01～2024/02/29"), QList<int>{1});
        EXPECT_EQ(at.value("合計 70 項").size(), 1);
        EXPECT_EQ(at.value("核准:　　　　審核:　　　　經辦:").size(), d.pageCount());
        for (int p = 1; p <= d.pageCount(); ++p) {
            EXPECT_EQ(at.value(QString("頁次:%1/%2").arg(p).arg(d.pageCount())), QList<int>{p});
            const Page page = d.page(p);
            const QStringList texts = pageTexts(page);
            // Each sheet's part of the table begins with the item columns' titles.
            const qsizetype title = texts.indexOf("代號");
            ASSERT_GE(title, 0) << "page " << p;
            EXPECT_EQ(texts.value(title + 1), "物料名稱") << "page " << p;
            // Nothing of the table off the printable part of the paper; a cut table between the margins.
            const bool cut = slices > 1;
            const double left = cut ? d.marginLeft() : ReportDocument::paperEdge;
            const double right = d.pageWidth() - (cut ? d.marginRight() : ReportDocument::paperEdge);
            for (const PageItem& it : page.items) {
                if (it.kind != PageItem::Frame) continue;
                EXPECT_GE(it.rect.left(), left - 0.5) << "page " << p;
                EXPECT_LE(it.rect.right(), right + 0.5) << "page " << p;
            }
        }
    }
}

// The preview shows pages as they are written: each page is told complete once, in order, and
// looks the same afterwards; the sheets of one band hold the same rows at the same heights.
TEST(WideTable, SheetsOfABandAreCompleteTogetherAndLineUp) {
    Report r;
    ReportDocument d;
    std::vector<int> done;
    std::map<int, QStringList> seen;
    // The page's own texts; the frame's page number gains its count when the document ends.
    const auto body = [&d](int page) {
        return pageTexts(d.page(page)).filter(QRegularExpression("^(?!頁次:)"));
    };
    d.setPageDoneHandler([&](int page) {
        done.push_back(page);
        seen[page] = body(page);
    });
    ReportDocumentWriter w(r, d);
    r.setFollower([&w] { w.catchUp(); });
    writeWideReport(r, 12, 100);
    ASSERT_TRUE(d.ended());
    const int slices = d.tableSlices(0);
    ASSERT_EQ(slices, 2);
    ASSERT_GE(d.pageCount(), 3 * slices);
    std::vector<int> want(size_t(d.pageCount()));
    std::iota(want.begin(), want.end(), 1);
    EXPECT_EQ(done, want);
    for (int p = 1; p <= d.pageCount(); ++p) EXPECT_TRUE(body(p) == seen[p]) << p;
    // Pages 1 and 2 are the two slices of the first rows: the same codes at the same heights.
    const auto codeTops = [&d](int page) {
        std::vector<std::pair<QString, double>> tops;
        for (const PageItem& it : d.page(page).items)
            if (it.kind == PageItem::Text && it.text.startsWith('H') && it.text.size() == 6)
                tops.emplace_back(it.text, it.rect.top());
        return tops;
    };
    EXPECT_FALSE(codeTops(1).empty());
    EXPECT_EQ(codeTops(1), codeTops(2));
    EXPECT_EQ(codeTops(3), codeTops(4));
    EXPECT_NE(codeTops(1), codeTops(3));
}

// The repeated columns give way when they would leave no room for the widest other column; a
// column wider than the page is a sheet of its own; a table that fits is one slice as before.
TEST(WideTable, RepeatedColumnsLeaveRoomAndFittingTablesStayWhole) {
    struct Case {
        std::vector<double> widths;
        int repeat;
        int slices;
    } cases[] = {
        {{900, 2500, 800, 3000, 900}, 2, 1},
        {{3000, 3000, 3000, 3000, 3000, 3000}, 2, 2},
        {{6000, 6000, 5000, 5000}, 2, 3},  // the two together leave no room: one repeats
        {{1000, 30000, 1000}, 1, 3},       // none repeats; the wide one on a sheet of its own
        // A little wider than the margins but on the printable paper: whole, where it stood or
        // moved to the middle of the paper.
        {{2000, 2000, 2000, 2000, 2000, 2000, 2000}, 2, 1},
        {{15000, 1000}, 1, 1},
    };
    for (const Case& c : cases) {
        ReportDocument d;
        d.setOrientation(Orientation::Landscape);
        d.setSeparators("|", ";");
        d.startDoc();
        std::vector<ColumnSpec> cols;
        QStringList titles, row;
        for (size_t i = 0; i < c.widths.size(); ++i) {
            cols.push_back({TextAlign::Left, c.widths[i], true});
            titles << QString("T%1").arg(i);
            row << QString("C%1").arg(i);
        }
        d.addTable(cols, titles, std::nullopt, c.repeat);
        d.addTableRow(row.join('|') + ';');
        d.endDoc();
        SCOPED_TRACE(titles.size());
        EXPECT_EQ(d.tableSlices(0), c.slices);
        EXPECT_EQ(d.pageCount(), c.slices);
        const QMap<QString, QList<int>> at = pagesOfTexts(d);
        for (const QString& t : row) EXPECT_FALSE(at.value(t).isEmpty()) << t.toStdString();
        if (c.slices == 1) {
            for (const PageItem& it : d.page(1).items) {
                EXPECT_GE(it.rect.left(), ReportDocument::paperEdge - 0.5);
                EXPECT_LE(it.rect.right(), d.pageWidth() - ReportDocument::paperEdge + 0.5);
            }
        }
    }
}
