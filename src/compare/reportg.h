#pragma once
#include <vector>

#include "compare/decisionsupport.h"
#include "compare/reports.h"
#include "compare/savings.h"

// Report G "決標效益分析表": one line per decided item with its number of quotations, the chosen price
// against the lowest, the mean, the highest and the previous period's decided price, the quantity,
// the savings against the mean and the previous price and the savings missed against the lowest with
// the award's reason; the baselines in the head, totals per reason and for the report at the end.
namespace reports {
inline const QString kDecisionAnalysis = QStringLiteral("決標效益分析表");

// From a grid and its decision support as they stand (the window's current decisions); `notice`, when
// given, is printed in the head: what of the grid the database does not hold.
ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, const Comparison& cmp,
                     const DecisionSupport& ds, Report& r, const QString& notice = {});
// From the saved decisions: the grid the criteria give, built without a window.
ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});

// The closing lines of report G.
QStringList savingsTotalLines(const SavingsTotals& t);
}  // namespace reports
