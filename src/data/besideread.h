#pragma once
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "data/context.h"

// A read that goes on beside the program's own statements: on a connection and thread of its own,
// opened from the program's connection string (SQLite and PostgreSQL). Where no second connection can
// be had (another driver, a refused login) take() runs the read on the program's connection instead.
// The read may only read the context: its settings do not change while the program works.
template <class T>
class BesideRead {
  public:
    using Read = std::function<T(DbConnection&)>;

    // Whether reads on `ctx` go on beside.
    static bool served(const DataContext& ctx) { return ctx.dialect.besideReads; }

    BesideRead(DataContext& ctx, Read read) : ctx_(ctx), read_(std::move(read)) {
        if (!served(ctx)) return;
        auto opened = std::make_shared<std::promise<bool>>();
        opened_ = opened->get_future();
        answer_ = std::async(std::launch::async, [read = read_, cnt = ctx.conn().connectionString(), opened] {
            DbConnection db;
            try {
                db.open(cnt);
            } catch (...) {
                opened->set_value(false);
                throw;
            }
            opened->set_value(true);
            return read(db);
        });
    }
    ~BesideRead() {
        if (answer_.valid()) answer_.wait();
    }
    BesideRead(const BesideRead&) = delete;
    BesideRead& operator=(const BesideRead&) = delete;

    // The answer, once; throws what the read on the program's connection throws.
    T take() {
        if (answer_.valid()) {
            try {
                T t = answer_.get();
                beside_ = true;
                return t;
            } catch (...) {
                // The second connection failed; the program's own may still serve.
            }
        }
        return read_(ctx_.conn());
    }
    // Waits until the second connection is open: whether it opened. When it did, takeBeside()
    // answers what the read beside saw, whatever the program's connection does meanwhile.
    bool connected() {
        if (opened_.valid()) connected_ = opened_.get();
        return connected_;
    }
    // The answer of the read beside, never of the program's connection; throws what that read threw.
    T takeBeside() {
        T t = answer_.get();
        beside_ = true;
        return t;
    }
    // Whether the read goes on beside; when not, take() reads on the program's connection.
    bool goesBeside() const { return answer_.valid(); }
    // Whether the read beside has ended, so that take() answers at once.
    bool ended() const {
        return answer_.valid() && answer_.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }
    // Whether take() had the answer from the second connection.
    bool readBeside() const { return beside_; }

  private:
    DataContext& ctx_;
    Read read_;
    std::future<T> answer_;
    std::future<bool> opened_;
    bool connected_ = false;
    bool beside_ = false;
};
