/*
 * Tests the connection layer: how a provider code maps to SQL dialect strings, how a provider code
 * is read from a provider name and connection string, the password cipher and its agreement with
 * passwords stored earlier, reading one parameter, and opening the stored program connection. The
 * InitGcnt fixture writes a parameter file holding the cipher key, then each test stores a
 * connection string without its password, plus the enciphered password, in settings under an APID.
 * InitGCNT reads them back, deciphers and appends the password, opens the connection and sets the
 * dialect. Boxes captures message boxes, so a test can check that none appeared or read the single
 * box shown before StopProgram is thrown.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "boxes.h"
#include "data/connection.h"
#include "oldcipher.h"
#include "platform/settingsstore.h"
#include "startup/connectdb.h"
#include "testenv.h"

// Each row lists what dialectForCode must return for one code; the empty code gives the same
// values as IBMDA40, and likeChar is "%" for every row.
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

// The cases fit a code made of the provider name's first seven characters upper-cased, except
// where the string names PostgreSQL: an MSDASQL string with a PostgreSQL driver, or a SQLite data
// source whose path contains "postgresql", both give POSTGRE.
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

// Encrypt is its own inverse under one key: applying it twice returns the text, the enciphered
// form keeps the length and differs from every sample here, and the empty text stays empty.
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
// Every character of Big5, the code page the stored passwords were made in.
QString allBig5() {
    // Walks every two-byte value from 0x8140 to 0xFEFE and keeps those that decode to exactly one
    // character without an error or a replacement character.
    QString out;
    for (uint code = 0x8140; code <= 0xFEFE; ++code) {
        // A fresh decoder per code, so an error or a half-read byte from one code cannot leak into
        // the next.
        QStringDecoder dec("Big5");
        const char b[2] = {char(code >> 8), char(code & 0xFF)};
        const QString c = dec.decode(QByteArrayView(b, 2));
        if (!dec.hasError() && c.size() == 1 && c != QChar(QChar::ReplacementCharacter)) out += c;
    }
    return out;
}

}  // namespace

// The round trip must hold for all of Big5 and every UTF-16 code unit, under keys that include a
// surrogate pair; only the length and the round trip are checked.
TEST(Encrypt, EveryTextComesBack) {
    QString everyUnit;  // NUL, lone surrogate halves and the rest of the BMP
    for (uint u = 0; u < 0x10000; ++u) everyUnit += QChar(char16_t(u));
    const QString texts[] = {allBig5(), everyUnit, QString::fromUtf8("亹儹劄"),
                             QString::fromUtf8("pw😀𠀀é;{'\"")};
    const QString keys[] = {"Qz7#kP", "vxdemo", "A", QString::fromUtf8("金"), QString::fromUtf8("é金Z😀")};
    for (const QString& key : keys)
        for (const QString& text : texts) {
            const QString once = Encrypt(text, key);
            EXPECT_EQ(once.size(), text.size());
            // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the first eight
            // characters instead of both whole strings.
            EXPECT_TRUE(Encrypt(once, key) == text)
                << text.left(8).toStdString() << " / " << key.toStdString();
        }
}

// Passwords stored before decipher as before: a character that came back keeps its enciphered form.
TEST(Encrypt, KeepsTheFormOfEveryCharacterThatCameBack) {
    // Fixed enciphered forms of known text and key pairs; each must be produced by Encrypt and
    // deciphered back to its text.
    const struct {
        const char *text, *key;
        std::u16string stored;
    } stored[] = {
        {"vxdemo", "Qz7#kP", u"\x0027\x0002\x0053\x0046\x0006\x003f"},
        {"secret", "K7Q2ZP", u"\x0038\x0052\x0032\x0040\x003f\x0024"},
        {"中文密碼", "Qz7#kP", u"\x706b\xa49f\x60b4\x7df9"},
        {"P@ss w0rd;=", "金", u"\x722d\x759d\xaa84\xaa84\x81e5\xaa80\x7afa\xaa85\xaa93\x8005\x7f8c"},
    };
    for (const auto& c : stored) {
        const QString was = QString::fromStdU16String(c.stored);
        EXPECT_EQ(Encrypt(QString::fromUtf8(c.text), QString::fromUtf8(c.key)), was) << c.text;
        EXPECT_EQ(Encrypt(was, QString::fromUtf8(c.key)), QString::fromUtf8(c.text)) << c.text;
    }
    // Then each code unit, under a Latin and a CJK key, is compared with oldcipher::step: where
    // the old step round-trips, Encrypt must give the same form; where it does not, the character
    // is counted as changed.
    int changed = 0;
    for (const QChar key : {QChar('Q'), QChar(0x91D1) /* 金 */}) {
        for (uint u = 0; u < 0x10000; ++u) {
            const QChar c{char16_t(u)};
            const QChar once = oldcipher::step(c, key);
            const QChar now = Encrypt(QString(c), QString(key)).at(0);
            if (oldcipher::step(once, key) == c) {
                if (now != once) ADD_FAILURE() << "U+" << std::hex << u << " key U+" << int(key.unicode());
            } else {
                ++changed;
            }
        }
    }
    EXPECT_GT(changed, 0);  // the characters that did not come back are the ones that change
}

