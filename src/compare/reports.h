#pragma once
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <vector>

#include "compare/comparison.h"
#include "data/context.h"

class Comparison;
class Report;

// The reports of the main window, without a window: each reads its data with a few set-based
// queries and makes a Report value (report/report.h), which the preview shows and the outputs of
// report/reportoutput.h write. Database errors throw AppError; the caller logs them under the
// report's name.

// The comparison grid as the user sees it, for report A: every column, hidden ones included.
struct GridSnapshot {
    QStringList heads;              // row 0
    std::vector<QStringList> rows;  // grid rows 1 and on, one text per column
    std::vector<bool> rowHidden;    // per grid row 1 and on
    std::vector<int> widthTwips;    // display width per column
    // Printed under the criteria when the grid is not what the database holds ("" when it is).
    QString notice;
};
// The grid as it stands, its columns `widthTwips` wide (0 where none is given).
GridSnapshot snapshotOf(const Comparison& cmp, std::vector<int> widthTwips = {});

// Calls back into the caller while a report runs.
struct ReportHooks {
    // The long part begins (the window disables itself and shows the hourglass).
    std::function<void()> busy;
    // Now and then during the long part: done so far of total.
    std::function<void(qint64 done, qint64 total)> progress;
};

// What happened: built, or stopped with a status-line text or a message-dialog text.
struct ReportOutcome {
    bool built = false;
    QString status;   // DataCheck's message for the status line
    QString message;  // missing criteria, for the message dialog
    // Steps of a grid build passed over (report G), for the caller to log and show.
    std::vector<StepFailure> failures;
};

// The working matrix of reports C and D (fgTemp): row 0 titles, then one row per item.
struct ReportMatrix {
    int itemColumns = 0;  // k
    QStringList titles;
    std::vector<QStringList> rows;
    int columns() const { return int(titles.size()); }
};

namespace reports {
// Status texts of the window.
inline const QString kWorking = QStringLiteral("資料整理中,請稍候..");
inline const QString kDone = QStringLiteral("列印完成");

ReportOutcome printA(DataContext& ctx, const CriteriaValue& c, const GridSnapshot& grid, Report& r);
ReportOutcome printB(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});
ReportOutcome printC(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});
ReportOutcome printD(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});
ReportOutcome printE(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});
ReportOutcome printF(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks = {});
// By letter "A" to "G" (report A needs the grid; G builds it from the saved decisions).
ReportOutcome print(const QString& letter, DataContext& ctx, const CriteriaValue& c, const GridSnapshot& grid,
                    Report& r, const ReportHooks& hooks = {});

// The matrices of C and D for storage-form dates, rows without any price already removed.
ReportMatrix matrixC(DataContext& ctx, const QString& dateB, const QString& dateE, const QString& lType,
                     const QString& stkNoB, const QString& stkNoE, const ReportHooks& hooks = {});
ReportMatrix matrixD(DataContext& ctx, const QString& dateB, const QString& dateE, const QString& suppNo,
                     const ReportHooks& hooks = {});

// Title of a period column of D: "04/01/01-04/03/31".
QString periodTitle(const QVariant& begin, const QVariant& end);
}  // namespace reports
