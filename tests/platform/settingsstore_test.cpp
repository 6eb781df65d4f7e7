/*
 * Tests the settings store, which keeps one INI file per application in settings::folder(), named
 * after the application with ".ini". Values go in through settings::set and come back through
 * settings::get, and are also checked against files that QSettings or a person wrote. Named
 * helpers such as setConnection or handOver are checked against the raw application, section and
 * key they map to. The files outlive each test, so a test that needs a known file removes or
 * rewrites it first, and each test uses application names of its own.
 */
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QSettings>

#include "platform/settingsstore.h"

TEST(SettingsStore, AbsentValuesReadEmpty) {
    // A missing application file, a missing section and a missing key all read as the empty
    // string.
    EXPECT_EQ(settings::get("NOAPP", "NoSection", "NoKey"), "");
    // Writing one key creates the file and the section. The next two reads then test an absent key
    // inside a present section, and a present key under another section.
    settings::set("EXE", "SPCQ31", "Present", "1");
    EXPECT_EQ(settings::get("EXE", "SPCQ31", "Absent"), "");
    EXPECT_EQ(settings::get("EXE", "OtherProgram", "Present"), "");
}

namespace {
// Texts a value may hold: separators of the INI form, escapes, control characters, a hex digit right
// after an escaped one, Chinese, a surrogate pair and lone surrogate halves (an enciphered password
// holds any of these).
QStringList oddValues() {
    // The explicit lengths keep every character: the six-character entry holds an embedded NUL,
    // and a conversion that stops at the first NUL would cut the value short there. The last entry
    // checks that an empty value is stored and read back as empty.
    return {
        "Provider=PostgreSQL OLE DB Provider;Data Source=db1;Location=erp;User ID=sa;",
        "a,b, c",
        "  leading and trailing  ",
        "供應商比價作業",
        "#;=[]\"'\\/%",
        QString::fromLatin1("\x01\x1f\x7f", 3),
        QString::fromLatin1("\x05"
                            "c\x1f"
                            "7\0"
                            "1",
                            6),
        "C:\\VX\\a.db\\",
        "@at",
        "@@",
        "\"quoted\"",
        "\"quoted\" ; x",
        QString::fromUtf8("pw😀") + QChar(0xD83D) + "a" + QChar(0xDE00) + QChar(0xDBFF),
        QString(QChar(0xDC00)) + QChar(0xD800),
        "",
    };
}

// True when v holds a surrogate code unit that is not the high half of a high-then-low pair.
bool hasLoneSurrogate(const QString& v) {
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A well-formed pair is stepped over whole by the extra ++i. For "a", 0xD83D, "a", the
        // high half at index 1 is followed by a non-surrogate, so the else branch sees a surrogate
        // and returns true.
        if (v.at(i).isHighSurrogate() && i + 1 < v.size() && v.at(i + 1).isLowSurrogate())
            ++i;
        else if (v.at(i).isSurrogate())
            return true;
    }
    // Reached only when v has no surrogates or only complete pairs.
    return false;
}
}  // namespace

TEST(SettingsStore, ValuesComeBackUnchanged) {
    for (const QString& v : oddValues()) {
        // Every value overwrites the same key, so each read sees only the value just written.
        // toStdString puts the failing value into the message.
        settings::set("VEXOR", "ADOCntStr", "SPCQ31", v);
        EXPECT_TRUE(settings::get("VEXOR", "ADOCntStr", "SPCQ31") == v) << v.toStdString();
    }
}

// The files stay in the INI form of QSettings: each reads what the other wrote.
TEST(SettingsStore, QSettingsReadsTheStoreAndTheStoreReadsQSettings) {
    // The path repeats the store's naming, the folder plus the application name plus ".ini", so
    // QSettings opens the very file the store writes.
    const QString file = settings::folder() + "/QTAPP.ini";
    for (const QString& v : oddValues()) {
        // Removing the file first leaves each value as the file's only content in both directions.
        QFile::remove(file);
        settings::set("QTAPP", "Sec", "Key", v);
        // With QSettings, "Sec/Key" means key Key inside group Sec, which is the store's section
        // Sec.
        EXPECT_TRUE(QSettings(file, QSettings::IniFormat).value("Sec/Key").toString() == v)
            << v.toStdString();
        if (hasLoneSurrogate(v)) continue;  // QSettings cannot write a lone surrogate half
        QFile::remove(file);
        {
            // The inner scope ends the QSettings object, and its destructor writes the file before
            // the store reads it.
            QSettings q(file, QSettings::IniFormat);
            q.setValue("Sec/Key", v);
        }
        EXPECT_TRUE(settings::get("QTAPP", "Sec", "Key") == v) << v.toStdString();
    }
}
TEST(SettingsStore, NamesWithSlashesStayOneLevelAndCaseIsIgnored) {
    // A slash inside a section or key name stays a literal character. "VX/A" with "k\\1" and "VX"
    // with "A/k\\1" are two separate entries, and neither makes A a subsection of VX.
    settings::set("SYS", "VX/A", "k\\1", "slash");
    settings::set("SYS", "VX", "A/k\\1", "other");
    EXPECT_EQ(settings::get("SYS", "VX/A", "k\\1"), "slash");
    EXPECT_EQ(settings::get("SYS", "VX", "A/k\\1"), "other");
    EXPECT_EQ(settings::get("SYS", "VX", "A"), "");

    // Application, section and key names match regardless of case, both when reading and when
    // overwriting. Here the upper-case entry is read in lower case and then replaced through mixed
    // case.
    settings::set("SYS", "VX", "APID", "SPCQ31");
    EXPECT_EQ(settings::get("sys", "vx", "apid"), "SPCQ31");
    settings::set("Sys", "Vx", "ApId", "OTHER");
    EXPECT_EQ(settings::get("SYS", "VX", "APID"), "OTHER");
}

