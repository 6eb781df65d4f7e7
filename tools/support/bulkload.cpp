/*
 * Replaces the business tables of the target database with the rows of a SQLite file opened
 * read-only, in kTables order within one transaction. On PostgreSQL it works through the driver's
 * libpq handle. It first drops the non-primary indexes of supp_po and stk, streams each table with
 * COPY FROM STDIN in text format, and resets the rno sequence of supp_po. After the commit it
 * rebuilds the indexes and vacuums. Other drivers delete the rows and insert literal rows in
 * batches of 500. Columns come from SQLite's SELECT *, so the target must have the same column
 * names. openCreatingPgDatabase creates the PostgreSQL database when opening finds it missing.
 */
#include "support/bulkload.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <QSqlDriver>
#include <QStringList>
#include <vector>

#include "platform/apperror.h"
#include "platform/db.h"

namespace {
// The business tables, masters first.
const char* const kTables[] = {"xxPARAM", "xxCODE", "Corp", "Supp", "STK", "SUPP_PO"};

// Owns the SQLite handle and closes it on destruction. prepare throws with the failing SQL in the
// message.
class Source {
  public:
    explicit Source(const QString& file) {
        // A failed open can still leave a handle. Its message is read first and the handle is
        // closed here, because the destructor does not run when a constructor throws.
        if (sqlite3_open_v2(file.toUtf8().constData(), &db_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
            const QString msg = QString::fromUtf8(sqlite3_errmsg(db_));
            sqlite3_close(db_);
            throw AppError(errnum::FileAccess, file + ": " + msg);
        }
    }
    ~Source() { sqlite3_close(db_); }
    sqlite3_stmt* prepare(const QString& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) != SQLITE_OK)
            throw AppError(errnum::ProviderError, QString::fromUtf8(sqlite3_errmsg(db_)) + " [" + sql + "]");
        return s;
    }

  private:
    sqlite3* db_ = nullptr;
};

// Finalizes the statement on destruction, so it is freed even when a copy throws.
struct Statement {
    sqlite3_stmt* s;
    ~Statement() { sqlite3_finalize(s); }
};

// Takes the PGconn behind Qt's driver handle, accepting either type name. nullptr sends the caller
// down the INSERT path.
PGconn* pgHandle(DbConnection& db) {
    const QVariant v = db.database().driver()->handle();
    if (!v.isValid() || (qstrcmp(v.typeName(), "PGconn*") != 0 && qstrcmp(v.typeName(), "pg_conn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(v.constData());
}

[[noreturn]] void pgFail(PGconn* c, const QString& what) {
    throw AppError(errnum::ProviderError, what + ": " + QString::fromUtf8(PQerrorMessage(c)).trimmed());
}

// The result is cleared before the status is judged, so pgFail never leaves it allocated.
void pgExec(PGconn* c, const QByteArray& sql) {
    PGresult* r = PQexec(c, sql.constData());
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) pgFail(c, QString::fromUtf8(sql));
}

// One value in COPY's text format.
void appendCopyValue(QByteArray& out, sqlite3_stmt* s, int col) {
    // SQL NULL is written as \N, COPY's default null marker.
    if (sqlite3_column_type(s, col) == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    const int n = sqlite3_column_bytes(s, col);
    // Backslash, tab, newline and carriage return are COPY text-format delimiters and are escaped;
    // every other byte is copied as it is. C:\x becomes C:\\x.
    for (int i = 0; i < n; ++i) {
        const char ch = p[i];
        switch (ch) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += ch;
        }
    }
}

qint64 copyTablePg(PGconn* c, sqlite3_stmt* s, const QString& table, const QStringList& cols) {
    {
        PGresult* r =
            PQexec(c, ("COPY " + table + " (" + cols.join(", ") + ") FROM STDIN").toUtf8().constData());
        const ExecStatusType st = PQresultStatus(r);
        PQclear(r);
        // Any status other than COPY_IN means the server did not enter copy mode.
        if (st != PGRES_COPY_IN) pgFail(c, "COPY " + table);
    }
    QByteArray buf;
    buf.reserve(1 << 20);
    qint64 rows = 0;
    const int n = int(cols.size());
    auto flush = [&] {
        if (!buf.isEmpty() && PQputCopyData(c, buf.constData(), int(buf.size())) != 1)
            pgFail(c, "COPY " + table);
        buf.clear();
    };
    while (sqlite3_step(s) == SQLITE_ROW) {
        for (int i = 0; i < n; ++i) {
            if (i) buf += '\t';
            appendCopyValue(buf, s, i);
        }
        buf += '\n';
        ++rows;
        // Sends a chunk each time the buffer passes 1 MiB less 4 KiB, so the reserved buffer is
        // reused.
        if (buf.size() > (1 << 20) - 4096) flush();
    }
    flush();
    if (PQputCopyEnd(c, nullptr) != 1) pgFail(c, "COPY " + table);
    // After the end of the copy, the first result carries the outcome of COPY. The rest are
    // drained so the connection is ready for the next command.
    PGresult* r = PQgetResult(c);
    const ExecStatusType st = PQresultStatus(r);
    PQclear(r);
    while ((r = PQgetResult(c))) PQclear(r);
    if (st != PGRES_COMMAND_OK) pgFail(c, "COPY " + table);
    return rows;
}

// Numbers are spliced in as their text. Other values are single-quoted with quotes doubled: O'Neil
// becomes 'O''Neil'.
QString literal(sqlite3_stmt* s, int col) {
    switch (sqlite3_column_type(s, col)) {
        case SQLITE_NULL:
            return QStringLiteral("NULL");
        case SQLITE_INTEGER:
        case SQLITE_FLOAT:
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)));
        default: {
            QString v = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, col)),
                                          sqlite3_column_bytes(s, col));
            v.replace('\'', QStringLiteral("''"));
            return '\'' + v + '\'';
        }
    }
}

