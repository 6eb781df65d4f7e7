#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "boxes.h"
#include "data/connection.h"
#include "platform/settingsstore.h"
#include "testenv.h"

TEST(Dialect, EveryProviderCodeHasItsRow) {
    struct Case {
        const char *code, *type, *now, *quote, *identity;
    } cases[] = {
        {"SQLOLED", "MS_SQL", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"MSDAORA", "ORACLE", "SYSDATE", "TO_DATE", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"MSDASQL", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
        {"MICROSO", "ACCESS", "now()", "#", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"POSTGRE", "PG_SQL", "now()", "'", " SELECT lastval() AS NewRNo "},
        {"SQLITE", "SQLITE", "strftime('%Y/%m/%d %H:%M:%S','now','localtime')", "'",
         " SELECT last_insert_rowid() AS NewRNo "},
        {"IBMDA40", "SQL_DB", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
        {"", "SQL_DB", "getDate()", "'", " SELECT @@IDENTITY AS 'NewRNo' "},
    };
    for (const auto& c : cases) {
        const Dialect d = dialectForCode(c.code);
        EXPECT_EQ(d.dbType, c.type) << c.code;
        EXPECT_EQ(d.dbNow, c.now) << c.code;
        EXPECT_EQ(d.dateQuote, c.quote) << c.code;
        EXPECT_EQ(d.likeChar, "%") << c.code;
        EXPECT_EQ(d.identitySQL, c.identity) << c.code;
    }
}

TEST(Dialect, ProviderCodeFromNameAndString) {
    struct Case {
        const char *provider, *cs, *code;
    } cases[] = {
        {"SQLOLEDB.1", "Provider=SQLOLEDB.1;Data Source=s;", "SQLOLED"},
        {"Microsoft.Jet.OLEDB.4.0", "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;", "MICROSO"},
        {"MSDAORA.1", "Provider=MSDAORA.1;Data Source=o;", "MSDAORA"},
        {"MSDASQL", "Provider=MSDASQL;Data Source=erp;", "MSDASQL"},
        {"MSDASQL", "Provider=MSDASQL;Driver={PostgreSQL Unicode};Server=h;", "POSTGRE"},
        {"PostgreSQL OLE DB Provider", "Provider=PostgreSQL OLE DB Provider;Data Source=h;", "POSTGRE"},
        {"SQLite", "Provider=SQLite;Data Source=x.db;", "SQLITE"},
        {"SQLite", "Provider=SQLite;Data Source=/srv/postgresql/x.db;", "POSTGRE"},
        {"x", "PostgreSQL", "X"},  // only from the second character on
    };
    for (const auto& c : cases) EXPECT_EQ(providerCode(c.provider, c.cs), c.code) << c.cs;
}

TEST(Encrypt, SameCallDeciphers) {
    EXPECT_EQ(Encrypt("A", "B"), QString(QChar(0x03)));
    EXPECT_EQ(Encrypt("", "Qz7#kP"), "");
    const QString texts[] = {"secret", "sa", "P@ss w0rd;=", "中文密碼", QString(50, 'x')};
    const QString keys[] = {"Qz7#kP", "k", "金"};
    for (const QString& key : keys)
        for (const QString& text : texts) {
            const QString once = Encrypt(text, key);
            EXPECT_EQ(once.size(), text.size());
            EXPECT_NE(once, text);
            EXPECT_EQ(Encrypt(once, key), text) << text.toStdString() << " / " << key.toStdString();
        }
}

namespace {
class ParamValue : public testing::TestWithParam<Backend> {};
}  // namespace

TEST_P(ParamValue, ReadsOneParameter) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    t.exec(
        "INSERT INTO xxPARAM VALUES ('ReportHeader', '採購部 比價表');\n"
        "INSERT INTO xxPARAM VALUES ('EmptyVal', '');\n"
        "INSERT INTO xxPARAM VALUES ('NullVal', NULL);\n"
        "INSERT INTO xxPARAM VALUES ('lowerid', 'low');");
    struct Case {
        const char* id;
        bool result;
        const char* value;
    } cases[] = {
        {"ReportHeader", true, "採購部 比價表"},
        {"LOWERID", true, "low"},
        {"EmptyVal", false, ""},
        {"NullVal", false, ""},
        {"Missing", false, "keep"},
        {"x' OR '1'='1", false, "keep"},
    };
    for (const auto& c : cases) {
        QString value = "keep";
        EXPECT_EQ(getParamValue(t.ctx, c.id, value), c.result) << c.id;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.id;
    }
    EXPECT_EQ(t.errLog(), "");

    t.exec("DROP TABLE xxPARAM");
    QString value = "keep";
    EXPECT_FALSE(getParamValue(t.ctx, "ReportHeader", value));
    EXPECT_EQ(value, "keep");
    EXPECT_TRUE(t.errLog().contains("處理程序: (getParamValue)\r\n"));
}

SPC_INSTANTIATE_BACKENDS(ParamValue);

namespace {
// The stored connection the menu program leaves, and the parameter file with the password key.
class InitGcnt : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
        ctx.gvParamFile = dir.filePath("VXPARAM.INI");
        writeParams("[PARAM]\r\nPwdKey=" + key + "\r\n");
        // The string as the menu program stores it: without the password.
        cs = db->connectionString();
        cs.remove(QRegularExpression("Password=[^;]*;"));
        password = GetParam() == Backend::Pg ? qEnvironmentVariable("SPC_PG_PASSWORD") : QString("secret");
    }
    void writeParams(const QString& text) {
        QFile f(ctx.gvParamFile);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    void store(const QString& connection, const QString& clearPassword, const QString& apid = "SPCQ31") {
        settings::set("SYS", "VX", "APID", apid);
        settings::set("VEXOR", "ADOCntStr", apid, connection);
        settings::set("VEXOR", "DBPWD", apid,
                      clearPassword.isEmpty() ? QString() : Encrypt(clearPassword, key));
    }
    QString log() const {
        QFile f(ctx.gvErrFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    const QString key = "Qz7#kP";
    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    DataContext ctx;
    QString cs, password;
};
}  // namespace

TEST_P(InitGcnt, AppendsTheDecipheredPasswordAndSetsTheDialect) {
    store(cs, password);
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx));
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(ctx.gvDBPwd, password);
    EXPECT_EQ(ctx.gvCntStr, cs + ";Password=" + password + ";");
    ASSERT_TRUE(ctx.gvConn && ctx.gvConn->isOpen());
    EXPECT_EQ(ctx.gvDBType, GetParam() == Backend::Pg ? "PG_SQL" : "SQLITE");
    EXPECT_EQ(ctx.gvIdentitySQL, GetParam() == Backend::Pg ? " SELECT lastval() AS NewRNo "
                                                           : " SELECT last_insert_rowid() AS NewRNo ");
    EXPECT_EQ(ctx.conn().query("SELECT count(*) FROM SUPP_PO").text(0), "0");
}

