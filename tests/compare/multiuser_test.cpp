// Several buyers on one database: exports and saves that cross, a connection that goes away, and
// the locks a save or an export waits for.
#include <gtest/gtest.h>

#include <signal.h>

#include <QStringList>
#include <atomic>
#include <thread>

#include "compare/comparison.h"
#include "compare/exportbystock.h"
#include "data/connection.h"
#include "data/locking.h"
#include "platform/widgets/msgbox.h"
#include "testenv.h"

namespace {
constexpr int kItems = 300;

class MultiUser : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        t = std::make_unique<TestContext>(GetParam());
        t->ctx.gvCntStr = t->db->connectionString();
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
        QStringList sql{"INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司')",
                        "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司')",
                        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D01', '一廠', '1')",
                        "INSERT INTO Corp (CompNo, CompSName, StockNo) VALUES ('D02', '二廠', '1')"};
        for (int i = 1; i <= kItems; ++i) {
            const QString item = QString("I%1").arg(i, 3, 10, QChar('0'));
            sql << "INSERT INTO STK (STKNo, STKName, Unit) VALUES ('" + item + "', '品', 'PCS')";
            for (const char* supp : {"A01", "B01"})
                for (const char* dept : {"D01", "S1"})
                    sql << QString(
                               "INSERT INTO SUPP_PO (PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, "
                               "BestBuy) VALUES ('P%1%2', '2024/03/01 00:00:00', '2024/03/31 00:00:00', "
                               "'%2', '%1', '%3', %4, '%5')")
                               .arg(item, supp, dept)
                               .arg(QString(supp) == "A01" ? 10 : 11)
                               .arg(QString(dept) == "S1" && QString(supp) == "A01" ? "Y" : "");
        }
        DbTransaction tx(t->conn());
        t->exec(sql.join(";\n"));
        tx.commit();
    }
    void TearDown() override { msgbox::setHandler({}); }

    // Another buyer's connection to the same database (opened in the calling thread).
    std::unique_ptr<DataContext> other() const {
        auto c = std::make_unique<DataContext>();
        c->gvErrFile = t->ctx.gvErrFile;
        c->gvCntStr = t->db->connectionString();
        c->gvConn = std::make_unique<DbConnection>();
        c->gvConn->open(c->gvCntStr);
        SetDBType(*c);
        return c;
    }
    static CriteriaValue criteria(const DataContext& ctx, const QString& dept = "D01") {
        CriteriaFields f;
        f.poDateB = "2024/03/01";
        f.poDateE = "2024/03/31";
        f.deptNo = dept;
        f.stockNo = "1";
        return parseCriteria(ctx, f);
    }
    // The supplier column of a built grid.
    static int columnOf(const Comparison& cmp, const QString& head) {
        for (int c = Comparison::FirstSuppCol; c <= cmp.lastSupplierCol(); ++c)
            if (cmp.head(c) == head) return c;
        return -1;
    }
    QString winners() {
        return t->scalar("select count(*) from SUPP_PO where DeptNo = 'D01' and BestBuy = 'Y'");
    }
    QString itemsWithTwoWinners() {
        return t->scalar(
            "select count(*) from (select STKNo from SUPP_PO where DeptNo = 'D01' and BestBuy = 'Y' "
            "group by STKNo having count(*) > 1) x");
    }

    std::unique_ptr<TestContext> t;
};