namespace {
// Carries only the backend parameter; each test builds its own TestContext.
class ParamValue : public testing::TestWithParam<Backend> {};
}  // namespace

TEST_P(ParamValue, ReadsOneParameter) {
    SPC_REQUIRE_BACKEND(GetParam());
    TestContext t(GetParam());
    // Four rows: a filled value, an empty string, a NULL and a lower-case id.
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
    // Per the cases, the id matches without regard to case, an empty or NULL value returns false
    // with value set to empty, and an id with no row, including one holding quotes, returns false
    // and leaves value as it was.
    for (const auto& c : cases) {
        QString value = "keep";
        EXPECT_EQ(getParamValue(t.ctx, c.id, value), c.result) << c.id;
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.id;
    }
    // None of the lookups above writes to the error log.
    EXPECT_EQ(t.errLog(), "");

    // With the table dropped the query fails: false is returned, value is kept and the log names
    // getParamValue as the procedure.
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
    // The error and parameter file paths are set before writeParams, which writes to
    // ctx.gvParamFile.
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        db = std::make_unique<TestDatabase>(GetParam());
        ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
        ctx.gvParamFile = dir.filePath("VXPARAM.INI");
        writeParams("[PARAM]\r\nPwdKey=" + key + "\r\n");
        // The string as the menu program stores it: without the password.
        cs = db->connectionString();
        // Only a password segment that ends in a semicolon is removed.
        cs.remove(QRegularExpression("Password=[^;]*;"));
        // PostgreSQL needs the real password from the environment; the SQLite test database is
        // given a placeholder one.
        password = GetParam() == Backend::Pg ? qEnvironmentVariable("SPC_PG_PASSWORD") : QString("secret");
    }
    void writeParams(const QString& text) {
        QFile f(ctx.gvParamFile);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(text.toUtf8());
    }
    // Writes the APID the program looks up, the connection string under that APID and the password
    // enciphered with the fixture key; an empty password is stored as a null string rather than
    // enciphered.
    void store(const QString& connection, const QString& clearPassword, const QString& apid = "SPCQ31") {
        settings::set("SYS", "VX", "APID", apid);
        settings::set("VEXOR", "ADOCntStr", apid, connection);
        settings::set("VEXOR", "DBPWD", apid,
                      clearPassword.isEmpty() ? QString() : Encrypt(clearPassword, key));
    }
    // Empty when nothing has been logged yet and the error file does not exist.
    QString log() const {
        QFile f(ctx.gvErrFile);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Must equal the PwdKey written into the parameter file, or the stored password deciphers to
    // other text.
    const QString key = "Qz7#kP";
    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    DataContext ctx;
    QString cs, password;
};
}  // namespace

TEST_P(InitGcnt, AppendsTheDecipheredPasswordAndSetsTheDialect) {
    // The connection string gains ";Password=<password>;" and the dialect follows the backend
    // actually opened.
    store(cs, password);
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx));
    EXPECT_TRUE(boxes.shown.isEmpty());
    EXPECT_EQ(ctx.gvDBPwd, password);
    EXPECT_EQ(ctx.gvCntStr, cs + ";Password=" + password + ";");
    ASSERT_TRUE(ctx.gvConn && ctx.gvConn->isOpen());
    EXPECT_EQ(ctx.dialect.dbType, GetParam() == Backend::Pg ? "PG_SQL" : "SQLITE");
    EXPECT_EQ(ctx.dialect.identitySQL, GetParam() == Backend::Pg ? " SELECT lastval() AS NewRNo "
                                                                 : " SELECT last_insert_rowid() AS NewRNo ");
    // A query on SUPP_PO shows the opened connection reaches the test database's schema.
    EXPECT_EQ(ctx.conn().query("SELECT count(*) FROM SUPP_PO").text(0), "0");
}

// The argument "OTHER" makes InitGCNT read the entry stored under OTHER, although the stored APID
// names NOTHING, which has no entry.
TEST_P(InitGcnt, KeyArgumentReplacesTheStoredApid) {
    store(cs, password, "OTHER");
    settings::set("SYS", "VX", "APID", "NOTHING");
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx, "OTHER"));
    EXPECT_TRUE(ctx.gvConn->isOpen());
}

