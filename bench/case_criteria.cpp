// The item code list of the criteria page: every item loaded into the code picker's list.
#include <cstdio>

#include "bench.h"
#include "compare/criteria.h"
#include "dialogs/frmcode.h"
#include "dialogs/listmodel.h"

SPC_BENCH_CASE("picker-load") {
    frmCode picker(env.g);
    BenchTimer t;
    // What ShowPick does before the window appears.
    picker.list()->clearRows();
    picker.FGLoad_NoRedraw(*picker.list(), lookupreads::items(env.g));
    picker.fgCode->resizeColumnToContents(0);
    picker.fgCode->resizeColumnToContents(1);
    picker.fgCode->setCurrentRow(0);
    const double seconds = t.seconds();

    // Search as you type for the last code: the longest scan a key can cause.
    const int rows = picker.list()->rows();
    const QString last = rows ? picker.list()->text(rows - 1, 0) : QString();
    BenchTimer search;
    picker.fgCode->keyboardSearch(last);
    std::fprintf(stderr, "picker-load: %d items, search for the last code %.4f s (row %d)\n", rows,
                 search.seconds(), picker.fgCode->currentRow());
    return seconds;
}
