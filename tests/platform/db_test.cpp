/*
 * Tests of the database layer against SQLite and PostgreSQL: reading record sets, bound values,
 * transactions, cancelling, errors and connection faults. The Db fixture runs each shared case
 * once per backend that SPC_REQUIRE_BACKEND accepts, starting from a TestContext whose Supp table
 * holds exactly two rows. PostgreSQL-only cases cover time zones, results longer than one fetch,
 * session settings on both the direct and the ODBC route, a paused server and driver logs. The
 * fault cases go through outcomeOf and expectTold. They check three things for each failure: the
 * DbFault kind, the user text that dbFaultText gives for that kind, and the driver's own words in
 * the logged description.
 */
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <signal.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <chrono>
#include <ctime>
#include <functional>
#include <thread>

#include "data/connection.h"
#include "testenv.h"

namespace {
// Each parameter is a Backend. SetUp inserts two suppliers: S01 with an empty short name, a NULL
// full name and tax rate 5, and S02 with names and rate 0. Several counts below expect exactly
// these two rows.
class Db : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->exec(
            "INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ('S01', '', NULL, 5);\n"
            "INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ('S02', '大同', "
            "'大同股份有限公司', 0);");
    }
    std::unique_ptr<TestContext> t;
};
}  // namespace

// Column names match case-insensitively. An empty string and NULL both read as "" through text(),
// but only NULL reports isNull() from field().
TEST_P(Db, RecordsetReadsForwardKeepingNullApartFromEmpty) {
    Recordset rs = t->conn().query("SELECT SuppNo, SuppSName, SuppName, taxrate FROM Supp ORDER BY SuppNo");
    ASSERT_TRUE(rs.isOpen());
    ASSERT_EQ(rs.fieldCount(), 4);
    EXPECT_EQ(rs.fieldName(0).toLower(), "suppno");
    EXPECT_EQ(rs.indexOf("SUPPNAME"), 2);
    ASSERT_FALSE(rs.eof());
    EXPECT_EQ(rs.text("suppno"), "S01");
    EXPECT_FALSE(rs.field("SuppSName").isNull());
    EXPECT_EQ(rs.text("SuppSName"), "");
    EXPECT_TRUE(rs.field("SUPPNAME").isNull());
    EXPECT_EQ(rs.text("SuppName"), "");
    EXPECT_DOUBLE_EQ(rs.value(3).toDouble(), 5);
    rs.moveNext();
    EXPECT_EQ(rs.text(2), "大同股份有限公司");
    EXPECT_EQ(rs.type(0).id(), QMetaType::QString);
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // Moving past the end throws, and so does reading a field there; that error carries number
    // 3021, while an unknown column gives 3265.
    EXPECT_THROW(rs.moveNext(), AppError);
    try {
        (void)rs.field("SuppNo");
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), "3021");
    }
    rs.close();
    EXPECT_FALSE(rs.isOpen());

    Recordset rs2 = t->conn().query("SELECT SuppNo FROM Supp");
    try {
        (void)rs2.field("NoSuchColumn");
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), "3265");
    }
}

// The date columns hold text, so it comes back exactly as stored, and a NULL date reads as "".
TEST_P(Db, DatesReadAsStoredText) {
    t->exec("INSERT INTO SUPP_PO (PONo, PODateB) VALUES ('P1', '2024/05/17 00:00:00')");
    Recordset rs = t->conn().query("SELECT PODateB, PODateE FROM SUPP_PO");
    EXPECT_EQ(rs.text("PODateB"), "2024/05/17 00:00:00");
    EXPECT_EQ(rs.text("PODateE"), "");
}

TEST_P(Db, ValuesKeepTheDriversTypesAndTextsItsForms) {
    t->exec(
        "INSERT INTO SUPP_PO (PONo, PODateB, POPrice, PONum, FileDate) VALUES ('P1', '2024/05/17 00:00:00', "
        "12.5, 10, '2024/02/29 23:59:58');");
    Recordset rs = t->conn().query(
        "SELECT RNo, PONo, POPrice, PONum, Remark, FileDate, count(*) AS n FROM SUPP_PO GROUP BY RNo, PONo, "
        "POPrice, PONum, Remark, FileDate");
    ASSERT_FALSE(rs.eof());
    // RNo is read as 1 for the only row inserted. POPrice keeps the driver's Double type, and
    // text() formats 12.5 and 10 without trailing zeros.
    EXPECT_EQ(rs.value(0).toLongLong(), 1);
    EXPECT_EQ(rs.text("PONo"), "P1");
    EXPECT_EQ(rs.value(2).typeId(), QMetaType::Double);
    EXPECT_EQ(rs.text("POPrice"), "12.5");
    EXPECT_EQ(rs.text("PONum"), "10");
    EXPECT_TRUE(rs.value(4).isNull());
    EXPECT_EQ(rs.text("Remark"), "");
    EXPECT_EQ(rs.text("FileDate"), "2024/02/29 23:59:58");
    EXPECT_EQ(rs.text("n"), "1");
    // An index past the last column gives an invalid QVariant rather than an error.
    EXPECT_EQ(rs.value(99), QVariant());
    rs.moveNext();
    EXPECT_TRUE(rs.eof());
    // No row at all: the fields are still named.
    Recordset none = t->conn().query("SELECT SuppNo, taxrate FROM Supp WHERE SuppNo = 'none'");
    EXPECT_TRUE(none.eof());
    EXPECT_EQ(none.fieldCount(), 2);
    EXPECT_EQ(none.indexOf("TAXRATE"), 1);
}

