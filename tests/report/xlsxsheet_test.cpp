// The spreadsheet writer read back by a real reader (openpyxl, through tests/report/xlsx_cells.py).
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <map>

#include "platform/apperror.h"
#include "report/xlsxsheet.h"
#include "typedreport.h"

namespace {

QJsonObject readBack(const QString& path, const QStringList& how) {
    QProcess p;
    p.start(QStringLiteral(SPC_PYTHON),
            QStringList{SPC_SOURCE_DIR "/tests/report/xlsx_cells.py", path} + how);
    // Waits up to 180 seconds; the JSON on standard output is parsed whatever the exit status, so
    // a failed run shows as the failed expectation below plus missing keys.
    const bool done = p.waitForFinished(180000);
    EXPECT_TRUE(done && p.exitCode() == 0) << p.readAllStandardError().toStdString();
    const QJsonObject o = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    EXPECT_TRUE(o.value("testzip").isNull())
        << "zip entry with a bad CRC: " << o.value("testzip").toString().toStdString();
    // The sheets hold no formulas: nothing to recalculate, so Excel closes an unchanged file without asking.
    EXPECT_FALSE(o.value("recalculates").toBool(true));
    // A missing "outOfOrder" key reads as an empty array and passes.
    EXPECT_TRUE(o.value("outOfOrder").toArray().isEmpty())
        << QJsonDocument(o.value("outOfOrder").toArray()).toJson().toStdString();
    return o;
}

// Cell (row, column) -> [value, number format, bold].
std::map<std::pair<int, int>, QJsonArray> cellsOf(const QJsonObject& o) {
    std::map<std::pair<int, int>, QJsonArray> m;
    for (const QJsonValue& v : o.value("cells").toArray()) {
        const QJsonArray a = v.toArray();
        // Each entry is [row, column, value, format, bold]; a repeated position keeps the last
        // entry.
        m[{a.at(0).toInt(), a.at(1).toInt()}] = QJsonArray{a.at(2), a.at(3), a.at(4)};
    }
    return m;
}

}  // namespace

