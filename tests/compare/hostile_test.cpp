// Criteria typed by a hostile user stay one value in every statement, whatever the server's settings:
// on a PostgreSQL database whose standard_conforming_strings is off a backslash would otherwise end
// the literal early, directly and through ODBC.
#include <gtest/gtest.h>

#include "compare/criteria.h"
#include "data/connection.h"
#include "data/reportqueries.h"
#include "testenv.h"

namespace {
enum class Route { Sqlite, Pg, PgOdbc };

std::string routeName(const testing::TestParamInfo<Route>& info) {
    switch (info.param) {
        case Route::Sqlite:
            return "Sqlite";
        case Route::Pg:
            return "Pg";
        case Route::PgOdbc:
            return "PgOdbc";
    }
    return "?";
}

const char* kHostileFixture =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B\\01', '乙', '乙公司');\n"
    "INSERT INTO STK (STKNo, STKName, Unit) VALUES ('I01', '螺絲', 'PCS');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, Remark) VALUES "
    "('P1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'A01', 'I01', 'D01', 10, 'ok');\n"
    "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, Remark) VALUES "
    "('P2', '2024/02/01 00:00:00', '2024/02/29 00:00:00', 'B\\01', 'I01', 'D01', 11, 'ok');";
}  // namespace

class HostileCriteria : public testing::TestWithParam<Route> {
  protected:
    void SetUp() override {
        const Backend backend = GetParam() == Route::Sqlite ? Backend::Sqlite : Backend::Pg;
        SPC_REQUIRE_BACKEND(backend);
        t = std::make_unique<TestContext>(backend);
        t->exec(kHostileFixture);
        ASSERT_EQ(t->scalar("select count(*) from Supp where SuppNo like 'B_01'"), "1");
        ctx.gvErrFile = t->ctx.gvErrFile;
        QString cs = t->db->connectionString();
        if (backend == Backend::Pg) {
            // Per database, as an older server or a site's setting has it: every new session reads
            // a backslash in a literal as an escape unless told otherwise.
            const QString name = t->scalar("select current_database()");
            t->conn().execute("ALTER DATABASE " + name + " SET standard_conforming_strings = off");
            ASSERT_EQ(t->scalar("select count(*) from pg_db_role_setting s join pg_database d on d.oid = "
                                "s.setdatabase where d.datname = current_database() and "
                                "'standard_conforming_strings=off' = any (s.setconfig)"),
                      "1");
            if (GetParam() == Route::PgOdbc) cs = odbcConnectionString(*t->db);
        }
        ASSERT_TRUE(ConnectADO(ctx, cs, ctx.gvConn)) << t->errLog().toStdString();
        SetDBType(ctx);
    }

    QString remarkOfRowOne() { return t->scalar("select Remark from SUPP_PO where RNo = 1"); }

    std::unique_ptr<TestContext> t;
    DataContext ctx;  // the program's connection, opened as the program opens it
};

TEST_P(HostileCriteria, SupplierTextIsOneValueInChecksLookUpsAndReports) {
    if (GetParam() != Route::Sqlite) {
        EXPECT_EQ(ctx.conn().query("SHOW standard_conforming_strings").text(0), "on");
    }
    const reportqueries::Period february{"2024/02/01", "2024/02/29"};
    const QString hostile[] = {
        R"(X\'; update supp_po set remark = chr(80)||chr(87)||chr(78) where rno = 1; --)",
        R"(X\' OR 1=1 --)",
        R"(X\\'; update supp_po set remark = 'PWN' where rno = 1; --)",
        R"(X\' || {fn user()} || ? --)",
        R"(X\)",
        R"(\)",
    };
    CriteriaChecks checks(ctx);
    for (const QString& text : hostile) {
        SCOPED_TRACE(text.toStdString());
        CriteriaFields fields;
        fields.suppNo[0] = text;
        const CheckOutcome out = checks.checkField(CriteriaField::SuppNo, 0, fields);
        EXPECT_FALSE(out.pass);
        EXPECT_EQ(out.message, "廠商代號錯誤");
        EXPECT_EQ(reportqueries::countQuotations(ctx.conn(), ctx, february, text), 0);
        QString code = text, name;
        bool listed = false;
        const auto pick = [&](const TextRows&, const QString&, const QString&, QString&, QString&) {
            listed = true;
            return false;
        };
        EXPECT_FALSE(checks.GetSupp(code, name, pick));
        EXPECT_FALSE(listed);
        EXPECT_EQ(remarkOfRowOne(), "ok");
    }
    // A code that really holds a backslash is found, in any letter case.
    for (const QString& code : {QStringLiteral("B\\01"), QStringLiteral("b\\01")}) {
        CriteriaFields fields;
        fields.suppNo[0] = code;
        const CheckOutcome out = checks.checkField(CriteriaField::SuppNo, 0, fields);
        EXPECT_TRUE(out.pass) << out.message.toStdString();
        EXPECT_EQ(fields.suppName[0], "乙");
        EXPECT_EQ(reportqueries::countQuotations(ctx.conn(), ctx, february, code), 1);
    }
    // No statement failed on the way: a failed check would have let the text through unseen.
    EXPECT_EQ(t->errLog(), "");
}

INSTANTIATE_TEST_SUITE_P(Sqlite, HostileCriteria, testing::Values(Route::Sqlite), routeName);
INSTANTIATE_TEST_SUITE_P(Pg, HostileCriteria, testing::Values(Route::Pg, Route::PgOdbc), routeName);
