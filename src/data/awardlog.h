#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

#include "data/context.h"

// The award log (SUPP_PO_LOG): one record per change of an item's winner in a department, appended
// in the transaction of the change. The program only appends and reads it.
namespace awardlog {

// How a change was made, as the log stores it.
enum class How { Hand, Auto, Clear, Export, Tool };
QString howCode(How how);               // "hand", "auto", "clear", "export", "tool"
QString howLabel(const QString& code);  // 手動, 自動決價, 清除設定, 展開, 命令列; the code when unknown

// A winner as a record names it: no supplier when the item had (or has) none there.
struct Winner {
    QString suppNo;
    QVariant price;  // NULL when the quotation has none
    bool operator==(const Winner&) const = default;
};

// One change to append.
struct Change {
    QString deptNo, stkNo;
    Winner before, after;
    How how = How::Hand;
    QString reason, note;
};

// What every record of one transaction shares: the user and the period (stored forms).
struct Scope {
    QString userId;
    QString dateB, dateE;  // "YYYY/MM/DD" or date values
};

// The statements that append the changes, a few hundred records to a statement; the time is the
// database's clock.
std::vector<Sql> appendSql(const DataContext& ctx, const Scope& scope, const std::vector<Change>& changes);
// Runs them on `db` (inside the caller's transaction).
void append(const DataContext& ctx, DbConnection& db, const Scope& scope, const std::vector<Change>& changes);

// The winners of a period in some departments (every department when `deptNos` is empty), one per
// item and department: the latest decided quotation.
struct Standing {
    QString deptNo, stkNo;
    Winner winner;
    qint64 rno = 0;
    bool marked = false;  // written under the user id `WinnerRows::markedBy`
};
// Which winners to read beside the period and departments.
struct WinnerRows {
    QString markedBy;  // rows whose USERID is this are `marked` (none when empty)
    // When not negative, only rows numbered above this: those written since it was the last, and
    // those numbered by the query `alsoRows` when given.
    qint64 after = -1;
    QString alsoRows{};
};
Sql winnersSql(const DataContext& ctx, const QString& dateB, const QString& dateE, const QStringList& deptNos,
               const WinnerRows& rows = {});
std::vector<Standing> readWinners(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QStringList& deptNos,
                                  const WinnerRows& rows = {});
// The number of the last quotation row written.
qint64 lastRowNumber(DbConnection& db);
// The changes from `before` to `after`, made `how`: every item and department whose winner is not the
// same supplier at the same price, in department and item order.
std::vector<Change> changesBetween(const DataContext& ctx, const std::vector<Standing>& before,
                                   const std::vector<Standing>& after, How how);
// Two winners are the same award: the same supplier (by the code-case rule) at the same price.
bool sameAward(const DataContext& ctx, const Winner& a, const Winner& b);

// On PostgreSQL, tells the other open grids that the awards of a period changed: a notification on
// channel notifyChannel() the server delivers when the caller's transaction commits (never when it
// rolls back). Nothing elsewhere: they look at the log when their window is activated.
inline QString notifyChannel() {
    return QStringLiteral("spcq31_awards");
}
void notifyChange(const DataContext& ctx, DbConnection& db, const QString& dateB, const QString& dateE);
// The payload of such a notification.
QString notifyPayload(const QString& dateB, const QString& dateE);

// The greatest record number so far, 0 for an empty log.
qint64 lastLogNo(DbConnection& db);
// The records of a period (and department) after record `after`, in order.
std::vector<struct Entry> readSince(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                    const QString& dateE, const QString& deptNo, qint64 after);

// A record as read.
struct Entry {
    qint64 logNo = 0;
    QString time;  // display form with the time of day
    QString userId, dateB, dateE, deptNo, stkNo;
    Winner before, after;
    QString how;  // the stored code
    QString reason, note;
};
// An item's records, newest first (every period and department).
Sql itemSql(const DataContext& ctx, const QString& stkNo);
std::vector<Entry> readItem(const DataContext& ctx, DbConnection& db, const QString& stkNo);
// The records of a period, of one department when `deptNo` is given (of the items `codes` when any),
// by item and time.
Sql periodSql(const DataContext& ctx, const QString& dateB, const QString& dateE, const QString& deptNo,
              const QStringList& codes = {});
// The records of a period (and department) for some items, by item and time.
std::vector<Entry> readItems(const DataContext& ctx, DbConnection& db, const QString& dateB,
                             const QString& dateE, const QString& deptNo, const QStringList& codes);
std::vector<Entry> readPeriod(const DataContext& ctx, DbConnection& db, const QString& dateB,
                              const QString& dateE, const QString& deptNo);

}  // namespace awardlog