TEST(XlsxSheetTest, AwkwardTextsReadBackExactly) {
    // XML specials, control characters, escape-like "_x0041_" sequences, surrogate pairs and the
    // noncharacters U+FFFE and U+FFFF, each of which must come back exactly.
    const QString texts[] = {
        QStringLiteral("<&>\"'"),
        QStringLiteral("  leading and trailing  "),
        QStringLiteral("\ttab\nline\rreturn"),
        QString("a") + QChar(0x01) + "b" + QChar(0x1F) + "c" + QChar(0x0B),
        QStringLiteral("_x0041_"),
        QStringLiteral("_x005F_ and _X00a1_ and _x41_"),
        QStringLiteral("供應商比價作業"),
        QStringLiteral("收據 🧾 😀"),
        QString("x") + QChar(0xFFFE) + QChar(0xFFFF) + "y",
        QStringLiteral("]]> </t></is></c>"),
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("texts.xlsx");
    XlsxSheet sheet(path, "texts");
    XlsxStyle bold;
    bold.bold = true;
    // format returns a handle reused for many cells; text also takes a style pointer directly, as
    // at the header row of the next test.
    const XlsxSheet::Format f = sheet.format(bold);
    int row = 0;
    for (const QString& t : texts) {
        sheet.text(row, 0, t);
        // Column 1 passes the same text as UTF-8 bytes with the bold format, so both overloads
        // must produce the same string.
        sheet.text(row, 1, t.toUtf8().constData(), f);
        ++row;
    }
    // An empty text is an empty cell; each byte that is not part of a UTF-8 character becomes U+FFFD.
    sheet.text(row, 0, QString());
    sheet.text(row, 1, "", f);
    // A NUL inside a QString is kept and read back intact.
    sheet.text(row, 3, QString("nul") + QChar(0) + "end");
    // Split into two literals so the "b" is not taken as one more hex digit of "\xFF".
    sheet.text(row, 2,
               "a\xFF"
               "b\xE4\xBE");
    sheet.finish();

    const auto cells = cellsOf(readBack(path, {"cells"}));
    row = 0;
    for (const QString& t : texts) {
        for (int col : {0, 1}) {
            ASSERT_TRUE(cells.count({row, col})) << row << "," << col;
            EXPECT_EQ(cells.at({row, col}).at(0).toString(), t) << row << "," << col;
        }
        EXPECT_FALSE(cells.at({row, 0}).at(2).toBool());
        EXPECT_TRUE(cells.at({row, 1}).at(2).toBool());
        ++row;
    }
    // Both forms of empty text, QString and "", leave no cell at all.
    EXPECT_FALSE(cells.count({row, 0}));
    EXPECT_FALSE(cells.count({row, 1}));
    EXPECT_EQ(cells.at({row, 2}).at(0).toString(), QString::fromUtf8("a\uFFFDb\uFFFD\uFFFD"));
    EXPECT_EQ(cells.at({row, 3}).at(0).toString(), QString("nul") + QChar(0) + "end");
}

TEST(XlsxSheetTest, NumbersReadBackExactly) {
    // Equality below is exact, so each value must be written with enough digits to come back bit
    // for bit: 0.1 + 0.2 is 0.30000000000000004, not 0.3, and the largest double must not overflow
    // when read.
    const double numbers[] = {-1.5, 0.0, 1e-7, 1e15, 0.1 + 0.2, 123456.789, -2.5e-300, 1.7976931348623157e308,
                              7.0};
    QTemporaryDir dir;
    const QString path = dir.filePath("numbers.xlsx");
    XlsxSheet sheet(path, "numbers");
    XlsxStyle twoPlaces;
    // The format holds a quoted literal with a non-ASCII character, which must survive escaping in
    // the file.
    twoPlaces.numberFormat = QStringLiteral("#,##0.00\" ▲\"");
    int row = 0;
    for (const double v : numbers) {
        // A null style reads back as the General format.
        sheet.number(row, 0, v, nullptr);
        sheet.number(row, 1, v, twoPlaces);
        ++row;
    }
    // Numbers Excel cannot hold become its error, not text that breaks the file.
    sheet.number(row, 0, std::numeric_limits<double>::quiet_NaN(), nullptr);
    sheet.number(row, 1, std::numeric_limits<double>::infinity(), nullptr);
    sheet.finish();

    const auto cells = cellsOf(readBack(path, {"cells"}));
    row = 0;
    for (const double v : numbers) {
        ASSERT_TRUE(cells.count({row, 0}) && cells.count({row, 1})) << row;
        EXPECT_EQ(cells.at({row, 0}).at(0).toDouble(), v) << row;
        EXPECT_EQ(cells.at({row, 0}).at(1).toString(), "General");
        EXPECT_EQ(cells.at({row, 1}).at(0).toDouble(), v) << row;
        EXPECT_EQ(cells.at({row, 1}).at(1).toString(), QStringLiteral("#,##0.00\" ▲\""));
        ++row;
    }
    EXPECT_EQ(cells.at({row, 0}).at(0).toString(), "#NUM!");
    EXPECT_EQ(cells.at({row, 1}).at(0).toString(), "#NUM!");
}

TEST(XlsxSheetTest, CellsInAnyOrderAndSettingsAfterTheRows) {
    QTemporaryDir dir;
    const QString path = dir.filePath("order.xlsx");
    // Quotes and brackets in the name are removed: it reads back as "報表1".
    XlsxSheet sheet(path, "'報表[1]'");
    XlsxStyle head;
    head.bold = head.border = head.wrap = true;
    head.fill = qRgb(255, 255, 0);
    // Within a row, columns may arrive in any order; the reader's order check in readBack still
    // passes.
    for (const int c : {3, 1, 0, 2}) sheet.text(0, c, QString(QChar('a' + c)), &head);
    // A cell written twice keeps the last value.
    sheet.number(1, 2, 1, nullptr);
    sheet.number(1, 0, 2, nullptr);
    sheet.number(1, 2, 3, nullptr);
    XlsxStyle day;
    day.numberFormat = QStringLiteral("yyyy/mm/dd");
    const XlsxSheet::Format f = sheet.format(day);
    sheet.date(3, 3, 1899, 12, 31, f);  // before Excel's first day: text
    // 1900-01-01 and 1900-03-01 lie on either side of Excel's nonexistent 1900-02-29, and both
    // must read back as their own calendar day.
    sheet.date(3, 0, 2024, 2, 29, f);
    sheet.date(3, 2, 1900, 1, 1, f);
    sheet.date(3, 1, 1900, 3, 1, f);
    // A row left cannot be written again; the limits hold.
    EXPECT_THROW(sheet.text(2, 0, "late"), AppError);
    // kMaxColumns is one past the last column index, like kMaxRows for rows.
    EXPECT_THROW(sheet.text(3, XlsxSheet::kMaxColumns, "wide"), AppError);
    try {
        sheet.text(XlsxSheet::kMaxRows, 0, "long");
        ADD_FAILURE() << "a row past the limit";
    } catch (const AppError& e) {
        EXPECT_TRUE(e.description().startsWith("報表超過試算表的列數上限 1048576")) << e.what();
    }
    // Excel's longest text, counted in UTF-16 units as Excel counts; a refused cell leaves the row as it was.
    EXPECT_THROW(sheet.text(3, 4, QStringLiteral("🧾").repeated(16384).toUtf8().constData()), AppError);
    sheet.text(3, 4, QString(32767, QChar('x')));
    // What comes before the rows in the file, given after them.
    sheet.column(0, 1500);
    sheet.column(1, 3000, true);
    // 10 twips is raised to two characters: 2 × 7 + 5 = 19 pixels, 19 / 7 × 256 ≈ 694.86, kept as
    // 694 / 256 = 2.7109375. Column B: 3000 twips = 200 + 5 pixels, 205 / 7 × 256 ≈ 7497.1, kept
    // as 7497 / 256.
    sheet.column(2, 10);  // at least two characters
    sheet.filter(0, 0, 3, 3);
    // Freezing below row 0 puts the pane's top-left cell at A2; repeating row 0 gives print titles
    // "$1:$1".
    sheet.freezeBelow(0);
    sheet.repeatOnPrintedPages(0);
    sheet.setUpPage(Orientation::Landscape, QSizeF(12240, 15840), "A&B <價>");
    sheet.finish();
    // After finish only the target file is left in the folder, with no hidden part.
    EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QFileInfo(path).fileName()});

    const QJsonObject o = readBack(path, {"cells"});
    const auto cells = cellsOf(o);
    for (const int c : {0, 1, 2, 3}) {
        EXPECT_EQ(cells.at({0, c}).at(0).toString(), QString(QChar('a' + c)));
        EXPECT_TRUE(cells.at({0, c}).at(2).toBool());
    }
    EXPECT_EQ(cells.at({1, 0}).at(0).toDouble(), 2);
    EXPECT_EQ(cells.at({1, 2}).at(0).toDouble(), 3);
    EXPECT_FALSE(cells.at({1, 0}).at(2).toBool());
    EXPECT_FALSE(cells.count({2, 0}));
    EXPECT_EQ(cells.at({3, 0}).at(0).toString(), "date 2024-02-29");
    EXPECT_EQ(cells.at({3, 0}).at(1).toString(), "yyyy/mm/dd");
    EXPECT_EQ(cells.at({3, 1}).at(0).toString(), "date 1900-03-01");
    EXPECT_EQ(cells.at({3, 2}).at(0).toString(), "date 1900-01-01");
    EXPECT_EQ(cells.at({3, 3}).at(0).toString(), "1899/12/31");
    EXPECT_EQ(cells.at({3, 4}).at(0).toString(), QString(32767, QChar('x')));
    EXPECT_EQ(o.value("sheet").toString(), "報表1");
    EXPECT_EQ(o.value("title").toString(), "A&B <價>");
    EXPECT_EQ(o.value("header").toString(), "A&&B <價>");  // "&" doubled is the page head's "&"
    EXPECT_EQ(o.value("freeze").toString(), "A2");
    EXPECT_EQ(o.value("filter").toString(), "A1:D4");
    EXPECT_EQ(o.value("printTitles").toString(), "$1:$1");
    EXPECT_EQ(o.value("orientation").toString(), "landscape");
    EXPECT_EQ(o.value("paper").toInt(), 1);  // letter
    EXPECT_TRUE(o.value("fitToPage").toBool());
    // fitToHeight 0 with fitToPage fits the width only, leaving the page count unbounded.
    EXPECT_EQ(o.value("fitToHeight").toInt(-1), 0);
    // Widths as Excel keeps them: characters of 7 pixels plus 5 pixels, in 256ths.
    const QJsonObject cols = o.value("columns").toObject();
    EXPECT_EQ(cols.value("A").toArray(), (QJsonArray{15.0, false}));  // 1500 twips: 100 + 5 pixels
    EXPECT_EQ(cols.value("B").toArray(), (QJsonArray{29.28515625, true}));
    EXPECT_EQ(cols.value("C").toArray(), (QJsonArray{2.7109375, false}));
}

