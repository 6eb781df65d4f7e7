#pragma once
#include <QStringList>
#include <functional>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/locking.h"
#include "data/quotationqueries.h"

// The save's reads and writes, inside the transaction of the caller.
namespace decisionwrites {
// Every quotation of the period and department of `c` for these items (all of them when `codes` is
// empty), by row number, read under the save's row locks (locking::readLocked); `restart` is told
// before a try that follows a refused one.
void readRows(DataContext& ctx, DbConnection& db, const CriteriaValue& c, const QStringList& codes,
              const std::function<void(DecisionRow&&)>& row, const locking::Waiting& waiting,
              const std::function<void()>& restart);
// Writes these flags by row number; `done` is told how many rows the statements sent so far cover.
void writeFlags(DbConnection& db, const std::vector<quotationsql::FlagByRNo>& rows,
                const std::function<void(qint64 done)>& done);
}  // namespace decisionwrites
