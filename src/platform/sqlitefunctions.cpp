/*
 * Adds SQL functions to a SQLite connection and rewrites statement text so that left(...) calls
 * reach one of them. registerSqliteFunctions must run on each connection before any statement
 * calls len, spc_left, now, getDate or spc_log_writer. sqliteDialect is applied to statement text
 * beforehand, turning left( outside quotes into spc_left(. The text functions read UTF-8 and count
 * UTF-16 code units, as QString does.
 */
#include "platform/sqlitefunctions.h"

#include <sqlite3.h>
#include <QDateTime>

namespace {
// Functions the program's SQL expects of every database.
void sqlLen(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL in gives NULL out, so len(NULL) stays NULL rather than 0.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // Trailing spaces are dropped from the count but leading ones are kept: 'ab  ' gives 2, '  ab'
    // gives 4 and '   ' gives 0.
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == ' ') --n;  // trailing blanks do not count
    sqlite3_result_int64(ctx, n);
}

void sqlLeft(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
    // A negative count is raised to 0 and gives an empty string, while a count past the end
    // returns the whole string: left('abc', 2) is 'ab' and left('abc', 9) is 'abc'.
    const QByteArray out = s.left(qMax<qint64>(0, sqlite3_value_int64(argv[1]))).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because out is freed when the
    // function returns.
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}

void sqlNow(sqlite3_context* ctx, int, sqlite3_value**) {
    // This is local time, not UTC. It is not flagged deterministic because each call may return a
    // different value.
    const QByteArray out = QDateTime::currentDateTime().toString("yyyy/MM/dd HH:mm:ss").toUtf8();
    sqlite3_result_text(ctx, out.constData(), int(out.size()), SQLITE_TRANSIENT);
}
}  // namespace

void registerSqliteFunctions(sqlite3* h) {
    // A null connection is ignored.
    if (!h) return;
    const int flags = SQLITE_UTF8;
    // SQLITE_DETERMINISTIC tells SQLite that equal inputs give equal results. now and getDate lack
    // the flag because their value changes over time.
    sqlite3_create_function(h, "len", 1, flags | SQLITE_DETERMINISTIC, nullptr, sqlLen, nullptr, nullptr);
    sqlite3_create_function(h, "spc_left", 2, flags | SQLITE_DETERMINISTIC, nullptr, sqlLeft, nullptr,
                            nullptr);
    sqlite3_create_function(h, "now", 0, flags, nullptr, sqlNow, nullptr, nullptr);
    // getDate is a second name for the same function as now.
    sqlite3_create_function(h, "getDate", 0, flags, nullptr, sqlNow, nullptr, nullptr);
    // The award log's guard lets only the program's connections append records: a connection
    // without this function (the sqlite3 shell) cannot write one at all.
    sqlite3_create_function(
        h, "spc_log_writer", 0, flags | SQLITE_DETERMINISTIC, nullptr,
        [](sqlite3_context* c, int, sqlite3_value**) { sqlite3_result_int(c, 1); }, nullptr, nullptr);
}

QString sqliteDialect(const QString& sql) {
    // When the text holds no "left" in any case, it is returned as is, without a scan.
    if (!sql.contains(QLatin1String("left"), Qt::CaseInsensitive)) return sql;
    QString out;
    out.reserve(sql.size() + 8);
    const qsizetype n = sql.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql.at(i);
        // A quoted literal or identifier is copied unchanged, so a left( inside it is never
        // renamed. A doubled quote inside it, as in 'it''s', is an escaped quote and does not end
        // it.
        if (c == '\'' || c == '"') {
            qsizetype j = i + 1;
            while (j < n) {
                if (sql.at(j) == c) {
                    if (j + 1 < n && sql.at(j + 1) == c) {
                        j += 2;
                        continue;
                    }
                    break;
                }
                ++j;
            }
            // An unterminated quote leaves j at n, and qMin keeps the copy inside the string.
            out += QStringView(sql).mid(i, qMin(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        // left counts only as a whole word. The character before it must not be a letter, digit or
        // underscore, so myleft(x) is kept.
        if ((c == 'l' || c == 'L') &&
            (i == 0 || !(sql.at(i - 1).isLetterOrNumber() || sql.at(i - 1) == '_')) &&
            QStringView(sql).mid(i, 4).compare(QLatin1String("left"), Qt::CaseInsensitive) == 0) {
            qsizetype j = i + 4;
            while (j < n && sql.at(j).isSpace()) ++j;
            // After optional spaces it must be followed by '(' and not by a word character, so
            // LEFT JOIN and lefty( stay, while 'left (x,1)' becomes 'spc_left (x,1)'.
            if (j < n && sql.at(j) == '(' &&
                !(i + 4 < n && (sql.at(i + 4).isLetterOrNumber() || sql.at(i + 4) == '_'))) {
                // Only the four letters are replaced; the spaces and parenthesis are copied by the
                // next iterations.
                out += QLatin1String("spc_left");
                i += 4;
                continue;
            }
        }
        out += c;
        ++i;
    }
    return out;
}