// The second buyer saves decisions of the same items: refused with the count, nothing written.
TEST_P(MultiUser, SecondSaveOfTheSameItemsIsRefusedWhole) {
    auto b = other();
    Comparison one(t->ctx), two(*b);
    ASSERT_FALSE(one.build(criteria(t->ctx), true));
    ASSERT_FALSE(two.build(criteria(*b), true));
    one.chooseColumn(columnOf(one, "甲"), [](int row) { return row <= 10; });
    two.chooseColumn(columnOf(two, "乙"), [](int row) { return row <= 20; });
    EXPECT_EQ(one.save(t->conn()).rows, 10);
    try {
        two.save(*b->gvConn);
        ADD_FAILURE() << "the second save went through";
    } catch (const SaveConflict& c) {
        EXPECT_EQ(c.items(), 10);
        EXPECT_EQ(c.description(), "其他使用者已變更 10 項決標資料,請重新查詢");
    }
    EXPECT_EQ(winners(), "10");
    EXPECT_EQ(
        t->scalar("select count(*) from SUPP_PO where DeptNo = 'D01' and BestBuy = 'Y' and SuppNo = 'B01'"),
        "0");
    // The first buyer's own second save is no conflict with itself.
    one.chooseColumn(columnOf(one, "乙"), [](int row) { return row <= 5; });
    EXPECT_EQ(one.save(t->conn()).rows, 10);
    EXPECT_EQ(itemsWithTwoWinners(), "0");
    // Looking again gives the second buyer the current decisions, and the save goes through.
    ASSERT_FALSE(two.build(criteria(*b), true));
    two.chooseColumn(columnOf(two, "乙"), [](int row) { return row <= 20; });
    EXPECT_EQ(two.save(*b->gvConn).rows, 20);
    EXPECT_EQ(winners(), "20");
}

