#pragma once
#include <QHash>
#include <QString>
#include <vector>

#include "data/context.h"

// What report G reads beside the grid: the reasons the award log gives for the period's awards (the
// quantities come with the grid's quotations).
namespace savingsreads {

// The reason and note of an item's latest award log record in the period (and department, when
// given), by the item's code key; an item whose latest record has no reason is left out.
struct Why {
    QString reason, note;
};
QHash<QString, Why> latestReasons(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QString& deptNo);

}  // namespace savingsreads
