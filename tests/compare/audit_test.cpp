// The award log kept by the database: every change of a decision is recorded, through the program or
// past it, with its login; nobody forges, alters or deletes a record; the hash chain shows an edit;
// a failure to record rolls the decision back; a database of the last release takes it as it stands.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QUuid>

#include "compare/comparison.h"
#include "compare/exportbystock.h"
#include "data/awardaudit.h"
#include "data/awardlog.h"
#include "data/connection.h"
#include "data/schema.h"
#include "decisionfixture.h"
#include "platform/oledb.h"
#include "platform/widgets/msgbox.h"
#include "testenv.h"

namespace {
// The log as "dept item old>new how user login" lines, in order.
QStringList auditLines(DbConnection& db) {
    QStringList out;
    for (Recordset rs =
             db.query("select DeptNo , STKNo , OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , "
                      "UserID , LoginName , Reason from SUPP_PO_LOG order by LogNo");
         !rs.eof(); rs.moveNext()) {
        const auto winner = [&](int supp, int price) {
            if (rs.text(supp).isEmpty()) return QStringLiteral("-");
            return rs.text(supp) + ":" + QString::number(rs.value(price).toDouble());
        };
        QString line = rs.text(0) + " " + rs.text(1) + " " + winner(2, 3) + ">" + winner(4, 5) + " " +
                       rs.text(6) + " " + rs.text(7) + " " + rs.text(8);
        if (!rs.text(9).isEmpty()) line += " " + rs.text(9);
        out << line;
    }
    return out;
}

// A connection of the sqlite3 shell's kind: none of the program's functions, no program around it.
struct RawSqlite {
    explicit RawSqlite(const QString& file) { sqlite3_open(QFile::encodeName(file).constData(), &db); }
    ~RawSqlite() { sqlite3_close(db); }
    // The error text, "" when the statement went through.
    QString run(const QString& sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err) == SQLITE_OK) return {};
        const QString e = QString::fromUtf8(err ? err : "error");
        sqlite3_free(err);
        return e;
    }
    sqlite3* db = nullptr;
};

class Audit : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->ctx.gvCntStr = t->db->connectionString();
        t->exec(kMaster);
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
    }
    void TearDown() override {
        msgbox::setHandler({});
        if (!logins.isEmpty()) {
            try {
                DbConnection admin;
                admin.open(pgAdminConnectionString());
                for (const QString& n : logins) {
                    // The login's rights in the test database go with it.
                    admin.execute("DROP ROLE IF EXISTS " + n);
                }
            } catch (...) {
            }
        }
    }
    bool pg() const { return GetParam() == Backend::Pg; }
    void install() { createSuiteSchema(t->conn(), "audit"); }
    int quote(const QString& supp, const QString& item, const QString& dept, const QString& price,
              const QString& flag = {}) {
        t->conn().execute(
            QString("INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                    "BestBuy) VALUES ('P%1', '2024/02/01 00:00:00', '2024/02/29 00:00:00', "
                    "'%2', '%3', '%4', %5, '%6')")
                .arg(item, supp, item, dept, price, flag));
        return t->scalar("select max(RNo) from SUPP_PO").toInt();
    }
    CriteriaValue criteria(const QString& dept) const {
        CriteriaFields f;
        f.poDateB = "2024/02/01";
        f.poDateE = "2024/02/29";
        f.deptNo = dept;
        f.stockNo = "1";
        return parseCriteria(t->ctx, f);
    }
    static int columnOf(const Comparison& cmp, const QString& head) {
        for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
            if (cmp.head(c) == head) return c;
        return -1;
    }
    // The program's grid of `dept` on `ctx`: `supp` chosen for `item`, saved as U01.
    Comparison::SaveResult choose(DataContext& ctx, const QString& dept, const QString& item,
                                  const QString& head, const QString& reason = {}) {
        Comparison cmp(ctx);
        cmp.setUser("U01");
        EXPECT_FALSE(cmp.build(criteria(dept), true));
        const int row = cmp.rowOfCode(item);
        cmp.chooseColumn(columnOf(cmp, head), [row](int r) { return r == row; });
        if (!reason.isEmpty()) cmp.setReason(row, reason, {});
        return cmp.save(ctx.conn());
    }
    awardaudit::Verdict verify() { return awardaudit::verify(t->ctx, t->conn(), {}, {}, {}); }
    // The database login of the test connection, or the system's on SQLite.
    QString ownLogin() { return pg() ? t->scalar("select session_user") : awardaudit::osLogin(); }
    // PostgreSQL: the site's roles on the test database and a buyer's own login; its connection
    // string, directly or through ODBC.
    QString buyerLogin(bool odbc) {
        if (buyer.isEmpty()) {
            QFile f(QStringLiteral(SPC_SOURCE_DIR "/schema/roles.pg.sql"));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            runSqlScript(t->conn(), QString::fromUtf8(f.readAll()));
            buyer = "spct_audit_" + QUuid::createUuid().toString(QUuid::Id128).left(12);
            password = "pw-" + QUuid::createUuid().toString(QUuid::Id128);
            DbConnection admin;
            admin.open(pgAdminConnectionString());
            admin.execute("CREATE ROLE " + buyer + " LOGIN PASSWORD '" + password + "' IN ROLE spcq31_buyer");
            logins << buyer;
        }
        const auto k = parseOleDb(t->db->connectionString());
        if (odbc)
            return QString(
                       "Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=%1;Port=%2;Database=%3;Uid=%4;"
                       "Pwd={%5};")
                .arg(k.value("data source"), k.value("port", "5432"), k.value("location"), buyer, password);
        return QString(
                   "Provider=PostgreSQL OLE DB Provider;Data Source=%1;Port=%2;Location=%3;User ID=%4;"
                   "Password=%5;")
            .arg(k.value("data source"), k.value("port"), k.value("location"), buyer, password);
    }
    std::unique_ptr<DataContext> as(const QString& cs) {
        auto c = std::make_unique<DataContext>();
        c->gvErrFile = t->ctx.gvErrFile;
        c->gvCntStr = cs;
        c->gvConn = std::make_unique<DbConnection>();
        c->gvConn->open(cs);
        SetDBType(*c);
        return c;
    }
    // Whether `sql` is refused on `db`.
    static bool refused(DbConnection& db, const QString& sql) {
        try {
            db.execute(sql);
        } catch (const AppError&) {
            return true;
        }
        return false;
    }

    std::unique_ptr<TestContext> t;
    QStringList logins;
    QString buyer, password;
};

