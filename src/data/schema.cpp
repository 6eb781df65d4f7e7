/*
 * Loads a schema script from the embedded resources and runs it statement by statement on the
 * connection. The PostgreSQL or SQLite script is chosen by the driver name.
 */
#include "data/schema.h"

#include <QFile>

#include "platform/db.h"

static void initSchemaResource() {
    Q_INIT_RESOURCE(schema);
}

void runSqlScript(DbConnection& db, const QString& scriptText) {
    QString stmt;
    bool inDollar = false;
    for (const QString& line : scriptText.split('\n')) {
        const QString t = line.trimmed();
        if (!inDollar && (t.startsWith("--") || t.isEmpty())) continue;
        stmt += line + "\n";
        // An odd count of $$ on a line opens or closes a dollar-quoted body. Inside it, blank and
        // comment lines are kept and a trailing semicolon does not end the statement.
        if (t.count("$$") % 2 == 1) inDollar = !inDollar;
        if (!inDollar && t.endsWith(';')) {
            db.execute(stmt.trimmed().chopped(1));
            stmt.clear();
        }
    }
    // A last statement without a closing semicolon still runs.
    if (!stmt.trimmed().isEmpty()) db.execute(stmt);
}

void createSuiteSchema(DbConnection& db, const QString& which) {
    initSchemaResource();
    const bool pg = db.driverName() != "QSQLITE";
    QFile f(":/schema/" + which + (pg ? ".pg.sql" : ".sqlite.sql"));
    if (!f.open(QIODevice::ReadOnly)) throw AppError(errnum::FileNotFound, "No schema for " + which);
    runSqlScript(db, QString::fromUtf8(f.readAll()));
}
