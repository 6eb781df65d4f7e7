// The award log on large data: an item's records read out of a year of them, and the check of a
// year of them.
#include <algorithm>
#include <cstdio>

#include "bench.h"
#include "data/awardaudit.h"
#include "data/awardlog.h"
#include "data/conversions.h"

namespace {
constexpr int kYear = 1000000;

// PostgreSQL: a text array literal of `values` (none holds a quote, a comma or a backslash).
QString pgArray(const QStringList& values, const char* type) {
    QStringList e;
    for (const QString& v : values) e << (v.isEmpty() ? QStringLiteral("NULL") : '"' + v + '"');
    return "'{" + e.join(',') + "}'::" + QLatin1String(type) + "[]";
}

// A year of records over the period's items (marked How = 'bench'), made once per database: about
// twenty per item, spread over twelve months of periods and four users. Where the database keeps the
// log they are sealed into its chain as its own records would be (written as the owner, past the
// guard: only a benchmark does this).
void fillYear(BenchEnv& env) {
    DbConnection& db = env.ctx.conn();
    const qint64 have =
        qint64(numericValue(db.query("select count(*) from SUPP_PO_LOG where How = 'bench'").value(0)));
    if (have >= kYear) return;
    const bool guarded = awardaudit::guarded(db);
    QStringList items;
    for (Recordset rs = db.query("select STKNo from STK order by STKNo"); !rs.eof(); rs.moveNext())
        items << rs.text(0);
    if (items.isEmpty()) items << QStringLiteral("A00001");
    {
        DbTransaction tx(db);
        // What other clients changed goes into the chain first.
        awardaudit::sealOutside(env.ctx, db);
        tx.commit();
    }
    DbTransaction tx(db);
    if (!guarded) db.execute("delete from SUPP_PO_LOG where How = 'bench'");
    const qint64 wanted = guarded ? kYear - have : kYear;
    QString prev;
    qint64 next = 1;
    {
        Recordset rs = db.query("select max ( LogNo ) from SUPP_PO_LOG");
        next = qint64(numericValue(rs.value(0))) + 1;
        if (guarded) {
            Recordset h = db.query("select Hash from SUPP_PO_LOG where LogNo = " + QString::number(next - 1));
            prev = h.eof() ? QString() : h.text(0).trimmed();
        }
    }
    if (env.ctx.dialect.pg() && guarded) {
        db.execute("ALTER TABLE SUPP_PO_LOG DISABLE TRIGGER spcq31_log_guard");
        db.execute("select setval ( pg_get_serial_sequence ( 'supp_po_log' , 'logno' ) , " +
                   QString::number(next + wanted) + " )");
    }
    const QDate month(QDate::currentDate().year(), QDate::currentDate().month(), 1);
    const QDateTime now = QDateTime::currentDateTime();
    constexpr qint64 kChunk = 5000;
    for (qint64 from = 0; from < wanted; from += kChunk) {
        std::vector<awardaudit::Record> chunk;
        for (qint64 i = from; i < wanted && i < from + kChunk; ++i) {
            awardaudit::Record r;
            r.logNo = next + i;
            r.time = now.addDays(-(i % 365)).toString(QStringLiteral("yyyy/MM/dd HH:mm:ss"));
            r.userId = "U0" + QString::number(i % 4);
            r.login = guarded ? QStringLiteral("bench") : QString();
            const QDate b = month.addMonths(-int(i % 12));
            r.dateB = b.toString(QStringLiteral("yyyy/MM/dd")) + " 00:00:00";
            r.dateE = b.addMonths(1).addDays(-1).toString(QStringLiteral("yyyy/MM/dd")) + " 00:00:00";
            r.deptNo = QStringLiteral("S1");
            r.stkNo = items[qsizetype(i % items.size())];
            r.before = {QStringLiteral("V0001"), 10.0};
            r.after = {QStringLiteral("V0002"), 9.0};
            r.how = QStringLiteral("bench");
            if (i % 3 == 0) r.reason = QStringLiteral("交期");
            if (guarded) r.hash = prev = awardaudit::link(prev, r);
            chunk.push_back(r);
        }
        if (env.ctx.dialect.pg()) {
            QStringList no, t, u, l, b, e, it, rs, hs;
            for (const awardaudit::Record& r : chunk) {
                no << QString::number(r.logNo);
                t << r.time;
                u << r.userId;
                l << r.login;
                b << r.dateB;
                e << r.dateE;
                it << r.stkNo;
                rs << r.reason;
                hs << r.hash;
            }
            db.execute(
                "insert into SUPP_PO_LOG ( LogNo , LogTime , UserID , " +
                QString(guarded ? "LoginName , Hash , " : "") +
                "PODateB , PODateE , DeptNo , STKNo , OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , "
                "Reason ) select n , t , u , " +
                QString(guarded ? "l , h , " : "") +
                "b , e , 'S1' , i , 'V0001' , 10 , 'V0002' , 9 , 'bench' , r from unnest ( " +
                pgArray(no, "bigint") + " , " + pgArray(t, "timestamp") + " , " + pgArray(u, "text") + " , " +
                pgArray(l, "text") + " , " + pgArray(hs, "text") + " , " + pgArray(b, "timestamp") + " , " +
                pgArray(e, "timestamp") + " , " + pgArray(it, "text") + " , " + pgArray(rs, "text") +
                " ) as x ( n , t , u , l , h , b , e , i , r )");
        } else {
            QStringList rows;
            for (const awardaudit::Record& r : chunk)
                rows << QString(
                            "( %1 , '%2' , '%3' , %4'%5' , '%6' , 'S1' , '%7' , 'V0001' , 10 , 'V0002' , 9 , "
                            "'bench' , %8 )")
                            .arg(QString::number(r.logNo), r.time, r.userId,
                                 guarded ? "'" + r.login + "' , '" + r.hash + "' , " : QString(), r.dateB,
                                 r.dateE, r.stkNo,
                                 r.reason.isEmpty() ? QStringLiteral("NULL") : "'" + r.reason + "'");
            for (qsizetype k = 0; k < rows.size(); k += 400)
                db.execute("insert into SUPP_PO_LOG ( LogNo , LogTime , UserID , " +
                           QString(guarded ? "LoginName , Hash , " : "") +
                           "PODateB , PODateE , DeptNo , STKNo , OldSuppNo , OldPrice , NewSuppNo , NewPrice "
                           ", How , "
                           "Reason ) values " +
                           rows.mid(k, 400).join(" , "));
        }
    }
    if (env.ctx.dialect.pg() && guarded) {
        db.execute("update SUPP_PO_LOG_HEAD set LastHash = '" + prev + "' where Id = 1");
        db.execute("ALTER TABLE SUPP_PO_LOG ENABLE TRIGGER spcq31_log_guard");
    }
    tx.commit();
    if (env.ctx.dialect.pg()) db.execute("analyze SUPP_PO_LOG");
}
}  // namespace