// The program's save is recorded once per item and department with its words and the login; a
// change past the program, by any route, is recorded as such; the chain and the flags agree.
TEST_P(Audit, EveryRouteIsRecordedWithItsLogin) {
    install();
    quote("A01", "I01", "D01", "10", "Y");
    const int b = quote("B01", "I01", "D01", "12");
    const int a2 = quote("A01", "I02", "D01", "5");
    const QString me = ownLogin();
    ASSERT_FALSE(me.isEmpty());
    // The decided quotation entered without the program is an outside change, sealed on SQLite when
    // the program next writes.
    EXPECT_EQ(choose(t->ctx, "D01", "I01", "乙", "品質").logged, 1);
    const QString outsideLogin = pg() ? me : QString();
    EXPECT_EQ(auditLines(t->conn()), (QStringList{"D01 I01 ->A01:10 outside  " + outsideLogin,
                                                  "D01 I01 A01:10>B01:12 hand U01 " + me + " 品質"}));
    if (pg()) {
        // A buyer's own login, directly and through ODBC, as psql or another program would.
        auto direct = as(buyerLogin(false));
        direct->conn().execute("UPDATE SUPP_PO SET BestBuy = '' WHERE RNo = " + QString::number(b));
        auto odbc = as(buyerLogin(true));
        odbc->conn().execute("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE RNo = " + QString::number(a2));
        EXPECT_EQ(auditLines(t->conn()).mid(2),
                  (QStringList{"D01 I01 B01:12>- outside  " + buyer, "D01 I02 ->A01:5 outside  " + buyer}));
        // The program on the buyer's login names it beside the program's user.
        EXPECT_EQ(choose(*direct, "D01", "I01", "甲").logged, 1);
        EXPECT_EQ(auditLines(t->conn()).value(4), "D01 I01 ->A01:10 hand U01 " + buyer);
    } else {
        RawSqlite shell(t->db->file());
        EXPECT_EQ(shell.run("UPDATE SUPP_PO SET BestBuy = '' WHERE RNo = " + QString::number(b)), "");
        EXPECT_EQ(shell.run("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE RNo = " + QString::number(a2) +
                            "; UPDATE SUPP_PO SET POPrice = 6 WHERE RNo = " + QString::number(a2)),
                  "");
        const awardaudit::Verdict v = verify();  // seals the shell's changes
        EXPECT_TRUE(v.agrees());
        EXPECT_EQ(auditLines(t->conn()).mid(2),
                  (QStringList{"D01 I01 B01:12>- outside  ", "D01 I02 ->A01:6 outside  "}));
    }
    const awardaudit::Verdict v = verify();
    EXPECT_TRUE(v.guarded);
    EXPECT_EQ(v.brokenAt, 0);
    EXPECT_TRUE(v.unexplained.empty());
    EXPECT_EQ(v.records, auditLines(t->conn()).size());
}

