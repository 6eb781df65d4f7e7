/*
 * Fills a pick list from text rows: it sets the column count and the headers from the field names,
 * then appends every row.
 */
#include "dialogs/fgloadrst.h"

#include "dialogs/listmodel.h"
#include "startup/globals.h"

bool FGLoadRST(const DataContext& ctx, PickListModel& grid, const TextRows& rows, int* count) {
    try {
        if (rows.empty()) return false;
        grid.setCols(rows.columns());
        for (int c = 0; c < rows.columns(); ++c) grid.setHeader(c, rows.fields[c]);
        const int n = grid.appendRows(rows);
        if (count) *count = n;
        return true;
    } catch (...) {
        ShowErrLog(ctx, "FGLoadRST");
        return false;
    }
}
