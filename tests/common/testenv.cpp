/*
 * Builds the suite's throwaway databases and data contexts. TestDatabase makes an empty SQLite
 * file in its own temporary folder, or a uniquely named PostgreSQL database through the admin
 * connection, then creates the asked kind's schema on it. TestContext and openOn open a
 * DataContext's connection on such a database and set its dialect. The destructor drops a
 * PostgreSQL database again.
 */
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUuid>

#include "data/connection.h"
#include "data/schema.h"
#include "platform/oledb.h"

bool pgAvailable() {
    // Only the host variable decides; port, user and password fall back to defaults or empty.
    return qEnvironmentVariableIsSet("SPC_PG_HOST");
}

QString pgAdminConnectionString() {
    return QString(
               "Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=postgres;User "
               "ID=%3;Password=%4;")
        .arg(qEnvironmentVariable("SPC_PG_HOST"), qEnvironmentVariable("SPC_PG_PORT", "5432"),
             qEnvironmentVariable("SPC_PG_USER", "postgres"), qEnvironmentVariable("SPC_PG_PASSWORD"));
}

// Fields are read from the parsed OLE DB string by lower-case keys; the password is braced so that
// a ';' inside it stays part of the value.
QString odbcConnectionString(const TestDatabase& pgDatabase) {
    const auto f = parseOleDb(pgDatabase.connectionString());
    return QString(
               "Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;Pwd={%5};")
        .arg(f.value("data source"), f.value("port", "5432"), f.value("location"), f.value("user id"),
             f.value("password"));
}

TestDatabase::TestDatabase(Backend backend, const QString& which) : backend_(backend) {
    if (backend == Backend::Sqlite) {
        dir_ = std::make_unique<QTemporaryDir>();
        file_ = dir_->filePath(which + ".db");
        {
            QFile f(file_);
            f.open(QIODevice::WriteOnly);
        }
        cs_ = "Provider=SQLite;Data Source=" + file_ + ";";
    } else {
        // The first 16 hex digits of a new UUID after spct_ give a fresh name per object that is
        // usable unquoted in SQL.
        pgName_ = "spct_" + QUuid::createUuid().toString(QUuid::Id128).left(16);
        DbConnection admin;
        admin.open(pgAdminConnectionString());
        admin.execute("CREATE DATABASE " + pgName_ + " ENCODING 'UTF8' TEMPLATE template0");
        // Same server and credentials as the admin string, with only Location switched to the new
        // database.
        cs_ = QString(pgAdminConnectionString()).replace("Location=postgres;", "Location=" + pgName_ + ";");
    }
    DbConnection db;
    db.open(cs_);
    createSuiteSchema(db, which);
}

TestDatabase::~TestDatabase() {
    // A SQLite database needs nothing here; its folder goes with dir_.
    if (pgName_.isEmpty()) return;
    // Errors are swallowed, since an exception leaving a destructor would terminate the program;
    // FORCE drops the database even with connections still open.
    try {
        DbConnection admin;
        admin.open(pgAdminConnectionString());
        admin.execute("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (...) {
    }
}

TestContext::TestContext(Backend backend, const QString& which)
    : db(std::make_unique<TestDatabase>(backend, which)) {
    ctx.gvErrFile = logDir.filePath("SPCQ31.ERR");
    ctx.gvConn = std::make_unique<DbConnection>();
    ctx.gvConn->open(db->connectionString());
    // The dialect is set only once the connection is open, as in openOn.
    SetDBType(ctx);
}

void openOn(DataContext& ctx, const TestDatabase& db, const QString& folder) {
    ctx.programFolder = folder;
    ctx.gvErrFile = QDir(folder).filePath("SPCQ31.ERR");
    ctx.gvConn = std::make_unique<DbConnection>();
    ctx.gvConn->open(db.connectionString());
    SetDBType(ctx);
}

void TestContext::exec(const QString& script) {
    runSqlScript(conn(), script);
}

QString TestContext::scalar(const QString& sql) {
    Recordset rs = conn().query(sql);
    // A result that is at eof right away means no row and gives an empty string.
    return rs.eof() ? QString() : rs.text(0);
}

QString TestContext::errLog() const {
    QFile f(ctx.gvErrFile);
    // A log that does not exist or cannot be read gives empty text.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