// A forged record, an update and a delete of one are refused, whoever asks: on PostgreSQL a buyer's
// login directly and through ODBC, on SQLite the shell.
TEST_P(Audit, NoRecordIsForgedAlteredOrDeleted) {
    install();
    quote("A01", "I01", "D01", "10");
    choose(t->ctx, "D01", "I01", "甲");
    const QStringList before = auditLines(t->conn());
    ASSERT_EQ(before.size(), 1);
    const QStringList attempts{
        "INSERT INTO SUPP_PO_LOG (LogNo, LogTime, UserID, LoginName, STKNo, NewSuppNo, How, Hash) VALUES "
        "(999, "
        "'2020/01/01 00:00:00', 'LEE', 'lee', 'I01', 'B01', 'hand', '" +
            QString(64, 'a') + "')",
        "UPDATE SUPP_PO_LOG SET NewSuppNo = 'B01'", "DELETE FROM SUPP_PO_LOG"};
    if (pg()) {
        for (bool odbc : {false, true}) {
            auto buyerCtx = as(buyerLogin(odbc));
            for (const QString& sql : attempts)
                EXPECT_TRUE(refused(buyerCtx->conn(), sql)) << sql.toStdString();
            EXPECT_TRUE(refused(buyerCtx->conn(), "TRUNCATE SUPP_PO_LOG"));
            EXPECT_TRUE(refused(buyerCtx->conn(), "DROP TRIGGER spcq31_log_update ON SUPP_PO"));
        }
        // Not even the owner writes past the database's own functions.
        for (const QString& sql : attempts) EXPECT_TRUE(refused(t->conn(), sql)) << sql.toStdString();
    } else {
        RawSqlite shell(t->db->file());
        for (const QString& sql : attempts) EXPECT_NE(shell.run(sql), "") << sql.toStdString();
        EXPECT_NE(shell.run("INSERT INTO SUPP_PO_LOG (LogTime, How) VALUES ('2020/01/01 00:00:00', 'hand')"),
                  "");
    }
    EXPECT_EQ(auditLines(t->conn()), before);
    EXPECT_TRUE(verify().agrees());
}

// A record edited past the guards (the file's owner on SQLite, the database's owner on PostgreSQL)
// breaks the chain there; a decision changed with the triggers off is an item the log does not explain.
TEST_P(Audit, AnEditIsFoundByTheCheck) {
    install();
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    const int a2 = quote("A01", "I02", "D01", "5");
    choose(t->ctx, "D01", "I01", "甲");
    choose(t->ctx, "D01", "I01", "乙");
    ASSERT_TRUE(verify().agrees());
    const QString first = t->scalar("select min(LogNo) from SUPP_PO_LOG");
    if (pg()) {
        t->conn().execute("ALTER TABLE SUPP_PO_LOG DISABLE TRIGGER spcq31_log_guard");
        t->conn().execute("UPDATE SUPP_PO_LOG SET UserID = 'LEE' WHERE LogNo = " + first);
        t->conn().execute("ALTER TABLE SUPP_PO_LOG ENABLE TRIGGER spcq31_log_guard");
        t->conn().execute("ALTER TABLE SUPP_PO DISABLE TRIGGER spcq31_log_update");
        t->conn().execute("UPDATE SUPP_PO SET BestBuy = 'Y' WHERE RNo = " + QString::number(a2));
        t->conn().execute("ALTER TABLE SUPP_PO ENABLE TRIGGER spcq31_log_update");
    } else {
        RawSqlite shell(t->db->file());
        EXPECT_EQ(
            shell.run("DROP TRIGGER SUPP_PO_LOG_Guard_Update; UPDATE SUPP_PO_LOG SET UserID = 'LEE' WHERE "
                      "LogNo = " +
                      first +
                      "; DROP TRIGGER SUPP_PO_Audit_Update; UPDATE SUPP_PO SET BestBuy = 'Y' WHERE "
                      "RNo = " +
                      QString::number(a2)),
            "");
    }
    const awardaudit::Verdict v = verify();
    EXPECT_FALSE(v.agrees());
    EXPECT_EQ(v.brokenAt, first.toLongLong());
    ASSERT_EQ(v.unexplained.size(), 1u);
    EXPECT_EQ(v.unexplained[0].stkNo, "I02");
    EXPECT_EQ(v.unexplained[0].standing.suppNo, "A01");
    EXPECT_TRUE(v.unexplained[0].logged.suppNo.isEmpty());
}

