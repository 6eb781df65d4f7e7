#pragma once
#include <gtest/gtest.h>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "data/context.h"
#include "platform/db.h"

// Backends every data test runs on. PostgreSQL comes from the throwaway cluster of scripts/test
// (SPC_PG_HOST, SPC_PG_PORT, SPC_PG_USER); without it the Pg cases fail under CI and skip elsewhere.
enum class Backend { Sqlite, Pg };

// Readable texts in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Pg ? "Pg" : "Sqlite";
}
// INSTANTIATE_TEST_SUITE_P(Sqlite, Fixture, testing::Values(Backend::Sqlite), backendName) and likewise Pg.
#define SPC_INSTANTIATE_BACKENDS(Fixture)                                                     \
    INSTANTIATE_TEST_SUITE_P(Sqlite, Fixture, testing::Values(Backend::Sqlite), backendName); \
    INSTANTIATE_TEST_SUITE_P(Pg, Fixture, testing::Values(Backend::Pg), backendName)

bool pgAvailable();
// Skips (or fails under CI) when the PostgreSQL server is not there.
#define SPC_REQUIRE_BACKEND(b)                                                               \
    do {                                                                                     \
        if ((b) == Backend::Pg && !pgAvailable()) {                                          \
            if (qEnvironmentVariableIsSet("CI")) FAIL() << "PostgreSQL test server missing"; \
            GTEST_SKIP() << "PostgreSQL test server missing (run scripts/test)";             \
        }                                                                                    \
    } while (0)

// A fresh, empty database of the given backend with the suite's tables of `which`
// ("business", "menu", "catalogue"); dropped when the object goes.
class TestDatabase {
  public:
    TestDatabase(Backend backend, const QString& which = QStringLiteral("business"));
    ~TestDatabase();
    // OLE DB connection string (with password) of the database.
    QString connectionString() const { return cs_; }
    Backend backend() const { return backend_; }
    // For SQLite, the file.
    QString file() const { return file_; }

  private:
    Backend backend_;
    QString cs_;
    QString file_;
    QString pgName_;
    std::unique_ptr<QTemporaryDir> dir_;
};

// A data context on a new test database: connection open, dialect set, error log in a temp folder.
struct TestContext {
    explicit TestContext(Backend backend, const QString& which = QStringLiteral("business"));
    std::unique_ptr<TestDatabase> db;
    QTemporaryDir logDir;
    DataContext ctx;
    DbConnection& conn() { return *ctx.gvConn; }
    // Runs statements separated by ";" at line ends.
    void exec(const QString& script);
    // The first column of the first row as text ("" for no row or NULL).
    QString scalar(const QString& sql);
    QString errLog() const;
};

// `ctx` working on `db`: its connection open with the dialect set, its program folder and error log
// in `folder`.
void openOn(DataContext& ctx, const TestDatabase& db, const QString& folder);

// The OLE DB string of the PostgreSQL test server's maintenance database.
QString pgAdminConnectionString();
// The same PostgreSQL database reached through ODBC (psqlODBC), as a site's MSDASQL string names it.
QString odbcConnectionString(const TestDatabase& pgDatabase);
