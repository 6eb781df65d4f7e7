/*
 * Opens the program's connection, then sets the dialect; a refusal stops the program with status
 * 2.
 */
#include "startup/connectdb.h"

#include "data/connection.h"
#include "platform/widgets/msgbox.h"
#include "startup/globals.h"

bool InitGCNT(DataContext& ctx, const QString& key) {
    try {
        const ConnectOutcome r = openProgramConnection(ctx, key);
        if (!r.opened) {
            msgbox::show(ctx.programTitle, r.message, msgbox::Icon::Error);
            throw StopProgram{2};
        }
    } catch (const StopProgram&) {
        // Rethrown so that the catch-all below does not log the stop as an unexpected error.
        throw;
    } catch (...) {
        ShowErrLog(ctx, "basADODB_InitGCNT");
        return false;
    }
    try {
        SetDBType(ctx);
    } catch (...) {
        ShowErrLog(ctx, "basADODB_SetDBType");
    }
    return true;
}