TEST_P(InitGcnt, FailedConnectionStopsWithTheMaskedString) {
    // On PostgreSQL the database name is prefixed so it does not exist; on SQLite the file's
    // folder does not exist.
    const QString bad = GetParam() == Backend::Pg ? QString(cs).replace("Location=", "Location=nodb_")
                                                  : QString("Provider=SQLite;Data Source=/no/such/dir/x.db;");
    store(bad, "wrong-secret");
    Boxes boxes;
    EXPECT_THROW(InitGCNT(ctx), StopProgram);
    ASSERT_EQ(boxes.shown.size(), 1);
    EXPECT_EQ(boxes.shown[0].title, "供應商比價作業");
    // The fault's own text follows the string: a wrong password is told before a missing database.
    EXPECT_EQ(boxes.shown[0].text, "連線失敗!\r\n" + bad + ";Password=****;\r\n" +
                                       (GetParam() == Backend::Pg ? "資料庫登入失敗:使用者代號或密碼錯誤"
                                                                  : "找不到資料庫檔案: /no/such/dir/x.db"));
    EXPECT_EQ(boxes.shown[0].icon, msgbox::Icon::Error);
    // The log names ConnectADO, and neither the log nor gvMsg holds any of the password.
    EXPECT_TRUE(log().contains("處理程序: (ConnectADO)\r\n"));
    EXPECT_FALSE(log().contains("wrong-secret"));
    EXPECT_FALSE(ctx.gvMsg.toString().contains("wrong-secret"));
}

// Passwords of any text: each is stored enciphered as the menu stores it, appended quoted, and
// connects (on PostgreSQL as a role made with that password); the box of a failed connection hides
// all of it.
TEST_P(InitGcnt, PasswordsOfAnyTextConnectAndStayHidden) {
    // A Big5 character whose enciphered form is a lone surrogate half: the store must keep it.
    QString lone;
    // The loop breaks on the first Big5 character whose enciphered form is a surrogate half.
    for (const QChar c : allBig5())
        if (Encrypt(QString(c), key).at(0).isSurrogate()) {
            lone = c;
            break;
        }
    ASSERT_FALSE(lone.isEmpty());
    // Each password holds characters with a meaning in connection strings or SQL: semicolon,
    // equals sign, both quotes, braces, edge blanks and CJK text.
    const QString passwords[] = {
        "a;b=c",
        "\"dq",
        "'sq",
        "{br}ace",
        " blank ",
        "it's \"both\";",
        QString::fromUtf8("亹儹劄;密碼"),
        lone + QString::fromUtf8("字;x"),
    };
    const bool pg = GetParam() == Backend::Pg;
    const QString user = qEnvironmentVariable("SPC_PG_USER", "postgres");
    for (const QString& pw : passwords) {
        SCOPED_TRACE(pw.toStdString());
        QString connection = cs;
        QString role;
        std::unique_ptr<DbConnection> admin;
        if (pg) {
            // A random role name per password, so roles from different passwords or runs do not
            // collide; the password's single quotes are doubled for the SQL literal.
            role = "spct_pw_" + QString::number(QRandomGenerator::global()->generate(), 16);
            admin = std::make_unique<DbConnection>();
            admin->open(pgAdminConnectionString());
            admin->execute("CREATE ROLE " + role + " LOGIN PASSWORD '" + QString(pw).replace("'", "''") +
                           "'");
            // The stored string logs in as the new role, so connecting proves the appended
            // password was the one given.
            connection.replace("User ID=" + user + ";", "User ID=" + role + ";");
        }
        store(connection, pw);
        {
            Boxes boxes;
            // Each call starts without a connection, so the check covers a connection opened by
            // this call.
            ctx.gvConn.reset();
            ASSERT_TRUE(InitGCNT(ctx));
            EXPECT_TRUE(boxes.shown.isEmpty());
            EXPECT_EQ(ctx.gvDBPwd, pw);
            // parseOleDb reads the password back whole from the appended and quoted form, and
            // maskPassword replaces all of it with ****.
            EXPECT_EQ(parseOleDb(ctx.gvCntStr).value("password"), pw);
            EXPECT_EQ(maskPassword(ctx.gvCntStr), connection + ";Password=****;");
            if (pg) {
                EXPECT_EQ(ctx.conn().query("SELECT current_user").text(0), role);
            }
        }
        if (pg) {
            // A wrong password: the box shows the string with none of the password in it.
            store(connection, pw + "x");
            Boxes boxes;
            ctx.gvConn.reset();
            EXPECT_THROW(InitGCNT(ctx), StopProgram);
            ASSERT_EQ(boxes.shown.size(), 1);
            EXPECT_EQ(boxes.shown[0].text, "連線失敗!\r\n" + connection +
                                               ";Password=****;\r\n資料庫登入失敗:使用者代號或密碼錯誤");
            ctx.gvConn.reset();
            admin->execute("DROP ROLE " + role);
        }
    }
}