// Two buyers save at the same time, their rows in opposite orders: no deadlock reaches either of
// them; one save stands whole and the other is told.
TEST_P(MultiUser, CrossingSavesEndAsOneWholeSaveAndOneRefusal) {
    std::atomic<int> saved{0}, refused{0}, failed{0}, built{0};
    std::string failure;
    const QString cs = t->db->connectionString();
    // One buyer builds item-led and takes 甲 everywhere; the other builds supplier-led (乙 first)
    // and takes 乙: their quotations come in opposite orders.
    const auto buyer = [&](bool supplierLed) {
        DataContext ctx;
        ctx.gvErrFile = t->ctx.gvErrFile;
        ctx.gvConn = std::make_unique<DbConnection>();
        ctx.gvConn->open(cs);
        SetDBType(ctx);
        {
            Comparison cmp(ctx);
            CriteriaValue c = criteria(ctx);
            if (supplierLed) {
                c.suppNo = {"B01", "A01", "", "", ""};
                c.suppName = {"乙", "甲", "", "", ""};
            }
            if (cmp.build(c, true)) ++failed;
            // Both buyers read the grid before either saves.
            ++built;
            while (built < 2) std::this_thread::yield();
            if (failed) return;
            const int col = columnOf(cmp, supplierLed ? "乙" : "甲");
            cmp.chooseColumn(col, [](int) { return true; });
            try {
                cmp.save(*ctx.gvConn);
                ++saved;
            } catch (const SaveConflict&) {
                ++refused;
            } catch (const AppError& e) {
                failure = e.description().toStdString();
                ++failed;
            }
        }
        ctx.gvConn.reset();
    };
    std::thread a(buyer, false), b(buyer, true);
    a.join();
    b.join();
    EXPECT_EQ(failed.load(), 0) << failure;
    EXPECT_EQ(saved.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(itemsWithTwoWinners(), "0");
    EXPECT_EQ(winners(), QString::number(kItems));
}

// Two exports of one warehouse and period at once leave one set of copies.
TEST_P(MultiUser, TwoExportsAtOnceLeaveOneSetOfCopies) {
    const QString cs = t->db->connectionString();
    std::atomic<bool> firstHoldsLock{false};
    std::atomic<int> waited{0};
    std::atomic<int> done{0};
    const auto exporter = [&](bool first) {
        DataContext ctx;
        ctx.gvErrFile = t->ctx.gvErrFile;
        ctx.gvConn = std::make_unique<DbConnection>();
        ctx.gvConn->open(cs);
        SetDBType(ctx);
        if (!first)
            while (!firstHoldsLock) std::this_thread::yield();
        const ExportByStockResult r = ExportByStock(ctx).run(
            criteria(ctx),
            [&](int, int) {
                // The first export holds its lock a while after its first department.
                if (first && !firstHoldsLock) {
                    firstHoldsLock = true;
                    std::this_thread::sleep_for(std::chrono::milliseconds(800));
                }
            },
            [&](int) { ++waited; });
        if (r.outcome == ExportByStockResult::Outcome::Done && r.inserted == 2 * kItems) ++done;
        ctx.gvConn.reset();
    };
    std::thread a(exporter, true), b(exporter, false);
    a.join();
    b.join();
    EXPECT_EQ(done.load(), 2);
    EXPECT_GT(waited.load(), 0);
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1'"), QString::number(2 * kItems));
    EXPECT_EQ(
        t->scalar("select count(*) from (select DeptNo, STKNo, SuppNo from SUPP_PO where USERID = 'STK-1' "
                  "group by DeptNo, STKNo, SuppNo having count(*) > 1) x"),
        "0");
}

// An export that had to wait copies what is decided when it gets its turn: export 2 waits for
// export 1, and a buyer saves new decisions of the warehouse's department in between; export 2's
// copies carry them, not what was decided when it started.
TEST_P(MultiUser, WaitingExportCopiesTheDecisionsOfItsTurn) {
    const QString cs = t->db->connectionString();
    std::atomic<bool> firstHolds{false}, secondWaits{false}, firstDone{false};
    std::atomic<int> saved{0};
    std::string failure;
    const auto until = [](const std::atomic<bool>& flag) {
        for (int i = 0; i < 2000 && !flag; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return flag.load();
    };
    const auto connect = [&] {
        auto ctx = std::make_unique<DataContext>();
        ctx->gvErrFile = t->ctx.gvErrFile;
        ctx->gvConn = std::make_unique<DbConnection>();
        ctx->gvConn->open(cs);
        SetDBType(*ctx);
        return ctx;
    };
    ExportByStockResult one, two;
    std::thread first([&] {
        auto ctx = connect();
        one = ExportByStock(*ctx).run(criteria(*ctx), [&](int, int) {
            if (firstHolds) return;
            firstHolds = true;
            until(secondWaits);
        });
        firstDone = true;
    });
    std::thread second([&] {
        auto ctx = connect();
        until(firstHolds);
        two = ExportByStock(*ctx).run(criteria(*ctx), {}, [&](int) {
            if (secondWaits) return;
            secondWaits = true;
            if (!until(firstDone)) return;
            // While export 2 waits, a buyer takes 乙 for the warehouse's department and saves.
            auto buyer = connect();
            Comparison cmp(*buyer);
            if (cmp.build(criteria(*buyer, "S1"), true)) return;
            cmp.chooseColumn(columnOf(cmp, "乙"), [](int) { return true; });
            try {
                saved = cmp.save(*buyer->gvConn).rows;
            } catch (const AppError& e) {
                failure = e.description().toStdString();
            }
        });
    });
    first.join();
    second.join();
    EXPECT_EQ(one.outcome, ExportByStockResult::Outcome::Done) << one.reason.toStdString();
    EXPECT_EQ(two.outcome, ExportByStockResult::Outcome::Done) << two.reason.toStdString();
    EXPECT_TRUE(secondWaits.load());
    ASSERT_EQ(saved.load(), 2 * kItems) << failure;
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1'"), QString::number(2 * kItems));
    EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1' and SuppNo = 'B01'"),
              QString::number(2 * kItems));
}

// Saves that follow one another without a gap do not keep an export out of their period: the export
// queues for the period, and the saves that come after it wait behind it.
TEST_P(MultiUser, StreamOfSavesDoesNotKeepTheExportOut) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "SQLite has one writer at a time";
    std::atomic<bool> holding{false}, stop{false};
    std::thread saves([&] {
        std::unique_ptr<DataContext> conns[2] = {other(), other()};
        std::unique_ptr<DbTransaction> held[2];
        for (int k = 0; !stop; ++k) {
            DataContext& c = *conns[k % 2];
            auto tx = std::make_unique<DbTransaction>(*c.gvConn);
            try {
                locking::lockPeriod(c, *c.gvConn, "2024/03/01", "2024/03/31", false, {}, 1);
                held[k % 2] = std::move(tx);
            } catch (const AppError&) {
                held[k % 2].reset();
            }
            // The other save ends only once this one holds the period.
            held[(k + 1) % 2].reset();
            holding = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    while (!holding) std::this_thread::yield();
    int told = 0;
    {
        DbTransaction tx(t->conn());
        EXPECT_NO_THROW(locking::lockPeriod(
            t->ctx, t->conn(), "2024/03/01", "2024/03/31", true, [&](int) { ++told; }, 10));
    }
    stop = true;
    saves.join();
    EXPECT_GT(told, 0);
}

// Another user's lock is waited for with the screen told, up to a limit, then a clear failure.
TEST_P(MultiUser, LockWaitIsToldAndEnds) {
    auto b = other();
    DbTransaction holder(*b->gvConn);
    if (GetParam() == Backend::Pg)
        b->gvConn->query("select RNo from SUPP_PO where STKNo = 'I001' for update");
    else
        b->gvConn->execute("update SUPP_PO set BestBuy = BestBuy where STKNo = 'I001'");
    const QString rno = t->scalar("select min(RNo) from SUPP_PO where STKNo = 'I001'");
    int told = 0;
    DbTransaction tx(t->conn());
    try {
        locking::takeWriteLock(
            t->ctx, t->conn(), [&](int) { ++told; }, 1);
        locking::readLocked(
            t->ctx, t->conn(), "select RNo , BestBuy from supp_po where RNo = " + rno + " order by RNo",
            [](const Recordset&) {}, [&](int) { ++told; }, 1);
        ADD_FAILURE() << "the lock was not waited for";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), QString::number(locking::kLockTimeout));
        EXPECT_EQ(e.description(), locking::lockTimeoutText());
    }
    EXPECT_GT(told, 0);
}

// Another process's reader holds up a save at its commit (SQLite): waited for as a lock is, the
// screen told, and the save goes through once the reader is done. A server's readers hold up nothing.
TEST_P(MultiUser, CommitHeldUpByAReaderIsWaitedForAndTold) {
    auto b = other();
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria(t->ctx), true));
    cmp.chooseColumn(columnOf(cmp, "甲"), [](int row) { return row <= 10; });
    b->gvConn->beginTransaction();
    EXPECT_EQ(b->gvConn->query("select count(*) from SUPP_PO").text(0), QString::number(kItems * 4));
    bool reading = true;
    std::vector<int> told;
    const int saved = cmp.save(t->conn(),
                               [&](int seconds) {
                                   told.push_back(seconds);
                                   if (told.size() == 2) {
                                       b->gvConn->rollback();
                                       reading = false;
                                   }
                               })
                          .rows;
    EXPECT_EQ(saved, 10);
    EXPECT_EQ(winners(), "10");
    if (GetParam() == Backend::Sqlite) {
        EXPECT_EQ(told.size(), 2u);
        EXPECT_FALSE(reading);
    } else {
        EXPECT_TRUE(told.empty());
        b->gvConn->rollback();
    }
}

