#pragma once
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

class AppError;
class QIODevice;

// An output file written whole or not at all. The bytes go to a temporary file in the target's
// folder (unnamed where the file system allows it, so that a killed program leaves nothing behind),
// which takes the target's place, flushed and synced to disk, only at commit(). Until then, and after
// any failure, the target is as it was and no temporary file is left.
//
// The target: a path that does not exist is made as any new file (the umask decides its mode); an
// existing regular file is replaced and keeps its mode (and its owner, where that is allowed);
// anything else there, a device, a FIFO, a socket or a folder, is refused ("不是一般檔案: PATH") and
// never touched. A symbolic link leads to the file it names, which is then the target (the link
// stays a link), unless the kernel itself would not follow it: a link of another user in a shared
// sticky folder such as /tmp is refused.
//
// "-" is standard output, written as the bytes come (a pipe cannot be replaced whole).
//
// Every failure throws AppError with a Chinese text that names the path (and the cause: a full
// disk, no right to write, ...).
class AtomicFile {
  public:
    // Where the bytes wait: an unnamed file where the folder's file system has them, else (and when
    // asked) a hidden file named after the target, ".NAME.XXXXXX.tmp".
    enum class Staging { Unnamed, Named };
    // Checks the target and opens the temporary file.
    explicit AtomicFile(const QString& path, Staging staging = Staging::Unnamed);
    // Without commit() the temporary file goes and the target stays as it was.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The same checks without making anything: for a caller that refuses a target before long work.
    static void checkTarget(const QString& path);
    // The path as messages name it ("標準輸出" for "-").
    static QString shownPath(const QString& path);
    // The failure to write the path for the system's error number, in the words of this unit.
    static AppError writeError(const QString& path, int error);

    void write(const char* data, std::size_t size);
    void write(std::string_view bytes) { write(bytes.data(), bytes.size()); }
    void write(const char* text) { write(std::string_view(text)); }
    void write(const QByteArray& bytes) { write(bytes.constData(), std::size_t(bytes.size())); }
    // Writes what is buffered, syncs it and puts the file in the target's place.
    void commit();

    // A Qt device over the file for writers that do not check their writes (QPdfWriter): a failed
    // write is kept and commit() throws it.
    std::unique_ptr<QIODevice> device();

    const QString& path() const { return path_; }
    bool toStandardOutput() const { return stdout_; }

  private:
    class Device;
    [[noreturn]] void fail(int error);
    void flushBuffer();
    void writeAll(const char* data, std::size_t size);
    void discard();

    QString path_;
    bool stdout_ = false;
    QByteArray dir_, name_;  // the target's folder and name (after its links)
    int dirFd_ = -1, fd_ = -1;
    bool unnamed_ = false;  // O_TMPFILE: named only at commit()
    QByteArray tempName_;   // in dir_, once it has a name
    bool committed_ = false;
    int failed_ = 0;  // errno of the first failure
    std::vector<char> buffer_;
};
