/*
 * Converts between the program's date and number texts and what statements need. readDate takes
 * QDate or QDateTime values, or year-month-day text. DBDateDisp formats dates by the calendar form
 * in the context, DBDateSave and dateAddSep turn typed text into the stored form, and QuotDate and
 * dateValue put dates into SQL as a literal or a bound value. Texts become quoted literals
 * (QuotStr and QuotStrClean) or bound values (textValue, cleanTextValue), trimmed of spaces;
 * numbers are read by leadingNumber and numericValue and written by plainNumber.
 */
#include "data/conversions.h"

#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
bool validYmd(int y, int m, int d) {
    // QDate also takes negative years as valid, so the range limits a date to years 1 to 9999.
    return y >= 1 && y <= 9999 && QDate(y, m, d).isValid();
}

// Plain decimal digits only: a number reader would also let blanks, signs and control characters
// through, and the text is used as it stands (the check accepts it, the SQL literal reads it).
bool digits(const QString& s, qsizetype minLen, qsizetype maxLen) {
    // Empty text passes only when minLen is 0.
    if (s.size() < minLen || s.size() > maxLen) return false;
    for (QChar c : s)
        if (c < u'0' || c > u'9') return false;
    return true;
}

// A text in year/month/day order, parts split by "/", "-" or sep: a four-digit year, a month and a
// day of one or two digits, nothing else.
QDate ymdText(const QString& t, const QString& sep) {
    QString s = t;
    // Any other separator becomes "/" first, then "-" does. With sep ".", "2024.3.5" splits as
    // 2024, 3, 5, while "24/03/05" fails on its two-digit year.
    if (!sep.isEmpty() && sep != "/" && sep != "-") s.replace(sep, "/");
    s.replace('-', '/');
    const QStringList p = s.split('/');
    if (p.size() != 3 || !digits(p[0], 4, 4) || !digits(p[1], 1, 2) || !digits(p[2], 1, 2)) return {};
    const int y = p[0].toInt(), m = p[1].toInt(), d = p[2].toInt();
    if (!validYmd(y, m, d)) return {};
    return QDate(y, m, d);
}

QString pad2(int v) {
    return QString::number(v).rightJustified(2, '0');
}

QString rocYear(int y) {
    // Year 2024 gives "113", and 1915 gives "04".
    return QString::number(y - 1911).rightJustified(2, '0');
}

QString applyPattern(const QDate& d, const QString& pattern) {
    QString out;
    for (qsizetype i = 0; i < pattern.size();) {
        const QStringView rest = QStringView(pattern).mid(i);
        // YYYY is tried before YY, so "DD.MM.YYYY" on 2024-03-05 gives "05.03.2024"; characters
        // outside the tokens are copied as they are.
        if (rest.startsWith(u"YYYY", Qt::CaseInsensitive)) {
            out += QString::number(d.year()).rightJustified(4, '0');
            i += 4;
        } else if (rest.startsWith(u"YY", Qt::CaseInsensitive)) {
            out += pad2(d.year() % 100);
            i += 2;
        } else if (rest.startsWith(u"MM", Qt::CaseInsensitive)) {
            out += pad2(d.month());
            i += 2;
        } else if (rest.startsWith(u"DD", Qt::CaseInsensitive)) {
            out += pad2(d.day());
            i += 2;
        } else if (rest.startsWith(u"CC", Qt::CaseInsensitive)) {
            out += rocYear(d.year());
            i += 2;
        } else {
            out += pattern.at(i);
            ++i;
        }
    }
    return out;
}

QString quoteText(QString s) {
    // Quotes are doubled before the trim, and only spaces are trimmed: " it's " gives 'it''s'.
    s.replace('\'', "''");
    return "'" + trimBlanks(s) + "'";
}

// The text as PostgreSQL's escape literal when a backslash in it could be read as an escape.
QString quoteText(const DataContext& ctx, const QString& s) {
    if (!ctx.dialect.pg() || !s.contains('\\')) return quoteText(s);
    // On PostgreSQL a text holding a backslash takes the E'' form with every backslash doubled, so
    // a\b gives E'a\\b'.
    QString e = trimBlanks(s);
    e.replace('\\', QLatin1String("\\\\"));
    e.replace('\'', QLatin1String("''"));
    return "E'" + e + "'";
}

