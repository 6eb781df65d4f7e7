// Reading the period's quotation rows with their item fields: through the program's record set
// (`raw-scan`) and through the database's own C interface with every column as text (`floor`,
// the physical floor every other case is measured against).
#include <libpq-fe.h>
#include <sqlite3.h>
#include <cstdio>

#include "bench.h"
#include "data/conversions.h"

namespace {
// Both floor and raw-scan run this same text, so their figures cover the same rows; the period
// dates are written in as literals through DBDateSave and QuotDate rather than bound.
QString rawScanSql(BenchEnv& env) {
    return "Select SUPP_PO.*, STK.STKName, STK.STKDscp, STK.Unit, STK.LTYPE From SUPP_PO Inner Join STK On "
           "SUPP_PO.STKNo = STK.STKNo Where SUPP_PO.PODateB = " +
           QuotDate(env.ctx, DBDateSave(env.ctx, env.dateB())) +
           " And SUPP_PO.PODateE = " + QuotDate(env.ctx, DBDateSave(env.ctx, env.dateE()));
}

void say(const char* name, qint64 rows, qint64 size, const char* unit) {
    std::fprintf(stderr, "%s: %lld rows, %lld %s\n", name, static_cast<long long>(rows),
                 static_cast<long long>(size), unit);
}

double floorSqlite(BenchEnv& env, const QString& sql) {
    // Only databaseName of the translated target is used, opened read-only; the timer starts
    // before opening, so opening the file is counted.
    const OleDbTarget target = translateOleDb(env.ctx.conn().connectionString());
    BenchTimer t;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(target.databaseName.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) !=
        SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, so it is closed before throwing;
        // closing a null handle does nothing.
        sqlite3_close(db);
        throw AppError(errnum::FileAccess, "cannot open " + target.databaseName);
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        throw AppError(errnum::ProviderError, msg);
    }
    qint64 rows = 0, bytes = 0;
    const int n = sqlite3_column_count(st);
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            // sqlite3_column_text converts the value to text first, so sqlite3_column_bytes then
            // gives that text's length; a null column returns null and adds nothing.
            if (sqlite3_column_text(st, i)) bytes += sqlite3_column_bytes(st, i);
        }
        ++rows;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    const double s = t.seconds();
    say("floor", rows, bytes, "bytes");
    return s;
}

QByteArray pgConnInfo(const OleDbTarget& t) {
    // Each value is single-quoted with backslashes and quotes escaped, so a value with spaces or
    // quotes stays one conninfo value; for example ab'c becomes 'ab\'c'.
    auto quote = [](const QString& v) {
        QString q = v;
        q.replace('\\', QStringLiteral("\\\\"));
        q.replace('\'', QStringLiteral("\\'"));
        return "'" + q + "'";
    };
    QStringList parts;
    if (!t.host.isEmpty()) parts << "host=" + quote(t.host);
    if (t.port > 0) parts << "port=" + QString::number(t.port);
    if (!t.databaseName.isEmpty()) parts << "dbname=" + quote(t.databaseName);
    if (!t.user.isEmpty()) parts << "user=" + quote(t.user);
    if (!t.password.isEmpty()) parts << "password=" + quote(t.password);
    // UTF-8 from the server makes PQgetlength count the same kind of bytes as the SQLite floor.
    parts << "client_encoding=UTF8";
    return parts.join(' ').toUtf8();
}

double floorPg(BenchEnv& env, const QString& sql) {
    const OleDbTarget target = translateOleDb(env.g.gvCntStr);
    PGconn* c = PQconnectdb(pgConnInfo(target).constData());
    if (PQstatus(c) != CONNECTION_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(c));
        PQfinish(c);
        throw AppError(errnum::ProviderError, msg);
    }
    // Here the timer starts after the connection is made, so connecting is left out of the
    // PostgreSQL figure.
    BenchTimer t;
    PGresult* r = PQexec(c, sql.toUtf8().constData());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
        const QString msg = QString::fromUtf8(PQerrorMessage(c));
        PQclear(r);
        PQfinish(c);
        throw AppError(errnum::ProviderError, msg);
    }
    qint64 bytes = 0;
    const int rows = PQntuples(r), n = PQnfields(r);
    for (int row = 0; row < rows; ++row)
        for (int i = 0; i < n; ++i)
            if (!PQgetisnull(r, row, i)) bytes += PQgetlength(r, row, i);
    PQclear(r);
    const double s = t.seconds();
    PQfinish(c);
    say("floor", rows, bytes, "bytes");
    return s;
}
}  // namespace

SPC_BENCH_CASE("floor") {
    const QString sql = rawScanSql(env);
    // Once untimed first: the floor is the reading of warm data, not the disk.
    if (env.ctx.dialect.pg())
        floorPg(env, sql);
    else
        floorSqlite(env, sql);
    // The second, timed run's seconds are what the case returns.
    return env.ctx.dialect.pg() ? floorPg(env, sql) : floorSqlite(env, sql);
}

SPC_BENCH_CASE("raw-scan") {
    const QString sql = rawScanSql(env);
    BenchTimer t;
    Recordset rs = env.ctx.conn().query(sql);
    qint64 rows = 0;
    qsizetype chars = 0;
    while (!rs.eof()) {
        // This counts QString units of each field's text, not bytes, so its total is not directly
        // comparable with the floor's byte count.
        for (int i = 0; i < rs.fieldCount(); ++i) chars += rs.text(i).size();
        ++rows;
        rs.moveNext();
    }
    const double seconds = t.seconds();
    say("raw-scan", rows, chars, "characters");
    return seconds;
}