// After close the open record set no longer holds the database: reopening and dropping its table
// succeeds, and closing the orphaned record set afterwards must not throw.
TEST_P(Db, ClosingTheConnectionEndsItsOpenRecordsets) {
    Recordset rs = t->conn().query("SELECT SuppNo FROM Supp ORDER BY SuppNo");
    ASSERT_FALSE(rs.eof());
    t->conn().close();
    EXPECT_FALSE(t->conn().isOpen());
    // The database is free again: opened anew, its tables can even be dropped.
    t->conn().open(t->db->connectionString());
    t->conn().execute("DROP TABLE Supp");
    rs.close();
}

// PostgreSQL hands dates over in ISO form; they read as the suite's text whatever the local time
// zone, even at an hour the local clock skips.
TEST(DbPg, DatesReadAsTheirStoredTimeInAnyLocalZone) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestContext t(Backend::Pg);
    // Both the old value and whether TZ was set are kept, so that TZ can be restored or unset
    // afterwards. In New York the clock jumps from 02:00 to 03:00 on 2024-03-10, so 02:30 does not
    // exist locally.
    const QByteArray oldTz = qgetenv("TZ");
    const bool hadTz = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "America/New_York");
    tzset();
    Recordset rs = t.conn().query(
        "SELECT timestamp '2024-03-10 02:30:00', timestamp '2024-02-29 23:59:58.75', date '2024-02-01', "
        "CAST(NULL AS timestamp)");
    const QStringList got{rs.text(0), rs.text(1), rs.text(2), rs.text(3)};
    const QDateTime second = rs.value(1).toDateTime();
    // Every value is read before TZ is restored, so the conversions happen under the New York
    // zone.
    if (hadTz)
        qputenv("TZ", oldTz);
    else
        qunsetenv("TZ");
    tzset();
    // text() drops the fractional .75 second, but the QDateTime keeps it as 750 ms, and the
    // date-only column has no time part.
    EXPECT_EQ(got, (QStringList{"2024/03/10 02:30:00", "2024/02/29 23:59:58", "2024/02/01", ""}));
    EXPECT_EQ(second.date(), QDate(2024, 2, 29));
    EXPECT_EQ(second.time(), QTime(23, 59, 58, 750));
}

// A result longer than the rows the reader keeps at a time: every row the same, walked alone or
// while transactions, savepoints, look-ups and a prepared command use the connection.
TEST(DbPg, LongResultsReadEveryRowWhateverRunsMeanwhile) {
    // 12345 rows, more than one fetch holds. Rows whose g is divisible by 7 get a NULL date, so
    // row index 6 (g = 7) reads "". The last row is 2024-01-01 plus 12345 days, which is
    // 2057/10/19, and 12345 × 0.5 gives 6172.5.
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestContext t(Backend::Pg);
    t.exec("INSERT INTO Supp (SuppNo, SuppSName) VALUES ('S01', 'one')");
    const QString sql =
        "SELECT g, 'r' || g, CASE WHEN g % 7 = 0 THEN NULL ELSE date '2024-01-01' + g END, g * 0.5 "
        "FROM generate_series(1, 12345) g ORDER BY g";
    // walk records each row as one joined string, including the Qt type ids of columns 0 and 3.
    // After each row it calls meanwhile with that row's 0-based index.
    const auto walk = [&](const std::function<void(int)>& meanwhile) {
        QStringList rows;
        int n = 0;
        for (Recordset rs = t.conn().query(sql); !rs.eof(); rs.moveNext(), ++n) {
            rows << QStringList{rs.text(0),
                                rs.text(1),
                                rs.text(2),
                                rs.text(3),
                                QString::number(rs.value(0).typeId()),
                                QString::number(rs.value(3).typeId())}
                        .join('|');
            if (meanwhile) meanwhile(n);
        }
        return rows;
    };
    const QStringList alone = walk(nullptr);
    ASSERT_EQ(alone.size(), 12345);
    const QString i = QString::number(QMetaType::Int), d = QString::number(QMetaType::Double);
    EXPECT_EQ(alone[0], QStringList({"1", "r1", "2024/01/02", "0.5", i, d}).join('|'));
    EXPECT_EQ(alone[6], QStringList({"7", "r7", "", "3.5", i, d}).join('|'));
    EXPECT_EQ(alone[12344], QStringList({"12345", "r12345", "2057/10/19", "6172.5", i, d}).join('|'));

    // Each statement in a walk of its own: the first one takes the rest of the rows in.
    PreparedCommand cmd(t.conn(), "SELECT SuppSName FROM Supp WHERE SuppNo = ?", 30);
    QStringList looked;
    const std::function<void()> statements[] = {
        [&] {
            DbTransaction tx(t.conn());
            t.conn().execute("UPDATE Supp SET taxrate = 1 WHERE SuppNo = 'S01'");
            tx.commit();
        },
        [&] { looked << t.conn().query("SELECT taxrate FROM Supp").text(0); },
        [&] { looked << cmd.execute("S01").text(0); },
        [&] { looked << t.conn().query("SELECT g FROM generate_series(1, 9000) g").text(0); },
    };
    // Each statement runs once, at row 2500 of its own walk, and the rows seen must equal the
    // undisturbed walk. looked collects the tax rate after the update (1), the looked-up name
    // (one) and the first g (1).
    for (const auto& statement : statements) {
        const QStringList meanwhile = walk([&](int n) {
            if (n == 2500) statement();
        });
        EXPECT_EQ(meanwhile, alone);
    }
    EXPECT_EQ(looked, QStringList({"1", "one", "1"}));

    // Walked inside a transaction, a savepoint rolled back on the way.
    {
        // A failed statement inside the transaction is undone with ROLLBACK TO SAVEPOINT, so the
        // transaction and the walk go on; the walk must still see every row.
        DbTransaction tx(t.conn());
        const QStringList inside = walk([&](int n) {
            if (n == 3000) {
                t.conn().execute("SAVEPOINT sp");
                EXPECT_THROW(t.conn().execute("INSERT INTO NoSuchTable VALUES (1)"), AppError);
                t.conn().execute("ROLLBACK TO SAVEPOINT sp");
            }
        });
        tx.commit();
        EXPECT_EQ(inside, alone);
    }
}

