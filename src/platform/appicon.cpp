/*
 * Builds the program icon from the theme under the desktop id, falling back to bundled PNGs at
 * three sizes, and installs it application-wide.
 */
#include "platform/appicon.h"

#include <QGuiApplication>

static void initAppIconResource() {
    Q_INIT_RESOURCE(appicon);
}

QIcon programIcon() {
    initAppIconResource();
    QIcon builtIn;
    for (const char* size : {"32", "64", "256"})
        builtIn.addFile(QString(":/icons/spcq31-%1.png").arg(QLatin1String(size)));
    return QIcon::fromTheme(desktopId(), builtIn);
}

void installProgramIcon() {
    QGuiApplication::setDesktopFileName(desktopId());
    QGuiApplication::setWindowIcon(programIcon());
}