// A reader that stays: the commit waits up to the limit, then the lock time-out; nothing is written.
TEST_P(MultiUser, CommitHeldUpTooLongEndsAsALockTimeout) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "a server's readers hold up no commit";
    auto b = other();
    b->gvConn->beginTransaction();
    b->gvConn->query("select count(*) from SUPP_PO");
    int told = 0;
    try {
        DbTransaction tx(t->conn());
        t->conn().execute("update SUPP_PO set BestBuy = 'Y' where DeptNo = 'D01'");
        locking::commit(
            t->ctx, tx, [&](int) { ++told; }, 1);
        ADD_FAILURE() << "the commit went through";
    } catch (const AppError& e) {
        EXPECT_EQ(e.number(), QString::number(locking::kLockTimeout));
        EXPECT_EQ(e.description(), locking::lockTimeoutText());
    }
    EXPECT_GT(told, 0);
    b->gvConn->rollback();
    EXPECT_EQ(winners(), "0");
    // The connection's own busy time-out is back for what follows.
    EXPECT_EQ(t->scalar("PRAGMA busy_timeout"), "10000");
}

// The server stops answering in the middle of a save (its process paused; a broken network looks the
// same): the save ends after the reply limit as a lost connection, nothing is written, and the next
// action opens the connection again.
TEST_P(MultiUser, SaveToASilentServerEndsAsALostConnection) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a server to fall silent";
    auto admin = other();
    Comparison cmp(t->ctx);
    ASSERT_FALSE(cmp.build(criteria(t->ctx), true));
    cmp.chooseColumn(columnOf(cmp, "甲"), [](int row) { return row <= 10; });
    t->conn().setReplyLimit(1);
    const QString pid = t->scalar("select pg_backend_pid()");
    bool paused = false;
    struct Resume {
        DataContext& admin;
        const QString& pid;
        bool& paused;
        ~Resume() {
            if (!paused) return;
            ::kill(pid.toInt(), SIGCONT);
            try {
                admin.gvConn->query("select pg_terminate_backend(pid) from pg_stat_activity where pid = " +
                                    pid);
            } catch (...) {
            }
        }
    } resume{*admin, pid, paused};
    cmp.setProgress([&](qint64, qint64) {
        if (!paused) paused = ::kill(pid.toInt(), SIGSTOP) == 0;
    });
    try {
        cmp.save(t->conn());
        ADD_FAILURE() << "the save went through";
    } catch (const AppError& e) {
        if (!paused) GTEST_SKIP() << "cannot pause the server's process (not root)";
        EXPECT_EQ(e.number(), QString::number(errnum::NoReply));
        EXPECT_TRUE(e.description().startsWith(noReplyText(1))) << e.description().toStdString();
    }
    EXPECT_TRUE(locking::isConnectionLost(t->ctx));
    EXPECT_TRUE(reopenIfLost(t->ctx));
    EXPECT_NE(t->scalar("select pg_backend_pid()"), pid);
    EXPECT_EQ(winners(), "0");
}