// A record set left before its end, or failing on the way, leaves the connection free.
TEST(DbPg, ResultsLeftOrFailingHalfWayFreeTheConnection) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestContext t(Backend::Pg);
    {
        // The record set goes out of scope after two of 20000 rows; the next queries must still
        // run on the same connection.
        Recordset rs = t.conn().query("SELECT g FROM generate_series(1, 20000) g");
        rs.moveNext();
        EXPECT_EQ(rs.text(0), "2");
    }
    EXPECT_EQ(t.conn().query("SELECT 'free'").text(0), "free");
    EXPECT_EQ(t.conn().query("SELECT g FROM generate_series(7, 20000) g").text(0), "7");

    // 1 / (5000 - g) divides by zero at g = 5000, so rows 1 to 4999 are read before the error,
    // which carries PostgreSQL's division-by-zero code 22012.
    Recordset rs = t.conn().query("SELECT 1 / (5000 - g) FROM generate_series(1, 6000) g");
    int read = 0;
    try {
        for (; !rs.eof(); rs.moveNext()) ++read;
        ADD_FAILURE() << "no error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), "22012");
    }
    EXPECT_EQ(read, 4999);
    EXPECT_EQ(t.conn().query("SELECT 'again'").text(0), "again");
}

TEST_P(Db, PreparedCommandTakesAThirtyCharacterTextParameter) {
    t->exec("CREATE TABLE Msg (MsgID varchar(40), MsgText varchar(100))");
    // id30 is 29 M's plus a quote, exactly 30 characters. The INSERT doubles the quote so that the
    // literal holds it as data.
    const QString id30 = QString(29, 'M') + "'";  // a quote in the value is data, not SQL
    t->conn().execute("INSERT INTO Msg VALUES ('" + QString(id30).replace("'", "''") + "', '找到')");
    t->exec("INSERT INTO Msg VALUES ('ProgStopRun', '程式停止執行')");
    PreparedCommand cmd(t->conn(), "SELECT MsgText FROM Msg WHERE MsgID = ?", 30);
    struct Case {
        QString param;
        QString found;
    } cases[] = {{"ProgStopRun", "程式停止執行"}, {id30 + "overflow", "找到"}, {"none' OR '1'='1", ""}};
    for (const auto& c : cases) {
        Recordset rs = cmd.execute(c.param);
        EXPECT_EQ(rs.eof() ? QString() : rs.text(0), c.found) << c.param.toStdString();
    }
}

namespace {
// Values written and found again through bound parameters: every character is data, a "?" inside
// a quoted literal of the text stays a character, NULL stays NULL.
void checkBoundValues(DbConnection& db) {
    // The texts include a quote, backslashes, a bare "?", "$1" and comment markers, and an empty
    // string; each row is found again by its bound text, and the final count must be 6.
    const QStringList texts = {"O'Brien", "a\\b\\", "?", "$1 -- /* x", "中文 ' ; DROP TABLE Supp; --", ""};
    for (int i = 0; i < texts.size(); ++i)
        db.execute("INSERT INTO Supp (SuppNo, SuppSName, SuppName, taxrate) VALUES ( " +
                   Sql::value(QString("B%1").arg(i)) + " , " + Sql::value(texts[i]) + " , " +
                   Sql::value(QVariant()) + " , " + Sql::value(7.5) + " )");
    for (int i = 0; i < texts.size(); ++i) {
        // The 'x?y' literal checks that a "?" inside quotes is not taken as a placeholder.
        Recordset rs = db.query("SELECT SuppNo , SuppName , taxrate , 'x?y' FROM Supp WHERE SuppSName = " +
                                Sql::value(texts[i]) + " AND SuppNo LIKE 'B%'");
        ASSERT_FALSE(rs.eof()) << texts[i].toStdString();
        EXPECT_EQ(rs.text(0), QString("B%1").arg(i));
        EXPECT_TRUE(rs.value(1).isNull());
        EXPECT_DOUBLE_EQ(rs.value(2).toDouble(), 7.5);
        EXPECT_EQ(rs.text(3), "x?y");
        rs.moveNext();
        EXPECT_TRUE(rs.eof());
    }
    EXPECT_EQ(db.query("SELECT count(*) FROM Supp WHERE SuppNo LIKE 'B%'").text(0),
              QString::number(texts.size()));
}
}  // namespace

