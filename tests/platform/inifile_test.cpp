/*
 * Tests readIniValue, which returns one key's value from one section of an INI file, or an empty
 * string when the file, section or key is absent. Each test writes raw bytes to the fixture's
 * temporary directory and reads keys back. Together they cover matching without regard to case,
 * trimming, removal of matching quotes, the 127-character default limit and a larger limit passed
 * by the caller, UTF-8 with a BOM, Big5 and undecodable bytes, NULs and bare carriage returns.
 */
#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "platform/inifile.h"

namespace {
class IniFile : public testing::Test {
  protected:
    // Every call writes to the same file name and truncates it, so a path returned by an earlier
    // call then holds the newest contents.
    QString write(const QByteArray& bytes) {
        const QString path = dir.filePath("VXPARAM.INI");
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(bytes);
        return path;
    }
    // QTemporaryDir deletes the directory and its files when the fixture is destroyed after each
    // test.
    QTemporaryDir dir;
};
}  // namespace

TEST_F(IniFile, FindsKeysIgnoringCaseAndKeepsTheValueRaw) {
    // CustName also appears under [Other], so matching the wrong section would return "wrong".
    // Blanks around the key, the '=' and the value are trimmed, and any '=' or ';' after the first
    // '=' stays part of the value.
    const QString path = write(
        "; comment\r\n[Other]\r\nCustName=wrong\r\n[param]\r\ncustname = 大同公司 "
        "\r\nGCNT=Provider=SQLite;Data "
        "Source=a b;\r\n;DateSep=-\r\nEmpty=\r\n[PARAM2]\r\nCalendar=YY/MM/DD\r\n");
    struct Case {
        const char *section, *key, *expected;
    } cases[] = {
        {"PARAM", "CustName", "大同公司"},
        {"Param", "CUSTNAME", "大同公司"},
        {"PARAM", "GCNT", "Provider=SQLite;Data Source=a b;"},
        {"PARAM", "DateSep", ""},   // commented out
        {"PARAM", "Empty", ""},     // empty value
        {"PARAM", "Calendar", ""},  // only in another section
        {"NoSection", "CustName", ""},
    };
    // The section and key are streamed so that a failure names the case that failed.
    for (const auto& c : cases)
        EXPECT_EQ(readIniValue(path, c.section, c.key), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;
    // A file that does not exist gives an empty string, not an error.
    EXPECT_EQ(readIniValue(dir.filePath("MISSING.INI"), "PARAM", "CustName"), "");
}

TEST_F(IniFile, ValuesInMatchingQuotesLoseThem) {
    // Quotes come off only when the value's first and last characters are the same quote mark. A
    // lone quote (B), an unclosed one (C), mismatched marks (E) and an inner apostrophe (D) stay
    // as written. F keeps its inner quotes, and G's single quotes wrap a double quote.
    const QString path = write(
        "[PARAM]\r\nLogoFile=\"C:\\VX\\logo.bmp\"\r\nCustName = ' 大同公司 ' \r\nA=\"\"\r\nB=\"\r\n"
        "C=\"open\r\nD=it's\r\nE=\"mixed'\r\nF=\"a\" and \"b\"\r\nG='\"'\r\n");
    struct Case {
        const char *key, *expected;
    } cases[] = {
        {"LogoFile", "C:\\VX\\logo.bmp"},
        {"CustName", " 大同公司 "},  // blanks inside the quotes stay
        {"A", ""},
        {"B", "\""},
        {"C", "\"open"},
        {"D", "it's"},
        {"E", "\"mixed'"},
        {"F", "a\" and \"b"},
        {"G", "\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readIniValue(path, "PARAM", c.key), QString::fromUtf8(c.expected)) << c.key;
    // The 127 characters count without the quotes.
    const QByteArray value(130, 'x');
    // The 130 x's lose their quotes first, and the limit then cuts them to 127.
    EXPECT_EQ(readIniValue(write("[PARAM]\nCustName=\"" + value + "\"\n"), "PARAM", "CustName"),
              QString(127, 'x'));
}

TEST_F(IniFile, CutsLongValuesTo127Characters) {
    for (int n : {127, 128, 200, 10000}) {
        const QByteArray value(n, 'x');
        const QString path = write("[PARAM]\nCustName=" + value + "\nNext=1\n");
        EXPECT_EQ(readIniValue(path, "PARAM", "CustName"), QString(qMin(n, 127), 'x')) << n;
        // The sign-in's longer connection strings.
        EXPECT_EQ(readIniValue(path, "PARAM", "CustName", 4096), QString(qMin(n, 4096), 'x')) << n;
        // Next must still be found after a value longer than the limit.
        EXPECT_EQ(readIniValue(path, "PARAM", "Next"), "1") << n;
    }
    // Characters, not bytes: Chinese text is cut at 127 characters too.
    const QString chinese = QString(200, QChar(0x4E2D));
    // 200 copies of U+4E2D take 600 UTF-8 bytes, yet the result is the first 127 characters.
    EXPECT_EQ(readIniValue(write("[PARAM]\nCustName=" + chinese.toUtf8() + "\n"), "PARAM", "CustName"),
              chinese.left(127));
}

TEST_F(IniFile, ReadsUtf8WithBomBig5AndOddBytes) {
    // A UTF-8 byte order mark before the first section header does not hide that section.
    EXPECT_EQ(readIniValue(write("\xEF\xBB\xBF[PARAM]\r\nCustName=中文\r\n"), "PARAM", "CustName"), "中文");
    // 中文 in Big5, as the old workstations wrote it.
    EXPECT_EQ(readIniValue(write("[PARAM]\r\nCustName=\xA4\xA4\xA4\xE5\r\n"), "PARAM", "CustName"), "中文");
    // Bytes that are neither UTF-8 nor Big5 still give the other keys and some text.
    const QString path = write("[PARAM]\r\nCustName=\x80\xFF\x81\r\nDateSep=-\r\n");
    EXPECT_EQ(readIniValue(path, "PARAM", "DateSep"), "-");
    // Only the length is checked: the three undecodable bytes give three characters.
    EXPECT_EQ(readIniValue(path, "PARAM", "CustName").size(), 3);
    // A NUL ends the value.
    EXPECT_EQ(readIniValue(write(QByteArray("[PARAM]\nCustName=ab\0cd\n", 22)), "PARAM", "CustName"), "ab");
}

TEST_F(IniFile, ALoneCarriageReturnEndsALine) {
    // Every line ends in a bare CR except one CRLF. The NUL and cd that follow CustName's CR must
    // not join its value, and the final CR ends Last.
    const QString path = write(QByteArray("[PARAM]\rCustName=ab\r\0cd\r\nNext=1\rLast=x y\r", 41));
    EXPECT_EQ(readIniValue(path, "PARAM", "CustName"), "ab");
    EXPECT_EQ(readIniValue(path, "PARAM", "Next"), "1");
    EXPECT_EQ(readIniValue(path, "PARAM", "Last"), "x y");
}
