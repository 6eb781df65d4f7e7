// Output files are written whole or not at all, and never over anything but a regular file.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QTemporaryDir>
#include <functional>

#include "platform/apperror.h"
#include "platform/atomicfile.h"
#include "smalldisk.h"

namespace {
using Staging = AtomicFile::Staging;

// Returns an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate so that writing to an existing path leaves only the new bytes. ASSERT_TRUE inside this
// void helper ends only the helper, not the calling test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Every entry of the folder, hidden ones too (a temporary file left behind shows here), in order.
QStringList entries(const QString& dir) {
    // QDir::System makes fifos, sockets and device nodes show too, so the before/after lists in
    // the non-regular-file test also cover them.
    QStringList e =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// Runs f and returns the AppError description, or an empty string when nothing is thrown;
// exceptions of any other type pass on to gtest.
QString failureOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const AppError& e) {
        return e.description();
    }
    return QString();
}

// lstat does not follow links, so a symlink reports S_IFLNK rather than its target's type; a
// missing path gives 0.
mode_t typeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// stat follows links; the mask keeps the permission bits plus setuid, setgid and sticky, and a
// missing path gives 0.
mode_t modeOf(const QString& path) {
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Gives the parameterised instances readable suffixes, /Unnamed and /Named, instead of numbers.
std::string stagingName(const testing::TestParamInfo<Staging>& info) {
    return info.param == Staging::Unnamed ? "Unnamed" : "Named";
}
}  // namespace

class AtomicFileTest : public testing::TestWithParam<Staging> {};

// 200 KiB is written before the commit; the old content must still be what the path shows, and
// after the commit only out.csv remains, so no staging file is left in the folder.
TEST_P(AtomicFileTest, TheOldFileStaysUntilTheNewOneIsComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFile(path, "old");
    {
        AtomicFile f(path, GetParam());
        f.write(QByteArray(200 * 1024, 'n'));  // past the buffer: on disk already
        EXPECT_EQ(readAll(path), "old");
        f.commit();
    }
    EXPECT_EQ(readAll(path), QByteArray(200 * 1024, 'n'));
    EXPECT_EQ(entries(dir.path()), QStringList{"out.csv"});
}

// The writer is destroyed without commit, once over an existing file and once for a new name;
// either way only out.csv is listed afterwards.
TEST_P(AtomicFileTest, WithoutCommitTheOldFileStaysAndNothingIsLeft) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.csv");
    writeFile(path, "old");
    {
        AtomicFile f(path, GetParam());
        f.write(QByteArray(200 * 1024, 'n'));
    }
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"out.csv"});
    {
        AtomicFile f(dir.filePath("new.csv"), GetParam());
        f.write("abandoned");
    }
    EXPECT_EQ(entries(dir.path()), QStringList{"out.csv"});
}

TEST_P(AtomicFileTest, AFullDiskKeepsTheOldFileAndSaysSoWithThePath) {
    SmallDisk disk;
    SPC_REQUIRE_SMALL_DISK(disk);
    const QString path = disk.filePath("報表.pdf");
    writeFile(path, "old");
    // Fills the disk; the file it leaves appears as "filler" in the folder listings below.
    disk.fill();
    // A write past the buffer fails at once; a small one at the commit that flushes it.
    for (const int size : {300 * 1024, 10 * 1024}) {
        // The 300 KiB write fails inside write, and the 10 KiB one only when commit flushes it;
        // both must give the same message with the path, and leave the old file and no staging.
        SCOPED_TRACE(size);
        const QString failure = failureOf([&] {
            AtomicFile f(path, GetParam());
            f.write(QByteArray(size, 'n'));
            f.commit();
        });
        EXPECT_EQ(failure, "無法寫入檔案(磁碟空間不足): " + path);
        EXPECT_EQ(readAll(path), "old");
        EXPECT_EQ(entries(disk.path()), sorted({"filler", "報表.pdf"}));
    }
    // A writer that does not check its writes (QPdfWriter) is told at the commit.
    const QString failure = failureOf([&] {
        AtomicFile f(path, GetParam());
        const auto device = f.device();
        // The device reports -1 for the failed write, and the following small write is not
        // checked, yet commit must still throw.
        EXPECT_EQ(device->write(QByteArray(300 * 1024, 'n')), -1);
        device->write("the end");
        f.commit();
    });
    EXPECT_EQ(failure, "無法寫入檔案(磁碟空間不足): " + path);
    EXPECT_EQ(readAll(path), "old");
    EXPECT_EQ(entries(disk.path()), sorted({"filler", "報表.pdf"}));
}

INSTANTIATE_TEST_SUITE_P(Staging, AtomicFileTest, testing::Values(Staging::Unnamed, Staging::Named),
                         stagingName);