TEST_P(Db, ValuesAreBoundNeverReadAsSql) {
    checkBoundValues(t->conn());
    // text() shows each bound value as "?". numberedText() numbers them $1 and $2, skipping the
    // quoted '?', and shown() puts the values inline, with the quote doubled and NULL for the
    // empty variant.
    const Sql s = "a = " + Sql::value("it's") + " and b = '?' and c = " + Sql::value(QVariant());
    EXPECT_EQ(s.text(), "a = ? and b = '?' and c = ?");
    EXPECT_EQ(s.numberedText(), "a = $1 and b = '?' and c = $2");
    EXPECT_EQ(s.shown(), "a = 'it''s' and b = '?' and c = NULL");
}

// A read that would run for hours stops when cancelled from another thread; what the transaction
// wrote before goes with it, and the connection goes on working.
TEST_P(Db, CancelStopsALongReadAndTheTransactionRollsBack) {
    // Each backend needs its own endless read: pg_sleep for an hour on PostgreSQL, and on SQLite a
    // recursive count that would run to 10^11.
    const Sql endless =
        GetParam() == Backend::Pg
            ? Sql("SELECT pg_sleep(3600)")
            : Sql("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT max(x) FROM "
                  "(SELECT x FROM c LIMIT 100000000000)");
    std::atomic<bool> done = false;
    QString failure;
    {
        DbTransaction tx(t->conn());
        t->conn().execute("INSERT INTO Supp (SuppNo, SuppSName) VALUES ('S03', 'gone')");
        // Again and again: the first request may come before the read has started.
        std::thread canceller([&] {
            while (!done) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!done) t->conn().cancel();
            }
        });
        try {
            t->conn().query(endless);
        } catch (const AppError& e) {
            failure = e.description();
        }
        // done is set before join so that the canceller's loop ends. The transaction is then
        // destroyed uncommitted, which removes S03 and leaves the count at 2.
        done = true;
        canceller.join();
    }
    // The database's own words for a cancel (not for a time-out).
    EXPECT_TRUE(failure.contains(GetParam() == Backend::Pg ? "user request" : "interrupt"))
        << failure.toStdString();
    EXPECT_EQ(t->conn().query("SELECT count(*) FROM Supp").text(0), "2");
    // A cancel with nothing running must not affect the next query.
    t->conn().cancel();  // nothing runs: no effect
    EXPECT_EQ(t->conn().query("SELECT SuppSName FROM Supp WHERE SuppNo = 'S02'").text(0), "大同");
}

TEST_P(Db, ErrorsCarryTheDriversCodeAndText) {
    try {
        t->conn().query("SELECT * FROM NoSuchTable");
        ADD_FAILURE();
    } catch (const AppError& e) {
        // A missing table gives PostgreSQL's code 42P01, or "1" from SQLite; the description must
        // name the table.
        EXPECT_EQ(e.number(), GetParam() == Backend::Pg ? "42P01" : "1");
        EXPECT_TRUE(e.description().contains("nosuchtable", Qt::CaseInsensitive))
            << e.description().toStdString();
    }
    try {
        // A second S01 must fail with some code and some text, whatever the backend's own values.
        t->conn().execute("INSERT INTO Supp (SuppNo) VALUES ('S01')");
        ADD_FAILURE();
    } catch (const AppError& e) {
        EXPECT_FALSE(e.number().isEmpty());
        EXPECT_FALSE(e.description().isEmpty());
    }
}

// Destroying the guard without commit undoes the DELETE. execute returns the number of rows
// affected, 1 here.
TEST_P(Db, TransactionGuardRollsBackUnlessCommitted) {
    {
        DbTransaction tx(t->conn());
        t->conn().execute("DELETE FROM Supp");
    }
    EXPECT_EQ(t->scalar("SELECT count(*) FROM Supp"), "2");
    {
        DbTransaction tx(t->conn());
        EXPECT_EQ(t->conn().execute("DELETE FROM Supp WHERE SuppNo = 'S01'"), 1);
        tx.commit();
    }
    EXPECT_EQ(t->scalar("SELECT count(*) FROM Supp"), "1");
}

// An UPDATE and a count run on the same connection for each row being walked; each row is seen
// once and the count stays 2.
TEST_P(Db, StatementsMayRunWhileARecordsetIsWalked) {
    QStringList seen;
    for (Recordset rs = t->conn().query("SELECT SuppNo FROM Supp ORDER BY SuppNo"); !rs.eof();
         rs.moveNext()) {
        t->conn().execute("UPDATE Supp SET taxrate = taxrate + 1 WHERE SuppNo = '" + rs.text(0) + "'");
        seen << rs.text(0) + "/" + t->conn().query("SELECT count(*) FROM Supp").text(0);
    }
    EXPECT_EQ(seen, QStringList({"S01/2", "S02/2"}));
}

// SQLite gets a file in a folder that does not exist, PostgreSQL a wrong password. A failed open
// leaves the connection closed, and querying it throws.
TEST_P(Db, OpenFailuresAreErrors) {
    DbConnection db;
    const QString bad = GetParam() == Backend::Sqlite
                            ? QString("Provider=SQLite;Data Source=/no/such/dir/x.db;")
                            : QString(pgAdminConnectionString()).replace("Password=", "Password=wrong");
    EXPECT_THROW(db.open(bad), AppError);
    EXPECT_FALSE(db.isOpen());
    EXPECT_THROW(db.query("SELECT 1"), AppError);
}

