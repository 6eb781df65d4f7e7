#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "boxes.h"
#include "startup/globals.h"

namespace {
// The program's error log in a temporary LOG folder for the test's length.
class ErrorLog : public testing::Test {
  protected:
    void SetUp() override {
        QDir(dir.path()).mkdir("LOG");
        saved = gv().gvErrFile;
        gv().gvErrFile = dir.filePath("LOG/SPCQ31.ERR");
    }
    void TearDown() override { gv().gvErrFile = saved; }
    QByteArray bytes() const {
        QFile f(gv().gvErrFile);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QTemporaryDir dir;
    QString saved;
};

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
    EXPECT_EQ(errorlog::stampLine(QDateTime(QDate(2009, 12, 31), QTime(23, 59, 59))),
              "**記錄時間 - 09/12/31, 23:59:59 \r\n");
}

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
    EXPECT_EQ(log.mid(log.indexOf("\r\n") + 2), box.text);
    EXPECT_EQ(box.text,
              "處理程序: (cmdSave_Click)\r\n執行錯誤, 代碼: 3021\r\n訊息: \r\n     Either BOF or EOF is "
              "True, or the "
              "current record has been deleted.\r\n\r\n");
    EXPECT_EQ(log.count("**記錄時間"), 1);
}

TEST_F(ErrorLog, AskAddsTheQuestionAndReturnsTheAnswer) {
    for (const auto answer : {msgbox::Answer::Yes, msgbox::Answer::No, msgbox::Answer::None}) {
        Boxes boxes(answer);
        msgbox::Answer got = msgbox::Answer::Ok;
        failInProcedure("cmdNext_Click", true, &got);
        EXPECT_EQ(got, answer);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].buttons, msgbox::Buttons::YesNo);
        EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Warning);
        EXPECT_TRUE(boxes.shown[0].text.startsWith("處理程序: (cmdNext_Click)\r\n"));
        EXPECT_TRUE(boxes.shown[0].text.endsWith(".\r\n\r\n  是否要繼續執行作業?"));
    }
    EXPECT_EQ(QString::fromUtf8(bytes()).count("處理程序: (cmdNext_Click)"), 3);
}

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
    EXPECT_TRUE(log.contains("執行錯誤, 代碼: 5\r\n訊息: \r\n     disk full\r\n"));
}

TEST_F(ErrorLog, MissingLogFolderStillShowsTheBox) {
    gv().gvErrFile = dir.filePath("NOLOG/SPCQ31.ERR");
    Boxes boxes;
    failInProcedure("InitGlobal", false);
    EXPECT_EQ(boxes.shown.size(), 1);
    EXPECT_FALSE(QFile::exists(gv().gvErrFile));
    EXPECT_FALSE(QDir(dir.filePath("NOLOG")).exists());
}
