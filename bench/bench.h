#pragma once
#include <QDate>
#include <QElapsedTimer>
#include <QString>
#include <vector>

#include "startup/globals.h"

// What every benchmark case gets: an installation made by `vxdemo` (any size) and the
// program's settings record with the business database open and the dialect set.
struct BenchEnv {
    QString root;      // the installation folder (holds BIN, DAT, LOG)
    Globals& g;        // the program's record (gv()), filled from <root>/DAT/VXPARAM.INI
    DataContext& ctx;  // the same record as the data layer sees it
    // The criteria period the program presets: the whole next month (or --month YYYY/MM).
    QDate periodBegin;
    QDate periodEnd;

    // Stored forms "YYYY/MM/DD" of the period, ready for DBDateSave/QuotDate.
    QString dateB() const { return periodBegin.toString(QStringLiteral("yyyy/MM/dd")); }
    QString dateE() const { return periodEnd.toString(QStringLiteral("yyyy/MM/dd")); }
};

// Wall-clock seconds since construction (or restart()).
class BenchTimer {
  public:
    BenchTimer() { t_.start(); }
    void restart() { t_.restart(); }
    double seconds() const { return double(t_.nsecsElapsed()) / 1e9; }

  private:
    QElapsedTimer t_;
};

// A case runs its code path once and returns the seconds it measured (set-up may be left out).
using BenchFunction = double (*)(BenchEnv&);

struct BenchCase {
    QString name;
    BenchFunction run;
};

// Cases in registration order.
std::vector<BenchCase>& benchRegistry();

struct BenchRegistrar {
    BenchRegistrar(const char* name, BenchFunction fn) {
        benchRegistry().push_back({QString::fromUtf8(name), fn});
    }
};

// A year of award log records (1,000,000), made once per database; what other clients changed is
// sealed into the log first, so that a timed write does not do it.
void benchFillLogYear(BenchEnv& env);

// Peak resident memory of the process in kB (VmHWM), 0 when unknown.
long benchPeakMemoryKb();
// Starts a new peak measurement (the kernel resets VmHWM to the current size).
void benchResetPeakMemory();

#define SPC_BENCH_CAT2(a, b) a##b
#define SPC_BENCH_CAT(a, b) SPC_BENCH_CAT2(a, b)
#define SPC_BENCH_CASE_IMPL(caseName, fn)                                     \
    static double fn(BenchEnv& env);                                          \
    static const BenchRegistrar SPC_BENCH_CAT(fn, _registrar){caseName, &fn}; \
    static double fn([[maybe_unused]] BenchEnv& env)

// SPC_BENCH_CASE("grid-item-led") { BenchTimer t; ...; return t.seconds(); }
// The body sees `env` (BenchEnv&). Define cases in bench/case_*.cpp.
#define SPC_BENCH_CASE(caseName) SPC_BENCH_CASE_IMPL(caseName, SPC_BENCH_CAT(spcBenchCase_, __LINE__))
