/*
 * Tests InitGlobal, which fills a Globals from the parameter file in a given folder and from the
 * host identity, falls back to defaults when the file is absent, and deletes logs above a size
 * limit; ResetErrFile and setProgramLocation are checked as well. The fixture writes its files
 * into a temporary folder, and its Boxes lets each test see whether any box was shown.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "boxes.h"
#include "startup/globals.h"

namespace {
class InitGlobalTest : public testing::Test {
  protected:
    void writeParams(const QByteArray& text) {
        QFile f(dir.filePath("VXPARAM.INI"));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text);
    }
    void writeFile(const QString& name, qint64 size) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray(size, 'x'));
    }
    // Each call starts from a fresh Globals, so nothing carries over between calls in one test.
    Globals init(const HostIdentity& host = {"user", "pc"}) {
        Globals g;
        InitGlobal(g, "VXPARAM.INI", dir.path(), host);
        return g;
    }
    QTemporaryDir dir;
    Boxes boxes;
};
}  // namespace

TEST_F(InitGlobalTest, NoParameterFileGivesTheDefaults) {
    const Globals g = init();
    EXPECT_EQ(g.gvParamFile, dir.filePath("VXPARAM.INI"));
    EXPECT_EQ(g.gvLogFile, dir.filePath("SPCQ31.LOG"));
    EXPECT_EQ(g.gvErrFile, dir.filePath("SPCQ31.ERR"));
    EXPECT_EQ(g.gvCalendar, "YYYY/MM/DD");
    EXPECT_EQ(g.gvDateSep, "/");
    EXPECT_EQ(g.gvCustName, "");
    EXPECT_EQ(g.gvCorpName, "");
    EXPECT_EQ(g.gvLogoFile, "");
    EXPECT_EQ(g.dialect.dateQuote, "'");
    EXPECT_EQ(g.gvUserID, "user");
    EXPECT_EQ(g.gvLoginWS, "pc");
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(InitGlobalTest, ReadsTheParameterFile) {
    writeParams(
        "[PARAM]\r\nCustName=" + QByteArray(200, 'c') +
        "\r\nCorpName=大同\r\nCalendar=YY/MM/DD\r\nDateSep=\r\nLogoFile=/srv/logo.bmp\r\nAmtFmt=0.000\r\n");
    const Globals g = init();
    EXPECT_EQ(g.gvCustName, QString(127, 'c'));
    EXPECT_EQ(g.gvCorpName, "大同");
    EXPECT_EQ(g.gvCalendar, "YY/MM/DD");
    EXPECT_EQ(g.gvDateSep, "/");
    EXPECT_EQ(g.gvLogoFile, "/srv/logo.bmp");
}

TEST_F(InitGlobalTest, LoginNameIsCutTo20Characters) {
    const QString latin = "abcdefghijklmnopqrstuvwxy";  // 25
    // QChar(0x738B) is one QChar, so the cut keeps 20 of them whatever their encoded length.
    const QString chinese = QString(25, QChar(0x738B));
    EXPECT_EQ(init({latin, "pc"}).gvUserID, latin.left(20));
    EXPECT_EQ(init({chinese, "pc"}).gvUserID, chinese.left(20));
    EXPECT_EQ(init({"short", "pc"}).gvUserID, "short");
}

TEST_F(InitGlobalTest, LogsLargerThanTheLimitAreDeleted) {
    struct Case {
        qint64 errSize, logSize;
        bool errKept, logKept;
    } cases[] = {{102400, 102401, true, false}, {102401, 102400, false, true}, {0, 5, true, true}};
    for (const auto& c : cases) {
        writeFile("SPCQ31.ERR", c.errSize);
        writeFile("SPCQ31.LOG", c.logSize);
        init();
        EXPECT_EQ(QFile::exists(dir.filePath("SPCQ31.ERR")), c.errKept) << c.errSize;
        EXPECT_EQ(QFile::exists(dir.filePath("SPCQ31.LOG")), c.logKept) << c.logSize;
    }
    Globals g;
    g.gvErrFile = dir.filePath("SPCQ31.ERR");
    writeFile("SPCQ31.ERR", 2049);
    // The second argument is the limit; 2049 bytes against a limit of 2 deletes the file.
    ResetErrFile(g, 2);
    EXPECT_FALSE(QFile::exists(g.gvErrFile));
    ResetErrFile(g, 2);  // a missing file is no error
    EXPECT_TRUE(boxes.shown.isEmpty());
}

TEST_F(InitGlobalTest, PathsBesideTheProgramFolder) {
    QDir(dir.path()).mkpath("BIN");
    const QString cwd = QDir::currentPath();
    Globals g;
    setProgramLocation(g, dir.filePath("BIN/SPCQ31"));
    InitGlobal(g);
    // The working directory is put back before the checks so later tests run where they expect.
    QDir::setCurrent(cwd);
    // canonicalPath resolves links in the temporary path so both sides compare equal.
    const QString root = QDir(dir.path()).canonicalPath();
    EXPECT_EQ(QDir(g.programFolder).canonicalPath(), root + "/BIN");
    EXPECT_EQ(g.programName, "SPCQ31");
    // Parameters are looked for in DAT and logs in LOG, both beside the BIN folder that holds the
    // program.
    EXPECT_EQ(QFileInfo(g.gvParamFile).absoluteFilePath(),
              QFileInfo(root + "/DAT/VXPARAM.INI").absoluteFilePath());
    EXPECT_EQ(QFileInfo(g.gvErrFile).absoluteFilePath(),
              QFileInfo(root + "/LOG/SPCQ31.ERR").absoluteFilePath());
    EXPECT_EQ(QFileInfo(g.gvLogFile).absoluteFilePath(),
              QFileInfo(root + "/LOG/SPCQ31.LOG").absoluteFilePath());
}