// Each case makes one kind of non-regular entry, then checks that checkTarget and a full write
// with both stagings refuse it with the same message and change nothing. link-to-fifo relies on
// "fifo" having been made earlier in the array.
TEST(AtomicFile, WhatIsNotARegularFileIsRefusedAndLeftAsItIs) {
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::function<bool(const QByteArray&)> make;
        mode_t type;
        bool needsRoot;
    } cases[] = {
        {"fifo", [](const QByteArray& p) { return ::mkfifo(p.constData(), 0666) == 0; }, S_IFIFO, false},
        {"folder", [](const QByteArray& p) { return ::mkdir(p.constData(), 0755) == 0; }, S_IFDIR, false},
        {"socket",
         [](const QByteArray& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un a{};
             a.sun_family = AF_UNIX;
             // snprintf cuts the path to fit sun_path; binding creates the socket file, and it
             // stays after close.
             std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.constData());
             const bool ok = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
             ::close(s);
             return ok;
         },
         S_IFSOCK, false},
        // The numbers of /dev/full.
        {"full",
         [](const QByteArray& p) { return ::mknod(p.constData(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
         S_IFCHR, true},
        {"link-to-fifo",
         [&dir](const QByteArray& p) { return ::symlink(QFile::encodeName(dir.filePath("fifo")), p) == 0; },
         S_IFLNK, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Creating a device node needs root, so that case is skipped for other users.
        if (c.needsRoot && ::geteuid() != 0) continue;
        const QString path = dir.filePath(c.name);
        ASSERT_TRUE(c.make(QFile::encodeName(path)));
        const QStringList before = entries(dir.path());
        EXPECT_EQ(failureOf([&] { AtomicFile::checkTarget(path); }), "不是一般檔案: " + path);
        for (const Staging s : {Staging::Unnamed, Staging::Named}) {
            EXPECT_EQ(failureOf([&] {
                          AtomicFile f(path, s);
                          f.write("x");
                          f.commit();
                      }),
                      "不是一般檔案: " + path);
        }
        // The entry keeps its type (a link stays a link) and the folder lists exactly what it did
        // before, so no staging file was left.
        EXPECT_EQ(typeOf(path), c.type);
        EXPECT_EQ(entries(dir.path()), before);
    }
    // A folder named with its slash.
    EXPECT_EQ(failureOf([&] { AtomicFile f(dir.path() + "/"); }), "不是一般檔案: " + dir.path() + "/");
}

// The link holds the relative path real/report.csv, resolved from the link's own folder; the
// commit replaces the file in real/ while the link itself stays a link.
TEST(AtomicFile, ALinkLeadsToItsFileWhichIsReplacedWhileTheLinkStays) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    const QString target = dir.filePath("real/report.csv");
    writeFile(target, "old");
    const QString link = dir.filePath("report.csv");
    ASSERT_EQ(::symlink("real/report.csv", QFile::encodeName(link).constData()), 0);
    AtomicFile f(link);
    f.write("new");
    f.commit();
    EXPECT_EQ(typeOf(link), S_IFLNK);
    EXPECT_EQ(readAll(target), "new");
    EXPECT_EQ(entries(dir.filePath("real")), QStringList{"report.csv"});
    EXPECT_EQ(entries(dir.path()), (QStringList{"real", "report.csv"}));
}

// The shared folder gets mode 01777 (sticky, writable by all) and the link is handed by lchown to
// owner 54321, not root; writing through it must be refused and the linked file left unchanged.
TEST(AtomicFile, ALinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    ASSERT_TRUE(QDir(dir.path()).mkdir("shared"));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString victim = dir.filePath("victim");
    writeFile(victim, "precious");
    const QString link = shared + "/report.pdf";
    ASSERT_EQ(::symlink(QFile::encodeName(victim).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), 54321, 54321), 0);
    EXPECT_EQ(failureOf([&] {
                  AtomicFile f(link);
                  f.write("x");
                  f.commit();
              }),
              "不經由其他使用者放在共用資料夾的符號連結寫入: " + link);
    EXPECT_EQ(readAll(victim), "precious");
    EXPECT_EQ(typeOf(link), S_IFLNK);
}

// A new file gets 0666 with the umask cleared: 022 gives 0644, 077 gives 0600 and 002 gives 0664.
// The names are padded to three octal digits, for example new-022. An existing 0640 file keeps
// 0640 when it is replaced.
TEST(AtomicFile, ANewFileTakesTheUmaskAndAReplacedOneKeepsItsMode) {
    QTemporaryDir dir;
    for (const mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        const mode_t old = ::umask(mask);
        const QString path = dir.filePath(QString("new-%1").arg(mask, 3, 8, QChar('0')));
        {
            AtomicFile f(path);
            f.write("x");
            f.commit();
        }
        ::umask(old);
        EXPECT_EQ(modeOf(path), 0666 & ~mask) << path.toStdString();
    }
    const QString kept = dir.filePath("kept");
    writeFile(kept, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0640), 0);
    AtomicFile f(kept);
    f.write("new");
    f.commit();
    EXPECT_EQ(modeOf(kept), mode_t(0640));
    EXPECT_EQ(readAll(kept), "new");
}

// A path whose folder is missing is refused by the constructor and by checkTarget alike, with the
// same text.
TEST(AtomicFile, AFolderThatIsNotThereIsSaidInChinese) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/out.csv");
    EXPECT_EQ(failureOf([&] { AtomicFile f(path); }), "無法寫入檔案(資料夾不存在): " + path);
    EXPECT_EQ(failureOf([&] { AtomicFile::checkTarget(path); }), "無法寫入檔案(資料夾不存在): " + path);
}
