// Text literals read back through SQLite as the text: QuotStr as the text with its outer blanks
// trimmed, QuotStrClean as the text without line breaks, commas turned into blanks, then trimmed.
// The literal is one whole value: nothing of the text ever reads as SQL.
#include <sqlite3.h>

#include "data/conversions.h"
#include "fuzzinput.h"

namespace {
sqlite3* database() {
    static sqlite3* db = [] {
        sqlite3* h = nullptr;
        sqlite3_open(":memory:", &h);
        return h;
    }();
    return db;
}

QString spacesTrimmed(const QString& s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == u' ') ++b;
    while (e > b && s.at(e - 1) == u' ') --e;
    return s.mid(b, e - b);
}

// Runs "SELECT <literal>" as the program's SQLite connection would (UTF-16 text).
QString readBack(const QString& literal, const QString& text) {
    const QString sql = "SELECT " + literal + " AS v";
    sqlite3_stmt* st = nullptr;
    const void* tail = nullptr;
    if (sqlite3_prepare16_v2(database(), sql.utf16(), int(sql.size() * 2), &st, &tail) != SQLITE_OK)
        fuzzFail("the literal does not parse", text + " -> " + literal);
    const auto* rest = static_cast<const char16_t*>(tail);
    const auto* end = reinterpret_cast<const char16_t*>(sql.utf16()) + sql.size();
    if (rest != end) fuzzFail("the literal ends before the text does", text + " -> " + literal);
    if (sqlite3_step(st) != SQLITE_ROW || sqlite3_column_count(st) != 1)
        fuzzFail("the literal gives no single value", text + " -> " + literal);
    const auto* v = static_cast<const char16_t*>(sqlite3_column_text16(st, 0));
    // Copied as it stands: QString::fromUtf16 would take a leading U+FEFF for a byte-order mark and drop it.
    const QString out(reinterpret_cast<const QChar*>(v), sqlite3_column_bytes16(st, 0) / 2);
    sqlite3_finalize(st);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QString text = in.restUtf8();
    if (text.contains(QChar(0))) return 0;  // no SQL text holds a NUL
    // SQLite itself reads the noncharacters U+FFFE and U+FFFF back as U+FFFD.
    if (text.contains(QChar(0xFFFE)) || text.contains(QChar(0xFFFF))) return 0;
    if (readBack(QuotStr(text), text) != spacesTrimmed(text)) fuzzFail("QuotStr reads back otherwise", text);
    QString clean = text;
    clean.remove("\r\n").remove('\r').remove('\n').replace(',', ' ');
    if (readBack(QuotStrClean(text), text) != spacesTrimmed(clean))
        fuzzFail("QuotStrClean reads back otherwise", text);
    return 0;
}
