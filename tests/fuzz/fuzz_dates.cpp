// The date check against the SQL date writer: whatever the check accepts (separators added, then
// the stored form) becomes a literal of exactly the date its digits say, never NULL.
#include <QDate>

#include "data/conversions.h"
#include "fuzzinput.h"

namespace {
const char* const kForms[] = {"YYYY/MM/DD", "YY/MM/DD", "CC/MM/DD", "CCMMDD", "YYMMDD", "YYYY/MM"};
const char* const kSeps[] = {"/", "-", ".", " ", "年"};

// The year, month and day of a stored-form text read on their own: its three runs of ASCII digits.
QDate digitsDate(const QString& t) {
    QList<int> numbers;
    for (qsizetype i = 0; i < t.size();) {
        if (t.at(i) < u'0' || t.at(i) > u'9') {
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j < t.size() && t.at(j) >= u'0' && t.at(j) <= u'9') ++j;
        numbers << (j - i <= 4 ? t.mid(i, j - i).toInt() : -1);
        i = j;
    }
    return numbers.size() == 3 ? QDate(numbers[0], numbers[1], numbers[2]) : QDate();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    DataContext ctx;
    ctx.gvCalendar = QString::fromUtf8(kForms[in.byte() % std::size(kForms)]);
    ctx.gvDateSep = QString::fromUtf8(kSeps[in.byte() % std::size(kSeps)]);
    ctx.dialect.dateQuote = in.byte() % 2 ? "'" : "#";
    const QString typed = in.restUtf8();
    const QString saved = DBDateSave(ctx, dateAddSep(ctx, typed));
    if (saved.isEmpty()) return 0;  // the check refuses it: 日期格式錯誤
    const QString trace = ctx.gvCalendar + " [" + ctx.gvDateSep + "] " + typed + " -> " + saved;
    const QString literal = QuotDate(ctx, saved);
    if (literal == "NULL") fuzzFail("an accepted date becomes NULL", trace);
    const QDate date = digitsDate(saved);
    if (!date.isValid()) fuzzFail("an accepted text is no date", trace);
    const QString q = ctx.dialect.dateQuote;
    if (literal != q + date.toString("yyyy/MM/dd") + " 00:00:00" + q)
        fuzzFail("the literal is another date", trace + " -> " + literal);
    return 0;
}
