/*
 * Checks the program's error log: the record errorlog::append writes, how ShowErrLog, AskErrLog
 * and WriteErrLog turn the exception being handled into a log record and a box, and how the log
 * file behaves when its folder is missing, when something else stands at its path, or when the
 * folder belongs to a group. The fixture points gv().gvErrFile at LOG/SPCQ31.ERR in a temporary
 * folder and restores the old path afterwards, so each test reads back through bytes() only what
 * it wrote. Boxes, made in each test, collects the boxes shown so their text, icon, buttons and
 * title can be compared with the log.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <stdexcept>

#include "boxes.h"
#include "startup/globals.h"

namespace {
// The program's error log in a temporary LOG folder for the test's length.
class ErrorLog : public testing::Test {
  protected:
    // The LOG folder is made before the path is set; the old global path is kept so TearDown can
    // give it back to later tests.
    void SetUp() override {
        QDir(dir.path()).mkdir("LOG");
        saved = gv().gvErrFile;
        gv().gvErrFile = dir.filePath("LOG/SPCQ31.ERR");
    }
    void TearDown() override { gv().gvErrFile = saved; }
    QByteArray bytes() const {
        QFile f(gv().gvErrFile);
        // An absent or unreadable log reads as an empty array instead of failing the test.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Deleted with everything in it when the fixture goes.
    QTemporaryDir dir;
    QString saved;
};

// Throws an AppError with code 3021 and reports it from inside the catch block, where the
// exception is still being handled; with ask set, answer must point at a variable, as it is
// written through.
void failInProcedure(const QString& proc, bool ask, msgbox::Answer* answer = nullptr) {
    try {
        throw AppError(3021, "Either BOF or EOF is True, or the current record has been deleted.");
    } catch (...) {
        if (ask)
            *answer = AskErrLog(proc);
        else
            ShowErrLog(proc);
    }
}
}  // namespace

// Two records with the same time follow one another, each closed by a blank CRLF line; the stamp
// has a two-digit year, so 2024-03-05 14:03:07 gives 24/03/05, 14:03:07 with a space before the
// CRLF, and a text code such as 42P01 is written as it stands.
TEST_F(ErrorLog, RecordIsSixLinesInUtf8WithCrLf) {
    const QDateTime when(QDate(2024, 3, 5), QTime(14, 3, 7));
    errorlog::append(gv().gvErrFile, "InitGlobal", AppError(53, "File not found"), when);
    errorlog::append(gv().gvErrFile, "sub_Main", AppError("42P01", "relation \"x\" does not exist"), when);
    EXPECT_EQ(QString::fromUtf8(bytes()),
              "**記錄時間 - 24/03/05, 14:03:07 \r\n"
              "處理程序: (InitGlobal)\r\n"
              "執行錯誤, 代碼: 53\r\n"
              "訊息: \r\n"
              "     File not found\r\n"
              "\r\n"
              "**記錄時間 - 24/03/05, 14:03:07 \r\n"
              "處理程序: (sub_Main)\r\n"
              "執行錯誤, 代碼: 42P01\r\n"
              "訊息: \r\n"
              "     relation \"x\" does not exist\r\n"
              "\r\n");
    // A year of 2009 gives 09: the year is cut to two digits and keeps its leading zero.
    EXPECT_EQ(errorlog::stampLine(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59))),
              "**記錄時間 - 09/12/31, 23:59:59 \r\n");
}

// ShowErrLog appends one record and shows that record without its first line, the stamp, in a
// warning box with only an OK button.
TEST_F(ErrorLog, ShowAppendsOneRecordAndShowsItWithoutTheStamp) {
    Boxes boxes;
    failInProcedure("cmdSave_Click", false);
    const QString log = QString::fromUtf8(bytes());
    ASSERT_EQ(boxes.shown.size(), 1);
    const auto& box = boxes.shown[0];
    EXPECT_EQ(box.title, "供應商比價作業");
    EXPECT_EQ(box.icon, msgbox::Icon::Warning);
    EXPECT_EQ(box.buttons, msgbox::Buttons::Ok);
    EXPECT_TRUE(log.startsWith("**記錄時間 - "));
    // Everything after the log's first CRLF must equal the box text exactly, so log and box say
    // the same.
    EXPECT_EQ(log.mid(log.indexOf("\r\n") + 2), box.text);
    EXPECT_EQ(box.text,
              "處理程序: (cmdSave_Click)\r\n執行錯誤, 代碼: 3021\r\n訊息: \r\n     Either BOF or EOF is "
              "True, or the "
              "current record has been deleted.\r\n\r\n");
    // One stamp in the log shows one call appended one record.
    EXPECT_EQ(log.count("**記錄時間"), 1);
}

TEST_F(ErrorLog, AskAddsTheQuestionAndReturnsTheAnswer) {
    // None stands for a box closed without a choice; got starts at Ok, so a value left untouched
    // would fail the check.
    for (const auto answer : {msgbox::Answer::Yes, msgbox::Answer::No, msgbox::Answer::None}) {
        Boxes boxes(answer);
        msgbox::Answer got = msgbox::Answer::Ok;
        failInProcedure("cmdNext_Click", true, &got);
        EXPECT_EQ(got, answer);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].buttons, msgbox::Buttons::YesNo);
        EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Warning);
        EXPECT_TRUE(boxes.shown[0].text.startsWith("處理程序: (cmdNext_Click)\r\n"));
        // The question follows the record's closing blank line, indented by two spaces.
        EXPECT_TRUE(boxes.shown[0].text.endsWith(".\r\n\r\n  是否要繼續執行作業?"));
    }
    // All three rounds log a record, whatever the answer was.
    EXPECT_EQ(QString::fromUtf8(bytes()).count("處理程序: (cmdNext_Click)"), 3);
}

// WriteErrLog only logs, never shows a box, and records land in the order of the calls.
TEST_F(ErrorLog, WriteIsSilentAndKeepsOrder) {
    Boxes boxes;
    for (const char* proc : {"ConnectADO", "getParamValue", "LocalMsg"}) {
        try {
            throw std::runtime_error("disk full");
        } catch (...) {
            WriteErrLog(proc);
        }
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QString log = QString::fromUtf8(bytes());
    const qsizetype a = log.indexOf("(ConnectADO)"), b = log.indexOf("(getParamValue)"),
                    c = log.indexOf("(LocalMsg)");
    EXPECT_TRUE(a >= 0 && a < b && b < c) << log.toStdString();
    // A std::runtime_error has no code of its own; it is logged with code 5 and its what() text as
    // the message.
    EXPECT_TRUE(log.contains("執行錯誤, 代碼: 5\r\n訊息: \r\n     disk full\r\n"));
}

// With the log's folder missing, neither folder nor file is created, and the box is still shown.
TEST_F(ErrorLog, MissingLogFolderStillShowsTheBox) {
    gv().gvErrFile = dir.filePath("NOLOG/SPCQ31.ERR");
    Boxes boxes;
    failInProcedure("InitGlobal", false);
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(QFile::exists(gv().gvErrFile));
    EXPECT_FALSE(QDir(dir.filePath("NOLOG")).exists());
}

// The LOG folder of an installation is shared by its users. What one of them leaves in the log's
// place is not followed, does not take the record and does not hold the program up; the program
// goes on with its box.
TEST_F(ErrorLog, WhatStandsInTheLogsPlaceIsNeitherFollowedNorWaitedOn) {
    // victim is rewritten before each case and must still read mine afterwards; nowhere must never
    // appear, which it would if a link were followed to create it.
    QTemporaryDir elsewhere;
    const QString victim = elsewhere.filePath("victim.txt");
    const QString nowhere = elsewhere.filePath("new.txt");
    // Holds the read end opened in one FIFO case; it is checked and closed at the end of that case
    // and reset to -1.
    int reader = -1;
    const struct {
        const char* name;
        std::function<void(const QByteArray& log)> plant;
    } cases[] = {
        {"a link to a file the user may write", [&](const QByteArray& log) { QFile::link(victim, log); }},
        {"a link to nowhere", [&](const QByteArray& log) { QFile::link(nowhere, log); }},
        {"a FIFO nobody reads", [](const QByteArray& log) { ASSERT_EQ(::mkfifo(log.constData(), 0666), 0); }},
        {"a FIFO someone reads",
         [&](const QByteArray& log) {
             ASSERT_EQ(::mkfifo(log.constData(), 0666), 0);
             // O_NONBLOCK lets this open return at once though no writer exists, so the FIFO now
             // has a reader.
             reader = ::open(log.constData(), O_RDONLY | O_NONBLOCK);
             ASSERT_GE(reader, 0);
         }},
        {"a folder", [](const QByteArray& log) { ASSERT_EQ(::mkdir(log.constData(), 0777), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("mine\n");
        }
        // The LOG folder is rebuilt for every case so what one case planted is gone before the
        // next.
        QDir(dir.filePath("LOG")).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("LOG"));
        // Passed as encoded bytes because the plants call POSIX functions that take a char path.
        c.plant(QFile::encodeName(gv().gvErrFile));
        Boxes boxes;
        failInProcedure("cmdSave_Click", false);
        EXPECT_EQ(boxes.shown.size(), 1);
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "mine\n");
        EXPECT_FALSE(QFile::exists(nowhere));
        if (reader >= 0) {
            char buf[16];
            // A read of zero or less means no bytes of the record reached the FIFO.
            EXPECT_LE(::read(reader, buf, sizeof buf), 0);
            ::close(reader);
            reader = -1;
        }
    }
}

// A new log in a folder of the users' group is theirs to append to, whatever the umask of the
// first user who wrote; in a folder of one user's own it stays his.
TEST_F(ErrorLog, ANewLogInAGroupsFolderIsTheGroupsToWrite) {
    // Root may hand the folder to any group; others to their own.
    const gid_t group = geteuid() == 0 ? 4242 : getegid();
    // With a umask of 022 group write would be dropped, so an expected 0660 shows the mode is set
    // regardless of the umask; the old mask is restored after the loop.
    const mode_t oldMask = ::umask(022);
    const struct {
        const char* name;
        mode_t folder;
        mode_t file;
    } cases[] = {
        {"a group folder handing its group down", 02770, 0660},
        {"a group-writable folder", 0770, 0660},
        {"a folder of one user", 0755, 0600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.filePath("LOG")).removeRecursively();
        ASSERT_TRUE(QDir(dir.path()).mkdir("LOG"));
        const QByteArray folder = QFile::encodeName(dir.filePath("LOG"));
        // uid_t(-1) leaves the owner as it is and changes only the group.
        ASSERT_EQ(::chown(folder.constData(), uid_t(-1), group), 0);
        // The 02770 case carries the set-group-ID bit, under which new files take the folder's
        // group.
        ASSERT_EQ(::chmod(folder.constData(), c.folder), 0);
        WriteErrLog("cmdSave_Click", AppError(53, "File not found"));
        struct stat st;
        ASSERT_EQ(::stat(QFile::encodeName(gv().gvErrFile).constData(), &st), 0);
        // Only the permission bits are compared; the file type bits are masked off.
        EXPECT_EQ(st.st_mode & 07777, c.file);
        // The group is checked only for group-writable logs; in a folder of one user the log stays
        // its owner's alone.
        if (c.file == 0660) {
            EXPECT_EQ(st.st_gid, group);
        }
        EXPECT_TRUE(QString::fromUtf8(bytes()).contains("處理程序: (cmdSave_Click)"));
    }
    ::umask(oldMask);
}
