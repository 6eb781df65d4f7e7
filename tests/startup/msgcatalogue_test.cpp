/*
 * Tests the message catalogue: Catalogue builds a program folder whose SQLite file holds a Msg
 * table with the given rows, InitMsgDB opens it, and LocalMsg and VXMSG look a message up by id
 * and fill its %%1 to %%3 place holders from optional values. A lookup made before any catalogue
 * is opened is checked to log quietly under the caller's name.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "boxes.h"
#include "data/conversions.h"
#include "data/schema.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"

namespace {
// A program folder with a catalogue holding the given messages.
struct Catalogue {
    QTemporaryDir dir;
    Globals g;
    explicit Catalogue(const QList<std::pair<QString, QVariant>>& messages,
                       const QString& fileName = "VXMSG.MDB") {
        g.programFolder = dir.path();
        g.gvParamFile = dir.filePath("VXPARAM.INI");
        g.gvErrFile = dir.filePath("SPCQ31.ERR");
        const QString file = dir.filePath(fileName);
        QDir().mkpath(QFileInfo(file).absolutePath());
        // An empty file is created first so the SQLite connection finds a file at the path.
        QFile(file).open(QIODevice::WriteOnly);
        DbConnection db;
        db.open("Provider=SQLite;Data Source=" + file + ";");
        createSuiteSchema(db, "catalogue");
        for (const auto& [id, text] : messages)
            db.execute("INSERT INTO Msg (MsgID, MsgText) VALUES (" + QuotStr(id) + ", " +
                       (text.isNull() ? QString("NULL") : QuotStr(text)) + ")");
    }
    QString errLog() {
        QFile f(g.gvErrFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};
using Opt = std::optional<QString>;
}  // namespace

TEST(MsgCatalogue, LooksUpAndFillsPlaceHolders) {
    Catalogue c({{"Twice", "A%%1B%%1"},
                 {"Three", "%%1-%%2-%%3"},
                 {"Null", QVariant()},
                 {"Inserted", "%%1|%%2"},
                 {"中文訊息", "找不到 %%1"}});
    Boxes boxes;
    ASSERT_TRUE(InitMsgDB(c.g));
    // An unknown id comes back as itself; an unset value stops the filling, so with %%2 unset only
    // %%1 is replaced; an empty string counts as given; a value holding %%2 is not filled again,
    // as %%2|Z shows; a NULL text gives an empty result.
    struct Case {
        const char* id;
        Opt v1, v2, v3;
        QString expected;
    } cases[] = {
        {"Missing", {}, {}, {}, "Missing"},
        {"Twice", QString("X"), {}, {}, "AXBX"},
        {"Three", QString("a"), QString("b"), QString("c"), "a-b-c"},
        {"Three", {}, QString("b"), QString("c"), "%%1-%%2-%%3"},
        {"Three", QString("a"), {}, QString("c"), "a-%%2-%%3"},
        {"Three", QString(""), QString(""), {}, "--%%3"},
        {"Null", QString("X"), {}, {}, ""},
        {"Inserted", QString("%%2"), QString("Z"), {}, "%%2|Z"},
        {"中文訊息", QString("A01"), {}, {}, "找不到 A01"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        EXPECT_EQ(LocalMsg(c.g, k.id, k.v1, k.v2, k.v3), k.expected);
        // VXMSG must answer exactly as LocalMsg does in every case.
        EXPECT_EQ(VXMSG(c.g, k.id, k.v1, k.v2, k.v3), k.expected);
    }
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(c.errLog(), "");
}

TEST(MsgCatalogue, NameFromParameterFileRelativeToProgramFolder) {
    Catalogue c({{"Hello", "你好"}}, "sub/MSG.DB");
    QFile ini(c.g.gvParamFile);
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[PARAM]\r\nVXMSG=sub/MSG.DB\r\n");
    ini.close();
    // The VXMSG key of the parameter file names the catalogue relative to the program folder.
    EXPECT_EQ(msgCatalogueFile(c.g), c.dir.path() + "/sub/MSG.DB");
    ASSERT_TRUE(InitMsgDB(c.g));
    EXPECT_EQ(LocalMsg(c.g, "Hello"), "你好");
}

TEST(MsgCatalogue, LookUpWithoutCatalogueIsLoggedSilentlyUnderItsName) {
    Catalogue c({});
    Boxes boxes;
    // Without InitMsgDB both calls return an empty string, show no box and log a record under
    // their own procedure name.
    EXPECT_EQ(LocalMsg(c.g, "ProgStopRun"), "");
    EXPECT_EQ(VXMSG(c.g, "Connect_VXMENU_Fail"), "");
    EXPECT_TRUE(boxes.shown.isEmpty());
    const QString log = c.errLog();
    EXPECT_TRUE(log.contains("處理程序: (LocalMsg)"));
    EXPECT_TRUE(log.contains("處理程序: (VXMSG)"));
}
