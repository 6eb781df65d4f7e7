/*
 * RowBuffer turns delimited lines into rows of a fixed width set by reset, and renders them as CSV
 * bytes or a file. The tests check splitting, padding and cutting to width, the CSV encoding of
 * special cells, writing to a missing folder, and the apostrophe added to formula-like text.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "platform/apperror.h"
#include "report/rowbuffer.h"

TEST(RowBuffer, LinesBecomeRowsOfExactlyNCells) {
    struct Case {
        int n;
        QString line;
        QStringList want;
    } cases[] = {
        {3, "a|b|c;", {"a", "b", "c"}},
        {3, "a|b|c", {"a", "b", "c"}},
        {3, "", {"", "", ""}},
        {5, "1|2|3|4|5|6;", {"1", "2", "3", "4", "5"}},
        {4, "a;b|c;", {"a;b", "c", "", ""}},
        {2, "x||;", {"x", ""}},
    };
    // The terminator is dropped only at the line's end ("a;b" stays one cell); missing cells are
    // padded with empty text and extra ones cut, so "1|2|3|4|5|6;" at width 5 loses "6" and "x||;"
    // at width 2 loses its third empty cell.
    for (const Case& c : cases) {
        RowBuffer b;
        b.reset(c.n);
        b.addLine(c.line, "|", ";");
        ASSERT_EQ(b.rows(), 1);
        EXPECT_EQ(b.row(0), c.want) << c.line.toStdString();
    }
}

TEST(RowBuffer, CsvIsUtf8WithBomCrLfAndQuotedSpecialCells) {
    RowBuffer b;
    b.reset(6);
    b.addLine("代號|物料名稱|單位;", "|", ";");
    b.addLine("", "|", ";");
    b.addLine("A,1|say \"hi\"|two\nlines|plain|5|6|7;", "|", ";");
    // The three-cell header gains three empty cells, the empty line becomes six empty cells (five
    // commas), and the seven-cell line is cut to six; the line break stays inside its quoted cell
    // while rows end with CRLF.
    const QByteArray want = QByteArray("\xEF\xBB\xBF") + QString("代號,物料名稱,單位,,,\r\n").toUtf8() +
                            ",,,,,\r\n" + "\"A,1\",\"say \"\"hi\"\"\",\"two\nlines\",plain,5,6\r\n";
    EXPECT_EQ(b.toCsv(), want);

    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    b.writeCsv(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), want);
    // A path in a missing folder throws AppError.
    EXPECT_THROW(b.writeCsv(dir.filePath("missing/out.csv")), AppError);
}

// Text that a spreadsheet would run as a formula gets a leading apostrophe; numbers stay numbers.
TEST(RowBuffer, CsvCellsThatLookLikeFormulasAreWrittenAsText) {
    const struct {
        QString cell;
        QByteArray field;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+A1", "'+A1"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A2)", "'@SUM(A1:A2)"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"-", "'-"},
        {"-12.5", "-12.5"},
        {"+3", "+3"},
        {"-.5", "-.5"},
        {"-1,234.00", "\"-1,234.00\""},
        {"12-3", "12-3"},
        {"A=1", "A=1"},
        {"", ""},
    };
    // "#" appears in no case, so each cell stays whole. Only a leading "=", "+", "-" or "@"
    // counts, and a signed number such as "-12.5", "+3" or "-.5" is left as is; "-1,234.00" is
    // only quoted for its comma.
    for (const auto& c : cases) {
        RowBuffer b;
        b.reset(1);
        b.addLine(c.cell, "#", ";");
        EXPECT_EQ(b.toCsv(), QByteArray("\xEF\xBB\xBF") + c.field + "\r\n") << c.cell.toStdString();
    }
    // A class typed as "x|=1+2" prints as the heading "大類別:x|=1+2", which the buffer splits at "|".
    RowBuffer b;
    b.reset(2);
    // The line is split at "|" before the guard is applied, so only the second cell gets the
    // apostrophe.
    b.addLine("大類別:x|=1+2", "|", ";");
    EXPECT_EQ(b.toCsv(), QByteArray("\xEF\xBB\xBF") + QString("大類別:x,'=1+2\r\n").toUtf8());
    EXPECT_TRUE(looksLikeFormula("=A1"));
    EXPECT_FALSE(looksLikeFormula("-7"));
}
