/*
 * Checks per backend that a TestContext opens and runs several statements in one call. Recordset
 * must read columns by name in any letter case, report NULL, and reach eof after the last row, and
 * the dialect must name the backend.
 */
#include <gtest/gtest.h>

#include "data/connection.h"
#include "testenv.h"

class DbSmoke : public testing::TestWithParam<Backend> {};

TEST_P(DbSmoke, OpensRunsAndReadsBack) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    t.exec(
        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('A01', '採購部', '1');\n"
        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('S1', NULL, '1');");
    // The query uses len and left, so both backends must answer these functions.
    EXPECT_EQ(t.scalar("select count(*) from corp where len(compno) = 3"), "1");
    EXPECT_EQ(t.scalar("select left(CompSName, 1) from corp where CompNo = 'A01'"), "採");
    Recordset rs = t.conn().query("select CompNo, CompSName from Corp order by CompNo");
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("compno"), "A01");
    rs.moveNext();
    // S1's short name was inserted as NULL.
    EXPECT_TRUE(rs.field("COMPSNAME").isNull());
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    EXPECT_EQ(t.ctx.dialect.dbType, GetParam() == Backend::Pg ? "PG_SQL" : "SQLITE");
}

SPC_INSTANTIATE_BACKENDS(DbSmoke);
