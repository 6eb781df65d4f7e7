/*
 * The save's locked read of quotation rows and its flag writes, on the caller's connection and
 * transaction.
 */
#include "data/decisionwrites.h"

#include "data/conversions.h"

namespace decisionwrites {
void readRows(DataContext& ctx, DbConnection& db, const CriteriaValue& c, const QStringList& codes,
              const std::function<void(DecisionRow&&)>& row, const locking::Waiting& waiting,
              const std::function<void()>& restart) {
    locking::readLocked(
        ctx, db, quotationsql::decisionRows(ctx, c, codes),
        [&](const Recordset& rs) {
            // Columns by position: the row number goes through numericValue to a whole number,
            // then three texts, then the fifth column upper-cased.
            row({qint64(numericValue(rs.value(0))), rs.text(1), rs.text(2), rs.text(3),
                 fieldText(rs.value(4)).toUpper()});
        },
        waiting, locking::kWaitLimitSeconds, restart);
}

void writeFlags(DbConnection& db, const std::vector<quotationsql::FlagByRNo>& rows,
                const std::function<void(qint64 done)>& done) {
    qint64 covered = 0;
    for (const auto& [sql, rowsCovered] : quotationsql::saveByRNo(rows)) {
        db.execute(sql);
        // The count is cumulative: statements covering 500 and 300 rows tell done 500, then 800.
        covered += rowsCovered;
        if (done) done(covered);
    }
}
}  // namespace decisionwrites
