#pragma once
#include "compare/reports.h"
#include "data/awardlog.h"

// "決標紀錄表": the award log of a period (and department), one line per change of a winner with who
// made it, when, how and why; for the auditor.
namespace reports {
inline const QString kAwardLog = QStringLiteral("決標紀錄表");

ReportOutcome printAwardLog(DataContext& ctx, const CriteriaValue& c, Report& r);

// The cells of one record as the log's table and the history window's 決標紀錄 show them: time, user,
// department, item, previous supplier and price, new supplier and price, how, reason, note.
QStringList awardLogCells(const awardlog::Entry& e);
QStringList awardLogTitles();
}  // namespace reports
