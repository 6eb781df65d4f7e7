/*
 * Prepares the process and the Qt application with its language, icon and fonts, then hands
 * control to Main with a factory for the main window.
 */
#include <QApplication>

#include "mainwindow/fmspcq31.h"
#include "platform/appicon.h"
#include "platform/qtchinese.h"
#include "platform/sysinfo.h"
#include "platform/twips.h"
#include "startedprobe.h"
#include "startup/bmmain.h"
#include "startup/globals.h"

int main(int argc, char** argv) {
    sysinfo::disableCoreDumps();
    QApplication app(argc, argv);
    installQtChinese();
    installProgramIcon();
    installFontSubstitutions();
    // Must follow the QApplication, since the probe parents itself to the application instance and
    // filters its events.
    StartedProbe::installFromEnvironment();
    return Main(argc, argv, [] { return new fmSPCQ31(gv()); });
}
