#pragma once
#include <QString>
#include <QTemporaryDir>

// A folder on a file system of its own, a tmpfs of a few kilobytes, to see what the program does on a
// full disk. It is mounted in a mount namespace of the calling thread (threads it starts afterwards
// see it too), so nothing outside the test sees it and nothing stays mounted after the test. Mounting
// needs root: elsewhere mounted() is false and why() says why.
class SmallDisk {
  public:
    explicit SmallDisk(int kilobytes = 64);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }
    const QString& why() const { return why_; }
    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Takes all the room left but `bytes`, in a file of its own.
    void fill(qint64 leftBytes = 0);

  private:
    QTemporaryDir dir_;
    bool mounted_ = false;
    QString why_;
};

// Skips the test without root, fails it under CI.
#define SPC_REQUIRE_SMALL_DISK(disk)                                                   \
    do {                                                                               \
        if (!(disk).mounted()) {                                                       \
            if (qEnvironmentVariableIsSet("CI")) FAIL() << (disk).why().toStdString(); \
            GTEST_SKIP() << (disk).why().toStdString();                                \
        }                                                                              \
    } while (0)
