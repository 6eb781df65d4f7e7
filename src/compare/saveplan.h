#pragma once
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

#include "data/awardlog.h"
#include "data/context.h"
#include "data/quotationqueries.h"

// What a save writes, worked out without a database: from the rows a save changes as the grid knows
// them and the quotations of those items read under the period's lock, either the rows another user
// changed since the grid was read (then nothing is written) or the flags to write and the award log's
// records. Comparison::save reads, plans, and writes in one transaction.
namespace saveplan {

// A grid row whose decision the save writes.
struct Row {
    int row = 0;    // the grid row
    QString stkNo;  // its item
    // Its quotations as the grid holds them: row number and the flag the grid read (or last saved).
    std::vector<std::pair<qint64, QString>> known;
    // The decided quotations of suppliers the grid leaves out, as the grid read them.
    std::vector<qint64> outsideKnown;
    // The decision. With a department: the chosen quotation. Without one: the chosen supplier, whose
    // quotation that counts (quotationrule) wins in each department. Neither: no winner.
    std::optional<qint64> chosenRno;
    QString chosenSupp;
    // For the log.
    awardlog::How how = awardlog::How::Hand;
    QString reason, note;
};

struct Plan {
    // The grid rows another user changed, in grid order; when any, the rest is empty.
    std::vector<int> conflicts;
    // The flags to write, by row number, and the award log's records, per item and department.
    std::vector<quotationsql::FlagByRNo> writes;
    std::vector<awardlog::Change> changes;
    // Row number -> the flag the database holds after the writes, for every quotation of the rows.
    QHash<qint64, QString> after;
    int items = 0;  // rows that have a winner afterwards
};

// `found`: every quotation of the rows' items in the period (and department) as read under the lock,
// flags in upper case. The records say `loggedAs` when given, else how each row was decided.
Plan plan(const DataContext& ctx, const std::vector<Row>& rows, const std::vector<DecisionRow>& found,
          std::optional<awardlog::How> loggedAs = std::nullopt);

}  // namespace saveplan
