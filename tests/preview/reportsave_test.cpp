// The preview views a report value and saves it by the chosen file type.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include "platform/widgets/msgbox.h"
#include "preview_support.h"
#include "report/reportoutput.h"
#include "smalldisk.h"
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
        // A fresh report and preview are built per case, so proposedNames holds only the one name
        // proposed in this case.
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
        // The save dialog answers with this case's path. The lambda captures path by reference,
        // and path lives through the click.
        frm.onSave = [&](const QString&) { return path; };
        save->click();
        const QString written = QString(c.name) == "r" ? path + ".csv" : path;
        EXPECT_TRUE(readAll(written).startsWith(c.start)) << c.name;
        EXPECT_EQ(frm.proposedNames, QStringList{"型別測試"});
    }
    // With the flag set, four file types are offered, with xlsx second and pdf third. Without it,
    // only two are offered.
    EXPECT_EQ(saveFilters(true).size(), 4);
    EXPECT_EQ(suffixOfFilter(saveFilters(true).at(1)), "xlsx");
    EXPECT_EQ(suffixOfFilter(saveFilters(true).at(2)), "pdf");
    EXPECT_EQ(saveFilters(false).size(), 2);
}

namespace {
// Every entry of the folder, hidden ones too (a temporary file left behind shows here), in order.
QStringList entries(const QString& dir) {
    QStringList e =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The list is sorted so that the comparison with sorted() does not depend on directory order.
    e.sort();
    return e;
}

QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// The texts of the boxes shown while it lives.
struct SaveBoxes {
    QStringList texts;
    SaveBoxes() {
        // Every box is recorded and answered Ok, so no dialog waits for input. The destructor
        // clears the handler, so boxes after the test are not captured.
        msgbox::setHandler([this](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            texts << text;
            return msgbox::Answer::Ok;
        });
    }
    ~SaveBoxes() { msgbox::setHandler({}); }
};

void writeFileOf(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A file that cannot be opened is simply left unwritten.
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
}  // namespace

TEST(ReportValueTest, PreviewSavingOrPrintingToAFullDiskKeepsTheOldFileAndSaysWhy) {
    SmallDisk disk;
    SPC_REQUIRE_SMALL_DISK(disk);
    QTemporaryDir dir;
    DataContext ctx;
    ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
    const QStringList names{"r.csv", "r.pdf", "r.xlsx", "印.pdf"};
    for (const QString& n : names) writeFileOf(disk.filePath(n), "old");
    // The old files are written before the disk is filled, so each save or print must fail for
    // space and leave them intact.
    disk.fill();
    Report r;
    TestPreview frm(ctx);
    frm.view(r);
    writeTypedReport(r);
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString path = disk.filePath(n);
        SaveBoxes boxes;
        if (n.startsWith("印")) {
            // Printing is sent into a PDF file on the full disk, so the print button meets the
            // same lack of space as the save button.
            frm.onPrintDialog = [&](QPrinter& p, int&, int&) {
                p.setOutputFormat(QPrinter::PdfFormat);
                p.setOutputFileName(path);
                return true;
            };
            frm.findChild<QPushButton*>("cmdSetupPrinter")->click();
        } else {
            frm.onSave = [&](const QString&) { return path; };
            frm.findChild<QPushButton*>("cmdSaveDoc")->click();
        }
        // Each attempt shows exactly one box, which names both the reason and the path.
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains("無法寫入檔案(磁碟空間不足): " + path))
            << boxes.texts[0].toStdString();
        EXPECT_EQ(readAll(path), "old");
    }
    // Only the old files and the filler remain, so no temporary or partly written file is left
    // behind.
    EXPECT_EQ(entries(disk.path()), sorted(QStringList(names) << "filler"));
}

TEST(ReportValueTest, PreviewSavesOverNoFifo) {
    QTemporaryDir dir;
    DataContext ctx;
    ctx.gvErrFile = dir.filePath("SPCQ31.ERR");
    Report r;
    TestPreview frm(ctx);
    frm.view(r);
    writeTypedReport(r);
    for (const char* name : {"fifo.csv", "fifo.xlsx", "fifo.pdf"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(name);
        // A named pipe takes the place of the file the save would write.
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0666), 0);
        SaveBoxes boxes;
        frm.onSave = [&](const QString&) { return path; };
        frm.findChild<QPushButton*>("cmdSaveDoc")->click();
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_TRUE(boxes.texts[0].contains("不是一般檔案: " + path)) << boxes.texts[0].toStdString();
        struct stat st;
        // lstat inspects the entry itself, so this shows the pipe is still there and was not
        // replaced by a written file.
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}
