#include "platform/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QIODevice>
#include <QRandomGenerator>
#include <cerrno>

#include "platform/apperror.h"

namespace {
constexpr std::size_t kBuffer = 64 * 1024;
constexpr int kMaxLinks = 40;  // as the kernel's own limit

QString reasonOf(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("磁碟空間不足");
        case EDQUOT:
            return QStringLiteral("超過磁碟配額");
        case EACCES:
        case EPERM:
            return QStringLiteral("沒有寫入的權限");
        case EROFS:
            return QStringLiteral("唯讀的檔案系統");
        case ENOENT:
            return QStringLiteral("資料夾不存在");
        case ENOTDIR:
            return QStringLiteral("路徑中有一段不是資料夾");
        case ENAMETOOLONG:
            return QStringLiteral("檔名太長");
        case ELOOP:
            return QStringLiteral("符號連結太多層");
        case EFBIG:
            return QStringLiteral("檔案太大");
        case EIO:
            return QStringLiteral("磁碟讀寫錯誤");
        case EPIPE:
            return QStringLiteral("接收的程式已結束");
        default:
            return QStringLiteral("系統錯誤 %1").arg(error);
    }
}

[[noreturn]] void cannotWrite(const QString& path, int error) {
    throw AtomicFile::writeError(path, error);
}

[[noreturn]] void notRegular(const QString& path) {
    throw AppError(errnum::FileAccess, QStringLiteral("不是一般檔案: %1").arg(AtomicFile::shownPath(path)));
}

struct Target {
    QByteArray dir, name;
    bool exists = false;
    struct stat st {};
};

// The file the path leads to, through its symbolic links, refused when it is not a regular file or
// when the kernel would not follow a link on the way (a link of another user in a sticky folder
// anyone may write, which another user could have planted for this one to write through).
Target resolveTarget(const QString& path) {
    QByteArray p = QFile::encodeName(path);
    for (int hop = 0;; ++hop) {
        if (hop > kMaxLinks) cannotWrite(path, ELOOP);
        Target t;
        const qsizetype slash = p.lastIndexOf('/');
        t.dir = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : p.left(slash);
        t.name = p.mid(slash + 1);
        // A name that is a folder's own.
        if (t.name.isEmpty() || t.name == "." || t.name == "..") notRegular(path);
        if (::lstat(p.constData(), &t.st) != 0) {
            if (errno != ENOENT) cannotWrite(path, errno);
            return t;
        }
        if (S_ISREG(t.st.st_mode)) {
            t.exists = true;
            return t;
        }
        if (!S_ISLNK(t.st.st_mode)) notRegular(path);
        struct stat d;
        if (::stat(t.dir.constData(), &d) != 0) cannotWrite(path, errno);
        if ((d.st_mode & S_ISVTX) && (d.st_mode & S_IWOTH) && t.st.st_uid != ::geteuid() &&
            t.st.st_uid != d.st_uid)
            throw AppError(errnum::FileAccess,
                           QStringLiteral("不經由其他使用者放在共用資料夾的符號連結寫入: %1").arg(path));
        QByteArray to(PATH_MAX, '\0');
        const ssize_t n = ::readlink(p.constData(), to.data(), std::size_t(to.size()));
        if (n < 0 || n >= to.size()) cannotWrite(path, n < 0 ? errno : ENAMETOOLONG);
        to.truncate(n);
        p = to.startsWith('/') ? to : t.dir + '/' + to;
    }
}

QByteArray tempNameFor(const QByteArray& name) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray n = "." + QString::fromLocal8Bit(name).left(60).toLocal8Bit() + ".";
    for (int i = 0; i < 6; ++i) n += letters[QRandomGenerator::global()->bounded(int(sizeof letters - 1))];
    return n + ".tmp";
}
}  // namespace

class AtomicFile::Device final : public QIODevice {
  public:
    explicit Device(AtomicFile& file) : file_(file) { open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        try {
            file_.write(data, std::size_t(size));
            return size;
        } catch (const AppError&) {
            return -1;  // kept: commit() throws it
        }
    }

  private:
    AtomicFile& file_;
};

QString AtomicFile::shownPath(const QString& path) {
    return path == QLatin1String("-") ? QStringLiteral("標準輸出") : path;
}

AppError AtomicFile::writeError(const QString& path, int error) {
    return AppError(errnum::FileAccess,
                    QStringLiteral("無法寫入檔案(%1): %2").arg(reasonOf(error), shownPath(path)));
}

void AtomicFile::checkTarget(const QString& path) {
    if (path == QLatin1String("-")) return;
    const Target t = resolveTarget(path);
    // A file this user may not write stays his as it is, as it would for any other program.
    if (t.exists && ::faccessat(AT_FDCWD, (t.dir + '/' + t.name).constData(), W_OK, AT_EACCESS) != 0)
        cannotWrite(path, errno);
    // The temporary file goes into the folder.
    if (::faccessat(AT_FDCWD, t.dir.constData(), W_OK | X_OK, AT_EACCESS) != 0) cannotWrite(path, errno);
}

