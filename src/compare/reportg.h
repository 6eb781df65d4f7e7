#pragma once
#include <vector>

#include "compare/decisionsupport.h"
#include "compare/reports.h"

// Report G "決標效益分析表": one line per decided item with the chosen price against the lowest, the
// mean, the highest and the previous period's decided price; counts and averages at the end.
namespace reports {
inline const QString kDecisionAnalysis = QStringLiteral("決標效益分析表");

// From a grid and its decision support as they stand (the window's current decisions).
ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, const Comparison& cmp,
                     const DecisionSupport& ds, Report& r);
// From the saved decisions: the grid the criteria give, built without a window.
ReportOutcome printG(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});

// The closing lines of report G for its item lines.
QStringList decisionTotals(const std::vector<DecisionLine>& lines);
}  // namespace reports
