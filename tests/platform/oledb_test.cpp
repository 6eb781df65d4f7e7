/*
 * Tests translateOleDb, which turns an OLE DB connection string into an OleDbTarget that names a
 * Qt SQL driver and the fields it needs. It also tests parseOleDb, quoteOleDbValue and
 * maskPassword. A parameterised suite maps each provider: SQLite and Jet go to QSQLITE, the
 * PostgreSQL providers go to QPSQL with host, port and credentials split out, and MSDASQL,
 * SQLOLEDB and MSDAORA go to QODBC with an ODBC string in databaseName. Other tests cover the
 * PostgreSQL options, the error raised for an unknown provider, and how passwords are quoted and
 * masked.
 */
#include <gtest/gtest.h>

#include "platform/oledb.h"

namespace {
// One expected translation. A port of -1 means that no port was set, and an empty string means
// that the field stays empty.
struct Translation {
    const char* cs;
    const char* driver;
    const char* provider;
    const char* database;
    const char* host;
    int port;
    const char* user;
    const char* password;
    const char* dataSource;
};

// gtest prints a failing parameter through PrintTo, so the output shows the input connection
// string.
void PrintTo(const Translation& t, std::ostream* os) {
    *os << t.cs;
}

class OleDbTranslation : public testing::TestWithParam<Translation> {};
}  // namespace

TEST_P(OleDbTranslation, MapsProviderOntoDriver) {
    const Translation& c = GetParam();
    // The DRIVER={...} values expected for SQLOLEDB and MSDAORA embed exactly these two names.
    OdbcDriverNames names;
    names.sqlServer = "ODBC Driver 17 for SQL Server";
    names.oracle = "Oracle 19 ODBC driver";
    const OleDbTarget t = translateOleDb(QString::fromUtf8(c.cs), names);
    EXPECT_EQ(t.driver, c.driver);
    EXPECT_EQ(t.reportedProvider, c.provider);
    EXPECT_EQ(t.databaseName, QString::fromUtf8(c.database));
    EXPECT_EQ(t.host, c.host);
    EXPECT_EQ(t.port, c.port);
    EXPECT_EQ(t.user, c.user);
    EXPECT_EQ(t.password, c.password);
    EXPECT_EQ(t.dataSource, QString::fromUtf8(c.dataSource));
}