TEST(MultiUserRetry, DeadlocksAndSerialisationFailuresAreTriedAgain) {
    EXPECT_TRUE(locking::isRetryable(AppError("40P01", "ERROR: deadlock detected")));
    EXPECT_TRUE(locking::isRetryable(AppError("40001", "could not serialize access")));
    EXPECT_FALSE(locking::isRetryable(AppError("23505", "duplicate key")));
}

// PostgreSQL ends the buyer's session in the middle of a save and of an export: nothing is half
// written, and the next action opens the connection again.
TEST_P(MultiUser, EndedSessionLeavesNothingHalfDoneAndTheNextActionReconnects) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a server session to end";
    auto admin = other();
    const auto endSession = [&] {
        const QString pid = t->scalar("select pg_backend_pid()");
        admin->gvConn->query("select pg_terminate_backend(" + pid + ")");
    };
    {
        Comparison cmp(t->ctx);
        ASSERT_FALSE(cmp.build(criteria(t->ctx), true));
        cmp.chooseColumn(columnOf(cmp, "甲"), [](int row) { return row <= 10; });
        cmp.chooseColumn(columnOf(cmp, "乙"), [](int row) { return row > 10; });
        bool ended = false;
        cmp.setProgress([&](qint64, qint64) {
            if (!ended) {
                ended = true;
                endSession();
            }
        });
        EXPECT_THROW(cmp.save(t->conn()), AppError);
        EXPECT_TRUE(ended);
        EXPECT_TRUE(reopenIfLost(t->ctx));
        EXPECT_EQ(winners(), "0");
    }
    {
        const QString pidBefore = t->scalar("select pg_backend_pid()");
        bool ended = false;
        const ExportByStockResult r = ExportByStock(t->ctx).run(criteria(t->ctx), [&](int, int) {
            if (!ended) {
                ended = true;
                endSession();
            }
        });
        EXPECT_EQ(r.outcome, ExportByStockResult::Outcome::Failed);
        EXPECT_TRUE(r.connectionLost);
        EXPECT_TRUE(reopenIfLost(t->ctx));
        EXPECT_NE(t->scalar("select pg_backend_pid()"), pidBefore);
        EXPECT_EQ(t->scalar("select count(*) from SUPP_PO where USERID = 'STK-1'"), "0");
    }
}
}  // namespace

SPC_INSTANTIATE_BACKENDS(MultiUser);