TEST_P(InitGcnt, KeyArgumentReplacesTheStoredApid) {
    store(cs, password, "OTHER");
    settings::set("SYS", "VX", "APID", "NOTHING");
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx, "OTHER"));
    EXPECT_TRUE(ctx.gvConn->isOpen());
}

TEST_P(InitGcnt, FailedConnectionStopsWithTheMaskedString) {
    const QString bad = GetParam() == Backend::Pg ? QString(cs).replace("Location=", "Location=nodb_")
                                                  : QString("Provider=SQLite;Data Source=/no/such/dir/x.db;");
    store(bad, "wrong-secret");
    Boxes boxes;
    EXPECT_THROW(InitGCNT(ctx), StopProgram);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, "供應商比價作業");
    EXPECT_EQ(boxes.shown[0].text, "連線失敗!\r\n" + bad + ";Password=****;\r\n");
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Error);
    EXPECT_TRUE(log().contains("處理程序: (ConnectADO)\r\n"));
    EXPECT_FALSE(log().contains("wrong-secret"));
    EXPECT_FALSE(ctx.gvMsg.toString().contains("wrong-secret"));
}

SPC_INSTANTIATE_BACKENDS(InitGcnt);

using InitGcntSqlite = InitGcnt;

TEST_P(InitGcntSqlite, PasswordRules) {
    const QString file = db->file();
    struct Case {
        QString stored;
        QString pwd;
        QString final;
    } cases[] = {
        {"Provider=SQLite;Data Source=" + file, "pw",
         "Provider=SQLite;Data Source=" + file + ";Password=pw;"},
        {"Provider=SQLite;Data Source=" + file + ";", "",
         "Provider=SQLite;Data Source=" + file + ";;Password=;"},
        {"Provider=SQLite;PASSWORD=given;Data Source=" + file, "pw",
         "Provider=SQLite;PASSWORD=given;Data Source=" + file},
        {"Provider=SQLite;Data Source=" + file + ";password =x", "pw",
         "Provider=SQLite;Data Source=" + file + ";password =x;Password=pw;"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file, "",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Jet OLEDB:Database Password=;"},
    };
    for (const auto& c : cases) {
        store(c.stored, c.pwd);
        Boxes boxes;
        ctx.gvConn.reset();
        EXPECT_TRUE(InitGCNT(ctx)) << c.stored.toStdString();
        EXPECT_EQ(ctx.gvCntStr, c.final);
        EXPECT_EQ(ctx.gvDBType, "SQLITE");
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_P(InitGcntSqlite, MissingStringOrKeyStops) {
    store("", "");
    {
        Boxes boxes;
        EXPECT_THROW(InitGCNT(ctx), StopProgram);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_EQ(boxes.shown[0].text, "未設定連線字串!\r\n請系統管理人員檢查主選單系統設定");
        EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Error);
        EXPECT_EQ(ctx.gvMsg.toString(), boxes.shown[0].text);
    }
    // A stored password that cannot be deciphered: a clear message instead of a wrong password.
    writeParams("[PARAM]\r\nCustName=x\r\n");
    store(cs, "secret");
    {
        Boxes boxes;
        EXPECT_THROW(InitGCNT(ctx), StopProgram);
        ASSERT_EQ(boxes.shown.size(), 1);
        EXPECT_TRUE(boxes.shown[0].text.contains("PwdKey"));
        EXPECT_FALSE(boxes.shown[0].text.contains("secret"));
    }
    // Without a stored password the key is not needed.
    store(cs, "");
    Boxes boxes;
    EXPECT_TRUE(InitGCNT(ctx));
}

// An administrator's hand-written line in the store, without quotes, for a file whose path has a comma.
TEST_P(InitGcntSqlite, HandWrittenStoredStringConnects) {
    const QString file = dir.filePath("a,b.db");
    ASSERT_TRUE(QFile::copy(db->file(), file));
    settings::set("SYS", "VX", "APID", "K1");
    QDir store(settings::folder());
    for (const QString& f : store.entryList({"*.ini"}, QDir::Files))
        if (f.compare("VEXOR.ini", Qt::CaseInsensitive) == 0) store.remove(f);
    QFile f(store.filePath("VEXOR.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[ADOCntStr]\r\nK1=Provider=SQLite;Data Source=" + file + "\r\n").toUtf8());
    f.close();
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx));
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(ctx.gvCntStr, "Provider=SQLite;Data Source=" + file + ";Password=;");
    EXPECT_EQ(ctx.conn().dataSource(), file);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, InitGcntSqlite, testing::Values(Backend::Sqlite), backendName);
