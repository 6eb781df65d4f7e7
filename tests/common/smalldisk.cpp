/*
 * Mounts a tmpfs of the asked size over a temporary folder, and on any failure keeps the reason in
 * why_ and leaves mounted_ false. The destructor detaches the mount only if it was made. fill
 * writes a filler file there until the free space is down to the asked reserve.
 */
#include "smalldisk.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <vector>

SmallDisk::SmallDisk(int kilobytes) {
    if (::geteuid() != 0) {
        why_ = "mounting a small file system needs root";
        return;
    }
    // Once a thread: its own mounts, none of them passed back to the system's.
    thread_local bool own = false;
    if (!own) {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            why_ = QString("no mount namespace of its own: ") + std::strerror(errno);
            return;
        }
        own = true;
    }
    const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
    if (::mount("spc-small", QFile::encodeName(dir_.path()).constData(), "tmpfs", 0, options.constData()) !=
        0) {
        why_ = QString("cannot mount a tmpfs: ") + std::strerror(errno);
        return;
    }
    mounted_ = true;
}

SmallDisk::~SmallDisk() {
    // MNT_DETACH unmounts lazily, so it works even with files inside still open.
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
}

void SmallDisk::fill(qint64 leftBytes) {
    QFile f(dir_.filePath("filler"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return;
    const std::vector<char> block(4096, 'x');
    struct statvfs s;
    while (::statvfs(QFile::encodeName(dir_.path()).constData(), &s) == 0) {
        // Free space minus the reserve, e.g. 10240 free bytes and leftBytes 1000 give 9240, so a
        // full 4096-byte block is written; a smaller remainder gets a trimmed block, and the loop
        // stops at zero or below or on a failed write.
        const qint64 left = qint64(s.f_bavail) * qint64(s.f_frsize) - leftBytes;
        if (left <= 0 || f.write(block.data(), qint64(std::min<qint64>(left, qint64(block.size())))) <= 0)
            break;
    }
}
