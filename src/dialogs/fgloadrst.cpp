#include "dialogs/fgloadrst.h"

#include "dialogs/listmodel.h"
#include "startup/globals.h"

bool FGLoadRST(const DataContext& ctx, PickListModel& grid, Recordset& rs, int* count) {
    try {
        if (!rs.isOpen() || rs.eof()) return false;
        grid.setCols(rs.fieldCount());
        for (int c = 0; c < rs.fieldCount(); ++c) grid.setHeader(c, rs.fieldName(c));
        const int n = grid.appendRecords(rs);
        if (count) *count = n;
        return true;
    } catch (...) {
        ShowErrLog(ctx, "FGLoadRST");
        return false;
    }
}