// A full disk and a read-only database are said in Chinese; the database's own words stay after
// them for the error log.
TEST_P(Db, FullDiskAndReadOnlyDatabaseAreToldInChinese) {
    const bool sqlite = GetParam() == Backend::Sqlite;
    struct Case {
        const char* what;
        QString setUp, undo, insert;
        QString said, original;
    };
    std::vector<Case> cases{{"read-only",
                             sqlite ? "PRAGMA query_only = ON" : "SET default_transaction_read_only = on",
                             sqlite ? "PRAGMA query_only = OFF" : "SET default_transaction_read_only = off",
                             "INSERT INTO Supp (SuppNo, SuppName) VALUES ('S03', 'x')", readOnlyText(),
                             sqlite ? "attempt to write a readonly database" : "read-only transaction"}};
    // The file may not grow (SQLite's own answer to a full disk); a server's full disk cannot be made
    // here.
    if (sqlite)
        cases.push_back({"disk full", "PRAGMA max_page_count = " + t->scalar("PRAGMA page_count"),
                         "PRAGMA max_page_count = 1073741823",
                         "INSERT INTO Supp (SuppNo, SuppName) VALUES ('S03', '" + QString(6000, 'x') + "')",
                         diskFullText(), "database or disk is full"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->conn().execute(c.setUp);
        try {
            t->conn().execute(c.insert);
            ADD_FAILURE() << "the write went through";
        } catch (const AppError& e) {
            // The message must begin with the user text and still contain the database's own words
            // for the log.
            EXPECT_TRUE(e.description().startsWith(c.said)) << e.description().toStdString();
            EXPECT_TRUE(e.description().contains(c.original)) << e.description().toStdString();
        }
        // Within a transaction too, as a save writes.
        try {
            DbTransaction tx(t->conn());
            t->conn().execute(c.insert);
            tx.commit();
            ADD_FAILURE() << "the write went through";
        } catch (const AppError& e) {
            EXPECT_TRUE(e.description().startsWith(c.said)) << e.description().toStdString();
        }
        // Each case undoes its setting, and the count of 2 shows that neither write went through.
        t->conn().execute(c.undo);
        EXPECT_EQ(t->scalar("SELECT count(*) FROM Supp"), "2");
    }
}

SPC_INSTANTIATE_BACKENDS(Db);

namespace {
// Returns an empty string when the query yields no rows.
QString scalarOf(DbConnection& db, const QString& sql) {
    Recordset rs = db.query(sql);
    return rs.eof() ? QString() : rs.text(0);
}
}  // namespace

// Every PostgreSQL route: literals read standard, and the server gives up on a lock or a statement
// after times longer than the program's own waits, and notices a client gone from the network.
TEST(PgSession, SettingsHoldOnEveryRoute) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestContext t(Backend::Pg);
    const QString name = t.scalar("SELECT current_database()");
    // The setting is turned off for the whole database, so reading "on" proves that each new
    // session sets it itself.
    t.conn().execute("ALTER DATABASE " + name + " SET standard_conforming_strings = off");
    for (const QString& cs : {t.db->connectionString(), odbcConnectionString(*t.db)}) {
        SCOPED_TRACE(maskPassword(cs).toStdString());
        DbConnection db;
        db.open(cs);
        EXPECT_TRUE(db.isPostgres());
        EXPECT_EQ(scalarOf(db, "SHOW standard_conforming_strings"), "on");
        EXPECT_EQ(scalarOf(db, "SHOW lock_timeout"), "1min");
        EXPECT_EQ(scalarOf(db, "SHOW statement_timeout"), "5min");
        EXPECT_EQ(scalarOf(db, "SHOW tcp_keepalives_idle"), "30");
        EXPECT_EQ(scalarOf(db, "SHOW tcp_keepalives_interval"), "10");
        EXPECT_EQ(scalarOf(db, "SHOW tcp_keepalives_count"), "3");
    }
    // The direct route's own end sends keepalives too.
    DbConnection db;
    db.open(t.db->connectionString());
    // The Qt driver's handle holds the libpq PGconn pointer; PQconninfo then lists the options
    // that connection was opened with.
    const QVariant h = db.database().driver()->handle();
    PGconn* c = *static_cast<PGconn* const*>(h.constData());
    QMap<QString, QString> used;
    PQconninfoOption* options = PQconninfo(c);
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
        if (o->val) used.insert(QString::fromLatin1(o->keyword), QString::fromUtf8(o->val));
    PQconninfoFree(options);
    EXPECT_EQ(used.value("keepalives"), "1");
    EXPECT_EQ(used.value("keepalives_idle"), "30");
    EXPECT_EQ(used.value("keepalives_interval"), "10");
    EXPECT_EQ(used.value("keepalives_count"), "3");
    // A connection that was never opened does not report PostgreSQL.
    EXPECT_FALSE(DbConnection().isPostgres());
}

