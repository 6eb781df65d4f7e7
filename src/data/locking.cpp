#include "data/locking.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <utility>

#include "data/awardaudit.h"
#include "data/conversions.h"

namespace locking {
// The server's own time-outs must leave the waiting to the program, which tells the user.
static_assert(DbConnection::kPgLockTimeoutSeconds > kWaitLimitSeconds);
static_assert(DbConnection::kPgStatementTimeoutSeconds > DbConnection::kPgLockTimeoutSeconds);

namespace {
constexpr int kPollMs = 200;
constexpr int kQueueMs = 1000;        // one wait in the lock's queue
constexpr int kSqliteBusyMs = 10000;  // the connection's own busy time-out

bool isSqlite(const DataContext& ctx) {
    return ctx.dialect.sqlite();
}

bool isBusy(const AppError& e) {
    // SQLite: SQLITE_BUSY (5) and SQLITE_LOCKED (6); PostgreSQL: lock_not_available.
    const QString n = e.number();
    return n == "5" || n == "6" || n == "55P03" || e.description().contains("database is locked") ||
           e.description().contains("could not obtain lock") || e.description().contains("lock timeout");
}

// Runs `attempt` until it answers true, telling `waiting` how long it has waited; throws the
// time-out error once `limitSeconds` have passed.
void waitFor(const std::function<bool()>& attempt, const Waiting& waiting, int limitSeconds,
             int pollMs = kPollMs) {
    QElapsedTimer t;
    t.start();
    int told = -1;
    while (!attempt()) {
        const int seconds = int(t.elapsed() / 1000);
        if (seconds >= limitSeconds)
            throw AppError(kLockTimeout, lockTimeoutText()).tell(DbFault::LockWait, lockTimeoutText());
        if (waiting && seconds != told) {
            told = seconds;
            waiting(seconds);
        }
        if (pollMs > 0) QThread::msleep(pollMs);
    }
}

// SQLite: `attempt` under a short busy time-out, so that a wait is shown; the connection's own
// time-out comes back afterwards, however the wait ends.
void waitBusy(DbConnection& db, const std::function<bool()>& attempt, const Waiting& waiting,
              int limitSeconds) {
    const auto busyTimeout = [&db](int ms) {
        db.execute(QStringLiteral("PRAGMA busy_timeout = ") + QString::number(ms));
    };
    busyTimeout(kPollMs);
    try {
        waitFor(attempt, waiting, limitSeconds);
    } catch (...) {
        busyTimeout(kSqliteBusyMs);
        throw;
    }
    busyTimeout(kSqliteBusyMs);
}
}  // namespace

QString lockTimeoutText() {
    return dbFaultText(DbFault::LockWait);
}

void takeWriteLock(DataContext& ctx, DbConnection& db, const Waiting& waiting, int limitSeconds) {
    if (!isSqlite(ctx)) return;
    // A write that changes nothing takes the lock.
    waitBusy(
        db,
        [&] {
            try {
                db.execute(QStringLiteral("update supp_po set BestBuy = BestBuy where 1 = 0"));
                return true;
            } catch (const AppError& e) {
                if (!isBusy(e)) throw;
                // A failed try may keep its read lock, which would hold up the writer we wait
                // for: start the transaction afresh.
                db.rollback();
                db.beginTransaction();
                return false;
            }
        },
        waiting, limitSeconds);
    // What other clients changed since the program last wrote is recorded as theirs before this
    // transaction's own writes (where the database keeps the award log).
    awardaudit::sealOutside(ctx, db);
}

void readLocked(DataContext& ctx, DbConnection& db, const Sql& sql,
                const std::function<void(const Recordset&)>& row, const Waiting& waiting, int limitSeconds,
                const std::function<void()>& restart) {
    if (isSqlite(ctx)) {
        for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) row(rs);
        return;
    }
    // A refused lock would end the transaction; the savepoint keeps it for the next try.
    const Sql locked = sql + QStringLiteral(" for update nowait");
    waitFor(
        [&] {
            if (restart) restart();
            db.execute(QStringLiteral("SAVEPOINT spc_lock"));
            try {
                for (Recordset rs = db.query(locked); !rs.eof(); rs.moveNext()) row(rs);
                db.execute(QStringLiteral("RELEASE SAVEPOINT spc_lock"));
                return true;
            } catch (const AppError& e) {
                if (!isBusy(e)) throw;
                db.execute(QStringLiteral("ROLLBACK TO SAVEPOINT spc_lock"));
                return false;
            }
        },
        waiting, limitSeconds);
}

