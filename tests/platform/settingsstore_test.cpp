#include <gtest/gtest.h>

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