// Location and Initial Catalog both give the database name. In "Password=p;w;" an unquoted value
// stops at the first ';', so the password is "p". For MSDASQL, the ODBC keys of the string come
// back upper-cased, and KeepaliveTime=30, KeepaliveInterval=10, CommLog=0 and Debug=0 are added
// for each one the string does not already set. SQLOLEDB and MSDAORA get no such additions.
// dataSource takes the Data Source, DSN or Server value.
INSTANTIATE_TEST_SUITE_P(
    Providers, OleDbTranslation,
    testing::Values(
        Translation{"Provider=SQLite;Data Source=/srv/資料/erp.db;", "QSQLITE", "SQLite", "/srv/資料/erp.db",
                    "", -1, "", "", "/srv/資料/erp.db"},
        // A Jet file is an SQLite file here; its database password means nothing.
        Translation{"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:/VX/BIN/VXMSG.MDB;;Jet OLEDB:Database "
                    "Password=x;",
                    "QSQLITE", "SQLite", "C:/VX/BIN/VXMSG.MDB", "", -1, "", "", "C:/VX/BIN/VXMSG.MDB"},
        Translation{
            "Provider=PostgreSQL OLE DB Provider;Data Source=db1;Location=erp;User ID=sa;Password=p;w;",
            "QPSQL", "PostgreSQL OLE DB Provider", "erp", "db1", -1, "sa", "p", "db1"},
        // The password appended after a string that already ends in ";".
        Translation{"Provider=PostgreSQL.1;Data Source=10.0.0.5;Initial Catalog=erp;Port=5433;User "
                    "ID=sa;;Password=pw;",
                    "QPSQL", "PostgreSQL.1", "erp", "10.0.0.5", 5433, "sa", "pw", "10.0.0.5"},
        Translation{"Provider=MSDASQL;Data Source=ERPDSN;User ID=sa;Password=pw;", "QODBC", "MSDASQL",
                    "DSN=ERPDSN;PWD=pw;UID=sa;KeepaliveTime=30;KeepaliveInterval=10;CommLog=0;Debug=0;", "",
                    -1, "", "", "ERPDSN"},
        Translation{"Provider=MSDASQL.1;Extended Properties=\"DSN=ERPDSN;UID=sa\";", "QODBC", "MSDASQL",
                    "DSN=ERPDSN;UID=sa;KeepaliveTime=30;KeepaliveInterval=10;CommLog=0;Debug=0;", "", -1, "",
                    "", "ERPDSN"},
        // A string's own keepalive setting stands.
        Translation{"Provider=MSDASQL;DSN=ERPDSN;KeepaliveTime=5;", "QODBC", "MSDASQL",
                    "DSN=ERPDSN;KEEPALIVETIME=5;KeepaliveInterval=10;CommLog=0;Debug=0;", "", -1, "", "",
                    "ERPDSN"},
        // The driver's logs stay off unless the site's string asks for them.
        Translation{"Provider=MSDASQL;DSN=ERPDSN;CommLog=1;", "QODBC", "MSDASQL",
                    "DSN=ERPDSN;COMMLOG=1;KeepaliveTime=30;KeepaliveInterval=10;Debug=0;", "", -1, "", "",
                    "ERPDSN"},
        Translation{"Provider=MSDASQL;Driver={PostgreSQL "
                    "Unicode};Server=127.0.0.1;Port=5432;Database=erp;Uid=sa;Pwd={a;b};",
                    "QODBC", "MSDASQL",
                    "DRIVER={PostgreSQL Unicode};DATABASE=erp;PORT=5432;PWD={a;b};SERVER=127.0.0.1;UID=sa;"
                    "KeepaliveTime=30;KeepaliveInterval=10;CommLog=0;Debug=0;",
                    "", -1, "", "", "127.0.0.1"},
        Translation{"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Initial Catalog=ERP;Data "
                    "Source=SQL1;Password=pw;",
                    "QODBC", "SQLOLEDB.1",
                    "DRIVER={ODBC Driver 17 for SQL Server};SERVER=SQL1;DATABASE=ERP;PWD=pw;UID=sa;", "", -1,
                    "", "", "SQL1"},
        Translation{"Provider=MSDAORA.1;Data Source=ORCL;User ID=erp;Password=pw;", "QODBC", "MSDAORA.1",
                    "DRIVER={Oracle 19 ODBC driver};DBQ=ORCL;PWD=pw;UID=erp;", "", -1, "", "", "ORCL"}));

// The direct PostgreSQL route sends keepalives and reads a backslash in a literal as no escape.
TEST(OleDb, PostgreSqlOptionsKeepAliveAndKeepLiteralsStandard) {
    // Only the presence of each item is checked, not the order of the ';'-separated options.
    const QStringList options =
        translateOleDb("Provider=PostgreSQL OLE DB Provider;Data Source=db1;Location=erp;")
            .options.split(';');
    for (const char* o :
         {"connect_timeout=10", "keepalives=1", "keepalives_idle=30", "keepalives_interval=10",
          "keepalives_count=3", "options='-c standard_conforming_strings=on'"})
        EXPECT_TRUE(options.contains(QString::fromLatin1(o))) << o;
}

TEST(OleDb, UnknownOrMissingProviderIsAnError) {
    // An unknown provider, a missing Provider key and an empty string must each throw AppError;
    // returning normally fails the case.
    for (const char* cs : {"Provider=Foo.1;Data Source=x;", "Data Source=x;", ""}) {
        try {
            translateOleDb(cs);
            ADD_FAILURE() << cs;
        } catch (const AppError& e) {
            // The error number is compared as the text "3706".
            EXPECT_EQ(e.number(), "3706") << cs;
            EXPECT_TRUE(e.description().startsWith("Provider cannot be found")) << cs;
        }
    }
}