// A server that stops answering (its process paused here; a broken network looks the same): the
// statement ends after the reply limit as a lost connection, told in Chinese, and so does every later
// one at once, so that the program opens the connection again.
TEST(PgPaused, StatementOfASilentServerEndsAsALostConnection) {
    // Each case opens its own connection with a reply limit of 1, then pauses that session's
    // server process with SIGSTOP. If the signal cannot be sent, the test is skipped.
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestContext t(Backend::Pg);
    t.exec("INSERT INTO Supp (SuppNo, SuppName) VALUES ('S01', 'x')");
    DbConnection admin;
    admin.open(pgAdminConnectionString());
    // A save's statements, in the transaction begun before the silence: what the server may still
    // read once it goes on is rolled back with the connection.
    struct Case {
        const char* what;
        bool inTransaction;
        std::function<void(DbConnection&)> statement;
    };
    const Case cases[] = {
        {"update", true, [](DbConnection& db) { db.execute("UPDATE Supp SET SuppName = 'y'"); }},
        {"query", true, [](DbConnection& db) { db.query("SELECT SuppNo FROM Supp"); }},
        {"commit", true, [](DbConnection& db) { db.commit(); }},
        {"begin", false, [](DbConnection& db) { db.beginTransaction(); }},
    };
    for (const auto& [what, inTransaction, statement] : cases) {
        SCOPED_TRACE(what);
        DbConnection db;
        db.open(t.db->connectionString());
        db.setReplyLimit(1);
        if (inTransaction) db.beginTransaction();
        const QString pid = scalarOf(db, "SELECT pg_backend_pid()");
        // GTEST_SKIP here ends the whole test, not just this case.
        if (::kill(pid.toInt(), SIGSTOP) != 0) GTEST_SKIP() << "cannot pause the server's process (not root)";
        // The paused process goes on and is ended, whatever the test finds.
        struct Resume {
            DbConnection& admin;
            QString pid;
            // The destructor resumes the process and has the admin connection end it, ignoring any
            // error, so the server is never left paused.
            ~Resume() {
                ::kill(pid.toInt(), SIGCONT);
                try {
                    admin.query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid = " + pid);
                } catch (...) {
                }
            }
        } resume{admin, pid};
        // The statement runs twice: the second attempt must fail with the same lost-connection
        // error without waiting again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                statement(db);
                ADD_FAILURE() << "the statement went through";
            } catch (const AppError& e) {
                EXPECT_EQ(e.number(), QString::number(errnum::NoReply));
                EXPECT_TRUE(e.description().startsWith(noReplyText(1))) << e.description().toStdString();
            }
        }
    }
    // The update in the first case was never committed, so the name stays x.
    EXPECT_EQ(t.scalar("SELECT SuppName FROM Supp"), "x");
}

// The PostgreSQL server reached through ODBC (psqlODBC), as a MSDASQL connection string names it.
class OdbcPg : public testing::Test {
  protected:
    // Keeps the test database's name for building ODBC connection strings. Host, port, user and
    // password come from the SPC_PG_ environment variables, with 5432 and postgres as defaults.
    void SetUp() override {
        SPC_REQUIRE_BACKEND(Backend::Pg);
        t = std::make_unique<TestContext>(Backend::Pg);
        database = t->scalar("SELECT current_database()");
    }
    QString driverString(const QString& driver) const {
        return QString("Provider=MSDASQL;Driver={%1};Server=%2;Port=%3;Database=%4;Uid=%5;Pwd=%6;")
            .arg(driver, qEnvironmentVariable("SPC_PG_HOST"), qEnvironmentVariable("SPC_PG_PORT", "5432"),
                 database, qEnvironmentVariable("SPC_PG_USER", "postgres"),
                 qEnvironmentVariable("SPC_PG_PASSWORD"));
    }
    // Opens through ConnectADO with the given string and expects the MSDASQL provider and the
    // PG_SQL dialect. A doubled quote must be stored as one quote, and identitySQL must return the
    // new row's RNo.
    void checkConnection(const QString& cs) {
        DataContext ctx;
        ctx.gvErrFile = t->ctx.gvErrFile;
        ASSERT_TRUE(ConnectADO(ctx, cs, ctx.gvConn)) << t->errLog().toStdString();
        EXPECT_EQ(ctx.gvConn->provider(), "MSDASQL");
        SetDBType(ctx);
        EXPECT_EQ(ctx.dialect.dbType, "PG_SQL");
        ctx.conn().execute("INSERT INTO Supp (SuppNo, SuppSName) VALUES ('S9', '供應商')");
        ctx.conn().execute("INSERT INTO SUPP_PO (PONo, Remark) VALUES ('P1', '中文''備註')");
        Recordset id = ctx.conn().query(ctx.dialect.identitySQL);
        const QString rno = id.text("NewRNo");
        EXPECT_EQ(t->scalar("SELECT Remark FROM SUPP_PO WHERE RNo = " + rno), "中文'備註");
        EXPECT_EQ(ctx.conn().query("SELECT SuppSName FROM Supp WHERE SuppNo = 'S9'").text(0), "供應商");
        int walked = 0;
        for (Recordset rs = ctx.conn().query("SELECT RNo FROM SUPP_PO"); !rs.eof(); rs.moveNext(), ++walked)
            ctx.conn().execute("INSERT INTO SUPP_PO (PONo) VALUES ('copy')");
        // Rows inserted during the walk are not seen by it: one row walked, two stored.
        EXPECT_EQ(walked, 1);
        EXPECT_EQ(t->scalar("SELECT count(*) FROM SUPP_PO"), "2");
        // Supp is emptied first so that checkBoundValues starts from a table without its rows.
        ctx.conn().execute("DELETE FROM Supp");
        checkBoundValues(ctx.conn());
    }
    std::unique_ptr<TestContext> t;
    QString database;
};

