#include <QApplication>

#include "compare/fmspcq31.h"
#include "platform/appicon.h"
#include "platform/qtchinese.h"
#include "platform/twips.h"
#include "startedprobe.h"
#include "startup/bmmain.h"
#include "startup/globals.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    installQtChinese();
    installProgramIcon();
    installFontSubstitutions();
    StartedProbe::installFromEnvironment();
    const int rc = Main(argc, argv, [] { return new fmSPCQ31(gv()); });
    // The connections go while Qt's SQL layer is still there.
    gv().gvMsgCmd.reset();
    gv().gvMsgConn.reset();
    gv().gvConn.reset();
    return rc;
}