TEST(XlsxSheetTest, AFileBeingReplacedStaysAsItWasUntilFinish) {
    QTemporaryDir dir;
    const QString path = dir.filePath("r.xlsx");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    {
        // This sheet is destroyed without finish: the old bytes must stay, and no other file may
        // be left.
        XlsxSheet sheet(path, "r");
        sheet.text(0, 0, "new");
        EXPECT_EQ(readAll(path), "old");
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    XlsxSheet sheet(path, "r");
    sheet.text(0, 0, "new");
    // Only finish replaces the old file, again leaving no second file in the folder.
    sheet.finish();
    const auto cells = cellsOf(readBack(path, {"cells"}));
    EXPECT_EQ(cells.at({0, 0}).at(0).toString(), "new");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
}

TEST(XlsxSheetTest, SheetFarBiggerThanTheDeflateBuffersReadsBack) {
    // Enough rows that the compressed data passes through the deflate buffers many times; the file
    // is over 1 MiB (checked below).
    constexpr int kRows = 200000;
    QTemporaryDir dir;
    const QString path = dir.filePath("big.xlsx");
    {
        XlsxSheet sheet(path, "big");
        XlsxStyle day;
        day.numberFormat = QStringLiteral("yyyy/mm/dd");
        const XlsxSheet::Format f = sheet.format(day);
        for (int r = 0; r < kRows; ++r) {
            sheet.number(r, 0, r * 0.5, nullptr);
            sheet.text(r, 1,
                       QStringLiteral("行%1 %2").arg(r, 6, 10, QChar('0')).arg(r * 7919 % 100003, 0, 16));
            sheet.date(r, 2, 2024, 1 + r % 12, 1 + r % 28, f);
        }
        sheet.freezeBelow(0);
        sheet.finish();
    }
    EXPECT_GT(QFileInfo(path).size(), 1 << 20);
    // In "rows" mode the reader reports the row count and lists problems under "bad", which must
    // be empty.
    const QJsonObject o = readBack(path, {"rows", QString::number(kRows)});
    EXPECT_EQ(o.value("rows").toInt(), kRows);
    EXPECT_TRUE(o.value("bad").toArray().isEmpty())
        << QJsonDocument(o.value("bad").toArray()).toJson().toStdString();
}