namespace {
// A store file as an administrator writes it by hand.
void writeByHand(const QString& app, const QByteArray& text) {
    // mkpath(".") creates the store folder when no test has written to it yet.
    QDir dir(settings::folder());
    dir.mkpath(".");
    // Any file for the same application in another letter case is removed, so the only file left
    // is the one written here.
    for (const QString& f : dir.entryList({"*.ini"}, QDir::Files))
        if (f.compare(app + ".ini", Qt::CaseInsensitive) == 0) dir.remove(f);
    QFile f(dir.filePath(app + ".ini"));
    // ASSERT_TRUE returns from this void helper on failure, and the calling test goes on without
    // the file.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

TEST(SettingsStore, HandWrittenValuesReadWhole) {
    // The text uses CRLF line endings, spaces around "=" and the value, a quoted value,
    // backslashes, "@" prefixes, an empty value and a ";" comment line.
    writeByHand("HANDAPP",
                "[ADOCntStr]\r\n"
                "K1=Provider=SQLite;Data Source=/srv/a,b.db\r\n"
                "K2 = a , b;c \r\n"
                "K3=\"Provider=SQLite;Data Source=/srv/q.db\"\r\n"
                "K4=C:\\VX\\logo.bmp\r\n"
                "K5=tab\\there\r\n"
                "K6=@@at\r\n"
                "K7=\r\n"
                "; K8=commented\r\n"
                "[Other]\r\n"
                "K1=other section\r\n");
    // From the file to the expected text: K2 shows keys are found in any case and spaces around
    // the value are dropped. In K5, backslash-t becomes a tab. "@@" reads back as one "@". The
    // commented-out K8 counts as absent.
    struct Case {
        const char *key, *expected;
    } cases[] = {
        {"K1", "Provider=SQLite;Data Source=/srv/a,b.db"},
        {"k2", "a , b;c"},
        {"K3", "Provider=SQLite;Data Source=/srv/q.db"},
        {"K4", "C:\\VX\\logo.bmp"},  // a backslash that is no escape of the store stays
        {"K5", "tab\there"},
        {"K6", "@at"},
        {"K7", ""},
        {"K8", ""},
    };
    // This runs once before and once after the writes, so the rewrite must leave the hand-written
    // values reading the same.
    const auto check = [&] {
        for (const auto& c : cases)
            EXPECT_EQ(settings::get("HANDAPP", "adocntstr", c.key), QString::fromUtf8(c.expected)) << c.key;
    };
    check();
    EXPECT_EQ(settings::get("HANDAPP", "Other", "K1"), "other section");
    // Writing values leaves the rest of the file as it was written, comments included.
    const QString file = settings::folder() + "/HANDAPP.ini";
    // Reads the raw bytes of the file, to compare its text before and after the store writes to
    // it.
    const auto text = [&] {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    };
    const QString before = text();
    settings::set("HANDAPP", "ADOCntStr", "K9", "new");
    // The lower-case names reach the existing section Other and its key K1, so no duplicate
    // section or key is added.
    settings::set("HANDAPP", "other", "k1", "changed");
    EXPECT_EQ(settings::get("HANDAPP", "ADOCntStr", "K9"), "new");
    EXPECT_EQ(settings::get("HANDAPP", "Other", "K1"), "changed");
    // The new key goes in right after the last entry of its section, before the comment line.
    // Written values are quoted. The changed value is replaced in place, and every other byte
    // stays, CRLF endings and the "; K8" comment included.
    EXPECT_EQ(text(), QString(before)
                          .replace("K7=\r\n", "K7=\r\nK9=\"new\"\r\n")
                          .replace("K1=other section", "K1=\"changed\""));
    check();
}

// The store holds connection strings and enciphered passwords: other local users cannot read it,
// even when it was created readable for them.
TEST(SettingsStore, OnlyItsOwnerMayReadTheStore) {
    // LF-only line endings, unlike the CRLF file above.
    writeByHand("VEXOR", "[ADOCntStr]\nK1=Provider=SQLite;Data Source=/tmp/x.db\n");
    const QString file = QDir(settings::folder()).filePath("VEXOR.ini");
    // Before the write, the file is made readable by its group and by others.
    QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                    QFileDevice::ReadOther);
    // A write through the store must narrow the file to read and write for its owner alone.
    settings::set("VEXOR", "DBPWD", "K1", "secret");
    const QFileDevice::Permissions p = QFile::permissions(file);
    EXPECT_TRUE(p & QFileDevice::ReadOwner);
    EXPECT_FALSE(p & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                      QFileDevice::WriteOther));
}

