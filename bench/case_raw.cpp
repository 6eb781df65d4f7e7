// The floor: read the period's quotation rows with their item fields and nothing else.
#include <cstdio>

#include "bench.h"
#include "data/conversions.h"

SPC_BENCH_CASE("raw-scan") {
    const QString sql =
        "Select SUPP_PO.*, STK.STKName, STK.STKDscp, STK.Unit, STK.LTYPE From SUPP_PO Inner Join STK On "
        "SUPP_PO.STKNo = STK.STKNo Where SUPP_PO.PODateB = " +
        QuotDate(env.ctx, DBDateSave(env.ctx, env.dateB())) +
        " And SUPP_PO.PODateE = " + QuotDate(env.ctx, DBDateSave(env.ctx, env.dateE()));
    BenchTimer t;
    Recordset rs = env.ctx.conn().query(sql);
    qint64 rows = 0;
    qsizetype chars = 0;
    while (!rs.eof()) {
        for (int i = 0; i < rs.fieldCount(); ++i) chars += rs.text(i).size();
        ++rows;
        rs.moveNext();
    }
    const double seconds = t.seconds();
    std::fprintf(stderr, "raw-scan: %lld rows, %lld characters\n", static_cast<long long>(rows),
                 static_cast<long long>(chars));
    return seconds;
}