// When the database cannot write the record, the decision does not stand either.
TEST_P(Audit, ARecordThatFailsTakesTheDecisionBack) {
    install();
    quote("A01", "I01", "D01", "10");
    if (pg())
        t->conn().execute("ALTER TABLE SUPP_PO_LOG ADD CONSTRAINT spct_no_hand CHECK (How <> 'hand')");
    else
        t->conn().execute(
            "CREATE TRIGGER spct_no_hand BEFORE INSERT ON SUPP_PO_LOG WHEN NEW.How = 'hand' BEGIN "
            "SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_ANY_THROW(choose(t->ctx, "D01", "I01", "甲"));
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where upper(BestBuy) = 'Y'"), "0");
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG"), "0");
    if (pg()) {
        EXPECT_EQ(t->scalar("select count(*) from SUPP_PO_LOG_PENDING"), "0");
    }
}

// A database of the last release: its log as it was, decisions made before the log or past it. The
// installation seals the old records into the chain and records each winner the log does not show;
// from then on every change is the database's to record, and the program stops writing its own.
TEST_P(Audit, ADatabaseOfTheLastReleaseTakesTheAuditAsItStands) {
    quote("A01", "I01", "D01", "10");
    quote("B01", "I01", "D01", "12");
    quote("A01", "I02", "D01", "5", "Y");  // decided before the log
    EXPECT_FALSE(awardaudit::guarded(t->conn()));
    EXPECT_EQ(choose(t->ctx, "D01", "I01", "甲").logged, 1);
    EXPECT_FALSE(verify().agrees());  // not guarded, and I02's winner has no record
    install();
    EXPECT_TRUE(awardaudit::guarded(t->conn()));
    EXPECT_EQ(auditLines(t->conn()).mid(1),
              QStringList{"D01 I02 ->A01:5 install  " + (pg() ? ownLogin() : "")});
    ASSERT_TRUE(verify().agrees());
    EXPECT_EQ(choose(t->ctx, "D01", "I01", "乙").logged, 1);
    EXPECT_EQ(auditLines(t->conn()).value(2), "D01 I01 A01:10>B01:12 hand U01 " + ownLogin());
    EXPECT_EQ(auditLines(t->conn()).size(), 3);
    EXPECT_TRUE(verify().agrees());
}

// The export's records are the database's too, made by the export; none other.
TEST_P(Audit, TheExportIsRecordedAsTheExport) {
    install();
    quote("A01", "I01", "S1", "10", "Y");
    quote("B01", "I01", "D01", "12", "Y");
    ExportByStock exporter(t->ctx);
    exporter.setUser("U01");
    const ExportByStockResult r = exporter.run(criteria("S1"), {}, {}, QStringLiteral("test"));
    ASSERT_EQ(r.outcome, ExportByStockResult::Outcome::Done);
    const QStringList lines = auditLines(t->conn()).filter(" export ");
    const QString me = ownLogin();
    EXPECT_EQ(lines,
              (QStringList{"D01 I01 B01:12>A01:10 export U01 " + me, "D02 I01 ->A01:10 export U01 " + me}));
    EXPECT_EQ(r.logged, 2);
    EXPECT_TRUE(verify().agrees());
}

// Where the site has not installed it, the program writes its records as before, naming the login
// when it has no user of its own (the tools with a connection string): never an empty user.
TEST_P(Audit, WithoutItTheProgramWritesItsRecordsWithALogin) {
    quote("A01", "I01", "D01", "10");
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria("D01"), true));
    cmp.setLoggedAs(awardlog::How::Tool);
    cmp.autoSelect();
    EXPECT_EQ(cmp.save(t->conn()).logged, 1);
    const QString login = ownLogin();
    EXPECT_EQ(t->scalar("select UserID from SUPP_PO_LOG"), login.left(20));
    EXPECT_FALSE(login.isEmpty());
    const awardaudit::Verdict v = verify();
    EXPECT_FALSE(v.guarded);
    EXPECT_FALSE(v.agrees());
    EXPECT_TRUE(v.unexplained.empty());
}

SPC_INSTANTIATE_BACKENDS(Audit);
}  // namespace
