// The preview views a report value and saves it by the chosen file type.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

#include "preview_support.h"
#include "report/reportoutput.h"
#include "typedreport.h"

TEST(ReportValueTest, PreviewSavesTheReportAsTheChosenFileType) {
    QTemporaryDir dir;
    DataContext ctx;
    ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
    struct Case {
        const char* name;
        QByteArray start;
    } cases[] = {{"r.csv", "\xEF\xBB\xBF"}, {"r.xlsx", "PK"}, {"r.pdf", "%PDF"}, {"r", "\xEF\xBB\xBF"}};
    for (const Case& c : cases) {
        Report r;
        TestPreview frm(ctx);
        frm.view(r);
        writeTypedReport(r);
        EXPECT_EQ(frm.fvHeader, "型別測試");
        EXPECT_EQ(frm.document().pageCount(), 1);
        EXPECT_EQ(csvRows(r).rows(), 8);
        QPushButton* save = frm.findChild<QPushButton*>("cmdSaveDoc");
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->isHidden());
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        frm.onSave = [&](const QString&) { return path; };
        save->click();
        const QString written = QString(c.name) == "r" ? path + ".csv" : path;
        EXPECT_TRUE(readAll(written).startsWith(c.start)) << c.name;
        EXPECT_EQ(frm.proposedNames, QStringList{"型別測試"});
    }
    EXPECT_EQ(saveFilters(true).size(), 4);
    EXPECT_EQ(suffixOfFilter(saveFilters(true).at(1)), "xlsx");
    EXPECT_EQ(suffixOfFilter(saveFilters(true).at(2)), "pdf");
    EXPECT_EQ(saveFilters(false).size(), 2);
}
