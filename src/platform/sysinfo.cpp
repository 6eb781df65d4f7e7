#include "platform/sysinfo.h"

#include <pwd.h>
#include <unistd.h>
#include <QApplication>
#include <QSysInfo>

namespace sysinfo {
QString loginName() {
    if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name).left(255);
    return qEnvironmentVariable("USER").left(255);
}

QString computerName() {
    return QSysInfo::machineHostName().left(255);
}

void beep() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}
}  // namespace sysinfo

WaitCursor::WaitCursor() {
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        active_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (active_) QApplication::restoreOverrideCursor();
}

void restoreNormalCursor() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
