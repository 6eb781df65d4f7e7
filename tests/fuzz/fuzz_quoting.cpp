// Text literals read back as the text: QuotStr as the text with its outer blanks trimmed,
// QuotStrClean as the text without line breaks, commas turned into blanks, then trimmed. The literal
// is one whole value: nothing of the text ever reads as SQL. Read back through SQLite, and through
// PostgreSQL (the server of scripts/test, SPC_PG_*) in a session with standard_conforming_strings
// off, where a backslash is an escape, and in one with it on; without SPC_PG_HOST only SQLite.
#include <libpq-fe.h>
#include <sqlite3.h>

#include <QByteArray>
#include <QStringDecoder>
#include <cstdio>
#include <vector>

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

// The two PostgreSQL sessions: backslashes as escapes (off) and as plain characters (on).
struct PgSessions {
    PGconn* escapes = nullptr;
    PGconn* standard = nullptr;
};
PgSessions pg;

PGconn* pgConnect(const char* standardStrings) {
    const QByteArray host = qgetenv("SPC_PG_HOST"),
                     port = qEnvironmentVariable("SPC_PG_PORT", "5432").toUtf8(),
                     user = qEnvironmentVariable("SPC_PG_USER", "postgres").toUtf8(),
                     password = qgetenv("SPC_PG_PASSWORD");
    // Read-only besides: should a literal ever end early, what follows could change nothing.
    const QByteArray options =
        QByteArray(
            "-c default_transaction_read_only=on -c statement_timeout=5000 -c standard_conforming_strings=") +
        standardStrings;
    const char* keys[] = {"host",    "port", "user", "password", "dbname", "client_encoding",
                          "options", nullptr};
    const char* values[] = {host.constData(), port.constData(), user.constData(),    password.constData(),
                            "postgres",       "UTF8",           options.constData(), nullptr};
    PGconn* c = PQconnectdbParams(keys, values, 0);
    if (PQstatus(c) != CONNECTION_OK) {
        std::fprintf(stderr, "fuzz_quoting: PostgreSQL at %s:%s refused: %s", host.constData(),
                     port.constData(), PQerrorMessage(c));
        std::abort();
    }
    return c;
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

// Runs "SELECT <literal>" on a PostgreSQL session. One statement only (the extended protocol takes no
// more), so a literal that ended early fails to parse instead of running what follows.
QString readBackPg(PGconn* c, const QString& literal, const QString& text) {
    const QByteArray sql = ("SELECT " + literal + " AS v").toUtf8();
    PGresult* r = PQexecParams(c, sql.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 1 || PQnfields(r) != 1)
        fuzzFail("the literal gives no single value on PostgreSQL",
                 text + " -> " + literal + " : " + QString::fromUtf8(PQresultErrorMessage(r)));
    // Decoded with a leading U+FEFF kept: QString::fromUtf8 would take it for a byte-order mark.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    const QString out = utf8(QByteArrayView(PQgetvalue(r, 0, 0), PQgetlength(r, 0, 0)));
    PQclear(r);
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (qEnvironmentVariableIsEmpty("SPC_PG_HOST")) {
        std::fprintf(stderr, "fuzz_quoting: no SPC_PG_HOST, literals read back through SQLite only\n");
        return 0;
    }
    pg.escapes = pgConnect("off");
    pg.standard = pgConnect("on");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QString text = in.restUtf8();
    if (text.contains(QChar(0))) return 0;  // no SQL text holds a NUL
    // SQLite itself reads the noncharacters U+FFFE and U+FFFF back as U+FFFD.
    if (text.contains(QChar(0xFFFE)) || text.contains(QChar(0xFFFF))) return 0;
    QString clean = text;
    clean.remove("\r\n").remove('\r').remove('\n').replace(',', ' ');
    const QString wantStr = spacesTrimmed(text), wantClean = spacesTrimmed(clean);
    if (readBack(QuotStr(text), text) != wantStr) fuzzFail("QuotStr reads back otherwise", text);
    if (readBack(QuotStrClean(text), text) != wantClean) fuzzFail("QuotStrClean reads back otherwise", text);

    DataContext sqlite, postgres;
    sqlite.dialect.dbType = QStringLiteral("SQLITE");
    postgres.dialect.dbType = QStringLiteral("PG_SQL");
    // Elsewhere than PostgreSQL, and there without a backslash, the literal is the one without a context.
    if (QuotStr(sqlite, text) != QuotStr(text) || QuotStrClean(sqlite, text) != QuotStrClean(text))
        fuzzFail("the SQLite literal differs from the plain one", text);
    if (!text.contains('\\') &&
        (QuotStr(postgres, text) != QuotStr(text) || QuotStrClean(postgres, text) != QuotStrClean(text)))
        fuzzFail("a PostgreSQL literal without a backslash differs from the plain one", text);
    if (!pg.escapes) return 0;

    const QString pgStr = QuotStr(postgres, text), pgClean = QuotStrClean(postgres, text);
    for (PGconn* c : {pg.escapes, pg.standard}) {
        if (readBackPg(c, pgStr, text) != wantStr)
            fuzzFail("QuotStr reads back otherwise on PostgreSQL", text);
        if (readBackPg(c, pgClean, text) != wantClean)
            fuzzFail("QuotStrClean reads back otherwise on PostgreSQL", text);
    }
    // The plain literal on the session DbConnection opens: backslashes are no escapes there.
    if (readBackPg(pg.standard, QuotStr(text), text) != wantStr)
        fuzzFail("QuotStr reads back otherwise on PostgreSQL with standard strings", text);
    return 0;
}