// The named entries land where the suite's other programs read them, and read back what they find there.
TEST(SettingsStore, NamedEntriesAreTheSuitesEntries) {
    // Each setter writes one of the suite's entries. The table below gives the application,
    // section and key each must land on.
    settings::setHandOver({"AP1", "U01", "G1", "menu cnt"});
    settings::setConnection("AP1", "Provider=SQLite;Data Source=/x.db", "ciphered");
    settings::setCsvFolder("SPCQ31", "/home/u/csv");
    settings::setIncludeWinner("SPCQ31", true);
    settings::setSignInUser("U02");
    settings::setSignInRoot("/opt/a");
    settings::setSignInRoots("/opt/a|/opt/b");
    settings::setSignInConnection("CntStr /opt/a", "cnt a");
    const struct {
        const char *app, *section, *key, *value;
    } stored[] = {
        {"SYS", "VX", "APID", "AP1"},
        {"SYS", "VX", "UserID", "U01"},
        {"SYS", "VX", "GrpID", "G1"},
        {"SYS", "VX", "VXMENUCNTSTR", "menu cnt"},
        {"VEXOR", "ADOCntStr", "AP1", "Provider=SQLite;Data Source=/x.db"},
        {"VEXOR", "DBPWD", "AP1", "ciphered"},
        {"LUMA", "SPCQ31", "CsvFolder", "/home/u/csv"},
        {"LUMA", "SPCQ31", "chkIncludeSupp", "Y"},
        {"VXMENU", "SignIn", "UserID", "U02"},
        {"VXMENU", "SignIn", "Root", "/opt/a"},
        {"VXMENU", "SignIn", "Roots", "/opt/a|/opt/b"},
        {"VXMENU", "SignIn", "CntStr /opt/a", "cnt a"},
    };
    // Reads every entry back through the generic get, so any wrong name in a setter shows up as an
    // empty value.
    for (const auto& s : stored) EXPECT_EQ(settings::get(s.app, s.section, s.key), s.value) << s.key;

    const settings::HandOver h = settings::handOver();
    EXPECT_EQ(QStringList({h.apid, h.userId, h.grpId, h.menuCntStr}),
              QStringList({"AP1", "U01", "G1", "menu cnt"}));
    EXPECT_EQ(settings::connectionString("AP1"), "Provider=SQLite;Data Source=/x.db");
    EXPECT_EQ(settings::cipheredPassword("AP1"), "ciphered");
    EXPECT_EQ(settings::csvFolder("SPCQ31"), "/home/u/csv");
    // The three sign-in values are joined into one string, "U02" + "/opt/a" + "/opt/a|/opt/b", so
    // one check covers all three.
    EXPECT_EQ(settings::signInUser() + settings::signInRoot() + settings::signInRoots(),
              "U02/opt/a/opt/a|/opt/b");
    EXPECT_EQ(settings::signInConnection("CntStr /opt/a"), "cnt a");
    // Only "Y", in any case, includes the winner's column.
    for (const auto& [text, on] : {std::pair{"Y", true}, {"y", true}, {"N", false}, {"", false}}) {
        // Writing the raw text, without going through setIncludeWinner, tests how includeWinner
        // reads values other programs may leave there.
        settings::set("LUMA", "SPCQ31", "chkIncludeSupp", text);
        EXPECT_EQ(settings::includeWinner("SPCQ31"), on) << text;
    }
    settings::setIncludeWinner("SPCQ31", false);
    // The setter writes "N" for false, as it writes "Y" for true.
    EXPECT_EQ(settings::get("LUMA", "SPCQ31", "chkIncludeSupp"), "N");
}