AtomicFile::AtomicFile(const QString& path, Staging staging) : path_(path) {
    buffer_.reserve(kBuffer);
    if (path == QLatin1String("-")) {
        stdout_ = true;
        fd_ = STDOUT_FILENO;
        return;
    }
    const Target t = resolveTarget(path);
    dir_ = t.dir;
    name_ = t.name;
    if (t.exists && ::faccessat(AT_FDCWD, (t.dir + '/' + t.name).constData(), W_OK, AT_EACCESS) != 0)
        cannotWrite(path, errno);
    dirFd_ = ::open(dir_.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd_ < 0) cannotWrite(path, errno);
    // Mode 0666 less the umask, as any new file.
    if (staging == Staging::Unnamed) {
        fd_ = ::openat(dirFd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        unnamed_ = fd_ >= 0;
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) fail(errno);
    }
    for (int tries = 0; fd_ < 0; ++tries) {
        tempName_ = tempNameFor(name_);
        fd_ = ::openat(dirFd_, tempName_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       0666);
        if (fd_ < 0) {
            const int e = errno;
            tempName_.clear();
            if (e != EEXIST || tries > 100) fail(e);
        }
    }
    if (t.exists) {
        // The replacement keeps the file's owner and mode; where the owner cannot be kept, it gives
        // no one more than either the old file or a new one would.
        struct stat mine;
        if (::fstat(fd_, &mine) != 0) fail(errno);
        bool owned = mine.st_uid == t.st.st_uid && mine.st_gid == t.st.st_gid;
        if (!owned) owned = ::fchown(fd_, t.st.st_uid, t.st.st_gid) == 0;
        mode_t mode = t.st.st_mode & 0777;
        if (!owned) mode &= mine.st_mode & 0777;
        if (::fchmod(fd_, mode) != 0) fail(errno);
    }
}

AtomicFile::~AtomicFile() {
    if (!stdout_) discard();
}

void AtomicFile::discard() {
    if (stdout_) return;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!tempName_.isEmpty() && dirFd_ >= 0) ::unlinkat(dirFd_, tempName_.constData(), 0);
    tempName_.clear();
    if (dirFd_ >= 0) ::close(dirFd_);
    dirFd_ = -1;
}

void AtomicFile::fail(int error) {
    if (!failed_) failed_ = error;
    discard();
    cannotWrite(path_, failed_);
}

void AtomicFile::writeAll(const char* data, std::size_t size) {
    if (fd_ < 0) fail(EBADF);
    while (size > 0) {
        const ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
        }
        data += n;
        size -= std::size_t(n);
    }
}

void AtomicFile::flushBuffer() {
    if (buffer_.empty()) return;
    writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void AtomicFile::write(const char* data, std::size_t size) {
    if (failed_) fail(failed_);
    if (committed_) fail(EBADF);
    if (buffer_.size() + size > kBuffer) flushBuffer();
    if (size >= kBuffer)
        writeAll(data, size);
    else
        buffer_.insert(buffer_.end(), data, data + size);
}

void AtomicFile::commit() {
    if (failed_) fail(failed_);
    if (committed_) return;
    flushBuffer();
    if (stdout_) {
        // Standard output redirected to a file: that file, whole, on disk.
        struct stat st;
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && ::fsync(fd_) != 0 && errno != EINVAL)
            fail(errno);
        committed_ = true;
        return;
    }
    // A full disk may show only here, when the file system places what it kept in memory.
    if (::fsync(fd_) != 0) fail(errno);
    // What was checked at the start holds still: nothing but a regular file is replaced.
    struct stat now;
    if (::fstatat(dirFd_, name_.constData(), &now, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(now.st_mode)) {
        failed_ = EEXIST;
        discard();
        notRegular(path_);
    }
    if (unnamed_) {
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd_);
        for (int tries = 0;; ++tries) {
            tempName_ = tempNameFor(name_);
            if (::linkat(AT_FDCWD, self.constData(), dirFd_, tempName_.constData(), AT_SYMLINK_FOLLOW) == 0 ||
                ::linkat(fd_, "", dirFd_, tempName_.constData(), AT_EMPTY_PATH) == 0)
                break;
            const int e = errno;
            tempName_.clear();
            if (e != EEXIST || tries > 100) fail(e);
        }
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail(errno);
    if (::renameat(dirFd_, tempName_.constData(), dirFd_, name_.constData()) != 0) fail(errno);
    tempName_.clear();
    committed_ = true;
    // The new name on disk too; a file system that cannot sync a folder has written it anyway.
    ::fsync(dirFd_);
    discard();
}

std::unique_ptr<QIODevice> AtomicFile::device() {
    return std::make_unique<Device>(*this);
}
