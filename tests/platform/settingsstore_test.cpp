#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

#include "platform/settingsstore.h"

TEST(SettingsStore, AbsentValuesReadEmpty) {
    EXPECT_EQ(settings::get("NOAPP", "NoSection", "NoKey"), "");
    settings::set("EXE", "SPCQ31", "Present", "1");
    EXPECT_EQ(settings::get("EXE", "SPCQ31", "Absent"), "");
    EXPECT_EQ(settings::get("EXE", "OtherProgram", "Present"), "");
}

TEST(SettingsStore, ValuesComeBackUnchanged) {
    const QString values[] = {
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
        "\"quoted\"",
        "",
    };
    for (const QString& v : values) {
        settings::set("VEXOR", "ADOCntStr", "SPCQ31", v);
        EXPECT_EQ(settings::get("VEXOR", "ADOCntStr", "SPCQ31"), v);
    }
}

TEST(SettingsStore, NamesWithSlashesStayOneLevelAndCaseIsIgnored) {
    settings::set("SYS", "VX/A", "k\\1", "slash");
    settings::set("SYS", "VX", "A/k\\1", "other");
    EXPECT_EQ(settings::get("SYS", "VX/A", "k\\1"), "slash");
    EXPECT_EQ(settings::get("SYS", "VX", "A/k\\1"), "other");
    EXPECT_EQ(settings::get("SYS", "VX", "A"), "");

    settings::set("SYS", "VX", "APID", "SPCQ31");
    EXPECT_EQ(settings::get("sys", "vx", "apid"), "SPCQ31");
    settings::set("Sys", "Vx", "ApId", "OTHER");
    EXPECT_EQ(settings::get("SYS", "VX", "APID"), "OTHER");
}

namespace {
// A store file as an administrator writes it by hand.
void writeByHand(const QString& app, const QByteArray& text) {
    QDir dir(settings::folder());
    dir.mkpath(".");
    for (const QString& f : dir.entryList({"*.ini"}, QDir::Files))
        if (f.compare(app + ".ini", Qt::CaseInsensitive) == 0) dir.remove(f);
    QFile f(dir.filePath(app + ".ini"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
}
}  // namespace

TEST(SettingsStore, HandWrittenValuesReadWhole) {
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
    const auto check = [&] {
        for (const auto& c : cases)
            EXPECT_EQ(settings::get("HANDAPP", "adocntstr", c.key), QString::fromUtf8(c.expected)) << c.key;
        EXPECT_EQ(settings::get("HANDAPP", "Other", "K1"), "other section");
    };
    check();
    // Writing another value keeps the hand-written ones as they read.
    settings::set("HANDAPP", "ADOCntStr", "K9", "new");
    EXPECT_EQ(settings::get("HANDAPP", "ADOCntStr", "K9"), "new");
    check();
}
