/*
 * Maps each item's code key to the reason and note of its last award log entry for a period,
 * optionally narrowed to one department. It walks the log in LogNo order, so later entries
 * overwrite earlier ones.
 */
#include "data/savingsqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"

namespace savingsreads {

QHash<QString, Why> latestReasons(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QString& deptNo) {
    Sql sql = "select STKNo , Reason , Note from SUPP_PO_LOG where PODateB = " + dateValue(ctx, dateB) +
              " and PODateE = " + dateValue(ctx, dateE);
    if (!deptNo.isEmpty()) sql += " and " + codecase::equals(ctx, "DeptNo", deptNo);
    sql += " order by LogNo";
    QHash<QString, Why> out;
    for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) {
        const QString key = codecase::key(ctx, rs.text(0));
        const QString reason = rs.text(1).trimmed();
        // A later blank reason removes the earlier entry, even when an older record had a reason.
        if (reason.isEmpty())
            out.remove(key);
        else
            out.insert(key, {reason, rs.text(2).trimmed()});
    }
    return out;
}

}  // namespace savingsreads
