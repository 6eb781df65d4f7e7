/*
 * Checks the conversions that turn stored values into display text, saved date text and SQL
 * literals. Dates go through DBDateDisp for display, through dateAddSep and then DBDateSave for
 * typed input, and through QuotDate for the literal. One table of typed dates ties the save path
 * to the literal the SQL uses, both in memory and against a live database. String quoting is
 * checked for each dialect, and plainNumber is compared with a printf-based reference over many
 * random values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "data/connection.h"
#include "data/conversions.h"
#include "testenv.h"

namespace {
// Builds a context with only the calendar form, the date separator and the dialect's date quote
// set. Every other field keeps its default, so tests that need a dialect type set it themselves.
DataContext context(const QString& calendar, const QString& sep = "/", const QString& quote = "'") {
    DataContext c;
    c.gvCalendar = calendar;
    c.gvDateSep = sep;
    c.dialect.dateQuote = quote;
    return c;
}
// Shared date for several tables. The CC forms show it as year 113, which is 2024 less 1911; the
// 1913 case below gives 02 the same way.
const QDate may17(2024, 5, 17);
}  // namespace

// Each case gives a display form, a separator and a value. The expected text shows that the time
// part of a datetime or a string is dropped and that single-digit month and day are padded. Empty,
// null, impossible and unparsable values all show as empty text.
TEST(DBDateDisp, EveryFormShowsTheDateOnly) {
    struct Case {
        const char* form;
        const char* sep;
        QVariant value;
        const char* expected;
    } cases[] = {
        {"YYYY/MM/DD", "/", may17, "2024/05/17"},
        {"YYYY/MM/DD", "-", QDateTime(may17, QTime(14, 3, 7)), "2024-05-17"},
        {"YY/MM/DD", "/", "2024/05/17 23:59:59", "24/05/17"},
        {"CC/MM/DD", "/", may17, "113/05/17"},
        {"CC/MM/DD", ".", QDate(1913, 2, 3), "02.02.03"},
        {"CCMMDD", "/", may17, "1130517"},
        {"YYMMDD", "/", "2024-05-17", "240517"},
        {"YYYY/MM", "-", may17, "2024/05"},
        {"DD.MM.YYYY", "/", may17, "17.05.2024"},
        {"YYYY/MM/DD", "/", "2024/5/7", "2024/05/07"},
        {"YYYY/MM/DD", "/", "", ""},
        {"YYYY/MM/DD", "/", QVariant(), ""},
        {"YYYY/MM/DD", "/", "2024/02/30", ""},
        {"YYYY/MM/DD", "/", "not a date", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBDateDisp(context(c.form, c.sep), c.value), QString::fromUtf8(c.expected))
            << c.form << " " << c.value.toString().toStdString();
    // The form argument wins over the setting.
    EXPECT_EQ(DBDateDisp(context("YYYY/MM/DD"), may17, "CC/MM/DD"), "113/05/17");
}

// Typed text must have the calendar's exact length before any trimming, so in YYYY/MM/DD the
// ten-character " 2024/5/17" passes and the nine-character "2024/5/17" is refused. A CC year is
// read back by adding 1911, so 99 gives 2010 and 02 gives 1913. The typed separator may differ
// from the setting.
TEST(DBDateSave, FollowsTheCalendarWithLengthTestsBeforeTrimming) {
    struct Case {
        const char* calendar;
        const char* typed;
        const char* expected;
    } cases[] = {
        {"CC/MM/DD", "113/05/17", ""},  // nine characters: three-digit ROC years do not come back
        {"CC/MM/DD", "99/12/31", "2010/12/31"},
        {"CC/MM/DD", "02-05-17", "1913/05/17"},
        {"CC/MM/DD", "02/02/30", ""},
        {"CC/MM/DD", "2/5/17", ""},
        {"YY/MM/DD", "24/05/17", "2024/05/17"},
        {"YY/MM/DD", "24/5/7", "2024/5/7"},
        {"YY/MM/DD", " 24/05/17 ", "2024/05/17"},  // no length test in this form
        {"YY/MM/DD", "24/13/01", ""},
        {"YYYY/MM/DD", "2024/05/17", "2024/05/17"},
        {"YYYY/MM/DD", "2024/5/17", ""},
        {"YYYY/MM/DD", " 2024/05/17", ""},
        {"YYYY/MM/DD", " 2024/5/17", "2024/5/17"},
        {"YYYY/MM/DD", "2023/02/29", ""},
        {"YYYY/MM/DD", "2024/02/29", "2024/02/29"},
        {"YYYY/MM/DD", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DBDateSave(context(c.calendar), c.typed), c.expected)
            << c.calendar << " [" << c.typed << "]";
    // With a dash as the separator, the saved text keeps the typed dashes.
    EXPECT_EQ(DBDateSave(context("YYYY/MM/DD", "-"), "2024-05-17"), "2024-05-17");
}

// A date field's text as the check takes it: separators added, then the stored form.
struct TypedDate {
    const char* calendar;
    // The separator setting that dateAddSep puts into bare digits before the save.
    const char* sep;
    const char* typed;
    QDate date;  // the date the SQL must use; invalid: the check refuses the text
};

// Each row is checked twice: in memory against QuotDate of the expected date, and against a real
// table. Bare digits are accepted with any separator setting, including a blank. The refused rows
// show that blanks inside a field, plus signs, tabs, vertical tabs and non-ASCII digits all fail
// the check.
const TypedDate kTypedDates[] = {
    {"YYYY/MM/DD", "/", "2026/01/01", QDate(2026, 1, 1)},
    {"YYYY/MM/DD", "/", "20260101", QDate(2026, 1, 1)},
    {"YYYY/MM/DD", "/", " 2026/1/17", QDate(2026, 1, 17)},
    {"YYYY/MM/DD", "/", "0025/01/01", QDate(25, 1, 1)},
    {"YYYY/MM/DD", "/", "2026/ 1/ 1", QDate()},
    {"YYYY/MM/DD", "/", "+025/+1/+1", QDate()},
    {"YYYY/MM/DD", "/", "2026/01/1\t", QDate()},
    {"YYYY/MM/DD", "/", "\u0662\u0660\u0662\u0666/01/01", QDate()},
    {"YYYY/MM/DD", "-", "2026-01-01", QDate(2026, 1, 1)},
    {"YYYY/MM/DD", ".", "20260101", QDate(2026, 1, 1)},
    {"YYYY/MM/DD", " ", "20260101", QDate(2026, 1, 1)},
    {"YYYY/MM/DD", " ", "2026 1  1", QDate()},
    {"CC/MM/DD", "/", "99/12/31", QDate(2010, 12, 31)},
    {"CC/MM/DD", "/", "02/05/17", QDate(1913, 5, 17)},
    {"CC/MM/DD", "/", "99/1\v/31", QDate()},
    {"CC/MM/DD", "/", "+9/12/31", QDate()},
    {"CC/MM/DD", "/", "99/12/ 1", QDate()},
    {"YY/MM/DD", "/", "26/1/1", QDate(2026, 1, 1)},
    {"YY/MM/DD", "/", "260101", QDate(2026, 1, 1)},
    {"YY/MM/DD", "/", "26/ 1/1", QDate()},
    {"YY/MM/DD", "/", "26/+1/1", QDate()},
};

// The check and the SQL must agree. Text is accepted exactly when a valid date is expected, and
// then its literal must equal the literal built from the QDate, so a saved " 2026/1/17" and the
// padded date give the same SQL.
TEST(DateCheck, AcceptsExactlyTheDatesTheSqlUses) {
    for (const TypedDate& c : kTypedDates) {
        const QString typed = QString::fromUtf8(c.typed);
        SCOPED_TRACE(std::string(c.calendar) + " [" + c.sep + "] " + c.typed);
        const DataContext ctx = context(c.calendar, c.sep);
        // Same order as a date field: separators are added first, then the saved form is derived.
        // An empty result means the text was refused.
        const QString saved = DBDateSave(ctx, dateAddSep(ctx, typed));
        EXPECT_EQ(!saved.isEmpty(), c.date.isValid()) << saved.toStdString();
        if (c.date.isValid()) {
            EXPECT_EQ(QuotDate(ctx, saved), QuotDate(ctx, c.date));
        }
    }
}

// The literal of an accepted date finds that date in the database.
class DateLiteral : public testing::TestWithParam<Backend> {};

// Stores each expected date through its own literal, then counts the rows that match the literal
// of the saved typed text. A count of exactly one means the database reads both literals as the
// same date.
TEST_P(DateLiteral, FindsTheAcceptedDateInTheDatabase) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    // PostgreSQL gets a timestamp column. On other backends the column is text, so the match there
    // compares the two literals as strings.
    t.exec(GetParam() == Backend::Pg ? "CREATE TABLE dq (d timestamp)" : "CREATE TABLE dq (d text)");
    for (const TypedDate& c : kTypedDates) {
        if (!c.date.isValid()) continue;
        SCOPED_TRACE(std::string(c.calendar) + " [" + c.sep + "] " + c.typed);
        t.ctx.gvCalendar = c.calendar;
        t.ctx.gvDateSep = c.sep;
        // Emptied for each row, so the count sees only this row's insert.
        t.exec("DELETE FROM dq");
        t.exec("INSERT INTO dq (d) VALUES (" + QuotDate(t.ctx, c.date) + ")");
        const QString saved = DBDateSave(t.ctx, dateAddSep(t.ctx, QString::fromUtf8(c.typed)));
        EXPECT_EQ(t.scalar("SELECT count(*) FROM dq WHERE d = " + QuotDate(t.ctx, saved)), "1");
    }
}

SPC_INSTANTIATE_BACKENDS(DateLiteral);

// Only runs of eight or six bare digits get separators, split 4-2-2 or 2-2-2. Seven digits give
// empty text, and text that already holds the slash passes unchanged. With a dash as the
// separator, slashed text is refused.
TEST(DateAddSep, InsertsTheSeparatorIntoBareDigits) {
    struct Case {
        const char *sep, *typed, *expected;
    } cases[] = {
        {"/", "20240517", "2024/05/17"},
        {"/", "130517", "13/05/17"},
        {"/", "2024517", ""},
        {"/", "2024/5/17", "2024/5/17"},
        {"-", "20240517", "2024-05-17"},
        {"-", "2024/05/17", ""},
        {"/", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dateAddSep(context("YYYY/MM/DD", c.sep), c.typed), c.expected) << c.typed;
}

// The dialect's date quote wraps a full date-time text that includes seconds. The TO_DATE quote,
// or the provider argument shown even with a plain quote, yields a TO_DATE call with a matching
// format. Empty and null values, a two-digit year, and text that is more than a date all give
// NULL.
TEST(QuotDate, WritesTheDialectsLiteralOrNull) {
    struct Case {
        const char* quote;
        QVariant value;
        const char* provider;
        const char* expected;
    } cases[] = {
        {"'", may17, "", "'2024/05/17 00:00:00'"},
        {"'", "2024/5/17", "", "'2024/05/17 00:00:00'"},
        {"'", QDateTime(may17, QTime(14, 3, 7)), "", "'2024/05/17 14:03:07'"},
        {"#", may17, "", "#2024/05/17 00:00:00#"},
        {"TO_DATE", may17, "", "TO_DATE('2024/05/17 00:00:00','YYYY/MM/DD HH24:MI:SS')"},
        {"'", may17, "MSDAORA", "TO_DATE('2024/05/17 00:00:00','YYYY/MM/DD HH24:MI:SS')"},
        {"'", "", "", "NULL"},
        {"'", QVariant(), "", "NULL"},
        {"#", "24/05/17", "", "NULL"},
        {"'", "2024/05/17'; DROP TABLE SUPP_PO; --", "", "NULL"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QuotDate(context("YYYY/MM/DD", "/", c.quote), c.value, c.provider), c.expected)
            << c.quote << " " << c.value.toString().toStdString();
}

// Both functions trim the value, double embedded single quotes and wrap the result in single
// quotes. The clean variant also turns commas into blanks and drops carriage returns and line
// feeds. Blank, empty and null values give '', and a number is quoted through its text.
TEST(QuotStr, QuotesDoublesAndTrims) {
    struct Case {
        QVariant value;
        const char *plain, *clean;
    } cases[] = {
        {"A001", "'A001'", "'A001'"},
        {" O'Neil ", "'O''Neil'", "'O''Neil'"},
        {"1,2", "'1,2'", "'1 2'"},
        {"line1\r\nline2", "'line1\r\nline2'", "'line1line2'"},
        {"a\rb\nc", "'a\rb\nc'", "'abc'"},
        {"   ", "''", "''"},
        {"", "''", "''"},
        {QVariant(), "''", "''"},
        {"'; DELETE FROM SUPP_PO; --", "'''; DELETE FROM SUPP_PO; --'", "'''; DELETE FROM SUPP_PO; --'"},
        {"供應商", "'供應商'", "'供應商'"},
        {12.5, "'12.5'", "'12.5'"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(QuotStr(c.value), QString::fromUtf8(c.plain)) << c.value.toString().toStdString();
        EXPECT_EQ(QuotStrClean(c.value), QString::fromUtf8(c.clean)) << c.value.toString().toStdString();
    }
}

// On PostgreSQL a backslash makes the literal an escape literal, read the same whatever the server's
// standard_conforming_strings; every other literal, and every literal elsewhere, is the plain one.
TEST(QuotStr, BackslashGivesAnEscapeLiteralOnPostgreSqlOnly) {
    // The two contexts differ only in dbType, and the SQLite results must equal those of the
    // overloads that take no context.
    DataContext pg, sqlite;
    pg.dialect.dbType = "PG_SQL";
    sqlite.dialect.dbType = "SQLITE";
    struct Case {
        QString value;
        const char *pgPlain, *pgClean;
    } cases[] = {
        {R"(X\'; update supp_po set remark = 'x'; --)", R"(E'X\\''; update supp_po set remark = ''x''; --')",
         R"(E'X\\''; update supp_po set remark = ''x''; --')"},
        {R"( a\b,c )", R"(E'a\\b,c')", R"(E'a\\b c')"},
        {R"(\)", R"(E'\\')", R"(E'\\')"},
        {R"(O'Neil)", R"('O''Neil')", R"('O''Neil')"},
        {"1,2", "'1,2'", "'1 2'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(QuotStr(pg, c.value), QString::fromUtf8(c.pgPlain));
        EXPECT_EQ(QuotStrClean(pg, c.value), QString::fromUtf8(c.pgClean));
        EXPECT_EQ(QuotStr(sqlite, c.value), QuotStr(c.value));
        EXPECT_EQ(QuotStrClean(sqlite, c.value), QuotStrClean(c.value));
    }
}

// numericValue skips a leading blank and reads the number at the start of the text, exponent
// included. It stops at the first character that cannot continue the number, so "1,234" reads as 1
// and text with no digits reads as 0. plainNumber writes plain decimals with no exponent and turns
// -0 into 0.
TEST(Numbers, ReadLeadingDigitsAndWritePlainDecimals) {
    struct Read {
        QVariant value;
        double expected;
    } reads[] = {
        {"12.50", 12.5},
        {" 7abc", 7},
        {"abc", 0},
        {"", 0},
        {QVariant(), 0},
        {"-3.25", -3.25},
        {"1,234", 1},
        {".5", 0.5},
        {"1e3", 1000},
        {42, 42},
        {qlonglong(9007199254740), 9007199254740.0},
    };
    for (const auto& r : reads)
        EXPECT_DOUBLE_EQ(numericValue(r.value), r.expected) << r.value.toString().toStdString();
    struct Write {
        double value;
        const char* expected;
    } writes[] = {{12.5, "12.5"},
                  {100, "100"},
                  {-0.0, "0"},
                  {0.1 + 0.2, "0.3"},
                  {1234567.25, "1234567.25"},
                  {-7, "-7"},
                  {1e16, "10000000000000000"}};
    for (const auto& w : writes) EXPECT_EQ(plainNumber(w.value), w.expected) << w.value;
}

// Doubles carry binary noise beyond the 15th significant digit; it never reaches the text.
TEST(Numbers, PlainDecimalsHaveAtMostFifteenSignificantDigits) {
    // Values are rounded to 15 significant digits. 123456789012345.67 already has 15 integer
    // digits, so it becomes 123456789012346, while 12345678901234.56 keeps one decimal. Larger
    // values such as 1e20 are written out in full with zeros.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {2500000.3, "2500000.3"},
        {9999999.99, "9999999.99"},
        {1234567.891, "1234567.891"},
        {-2500000.3, "-2500000.3"},
        {0.1 + 0.2, "0.3"},
        {1.1 * 3, "3.3"},
        {0.07, "0.07"},
        {-0.5, "-0.5"},
        {0.000123, "0.000123"},
        {1e-7, "0.0000001"},
        {0, "0"},
        {-0.0, "0"},
        {1, "1"},
        {-42, "-42"},
        {999999999999999.0, "999999999999999"},
        {1e15, "1000000000000000"},
        {123456789012345.67, "123456789012346"},
        {12345678901234.56, "12345678901234.6"},
        {1.23456789012345, "1.23456789012345"},
        {1.234567890123456, "1.23456789012346"},
        {0.999999999999999999, "1"},
        {99999.9999999999999, "100000"},
        {12345.6789, "12345.6789"},
        {1e20, "100000000000000000000"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainNumber(c.value), c.expected) << c.value;
}

namespace {
// plainNumber as printf's "%.14e" spells the value out: the reference for the fast form.
QString plainNumberByPrintf(double v) {
    // Zero and non-finite values give 0. Whole numbers below 1e15 go through qint64, so they print
    // with no fraction.
    if (!std::isfinite(v) || v == 0) return "0";
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    char buf[32];
    // This gives 15 significant digits, one before the point and 14 after; for example, 2500000.3
    // prints as 2.50000030000000e+06.
    std::snprintf(buf, sizeof buf, "%.14e", v);
    const QByteArray e(buf);
    const qsizetype ePos = e.indexOf('e');
    const bool negative = e.startsWith('-');
    // The mantissa digits without the sign. Once the point is removed, 2500000.3 leaves
    // 250000030000000.
    QByteArray digits = e.mid(negative ? 1 : 0, ePos - (negative ? 1 : 0));
    digits.replace(".", "");
    const int exponent = e.mid(ePos + 1).toInt();
    QByteArray out;
    // A negative exponent puts -exponent-1 zeros after "0.", and an exponent that reaches past the
    // digits pads with zeros. Otherwise the point goes after exponent+1 digits, so exponent 6
    // gives 2500000.30000000.
    if (exponent < 0)
        out = "0." + QByteArray(-exponent - 1, '0') + digits;
    else if (exponent + 1 >= digits.size())
        out = digits + QByteArray(exponent + 1 - digits.size(), '0');
    else
        out = digits.left(exponent + 1) + "." + digits.mid(exponent + 1);
    // Trailing zeros, and then a bare point, are dropped only when there is a fraction, so padding
    // in whole numbers is kept.
    if (out.contains('.')) {
        while (out.endsWith('0')) out.chop(1);
        if (out.endsWith('.')) out.chop(1);
    }
    if (negative) out.prepend('-');
    return QString::fromLatin1(out);
}
}  // namespace

// Prices of every size and precision, tiny and huge values: the text and its reading back agree with
// printf and with Qt's own reading.
TEST(Conversions, PlainNumberAndLeadingNumberAgreeWithPrintfAndQt) {
    // Fixed seed, so a failing value repeats on every run.
    std::mt19937_64 gen(12345);
    std::uniform_real_distribution<double> mant(-1, 1);
    std::uniform_int_distribution<int> exp10(-30, 30);
    // Hand-picked edges: the largest finite double, the smallest subnormal, a tiny negative, and
    // values just below and just past 1e15.
    std::vector<double> values = {0.1,
                                  0.3,
                                  2500000.3,
                                  1e-7,
                                  -1e-300,
                                  1.7976931348623157e308,
                                  4.9e-324,
                                  999999999999999.9,
                                  0.9999999999999995,
                                  1e15 + 0.5};
    // 20000 values spread over 61 decades, then 2000 prices with two decimals and a size below
    // 10000.
    for (int i = 0; i < 20000; ++i) values.push_back(mant(gen) * std::pow(10.0, exp10(gen)));
    for (int i = 0; i < 2000; ++i) values.push_back(std::round(mant(gen) * 1e6) / 100);
    for (double v : values) {
        const QString text = plainNumber(v);
        ASSERT_EQ(text, plainNumberByPrintf(v)) << v;
        ASSERT_EQ(leadingNumber(text), text.toDouble()) << text.toStdString();
    }
    // Texts off the fast path read as before: a leading blank always takes the general reading.
    for (const char* t : {"1.", ".5", "-.5", "-", "1-2", "--1", "00012.50", "-0", "12.5.3", "."})
        EXPECT_EQ(leadingNumber(t), leadingNumber(QString(" ") + t)) << t;
}
