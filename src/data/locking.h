#pragma once
#include <QHash>
#include <QString>
#include <functional>
#include <vector>

#include "data/context.h"
#include "platform/apperror.h"

// Several buyers on one database: the locks a save or an export takes inside its transaction, waited
// for with the screen kept informed, and the failures worth one more try.
namespace locking {

// Called now and then while another user holds the lock: seconds waited so far.
using Waiting = std::function<void(int seconds)>;
// How long a save or an export waits for another user's lock before it gives up.
constexpr int kWaitLimitSeconds = 30;

// Thrown when the wait ran out; the transaction is then rolled back by its owner.
constexpr long kLockTimeout = 3218;
QString lockTimeoutText();

// Takes the database's write lock for the transaction in progress where the database has one
// (SQLite); elsewhere the row locks do the work. Must come first in its transaction, which it may
// begin again while it waits.
void takeWriteLock(DataContext& ctx, DbConnection& db, const Waiting& waiting,
                   int limitSeconds = kWaitLimitSeconds);

// Saves and exports of one period: an export (`exclusive`) waits for the saves in progress and holds
// off new ones until it commits, so neither writes a winner the other cannot see. Saves share the
// lock among themselves; their row locks order them. SQLite's write lock already does this.
void lockPeriod(DataContext& ctx, DbConnection& db, const QString& storedB, const QString& storedE,
                bool exclusive, const Waiting& waiting, int limitSeconds = kWaitLimitSeconds);

// Runs `sql` (a select ending in its order by) and hands each row to `row`, with the rows locked for the
// rest of the transaction where the database locks rows (PostgreSQL: "for update", waited for while
// another user holds them). On SQLite the write lock taken before does the work. A try that was refused
// may have handed over some rows: `restart` is told before each try.
void readLocked(DataContext& ctx, DbConnection& db, const Sql& sql,
                const std::function<void(const Recordset&)>& row, const Waiting& waiting,
                int limitSeconds = kWaitLimitSeconds, const std::function<void()>& restart = {});

// One export of a warehouse and period at a time: a second one waits for the first to commit.
void lockExport(DataContext& ctx, DbConnection& db, const QString& key, const Waiting& waiting,
                int limitSeconds = kWaitLimitSeconds);

// Commits the transaction. On SQLite another process's reader can hold the commit up: it is waited
// for like a lock, telling `waiting`, up to the limit; then the time-out error, the transaction still
// open for its owner to roll back.
void commit(DataContext& ctx, DbTransaction& tx, const Waiting& waiting,
            int limitSeconds = kWaitLimitSeconds);

// A deadlock or a serialisation failure: the server gave up on the transaction, which may succeed
// when tried again.
bool isRetryable(const AppError& e);
// The server did not answer: the connection is gone.
bool isConnectionLost(DataContext& ctx);

}  // namespace locking