TEST_F(OdbcPg, DriverStringOpensAsPgDialect) {
    checkConnection(driverString("PostgreSQL Unicode"));
}

TEST_F(OdbcPg, DsnStringOpensAsPgDialect) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("odbc.ini");
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        QString("[spctest]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\nDatabase=%3\n")
            .arg(qEnvironmentVariable("SPC_PG_HOST"), qEnvironmentVariable("SPC_PG_PORT", "5432"), database)
            .toUtf8());
    f.close();
    // The previous ODBCINI is kept so that it can be restored or unset afterwards. An ASSERT
    // failing inside checkConnection returns only from that helper, so the restore still runs.
    const QByteArray old = qgetenv("ODBCINI");
    qputenv("ODBCINI", ini.toUtf8());
    checkConnection(
        QString("Provider=MSDASQL.1;Data Source=spctest;User ID=%1;Password=%2;")
            .arg(qEnvironmentVariable("SPC_PG_USER", "postgres"), qEnvironmentVariable("SPC_PG_PASSWORD")));
    if (old.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", old);
}

// ---- Faults: each kind told in one Chinese text, the driver's words kept for the error log ----

namespace {
// What a database call came to: its kind of fault, the text the user reads, the log's words.
struct Outcome {
    // When the call does not throw, the defaults stay: no fault and empty texts.
    DbFault fault = DbFault::None;
    QString told, logged;
};
Outcome outcomeOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const AppError& e) {
        return {e.fault(), e.told(), e.description()};
    }
    return {};
}
// The user text must equal exactly the fixed text for the expected fault; the driver's words are
// matched case-insensitively in the logged description.
void expectTold(const Outcome& o, DbFault fault, const QString& driverWords) {
    EXPECT_EQ(int(o.fault), int(fault)) << o.logged.toStdString();
    EXPECT_EQ(o.told, dbFaultText(fault)) << o.logged.toStdString();
    EXPECT_TRUE(o.logged.contains(driverWords, Qt::CaseInsensitive)) << o.logged.toStdString();
}
}  // namespace

TEST(DbFaults, SqliteLockedMalformedAndForeignFilesAreToldInChinese) {
    TestDatabase db(Backend::Sqlite);
    DbConnection holder, reader;
    holder.open(db.connectionString());
    reader.open(db.connectionString());
    reader.execute("PRAGMA busy_timeout = 100");
    // The exclusive transaction blocks the reader, which gives up after its 100 ms busy timeout
    // with a LockWait fault.
    holder.execute("BEGIN EXCLUSIVE");
    holder.execute("INSERT INTO Supp (SuppNo, SuppName) VALUES ('S01', 'x')");
    expectTold(outcomeOf([&] { reader.query("SELECT count(*) FROM Supp"); }), DbFault::LockWait,
               "database is locked");
    holder.execute("ROLLBACK");
    holder.close();
    reader.close();

    QTemporaryDir dir;
    const QString foreign = dir.filePath("foreign.db");
    {
        QFile f(foreign);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 8192 bytes of 'x' make a file the driver does not recognise as a database.
        f.write(QByteArray(8192, 'x'));
    }
    DbConnection c;
    const Outcome notDb = outcomeOf([&] {
        c.open("Provider=SQLite;Data Source=" + foreign + ";");
        c.query("SELECT count(*) FROM Supp");
    });
    expectTold(notDb, DbFault::Damaged, "file is not a database");
    c.close();

    // The schema page of a real database overwritten.
    const QString damaged = dir.filePath("damaged.db");
    ASSERT_TRUE(QFile::copy(db.file(), damaged));
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Overwrites 3000 bytes from offset 100, just past SQLite's 100-byte header, so the file
        // still opens but the schema cannot be read.
        f.seek(100);
        f.write(QByteArray(3000, '\xff'));
    }
    const Outcome malformed = outcomeOf([&] {
        c.open("Provider=SQLite;Data Source=" + damaged + ";");
        c.query("SELECT count(*) FROM Supp");
    });
    expectTold(malformed, DbFault::Damaged, "malformed");
}