void benchFillLogYear(BenchEnv& env) {
    fillYear(env);
}

// The whole log checked: its chain recomputed and replayed against the decisions (spcq31-decide
// --verify-log without criteria), over a year of records.
// (A case of its own line: the cases are named by their line numbers.)
SPC_BENCH_CASE("verify-log") {
    fillYear(env);
    BenchTimer t;
    const awardaudit::Verdict v = awardaudit::verify(env.ctx, env.ctx.conn(), {}, {}, {});
    const double s = t.seconds();
    std::fprintf(stderr, "verify-log: %s, %lld records, chain %s, %zu items the log does not explain\n",
                 v.guarded ? "kept by the database" : "not guarded", static_cast<long long>(v.records),
                 v.brokenAt == 0 ? "holds" : qPrintable("broken at " + QString::number(v.brokenAt)),
                 v.unexplained.size());
    return s;
}

// One item's records (the history window's 決標紀錄) out of a year of them; the item read once
// before, as the window reads it again.
SPC_BENCH_CASE("award-log-item") {
    fillYear(env);
    Recordset rs = env.ctx.conn().query("select STKNo from STK order by STKNo");
    for (int i = 0; i < 1234 && !rs.eof(); ++i) rs.moveNext();
    const QString item = rs.eof() ? QStringLiteral("A00001") : rs.text(0);
    rs.close();
    awardlog::readItem(env.ctx, env.ctx.conn(), item);
    BenchTimer t;
    const std::vector<awardlog::Entry> entries = awardlog::readItem(env.ctx, env.ctx.conn(), item);
    const double s = t.seconds();
    std::fprintf(stderr, "award-log-item: item %s, %zu records, %.2f ms\n", qPrintable(item), entries.size(),
                 s * 1000);
    return s;
}