qint64 copyTableInserts(DbConnection& db, sqlite3_stmt* s, const QString& table, const QStringList& cols) {
    const QString head = "INSERT INTO " + table + " (" + cols.join(", ") + ") VALUES ";
    QStringList values;
    qint64 rows = 0;
    const int n = int(cols.size());
    while (sqlite3_step(s) == SQLITE_ROW) {
        QStringList v;
        for (int i = 0; i < n; ++i) v << literal(s, i);
        values << '(' + v.join(',') + ')';
        ++rows;
        // Each INSERT carries 500 rows, and the remainder goes in one last statement.
        if (values.size() == 500) {
            db.execute(head + values.join(','));
            values.clear();
        }
    }
    if (!values.isEmpty()) db.execute(head + values.join(','));
    return rows;
}
}  // namespace

qint64 copyBusinessData(const QString& sqliteFile, DbConnection& target) {
    Source src(sqliteFile);
    PGconn* pg = target.driverName() == "QPSQL" ? pgHandle(target) : nullptr;
    qint64 quotations = 0;
    // Secondary indexes are built once after the load: much faster than keeping them up to date.
    std::vector<QByteArray> indexes;
    // The catalog holds the table names in lower case. The index definitions are kept so the same
    // indexes can be rebuilt after the commit.
    if (pg) {
        PGresult* r = PQexec(pg,
                             "SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() "
                             "AND tablename IN ('supp_po', 'stk') AND indexname NOT LIKE '%_pkey'");
        if (PQresultStatus(r) != PGRES_TUPLES_OK) {
            PQclear(r);
            pgFail(pg, "pg_indexes");
        }
        for (int i = 0; i < PQntuples(r); ++i) indexes.emplace_back(PQgetvalue(r, i, 1));
        for (int i = 0; i < PQntuples(r); ++i)
            pgExec(pg, QByteArray("DROP INDEX IF EXISTS ") + PQgetvalue(r, i, 0));
        PQclear(r);
    }
    DbTransaction tx(target);
    for (const char* t : kTables) {
        const QString table = QString::fromLatin1(t);
        if (pg)
            pgExec(pg, ("TRUNCATE " + table).toUtf8());
        else
            target.execute("DELETE FROM " + table);
        Statement st{src.prepare("SELECT * FROM " + table)};
        QStringList cols;
        for (int i = 0; i < sqlite3_column_count(st.s); ++i)
            cols << QString::fromUtf8(sqlite3_column_name(st.s, i));
        const qint64 rows =
            pg ? copyTablePg(pg, st.s, table, cols) : copyTableInserts(target, st.s, table, cols);
        // The returned count is that of SUPP_PO alone.
        if (table == "SUPP_PO") quotations = rows;
    }
    // With is_called false, the next rno is max+1, or 1 for an empty table.
    if (pg)
        pgExec(pg,
               "SELECT setval(pg_get_serial_sequence('supp_po', 'rno'), coalesce((SELECT max(rno) FROM "
               "supp_po), "
               "0) + 1, false)");
    tx.commit();
    // VACUUM cannot run inside a transaction block, so it and the index rebuild come after the
    // commit.
    if (pg) {
        for (const QByteArray& def : indexes) pgExec(pg, def);
        // Vacuumed as a site's loaded table soon is: the index-only reads then need no table visit.
        pgExec(pg, "VACUUM ANALYZE");
    }
    return quotations;
}

void openCreatingPgDatabase(DbConnection& db, const QString& connectionString) {
    try {
        db.open(connectionString);
        return;
    } catch (const AppError& e) {
        // Only a "does not exist" failure leads to creating the database; any other failure is
        // rethrown.
        if (!QString::fromUtf8(e.what()).contains("does not exist")) throw;
    }
    const OleDbTarget t = translateOleDb(connectionString);
    if (t.driver != "QPSQL")
        throw AppError(
            errnum::ProviderError,
            "the database does not exist; it is created only through the direct PostgreSQL "
            "connection (Provider=PostgreSQL OLE DB Provider), after which this string can use it");
    const auto parts = parseOleDb(connectionString);
    QString admin = connectionString;
    // For each key the string holds, its segments are dropped and key=postgres is appended:
    // "...;Database=shop;" becomes "...;database=postgres;".
    for (const char* key : {"location", "initial catalog", "database"}) {
        if (!parts.contains(QString::fromLatin1(key))) continue;
        // Point the same string at the maintenance database.
        QStringList kept;
        for (const QString& seg : admin.split(';', Qt::SkipEmptyParts))
            if (seg.section('=', 0, 0).trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) != 0)
                kept << seg;
        admin = kept.join(';') + ";" + QString::fromLatin1(key) + "=postgres;";
    }
    {
        // The maintenance connection lives only in this block, so it is closed before the original
        // string is opened again.
        DbConnection a;
        a.open(admin);
        QString name = t.databaseName;
        // Double quotes in the name are doubled so it stays one quoted identifier.
        name.replace('"', QStringLiteral("\"\""));
        a.execute("CREATE DATABASE \"" + name + "\" ENCODING 'UTF8' TEMPLATE template0");
    }
    db.open(connectionString);
}