// Both PostgreSQL routes: each way a connection fails, a connection the server ends, and a login
// without the right.
TEST(DbFaults, PgConnectionFaultsAreToldByKindOnEveryRoute) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestDatabase db(Backend::Pg);
    DbConnection admin;
    admin.open(pgAdminConnectionString());
    // A timestamp suffix keeps the role name from clashing with one left by an earlier run.
    const QString role = "spct_noright_" + QString::number(QDateTime::currentMSecsSinceEpoch() % 100000000);
    admin.execute("CREATE ROLE " + role + " LOGIN PASSWORD 'pw1'");
    const auto direct = parseOleDb(db.connectionString());
    const QString port = direct.value("port", "5432"), pw = direct.value("password");
    const QString odbc = odbcConnectionString(db);
    struct Route {
        const char* name;
        QString cs, portKey, pwKey, dbKey, hostKey, userKey;
    };
    // Each route names its own keys for port, password, database, host and user, so that with()
    // can change one value in either connection string.
    const Route routes[] = {
        {"direct", db.connectionString(), "Port", "Password", "Location", "Data Source", "User ID"},
        {"ODBC", odbc, "Port", "Pwd", "Database", "Server", "Uid"},
    };
    for (const Route& r : routes) {
        SCOPED_TRACE(r.name);
        // Replaces one key's value, whether braced or running to the next semicolon, and first
        // expects the key to be present.
        const auto with = [&r](const QString& key, const QString& value) {
            QString cs = r.cs;
            const QRegularExpression re(QRegularExpression::escape(key) + "=(\\{[^}]*\\}|[^;]*);",
                                        QRegularExpression::CaseInsensitiveOption);
            EXPECT_TRUE(cs.contains(re)) << key.toStdString();
            return cs.replace(re, key + "=" + value + ";");
        };
        struct Case {
            const char* what;
            QString cs;
            DbFault fault;
            const char* words;
        };
        const Case cases[] = {
            {"wrong password", with(r.pwKey, "wrong-pw"), DbFault::Login, "password authentication failed"},
            {"nothing listens", with(r.portKey, "1"), DbFault::Refused, "refused"},
            {"unknown host", with(r.hostKey, "nosuchhost.invalid"), DbFault::UnknownHost, "nosuchhost"},
            {"missing database", with(r.dbKey, "nosuchdb_spct"), DbFault::NoDatabase, "does not exist"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            DbConnection conn;
            expectTold(outcomeOf([&] { conn.open(c.cs); }), c.fault, c.words);
            EXPECT_FALSE(conn.isOpen());
        }
        {
            SCOPED_TRACE("terminated by the server");
            DbConnection conn;
            conn.open(r.cs);
            const QString pid = conn.query("SELECT pg_backend_pid()").text(0);
            // The admin connection ends this session on the server; the next query must report a
            // lost connection.
            admin.query("SELECT pg_terminate_backend(" + pid + ")");
            const Outcome o = outcomeOf([&] { conn.query("SELECT count(*) FROM Supp"); });
            EXPECT_EQ(int(o.fault), int(DbFault::ConnectionLost)) << o.logged.toStdString();
            EXPECT_EQ(o.told, dbFaultText(DbFault::ConnectionLost));
        }
        {
            SCOPED_TRACE("a login without the right");
            DbConnection conn;
            // The new role logs in with pw1 but has no rights on Supp, so the open works and the
            // UPDATE gives Permission.
            conn.open(with(r.pwKey, "pw1")
                          .replace(QRegularExpression(r.userKey + "=[^;]*;"), r.userKey + "=" + role + ";"));
            expectTold(outcomeOf([&] { conn.execute("UPDATE Supp SET SuppName = 'x'"); }),
                       DbFault::Permission, "permission denied");
        }
    }
    // The role is dropped so that it does not outlive the test.
    admin.execute("DROP ROLE " + role);
}

// A connection the server ends while it is being set up is told as a lost connection, never as a
// server that refused standard_conforming_strings.
TEST(DbFaults, AConnectionEndedWhileSettingUpIsNotBlamedOnItsSettings) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestDatabase db(Backend::Pg);
    DbConnection admin;
    admin.open(pgAdminConnectionString());
    const QString name = parseOleDb(db.connectionString()).value("location");
    // The server ends every new session of the database that stays idle for a millisecond.
    admin.execute("ALTER DATABASE " + name + " SET idle_session_timeout = 1");
    // Each route in turn; only the first 30 characters of the string are traced.
    for (const QString& cs : {db.connectionString(), odbcConnectionString(db)}) {
        SCOPED_TRACE(cs.left(30).toStdString());
        DbConnection conn;
        const Outcome o = outcomeOf([&] {
            conn.open(cs);
            // Should the set-up have been quicker than the server, the session ends now.
            QThread::msleep(50);
            conn.query("SELECT 1");
        });
        EXPECT_EQ(int(o.fault), int(DbFault::ConnectionLost)) << o.logged.toStdString();
        EXPECT_EQ(o.told, dbFaultText(DbFault::ConnectionLost)) << o.logged.toStdString();
    }
    // The setting is reset so that later sessions of this database are not ended while idle.
    admin.execute("ALTER DATABASE " + name + " RESET idle_session_timeout");
}

// psqlODBC installed with CommLog=1 (Debian's default) writes /tmp/psqlodbc_<program>_<user><pid>.log
// for every process that connects: the program's ODBC connections turn its logs off.
TEST(OdbcLogs, AnOdbcConnectionLeavesNoDriverLogBehind) {
    SPC_REQUIRE_BACKEND(Backend::Pg);
    TestDatabase db(Backend::Pg);
    const QString pid = QString::number(QCoreApplication::applicationPid());
    // Finds driver logs named with this process's id in /tmp; those left by earlier runs of the
    // same id are removed first.
    const auto logs = [&pid] {
        QStringList found;
        for (const QString& f :
             QDir("/tmp").entryList({"psqlodbc_*" + pid + ".log", "mylog_*" + pid + ".log"}))
            found << f;
        return found;
    };
    for (const QString& f : logs()) QFile::remove("/tmp/" + f);
    {
        DbConnection c;
        c.open(odbcConnectionString(db));
        EXPECT_EQ(c.query("SELECT count(*) FROM Supp").text(0), "0");
    }
    // The connection has been closed and destroyed; no driver log with this process's id may
    // exist.
    EXPECT_EQ(logs(), QStringList{});
}