QString cleanText(const QVariant& value) {
    QString s = fieldText(value);
    // Line breaks are dropped and commas become spaces, so "a,b" followed by a line break and "c"
    // gives "a bc".
    s.remove("\r\n");
    s.remove('\r');
    s.remove('\n');
    s.replace(',', ' ');
    return s;
}

QString asText(const QVariant& v) {
    return fieldText(v);
}
}  // namespace

QDateTime readDate(const QVariant& value, const QString& dateSep) {
    // Null or invalid values and blank text give an invalid QDateTime, which callers take as no
    // date.
    if (value.isNull() || !value.isValid()) return {};
    switch (value.typeId()) {
        case QMetaType::QDate:
            return QDateTime(value.toDate(), QTime(0, 0));
        case QMetaType::QDateTime:
            return value.toDateTime();
        default:
            break;
    }
    const QString t = value.toString().trimmed();
    if (t.isEmpty()) return {};
    // A stored-form date as DBDateSave gives it, whatever the separator (a blank included).
    if (const QDate d = ymdText(t, dateSep); d.isValid()) return QDateTime(d, QTime(0, 0));
    // Otherwise a date part is read, then after a blank or T an hour:minute with optional seconds
    // and fraction. "2024-03-05T14:30" gives 14:30:00, any fraction is dropped, and "25:00" fails
    // the time check.
    static const QRegularExpression re(R"(^(\S+?)(?:[ T](\d{1,2}):(\d{2})(?::(\d{2})(?:\.\d+)?)?)?$)");
    const auto m = re.match(t);
    if (!m.hasMatch()) return {};
    const QDate d = ymdText(m.captured(1), dateSep);
    if (!d.isValid()) return {};
    QTime time(0, 0);
    if (m.capturedLength(2) > 0) {
        time = QTime(m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        if (!time.isValid()) return {};
    }
    return QDateTime(d, time);
}

QString DBDateDisp(const DataContext& ctx, const QVariant& value, const QString& formArg) {
    const QDateTime dt = readDate(value, ctx.gvDateSep);
    if (!dt.isValid()) return {};
    const QDate d = dt.date();
    // An empty form takes the calendar setting. The fixed forms use gvDateSep between their parts,
    // except YYYY/MM, which always uses "/", and any other form goes through applyPattern.
    const QString form = formArg.isEmpty() ? ctx.gvCalendar : formArg;
    const QString& sep = ctx.gvDateSep;
    if (form == "CCMMDD") return rocYear(d.year()) + pad2(d.month()) + pad2(d.day());
    if (form == "YYYY/MM") return QString::number(d.year()) + "/" + pad2(d.month());
    if (form == "YYMMDD") return pad2(d.year() % 100) + pad2(d.month()) + pad2(d.day());
    if (form == "CC/MM/DD") return rocYear(d.year()) + sep + pad2(d.month()) + sep + pad2(d.day());
    if (form == "YYYY/MM/DD") return QString::number(d.year()) + sep + pad2(d.month()) + sep + pad2(d.day());
    if (form == "YY/MM/DD") return pad2(d.year() % 100) + sep + pad2(d.month()) + sep + pad2(d.day());
    return applyPattern(d, form);
}

QString DBDateSave(const DataContext& ctx, const QString& typed) {
    const QString t = trimBlanks(typed);
    if (ctx.gvCalendar == "CC/MM/DD") {
        // The typed text, not the trimmed one, must be eight characters long, and its first two
        // must be digits. "13/03/05" becomes "1924/03/05", always joined with "/".
        if (typed.size() != 8 || !digits(t.left(2), 2, 2)) return {};
        const int roc = t.left(2).toInt();
        const QString text = QString::number(roc + 1911) + "/" + t.mid(3, 2) + "/" + t.right(2);
        return ymdText(text, "/").isValid() ? text : QString();
    }
    if (ctx.gvCalendar != "YYYY/MM/DD") {
        // Other calendars get "20" put in front of the year: "24/03/05" gives "2024/03/05".
        const QString text = "20" + t;
        return ymdText(text, ctx.gvDateSep).isValid() ? text : QString();
    }
    // Here too the untrimmed text must be ten characters, while the trimmed one is the text that
    // is checked and returned.
    if (typed.size() != 10) return {};
    return ymdText(t, ctx.gvDateSep).isValid() ? t : QString();
}

QString dateAddSep(const DataContext& ctx, const QString& typed) {
    const QString& sep = ctx.gvDateSep;
    // Text that already holds the separator stays as typed. With sep "/", six characters "240305"
    // become "24/03/05" and eight characters "20240305" become "2024/03/05"; any other length
    // gives empty text.
    if (!sep.isEmpty() && typed.contains(sep)) return typed;
    if (typed.size() == 6) return typed.left(2) + sep + typed.mid(2, 2) + sep + typed.right(2);
    if (typed.size() == 8) return typed.left(4) + sep + typed.mid(4, 2) + sep + typed.right(2);
    return {};
}

QString QuotDate(const DataContext& ctx, const QVariant& value, const QString& providerCode) {
    const QDateTime dt = readDate(value, ctx.gvDateSep);
    // No date gives an unquoted NULL. Otherwise the text goes inside TO_DATE when the dialect's
    // dateQuote is TO_DATE or the provider code is MSDAORA, and inside the dialect's quote, ' or
    // #, in every other case.
    if (!dt.isValid()) return "NULL";
    const QString text = dt.toString("yyyy/MM/dd HH:mm:ss");
    if (ctx.dialect.dateQuote == "TO_DATE" || providerCode == "MSDAORA")
        return "TO_DATE('" + text + "','YYYY/MM/DD HH24:MI:SS')";
    return ctx.dialect.dateQuote + text + ctx.dialect.dateQuote;
}

namespace {
// A text bound as text: never a null string, which a driver would bind as NULL.
Sql boundText(const QString& s) {
    return Sql::value(s.isNull() ? QString(QLatin1String("")) : s);
}
}  // namespace

Sql textValue(const QVariant& value) {
    return boundText(trimBlanks(asText(value)));
}

Sql cleanTextValue(const QVariant& value) {
    return boundText(trimBlanks(cleanText(value)));
}

Sql dateValue(const DataContext& ctx, const QVariant& value) {
    const QDateTime dt = readDate(value, ctx.gvDateSep);
    if (!dt.isValid()) return Sql(QStringLiteral("NULL"));
    const Sql text = boundText(dt.toString("yyyy/MM/dd HH:mm:ss"));
    // Where the dialect's dateQuote is TO_DATE, the bound text is wrapped in TO_DATE with the
    // matching format; elsewhere the bound text goes in as it is.
    if (ctx.dialect.dateQuote == "TO_DATE") return "TO_DATE(" + text + ",'YYYY/MM/DD HH24:MI:SS')";
    return text;
}

QString QuotStr(const QVariant& value) {
    // Without the context the E'' form is never used, whatever the dialect.
    return quoteText(asText(value));
}

QString QuotStrClean(const QVariant& value) {
    return quoteText(cleanText(value));
}

QString QuotStr(const DataContext& ctx, const QVariant& value) {
    return quoteText(ctx, asText(value));
}

QString QuotStrClean(const DataContext& ctx, const QVariant& value) {
    return quoteText(ctx, cleanText(value));
}

double leadingNumber(const QString& text) {
    // Most values are plain numbers as plainNumber writes them: read those without Qt's locale work.
    if (const qsizetype n = text.size(); n > 0 && n < 64) {
        char buf[64];
        bool plainChars = true;
        for (qsizetype i = 0; i < n && plainChars; ++i) {
            const char16_t c = text.at(i).unicode();
            plainChars = (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
            buf[i] = char(c);
        }
        double v = 0;
        if (plainChars) {
            const auto r = std::from_chars(buf, buf + n, v, std::chars_format::fixed);
            if (r.ec == std::errc() && r.ptr == buf + n && std::isfinite(v)) return v;
        }
    }
    // Otherwise as text; the pattern is only needed for the rest.
    bool ok = false;
    const double plain = text.toDouble(&ok);
    if (ok && std::isfinite(plain)) return plain;
    static const QRegularExpression re(R"(^\s*[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?)");
    const auto m = re.match(text);
    if (!m.hasMatch()) return 0;
    return m.captured(0).trimmed().toDouble();
}

double numericValue(const QVariant& v) {
    if (v.isNull() || !v.isValid()) return 0;
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
            return v.toDouble();
        case QMetaType::Bool:
            // True reads as -1 and false as 0; every other type is read through its text.
            return v.toBool() ? -1 : 0;
        default:
            return leadingNumber(fieldText(v));
    }
}

double fieldNumber(const Recordset& rs, const QString& name) {
    return numericValue(rs.field(name));
}

QString plainNumber(double v) {
    // Zero and non-finite values give "0", and whole numbers under 1e15 print as integers, so 42.0
    // gives "42".
    if (!std::isfinite(v) || v == 0) return "0";
    if (v == std::floor(v) && std::fabs(v) < 1e15) return QString::number(qint64(v));
    // Rounded to 15 significant digits first, so the binary noise of a double never shows
    // (2500000.3 is stored as 2500000.2999999998...). A normal double whose shortest exact form has
    // at most 15 significant digits rounds to just those digits: most prices take that way.
    if (std::fabs(v) >= 1e-300) {
        char fb[400];
        const auto fr = std::to_chars(fb, fb + sizeof fb, v, std::chars_format::fixed);
        if (fr.ec == std::errc()) {
            const char* first = nullptr;
            const char* last = nullptr;
            for (const char* q = fb; q < fr.ptr; ++q)
                if (*q >= '1' && *q <= '9') {
                    if (!first) first = q;
                    last = q;
                }
            // Significant digits run from the first to the last non-zero digit, with the point
            // skipped: "0.00125" counts 3.
            int significant = 0;
            for (const char* q = first; first && q <= last; ++q)
                if (*q != '.') ++significant;
            if (first && significant <= 15) return QString::fromLatin1(fb, qsizetype(fr.ptr - fb));
        }
    }
    char buf[40];
    // The fallback writes 14 digits after the point, which is 15 significant digits. For 0.1 + 0.2
    // this gives 3.00000000000000e-01, so the digits are "300000000000000" and the exponent is -1.
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14);
    const char* p = buf;
    const bool negative = *p == '-';
    if (negative) ++p;
    const char* const end = r.ptr;
    const char* const ePos = std::find(p, end, 'e');
    // Fixed buffers: this runs once per price read, and the heap was most of its cost.
    char digits[24];
    int nd = 0;
    for (const char* q = p; q < ePos; ++q)
        if (*q != '.') digits[nd++] = *q;
    int exponent = 0;
    // from_chars takes no "+", so the "+" is skipped before the exponent is read.
    std::from_chars(ePos + 1 + (ePos[1] == '+' ? 1 : 0), end, exponent);
    char out[400];
    int n = 0;
    if (negative) out[n++] = '-';
    bool point = true;
    // A negative exponent writes "0.", then -exponent-1 zeros, then the digits. An exponent at or
    // past the last digit writes an integer padded with zeros and no point. Otherwise the point
    // goes after exponent+1 digits.
    if (exponent < 0) {
        out[n++] = '0';
        out[n++] = '.';
        for (int i = 0; i < -exponent - 1; ++i) out[n++] = '0';
        for (int i = 0; i < nd; ++i) out[n++] = digits[i];
    } else if (exponent + 1 >= nd) {
        point = false;
        for (int i = 0; i < nd; ++i) out[n++] = digits[i];
        for (int i = 0; i < exponent + 1 - nd; ++i) out[n++] = '0';
    } else {
        for (int i = 0; i <= exponent; ++i) out[n++] = digits[i];
        out[n++] = '.';
        for (int i = exponent + 1; i < nd; ++i) out[n++] = digits[i];
    }
    if (point) {
        while (out[n - 1] == '0') --n;
        if (out[n - 1] == '.') --n;
    }
    return QString::fromLatin1(out, n);
}

QString trimBlanks(const QString& s) {
    // Only U+0020 is trimmed, so " A" followed by a tab and a space gives "A" followed by the tab.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == ' ') ++b;
    while (e > b && s.at(e - 1) == ' ') --e;
    return s.mid(b, e - b);
}
