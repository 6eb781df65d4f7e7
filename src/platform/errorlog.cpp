#include "platform/errorlog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace errorlog {

namespace {
// The log folder may be shared by the users of a group. The file is opened without following a link
// and written only when it is a regular file; a FIFO or device left in its place neither blocks nor
// takes the record. A new file is shared with the folder's group when the folder is the group's
// (group-writable, or handing its group down), else kept to its owner.
void appendBytes(const QString& file, const QByteArray& bytes) {
    const QByteArray path = QFile::encodeName(file);
    const int flags = O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    bool made = true;
    int fd = ::open(path.constData(), flags | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno == EEXIST) {
        made = false;
        fd = ::open(path.constData(), flags);
    }
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    if (made) {
        struct stat dir;
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
        if (::stat(folder.constData(), &dir) == 0 && (dir.st_mode & (S_ISGID | S_IWGRP)) != 0) {
            // Not the group of the one who wrote first: the folder's (refused when he is no member).
            if (dir.st_gid == st.st_gid || ::fchown(fd, uid_t(-1), dir.st_gid) == 0) ::fchmod(fd, 0660);
        }
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
}
}  // namespace

QString recordBody(const QString& proc, const AppError& err) {
    const QString crlf = "\r\n";
    return "處理程序: (" + proc + ")" + crlf + "執行錯誤, 代碼: " + err.number() + crlf + "訊息: " + crlf +
           "     " + err.description() + crlf + crlf;
}

QString stampLine(const QDateTime& when) {
    return "**記錄時間 - " + when.toString("yy/MM/dd, HH:mm:ss") + " \r\n";
}

void append(const QString& file, const QString& proc, const AppError& err) {
    append(file, proc, err, QDateTime::currentDateTime());
}

void append(const QString& file, const QString& proc, const AppError& err, const QDateTime& when) {
    if (file.isEmpty()) return;
    appendBytes(file, (stampLine(when) + recordBody(proc, err)).toUtf8());
}

void write(const QString& file, const QString& proc, const AppError& err) {
    append(file, proc, err);
}

AppError fromException(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const AppError& a) {
        return a;
    } catch (const std::exception& x) {
        return AppError(errnum::InvalidCall, QString::fromLocal8Bit(x.what()));
    } catch (...) {
        return AppError(errnum::InvalidCall, "Unexpected error");
    }
}
}  // namespace errorlog