TEST(OleDb, MaskPasswordHidesEveryPasswordValueOnly) {
    // Each password value becomes ****, whether it is bare, braced or quoted, and a ';' inside
    // braces or quotes is hidden with the rest. The key OldPassword and a Data Source whose value
    // is "pwd" are left alone.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"Provider=SQLOLEDB;Data Source=s;Password=secret;",
         "Provider=SQLOLEDB;Data Source=s;Password=****;"},
        {"Provider=X;User ID=sa;;Password=secret", "Provider=X;User ID=sa;;Password=****"},
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=secret;",
         "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=****;"},
        {"Provider=MSDASQL;Driver={PostgreSQL Unicode};PWD={se;cret};Uid=sa;",
         "Provider=MSDASQL;Driver={PostgreSQL Unicode};PWD=****;Uid=sa;"},
        {"Provider=X;password = 'se;cret';", "Provider=X;password = ****;"},
        {"Provider=X;OldPassword=keep;Data Source=pwd;", "Provider=X;OldPassword=keep;Data Source=pwd;"},
    };
    // Each case is checked twice: against the exact masked text, and for no trace of "secret".
    for (const auto& c : cases) {
        EXPECT_EQ(maskPassword(c.in), c.out);
        EXPECT_FALSE(maskPassword(c.in).contains("secret"));
    }
}

// A password appended to a connection string is quoted by the OLE DB rules; the string reads it
// back whole and masking hides all of it.
TEST(OleDb, QuotedValuesReadBackWholeAndMaskWhole) {
    // Plain, empty and inner-quoted values stay bare. A value with a ';', a leading brace or
    // quote, or blanks at either end is wrapped in double quotes. Single quotes are used when the
    // value holds a double quote but no apostrophe, and when it holds both, its double quotes are
    // doubled inside double quotes.
    struct Case {
        const char *value, *quoted;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"a;b", "\"a;b\""},
        {"\"dq;", "'\"dq;'"},
        {"'sq", "\"'sq\""},
        {"{br}ace", "\"{br}ace\""},
        {" blank ", "\" blank \""},
        {"it's \"both\";", "\"it's \"\"both\"\";\""},
        {"x=1;y=2", "\"x=1;y=2\""},
        {"in\"side", "in\"side"},
        {"密碼;亹儹", "\"密碼;亹儹\""},
    };
    for (const auto& c : cases) {
        const QString value = QString::fromUtf8(c.value);
        SCOPED_TRACE(c.value);
        EXPECT_EQ(quoteOleDbValue(value), QString::fromUtf8(c.quoted));
        // Under each password key, the quoted value must parse back unchanged and leave the
        // Location field after it intact. Masking must change nothing but the value.
        for (const char* key : {"Password", "PWD", "Jet OLEDB:Database Password"}) {
            const QString cs = "Provider=PostgreSQL;Data Source=h;User ID=u;" + QString(key) + "=" +
                               quoteOleDbValue(value) + ";Location=erp;";
            const auto fields = parseOleDb(cs);
            // parseOleDb stores its keys in lower case, so the lookup lower-cases the key.
            EXPECT_EQ(fields.value(QString(key).toLower()), value);
            EXPECT_EQ(fields.value("location"), "erp");
            const QString masked = maskPassword(cs);
            EXPECT_EQ(masked,
                      "Provider=PostgreSQL;Data Source=h;User ID=u;" + QString(key) + "=****;Location=erp;");
        }
    }
    // Text after the closing quote is no part of the value, yet it is hidden with it.
    EXPECT_EQ(parseOleDb("Password=\"secret\"secret2;User ID=u").value("password"), "secret");
    // Masking runs to the next ';', so it hides secret2 as well.
    EXPECT_EQ(maskPassword("Password=\"secret\"secret2;User ID=u"), "Password=****;User ID=u");
    // Inside an ODBC string handed over whole.
    EXPECT_EQ(maskPassword("Provider=MSDASQL;Extended Properties=\"DSN=erp;PWD=se;cret\";User ID=u"),
              "Provider=MSDASQL;Extended Properties=\"DSN=erp;PWD=****;cret\";User ID=u");
    // The single-quoted Extended Properties come back in double quotes, and the braced PWD value
    // is hidden whole, with its ';' and its quote mark.
    EXPECT_EQ(maskPassword("Provider=MSDASQL;Extended Properties='DSN=erp;PWD={se;c\"ret}';"),
              "Provider=MSDASQL;Extended Properties=\"DSN=erp;PWD=****\";");
}