SPC_INSTANTIATE_BACKENDS(InitGcnt);

using InitGcntSqlite = InitGcnt;

// Cases: a string without a closing semicolon gets ";Password=pw;"; one with it gets
// ";;Password=;"; a Password key in any letter case stops the append; "password =x" with a blank
// is not taken as the key; the Jet provider gets its own password key. The dialect is SQLITE in
// every case.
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
        EXPECT_EQ(ctx.dialect.dbType, "SQLITE");
        EXPECT_TRUE(boxes.shown.isEmpty());
    }
}

TEST_P(InitGcntSqlite, MissingStringOrKeyStops) {
    // An empty connection string stops with the message also left in gvMsg.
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

// The data layer opens the connection without a screen: a refusal is its answer, never a box, and
// the dialect is set apart.
TEST_P(InitGcntSqlite, OpeningAnswersWithoutABox) {
    // openProgramConnection reports through ConnectOutcome and gvMsg, and leaves the dialect
    // unset, so SetDBType has to be called after it.
    Boxes boxes;
    store("", "");
    ConnectOutcome r = openProgramConnection(ctx);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.message, "未設定連線字串!\r\n請系統管理人員檢查主選單系統設定");
    EXPECT_EQ(ctx.gvMsg.toString(), r.message);

    // A failed connection carries the same masked string and fault text InitGCNT shows in its box.
    const QString bad = "Provider=SQLite;Data Source=/no/such/dir/x.db;";
    store(bad, "wrong-secret");
    r = openProgramConnection(ctx);
    EXPECT_FALSE(r.opened);
    EXPECT_EQ(r.message, "連線失敗!\r\n" + bad + ";Password=****;\r\n找不到資料庫檔案: /no/such/dir/x.db");

    store(cs, password);
    r = openProgramConnection(ctx);
    EXPECT_TRUE(r.opened);
    EXPECT_TRUE(r.message.isEmpty());
    ASSERT_TRUE(ctx.gvConn && ctx.gvConn->isOpen());
    EXPECT_TRUE(ctx.dialect.dbType.isEmpty());
    SetDBType(ctx);
    EXPECT_EQ(ctx.dialect.dbType, "SQLITE");
    EXPECT_TRUE(boxes.shown.isEmpty());

    // Without a connection there is no dialect to set: the caller is told by the exception.
    ctx.gvConn.reset();
    EXPECT_THROW(SetDBType(ctx), AppError);
    // The failed SetDBType leaves the earlier dialect in place.
    EXPECT_EQ(ctx.dialect.dbType, "SQLITE");
    EXPECT_TRUE(boxes.shown.isEmpty());
}

// An administrator's hand-written line in the store, without quotes, for a file whose path has a comma.
TEST_P(InitGcntSqlite, HandWrittenStoredStringConnects) {
    // The database is copied to a path with a comma, which the hand-written line must carry
    // without being split.
    const QString file = dir.filePath("a,b.db");
    ASSERT_TRUE(QFile::copy(db->file(), file));
    settings::set("SYS", "VX", "APID", "K1");
    QDir store(settings::folder());
    // Any settings file with that name in another letter case is removed, so only the hand-written
    // file is read.
    for (const QString& f : store.entryList({"*.ini"}, QDir::Files))
        if (f.compare("VEXOR.ini", Qt::CaseInsensitive) == 0) store.remove(f);
    QFile f(store.filePath("VEXOR.ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(("[ADOCntStr]\r\nK1=Provider=SQLite;Data Source=" + file + "\r\n").toUtf8());
    f.close();
    Boxes boxes;
    ASSERT_TRUE(InitGCNT(ctx));
    EXPECT_TRUE(boxes.shown.isEmpty());
    // A stored string without a password gets ";Password=;", and the data source is the full path
    // including the comma.
    EXPECT_EQ(ctx.gvCntStr, "Provider=SQLite;Data Source=" + file + ";Password=;");
    EXPECT_EQ(ctx.conn().dataSource(), file);
}

// This suite runs on the SQLite backend alone, reusing the InitGcnt fixture.
INSTANTIATE_TEST_SUITE_P(Sqlite, InitGcntSqlite, testing::Values(Backend::Sqlite), backendName);
