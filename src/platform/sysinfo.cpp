#include "platform/sysinfo.h"

#include <pwd.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QSysInfo>
#include <cerrno>

namespace sysinfo {
QString loginName() {
    if (const passwd* pw = getpwuid(geteuid())) return QString::fromLocal8Bit(pw->pw_name).left(255);
    // Never the environment's USER, which anyone can set: the account's number stands in.
    return "uid " + QString::number(geteuid());
}

QString computerName() {
    return QSysInfo::machineHostName().left(255);
}

namespace {
// A real folder (no link) of this user that nobody else may enter.
bool isPrivateFolder(const QString& dir) {
    struct stat st;
    if (::lstat(QFile::encodeName(dir).constData(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// Makes `dir` (its parent exists) or takes it when it is already this user's own, closed to others.
bool makePrivateFolder(const QString& dir) {
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0) return false;
    return isPrivateFolder(dir);
}
}  // namespace

QString privateRuntimeFolder() {
    const QString session = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && isPrivateFolder(session)) return QDir::cleanPath(session);
    const QString tmp = QDir::tempPath() + "/spcq31-" + QString::number(::geteuid());
    if (makePrivateFolder(tmp)) return tmp;
    // Another user took that name first: the user's own cache folder, in his home.
    const QString cache =
        QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/spcq31");
    QDir().mkpath(QFileInfo(cache).absolutePath());
    makePrivateFolder(cache);
    return cache;
}

void disableCoreDumps() {
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    // A core handler that ignores the limit (a pipe in core_pattern) is refused too.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}
}  // namespace sysinfo
