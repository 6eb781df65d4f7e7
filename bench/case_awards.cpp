// The award log on large data: an item's records read out of a year of them.
#include <algorithm>
#include <cstdio>

#include "bench.h"
#include "data/awardlog.h"
#include "data/conversions.h"

namespace {
constexpr int kYear = 1000000;

// A year of records over the period's items (marked How = 'bench'), made once per database: about
// twenty per item, spread over twelve months of periods and four users.
void fillYear(BenchEnv& env) {
    DbConnection& db = env.ctx.conn();
    const qint64 have =
        qint64(numericValue(db.query("select count(*) from SUPP_PO_LOG where How = 'bench'").value(0)));
    if (have >= kYear) return;
    db.execute("delete from SUPP_PO_LOG where How = 'bench'");
    const qint64 items =
        std::max<qint64>(1, qint64(numericValue(db.query("select count(*) from STK").value(0))));
    DbTransaction tx(db);
    if (env.ctx.dialect.pg()) {
        db.execute(
            QString("insert into SUPP_PO_LOG ( LogTime , UserID , PODateB , PODateE , DeptNo , STKNo , "
                    "OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , Reason ) "
                    "select now() - ( i % 365 ) * interval '1 day' , 'U0' || ( i % 4 ) , "
                    "date_trunc('month', now()) - ( i % 12 ) * interval '1 month' , "
                    "date_trunc('month', now()) - ( i % 12 ) * interval '1 month' + interval '1 month' - "
                    "interval '1 day' , "
                    "'S1' , s.STKNo , 'V0001' , 10 , 'V0002' , 9 , 'bench' , "
                    "case when i % 3 = 0 then '交期' end "
                    "from generate_series(0, %1) i join ( select STKNo , row_number() over ( order by "
                    "STKNo ) - 1 as n from STK ) s on s.n = i % %2")
                .arg(kYear - 1)
                .arg(items));
    } else {
        db.execute(
            QString(
                "insert into SUPP_PO_LOG ( LogTime , UserID , PODateB , PODateE , DeptNo , STKNo , "
                "OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , Reason ) "
                "with recursive n(i) as ( select 0 union all select i + 1 from n where i < %1 ) , "
                "s as ( select STKNo , row_number() over ( order by STKNo ) - 1 as k from STK ) "
                "select strftime('%Y/%m/%d %H:%M:%S', 'now', '-' || ( i % 365 ) || ' days') , "
                "'U0' || ( i % 4 ) , strftime('%Y/%m/01 00:00:00', 'now', '-' || ( i % 12 ) || "
                "' months') , strftime('%Y/%m/%d 00:00:00', 'now', 'start of month', '-' || ( i % 12 ) || "
                "' months', '+1 month', '-1 day') , 'S1' , s.STKNo , 'V0001' , 10 , 'V0002' , 9 , "
                "'bench' , case when i % 3 = 0 then '交期' end from n join s on s.k = i % %2")
                .arg(kYear - 1)
                .arg(items));
    }
    tx.commit();
    if (env.ctx.dialect.pg()) db.execute("analyze SUPP_PO_LOG");
}
}  // namespace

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