void lockPeriod(DataContext& ctx, DbConnection& db, const QString& storedB, const QString& storedE,
                bool exclusive, const Waiting& waiting, int limitSeconds) {
    if (!ctx.dialect.pg()) {
        takeWriteLock(ctx, db, waiting, limitSeconds);
        return;
    }
    const Sql key = "(hashtext('SPCQ31 period'), hashtext(" + textValue(storedB + '|' + storedE) + "))";
    if (!exclusive) {
        const Sql sql = "select pg_try_advisory_xact_lock_shared" + key;
        waitFor(
            [&] {
                const QString got = db.query(sql).text(0).toLower();
                return got == "true" || got == "t" || got == "1";
            },
            waiting, limitSeconds);
        return;
    }
    // The export queues for the lock: saves that come meanwhile find it waiting and wait behind it,
    // where a mere try would let a stream of short saves pass it by until it gave up. It waits a
    // second at a time so the screen is told; a savepoint keeps the transaction over a time-out.
    const Sql sql = "select pg_advisory_xact_lock" + key;
    bool tried = false;
    waitFor(
        [&] {
            // First a mere try, so that a wait is told at once.
            if (!std::exchange(tried, true)) {
                const QString got = db.query("select pg_try_advisory_xact_lock" + key).text(0).toLower();
                return got == "true" || got == "t" || got == "1";
            }
            db.execute(QStringLiteral("SAVEPOINT spc_period"));
            try {
                db.execute(QStringLiteral("SET LOCAL lock_timeout = '%1ms'").arg(kQueueMs));
                db.query(sql);
                db.execute(QStringLiteral("SET LOCAL lock_timeout TO DEFAULT"));
                db.execute(QStringLiteral("RELEASE SAVEPOINT spc_period"));
                return true;
            } catch (const AppError& e) {
                if (!isBusy(e)) throw;
                db.execute(QStringLiteral("ROLLBACK TO SAVEPOINT spc_period"));
                return false;
            }
        },
        waiting, limitSeconds, /*pollMs=*/0);
}

void lockExport(DataContext& ctx, DbConnection& db, const QString& key, const Waiting& waiting,
                int limitSeconds) {
    if (!ctx.dialect.pg()) {
        takeWriteLock(ctx, db, waiting, limitSeconds);
        return;
    }
    const Sql sql =
        "select pg_try_advisory_xact_lock(hashtext('SPCQ31 export'), hashtext(" + textValue(key) + "))";
    waitFor(
        [&] {
            const QString got = db.query(sql).text(0).toLower();
            return got == "true" || got == "t" || got == "1";
        },
        waiting, limitSeconds);
}

void commit(DataContext& ctx, DbTransaction& tx, const Waiting& waiting, int limitSeconds) {
    if (!isSqlite(ctx)) {
        tx.commit();
        return;
    }
    // A failed commit keeps the transaction and its write lock: it is simply tried again.
    waitBusy(
        tx.connection(),
        [&] {
            try {
                tx.commit();
                return true;
            } catch (const AppError& e) {
                if (!isBusy(e)) throw;
                return false;
            }
        },
        waiting, limitSeconds);
}

bool isRetryable(const AppError& e) {
    const QString n = e.number();
    return n == "40P01" || n == "40001" || e.description().contains("deadlock detected") ||
           e.description().contains("could not serialize access");
}

bool isConnectionLost(DataContext& ctx) {
    if (!ctx.gvConn || !ctx.gvConn->isOpen()) return true;
    try {
        ctx.gvConn->query(QStringLiteral("select 1"));
        return false;
    } catch (...) {
        return true;
    }
}
}  // namespace locking
