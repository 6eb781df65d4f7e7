#include "data/savingsqueries.h"

#include <QStringList>

#include "data/codecase.h"
#include "data/conversions.h"

namespace {
constexpr size_t kPerStatement = 500;
}

namespace savingsreads {

QHash<qint64, double> quantities(const DataContext&, DbConnection& db, const std::vector<qint64>& rnos) {
    QHash<qint64, double> out;
    for (size_t from = 0; from < rnos.size(); from += kPerStatement) {
        QStringList list;
        for (size_t i = from; i < rnos.size() && i < from + kPerStatement; ++i)
            list << QString::number(rnos[i]);
        for (Recordset rs = db.query("select RNo , PONum from SUPP_PO where PONum is not null and RNo in ( " +
                                     list.join(',') + " )");
             !rs.eof(); rs.moveNext())
            out.insert(qint64(numericValue(rs.value(0))), numericValue(rs.value(1)));
    }
    return out;
}

QHash<QString, Why> latestReasons(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QString& deptNo) {
    QString sql = "select STKNo , Reason , Note from SUPP_PO_LOG where PODateB = " + QuotDate(ctx, dateB) +
                  " and PODateE = " + QuotDate(ctx, dateE);
    if (!deptNo.isEmpty()) sql += " and " + codecase::equals(ctx, "DeptNo", deptNo);
    sql += " order by LogNo";
    QHash<QString, Why> out;
    for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) {
        const QString key = codecase::key(ctx, rs.text(0));
        const QString reason = rs.text(1).trimmed();
        if (reason.isEmpty())
            out.remove(key);
        else
            out.insert(key, {reason, rs.text(2).trimmed()});
    }
    return out;
}

}  // namespace savingsreads
