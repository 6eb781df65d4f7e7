/*
 * Checks spcq31-report, run as a separate process, against the report preview of the main window
 * fmSPCQ31 on the same seeded database. ReportTool's SetUp seeds kReportData, opens the window on
 * February 2024 and fails the test on any message box. windowCsv presses a report button and saves
 * the modal preview, and toolArgs turns the window's criteria into the tool's options so both
 * sides print the same selection. Other tests cover refusals, writing to standard output with "-",
 * special files and full disks that must keep old files, passwords off the command line, the
 * --root route checked against the menu database's rights, and a wide report A PDF spread over
 * several sheets.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include "data/connection.h"
#include "dialogs/frmsure.h"
#include "installation.h"
#include "mainwindow/fmspcq31.h"
#include "platform/oledb.h"
#include "platform/settingsstore.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "preview/frmprintsign.h"
#include "report/reportoutput.h"
#include "smalldisk.h"
#include "startup/globals.h"
#include "support/demodata.h"
#include "testenv.h"

namespace {
// I01's name holds a comma and I02's a double quote, so the CSV quoting is exercised. On I01,
// B01's 11 undercuts A01's 12.5 while A01 holds the flag. The last quotation's period starts and
// ends outside February's bounds.
const char* kReportData =
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('A01', '甲', '甲公司');\n"
    "INSERT INTO Supp (SuppNo, SuppSName, SuppName) VALUES ('B01', '乙', '乙公司');\n"
    "INSERT INTO Corp (CompNo, CompSName) VALUES ('D01', '採購部');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I01', '螺絲, 不鏽鋼', 'M3', 'PCS', "
    "'五金');\n"
    "INSERT INTO STK (STKNo, STKName, STKDscp, Unit, LTYPE) VALUES ('I02', '螺帽\"大\"', 'M4', 'PCS', "
    "'五金');\n"
    "INSERT INTO SUPP_PO (PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy, FileDate) VALUES "
    "('2024/02/01 00:00:00', '2024/02/29 00:00:00', 'A01', 'I01', 'D01', 12.5, 'Y', '2024/01/10 00:00:00');\n"
    "INSERT INTO SUPP_PO (PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy, FileDate) VALUES "
    "('2024/02/01 00:00:00', '2024/02/29 00:00:00', 'B01', 'I01', 'D01', 11, '', '2024/01/12 00:00:00');\n"
    "INSERT INTO SUPP_PO (PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy, FileDate) VALUES "
    "('2024/02/01 00:00:00', '2024/02/29 00:00:00', 'B01', 'I02', 'D01', 0.75, 'Y', '2024/01/12 00:00:00');\n"
    "INSERT INTO SUPP_PO (PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, BestBuy, FileDate) VALUES "
    "('2024/01/15 00:00:00', '2024/02/15 00:00:00', 'A01', 'I02', 'D01', 3, '', '2024/01/05 00:00:00');";

// The tool is looked for in the tools folder beside the test binary's folder.
QString toolPath() {
    return QCoreApplication::applicationDirPath() + "/../tools/spcq31-report";
}

// Standard output is kept as bytes because a spreadsheet or a PDF can be written there.
struct ReportRun {
    int exitCode = -1;
    QString err;
    QByteArray out;
};

// The tool's standard output goes to `outFile` when one is given.
ReportRun runTool(const QStringList& args, const QString& outFile = QString()) {
    QProcess p;
    p.setProgram(toolPath());
    p.setArguments(args);
    // Once output goes to a file, readAllStandardOutput returns nothing. The /dev/full test uses
    // this to make the tool's writes fail.
    if (!outFile.isEmpty()) p.setStandardOutputFile(outFile);
    p.start();
    // The exit code is -1 when the process crashed or was killed.
    p.waitForFinished(120000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError()), p.readAllStandardOutput()};
}

// Every entry of the folder, hidden ones too (a temporary file left behind shows here), in order.
QStringList entries(const QString& dir) {
    // Hidden and system entries are included, so a leftover dot file or temporary file makes the
    // listing differ. It is sorted for comparison.
    QStringList e =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    e.sort();
    return e;
}

// Takes the list by value and returns a sorted copy, leaving the caller's list as it was.
QStringList sorted(QStringList l) {
    l.sort();
    return l;
}

// lstat does not follow a symbolic link. The result is the file-type bits, or 0 when the path
// cannot be examined, so a fifo or device that was replaced shows a different type.
mode_t typeOf(const QString& path) {
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

// A file that cannot be opened reads as empty, so a missing file compares equal to no output.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Standard output of a command, empty when it cannot run.
QString commandOutput(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The cells of a CSV line as the report writes it (quoted when holding a comma or a quote).
QStringList csvCells(const QString& line) {
    // Starts with one empty cell, so an empty line yields one empty cell. Inside quotes a doubled
    // quote adds a single quote. For example, a,"b, c","d""e" gives a, then "b, c", then d"e.
    QStringList cells{QString()};
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"')
            cells.last() += c, ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            cells << QString();
        else
            cells.last() += c;
    }
    return cells;
}
}  // namespace

// Each test gets its own database seeded with kReportData, a Globals opened on it, and a shown
// main window set to February 2024.
class ReportTool : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        SPC_REQUIRE_BACKEND(GetParam());
        ASSERT_TRUE(QFile::exists(toolPath())) << "build the target spcq31-report";
        db = std::make_unique<TestDatabase>(GetParam());
        openOn(g, *db, dir.path());
        for (const QString& s : QString(kReportData).split(";\n")) g.conn().execute(s);
        // Any message box fails the test. Answering Ok lets the code under test carry on, so the
        // rest of the failure is still seen.
        msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons) {
            ADD_FAILURE() << "unexpected box: " << text.toStdString();
            return msgbox::Answer::Ok;
        });
        w = std::make_unique<fmSPCQ31>(g);
        w->show();
        // The same period toolArgs passes as --from and --to.
        w->txtPODateB->setText("2024/02/01");
        w->txtPODateE->setText("2024/02/29");
    }
    void TearDown() override {
        // The window is destroyed before the box handler is reset, so nothing it does while
        // closing can reach an empty handler.
        w.reset();
        msgbox::setHandler({});
    }

    // Presses a report button of the window and saves what its preview holds, as "存檔" does.
    QByteArray windowCsv(WrapButton* button) {
        QByteArray csv;
        bool shown = false;
        // click() does not return while the preview runs its modal loop. The timer's timeouts fire
        // inside that loop: the first one to find a visible frmPrintSign saves and closes it, and
        // shown keeps later timeouts from repeating that.
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* frm = qobject_cast<frmPrintSign*>(QApplication::activeModalWidget());
            if (!frm || !frm->isVisible() || shown) return;
            shown = true;
            // The main window stays disabled while C to F are shown.
            disabledWhileShown = !w->isEnabled();
            if (frm->report()) saveReport(*frm->report(), dir.filePath("window.csv"));
            csv = readFile(dir.filePath("window.csv"));
            // Closing the preview ends its modal loop, which lets click() return.
            frm->cmdExit_Click();
        });
        poll.start();
        button->click();
        poll.stop();
        EXPECT_TRUE(shown) << button->objectName().toStdString();
        return csv;
    }

    // One --supp is added for every supplier box, empty ones included, so each code keeps its
    // position. An empty first box followed by A01 is what brings "請指定廠商.." in the refusals test.
    QStringList toolArgs(const QString& letter, const QString& csv) const {
        QStringList a{letter,  "--cnt", db->connectionString(), "--from", "2024/02/01", "--to", "2024/02/29",
                      "--csv", csv};
        for (QLineEdit* s : w->txtSuppNo) a << "--supp" << s->text();
        if (!w->txtLType->text().isEmpty()) a << "--class" << w->txtLType->text();
        if (!w->txtDeptNo->text().isEmpty()) a << "--dept" << w->txtDeptNo->text();
        // The winner column is asked for only when the window's check box is ticked.
        if (w->chkIncludeSupp->isChecked()) a << "--include-winner";
        return a;
    }

    std::unique_ptr<TestDatabase> db;
    QTemporaryDir dir;
    Globals g;
    std::unique_ptr<fmSPCQ31> w;
    // Set by windowCsv while a preview is up.
    bool disabledWhileShown = false;
};

// B selects by department, C by class, D and E by one supplier, and F by period alone. Only C to F
// are listings that keep the window disabled while they are shown.
TEST_P(ReportTool, CsvIsTheSameAsTheWindowSaves) {
    struct Case {
        const char* letter;
        const char* supp0;
        const char* lType;
        const char* dept;
        bool listing;  // C to F: the window is disabled meanwhile
    };
    const Case cases[] = {{"B", "", "", "D01", false},
                          {"C", "", "五金", "", true},
                          {"D", "A01", "", "", true},
                          {"E", "B01", "", "", true},
                          {"F", "", "", "", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        w->txtSuppNo[0]->setText(c.supp0);
        // The name boxes are filled alongside the codes, as they would be after a lookup.
        w->txtSuppName[0]->setText(QString(c.supp0).isEmpty() ? "" : "甲");
        w->txtLType->setText(c.lType);
        w->txtDeptNo->setText(c.dept);
        w->txtDeptName->setText(QString(c.dept).isEmpty() ? "" : "採購部");
        auto* button = w->findChild<WrapButton*>(QString("cmdPrint") + c.letter);
        const QByteArray fromWindow = windowCsv(button);
        EXPECT_EQ(disabledWhileShown, c.listing);
        EXPECT_TRUE(w->isEnabled());
        // The window must report a finished print after each preview.
        EXPECT_EQ(w->elaMsg->caption(), "列印完成");

        const QString file = dir.filePath(QString("tool-%1.csv").arg(c.letter));
        const ReportRun r = runTool(toolArgs(c.letter, file));
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Requiring more than 100 bytes keeps two empty outputs from passing as equal.
        EXPECT_GT(fromWindow.size(), 100);
        EXPECT_EQ(readFile(file), fromWindow);
    }
}

TEST_P(ReportTool, ReportAPrintsTheGridWithTheSavedDecisions) {
    // Report A prints from the grid, so the grid tab is opened and the winner column is asked for.
    w->chkIncludeSupp->setChecked(true);
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    const QByteArray fromWindow = windowCsv(w->cmdPrintA);
    // The I01 row shows the quoted name, the unit, the description, A01's 12.5, B01's 11 and the
    // saved winner 甲.
    EXPECT_TRUE(fromWindow.contains("I01,\"螺絲, 不鏽鋼\",PCS,M3,12.5,11,甲"));

    const QString file = dir.filePath("tool-A.csv");
    const ReportRun r = runTool(toolArgs("A", file));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(readFile(file), fromWindow);
}

// Report G of the grid as built holds the saved decisions: the tool prints the same.
TEST_P(ReportTool, ReportGPrintsTheSavedDecisionsAsTheGridShowsThem) {
    ASSERT_TRUE(w->tabPage->setCurrentIndex(1));
    const QByteArray fromWindow = windowCsv(w->cmdPrintG);
    // 甲's 12.5 against 乙's 11 and the mean 11.75 (6.4% above it); no earlier decision, no quantity.
    EXPECT_TRUE(fromWindow.contains("I01,\"螺絲, 不鏽鋼\",2,甲,12.5,11,11.75,12.5,,,,-6.4,"))
        << fromWindow.toStdString();

    const QString file = dir.filePath("tool-G.csv");
    const ReportRun r = runTool(toolArgs("G", file));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_GT(fromWindow.size(), 100);
    EXPECT_EQ(readFile(file), fromWindow);
}

// One run writes the CSV, the spreadsheet and the PDF of one report value; the spreadsheet and its
// CSV are left for the read-back with a real reader (tests/compare/xlsx_readback.py).
TEST_P(ReportTool, OneRunWritesCsvSpreadsheetAndPdfOfTheSameReport) {
    // F and G each write all three formats in one run. The spreadsheet must start with the ZIP
    // signature "PK" and the PDF with "%PDF".
    for (const char* letter : {"F", "G"}) {
        SCOPED_TRACE(letter);
        const QString base = dir.filePath(QString("both-%1").arg(letter));
        QStringList args = toolArgs(letter, base + ".csv");
        args << "--xlsx" << base + ".xlsx"
             << "--pdf" << base + ".pdf";
        const ReportRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(readFile(base + ".xlsx").startsWith("PK"));
        EXPECT_TRUE(readFile(base + ".pdf").startsWith("%PDF"));
        // The files are kept outside the temporary folder for a later read-back. The old copy is
        // removed first because QFile::copy does not overwrite an existing file.
        QDir().mkpath(SPC_XLSX_DIR);
        const QString kept =
            QString(SPC_XLSX_DIR "/tool-%1-%2").arg(GetParam() == Backend::Pg ? "pg" : "sqlite", letter);
        for (const char* ext : {".csv", ".xlsx"}) {
            QFile::remove(kept + ext);
            EXPECT_TRUE(QFile::copy(base + ext, kept + ext));
        }
    }
}

// Each refusal must exit 1, show the window's text on standard error and create no CSV. 2024/02/30
// is no date, so it fails the date format before the period order is checked.
TEST_P(ReportTool, MissingCriteriaGiveTheWindowsMessagesAndFail) {
    const QString csv = dir.filePath("none.csv");
    const QString cnt = db->connectionString();
    const struct {
        QStringList args;
        const char* message;
    } cases[] = {
        {{"C", "--cnt", cnt, "--from", "2024/02/01", "--to", "2024/02/29", "--item-from", "I01", "--csv",
          csv},
         "物料編號的起號及迄號都要輸入"},
        {{"D", "--cnt", cnt, "--from", "2024/02/01", "--to", "2024/02/29", "--supp", "", "--supp", "A01",
          "--csv", csv},
         "請指定廠商.."},
        {{"F", "--cnt", cnt, "--from", "2024/02/01", "--csv", csv}, "請指定報價有效日期迄日"},
        {{"B", "--cnt", cnt, "--from", "2024/02/30", "--to", "2024/02/29", "--csv", csv}, "日期格式錯誤"},
        {{"E", "--cnt", cnt, "--from", "2024/02/01", "--to", "2024/02/29", "--supp", "X99", "--csv", csv},
         "廠商代號錯誤"},
        // A reversed period or item range is refused with the grid's texts, whatever the report.
        {{"A", "--cnt", cnt, "--from", "2024/02/29", "--to", "2024/02/01", "--csv", csv},
         "報價有效日期迄日不可以早於起日"},
        {{"B", "--cnt", cnt, "--from", "2024/02/29", "--to", "2024/02/01", "--csv", csv},
         "報價有效日期迄日不可以早於起日"},
        {{"F", "--cnt", cnt, "--from", "2024/02/29", "--to", "2024/02/01", "--csv", csv},
         "報價有效日期迄日不可以早於起日"},
        {{"G", "--cnt", cnt, "--from", "2024/02/29", "--to", "2024/02/01", "--csv", csv},
         "報價有效日期迄日不可以早於起日"},
        {{"C", "--cnt", cnt, "--from", "2024/02/01", "--to", "2024/02/29", "--item-from", "I02", "--item-to",
          "I01", "--csv", csv},
         "物料代號迄號不可以小於起號"},
    };
    for (const auto& c : cases) {
        const ReportRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // The same path is used for every case, so any case that wrote a file would fail this
        // check for every later case too.
        EXPECT_FALSE(QFile::exists(csv));
    }

    // The window shows the same text in its message dialog and prints nothing.
    w->txtSTKNoB->setText("I01");
    QString shownText;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* sure = qobject_cast<frmSure*>(QApplication::activeModalWidget());
        if (!sure || !sure->isVisible()) return;
        shownText = sure->elaMsg->caption();
        sure->cmdOK->click();
    });
    poll.start();
    w->cmdPrintC->click();
    poll.stop();
    EXPECT_EQ(shownText, "物料編號的起號及迄號都要輸入");
    EXPECT_TRUE(w->isEnabled());
}

// "-" writes the file to standard output, and nothing else goes there.
TEST_P(ReportTool, ADashWritesTheFileToStandardOutputAlone) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "the files, not the database";
    const QString file = dir.filePath("f.csv");
    const ReportRun toFile = runTool(toolArgs("F", file));
    ASSERT_EQ(toFile.exitCode, 0) << toFile.err.toStdString();
    // When writing to a file, the page summary goes to standard output. With "-" it must move to
    // standard error, so standard output holds only the file's bytes.
    EXPECT_TRUE(toFile.out.contains("page(s)"));
    const ReportRun csv = runTool(toolArgs("F", "-"));
    ASSERT_EQ(csv.exitCode, 0) << csv.err.toStdString();
    EXPECT_EQ(csv.out, readFile(file));
    EXPECT_TRUE(csv.err.contains("page(s)")) << csv.err.toStdString();
    // The CSV goes to a file here, so only the spreadsheet or the PDF uses standard output.
    QStringList args = toolArgs("F", dir.filePath("g.csv"));
    const ReportRun xlsx = runTool(QStringList(args) << "--xlsx"
                                                     << "-");
    ASSERT_EQ(xlsx.exitCode, 0) << xlsx.err.toStdString();
    // "PK\x03\x04" opens a ZIP local file header, the container of an .xlsx.
    EXPECT_TRUE(xlsx.out.startsWith("PK\x03\x04"));
    const ReportRun pdf = runTool(QStringList(args) << "--pdf"
                                                    << "-");
    ASSERT_EQ(pdf.exitCode, 0) << pdf.err.toStdString();
    EXPECT_TRUE(pdf.out.startsWith("%PDF"));
    EXPECT_TRUE(pdf.out.trimmed().endsWith("%%EOF"));
    // Two files cannot share it.
    const ReportRun two = runTool(toolArgs("F", "-") << "--pdf"
                                                     << "-");
    EXPECT_EQ(two.exitCode, 2);
    EXPECT_TRUE(two.out.isEmpty());
    // Standard output that cannot take the file fails the run.
    const ReportRun full = runTool(toolArgs("F", "-"), "/dev/full");
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_TRUE(full.err.contains("無法寫入檔案(磁碟空間不足): 標準輸出")) << full.err.toStdString();
}

TEST_P(ReportTool, AFifoOrADeviceIsNeverReplaced) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "the files, not the database";
    // Each output option is tried against a fifo and a character device. A node that cannot be
    // made is skipped, so without root only fifos are tested.
    for (const char* option : {"--csv", "--xlsx", "--pdf"}) {
        for (const mode_t type : {S_IFIFO, S_IFCHR}) {
            const QString path = dir.filePath(QString("node%1%2").arg(option).arg(type));
            // The numbers of /dev/full; only root makes a device.
            if (::mknod(QFile::encodeName(path).constData(), type | 0666,
                        type == S_IFCHR ? makedev(1, 7) : 0) != 0)
                continue;
            SCOPED_TRACE(path.toStdString());
            QStringList args = toolArgs("F", dir.filePath("beside.csv"));
            args << option << path;
            // For --csv the node is the CSV path itself; for the other options the CSV goes to a
            // regular file beside it.
            if (QString(option) == "--csv") args = toolArgs("F", path);
            const ReportRun r = runTool(args);
            EXPECT_EQ(r.exitCode, 2);
            EXPECT_TRUE(r.err.contains("不是一般檔案: " + path)) << r.err.toStdString();
            // The node must still be a node of the same type afterwards, not replaced by a regular
            // file.
            EXPECT_EQ(typeOf(path), type);
        }
    }
}

TEST_P(ReportTool, AFullDiskFailsTheRunAndKeepsTheOldFiles) {
    if (GetParam() != Backend::Sqlite) GTEST_SKIP() << "the files, not the database";
    SmallDisk disk;
    // Skips when no small disk can be set up here.
    SPC_REQUIRE_SMALL_DISK(disk);
    // The tool runs in the test's mount namespace: it sees the small disk.
    QStringList names{"f.csv", "f.pdf", "f.xlsx"};
    for (const QString& n : names) {
        QFile f(disk.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    // Filled only after the three old files exist, so their contents are already on the disk.
    disk.fill();
    for (const QString& n : names) {
        SCOPED_TRACE(n.toStdString());
        const QString path = disk.filePath(n);
        QStringList args = toolArgs("F", n.endsWith(".csv") ? path : dir.filePath("beside.csv"));
        // The output under test goes to the full disk, while the CSV for the PDF and spreadsheet
        // runs stays on the roomy folder.
        if (!n.endsWith(".csv")) args << (n.endsWith(".pdf") ? "--pdf" : "--xlsx") << path;
        const ReportRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.err.contains("無法寫入檔案(磁碟空間不足): " + path)) << r.err.toStdString();
        // A failed run prints no page summary and leaves the old contents in place.
        EXPECT_FALSE(r.out.contains("page(s)"));
        EXPECT_EQ(readFile(path), "old");
    }
    // Afterwards the disk holds only the three old files and the filler, with no temporary file
    // left behind.
    EXPECT_EQ(entries(disk.path()), sorted(QStringList(names) << "filler"));
}

SPC_INSTANTIATE_BACKENDS(ReportTool);

// The password need not stand on the command line, where other local users could read it.
TEST_P(ReportTool, PasswordFromTheEnvironmentOrStandardInput) {
    if (GetParam() != Backend::Pg) GTEST_SKIP() << "a server that asks for a password";
    // The keys are read back in lower case, such as "password".
    const QMap<QString, QString> keys = parseOleDb(db->connectionString());
    QString bare = db->connectionString();
    // Removes the password pair with its separator; the assertion makes sure no copy of the
    // password is left.
    bare.remove("Password=" + keys.value("password") + ";");
    ASSERT_FALSE(bare.contains(keys.value("password")));
    const QStringList args{
        "F", "--cnt", bare, "--from", "2024/02/01", "--to", "2024/02/29", "--csv", dir.filePath("f.csv")};
    // Any inherited SPC_DB_PASSWORD is removed first, so only the case's choice counts. A null
    // string means not set, as opposed to an empty value. Closing standard input gives the tool
    // end of input after the line.
    const auto run = [&](const QString& envPassword, const QByteArray& input, const QStringList& more) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("SPC_DB_PASSWORD");
        if (!envPassword.isNull()) env.insert("SPC_DB_PASSWORD", envPassword);
        p.setProcessEnvironment(env);
        p.start(toolPath(), args + more);
        p.write(input);
        p.closeWriteChannel();
        p.waitForFinished(120000);
        return p.exitCode();
    };
    EXPECT_EQ(run(keys.value("password"), {}, {}), 0);
    EXPECT_EQ(run({}, keys.value("password").toUtf8() + "\n", {"--password-stdin"}), 0);
    // With no password from either source, the connection cannot be made and the run ends with
    // status 2.
    EXPECT_EQ(run({}, {}, {}), 2);
}

namespace {
// Ways the menu database is reached: SQLite, PostgreSQL, or PostgreSQL through an ODBC connection
// string.
enum class MenuRoute { Sqlite, Pg, PgOdbc };
// Gives each instantiation a readable name in the test list.
std::string routeName(const testing::TestParamInfo<MenuRoute>& info) {
    return info.param == MenuRoute::Sqlite ? "Sqlite" : info.param == MenuRoute::Pg ? "Pg" : "PgOdbc";
}
}  // namespace

// With --root the tool prints through the connection stored for the program: only for a user the
// program's own rights check lets in, his group read from his record in the menu database.
class ReportToolRoot : public testing::TestWithParam<MenuRoute> {};

TEST_P(ReportToolRoot, TheStoredConnectionServesOnlyAUserTheProgramLetsIn) {
    // Both PostgreSQL routes share the PostgreSQL backend.
    const Backend backend = GetParam() == MenuRoute::Sqlite ? Backend::Sqlite : Backend::Pg;
    SPC_REQUIRE_BACKEND(backend);
    Installation inst(backend);
    inst.makeReady();
    inst.addUser("U03", "GUEST");
    // U03's group GUEST gets "N" for SPCQ31, which the program's rights check refuses.
    inst.addRight("GUEST", "SPCQ31", "N");
    const QString menu =
        GetParam() == MenuRoute::PgOdbc ? odbcConnectionString(*inst.menu) : inst.menu->connectionString();
    // The parameter file names only the menu connection. The business data is reached through the
    // connection stored for the program.
    inst.writeParams("[VXMENU]\r\nMenuCntStr=" + menu + "\r\n");
    {
        DbConnection db;
        db.open(inst.business->connectionString());
        for (const QString& sql : QString(kReportData).split(";\n")) db.execute(sql);
    }
    QTemporaryDir out;
    const struct {
        const char* name;
        QStringList user;        // --user and its value, or nothing
        const char* remembered;  // the user of the last sign-in
        int exitCode;
        // Text looked for on standard error; the empty text of the accepted cases is contained in
        // any output.
        QString says;
    } cases[] = {
        {"a buyer", {"--user", "U01"}, "", 0, ""},
        {"a buyer typed in lower case", {"--user", "u01"}, "", 0, ""},
        {"the buyer who signed in last", {}, "U01", 0, ""},
        {"a guest",
         {"--user", "U03"},
         "U01",
         4,
         Installation::msgText("ErrorNoRunRight") + "\r\n" + Installation::msgText("ProgStopRun")},
        {"a guest who signed in last", {}, "U03", 4, Installation::msgText("ErrorNoRunRight")},
        {"an unknown user", {"--user", "U99"}, "", 4, Installation::msgText("ErrorNoUserRec")},
        {"nobody", {}, "", 2, "give --user"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The remembered user is what the tool falls back on when no --user is given.
        settings::set("VXMENU", "SignIn", "UserID", c.remembered);
        // Each case writes its own numbered file, so an earlier case's file cannot satisfy a later
        // check.
        const QString csv = out.filePath(QString("b%1.csv").arg(++n));
        const ReportRun r = runTool(QStringList{"B", "--root", inst.root(), "--from", "2024/02/01", "--to",
                                                "2024/02/29", "--csv", csv} +
                                    c.user);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
        // The CSV exists exactly when the run succeeded.
        EXPECT_EQ(QFile::exists(csv), c.exitCode == 0) << r.err.toStdString();
        if (c.exitCode == 0) {
            EXPECT_TRUE(QString::fromUtf8(readFile(csv)).contains("乙")) << r.err.toStdString();
            // It says which database it opened, without the password.
            const QString where = parseOleDb(inst.business->connectionString())
                                      .value(backend == Backend::Sqlite ? "data source" : "location");
            EXPECT_TRUE(r.err.contains("資料庫: ") && r.err.contains(where)) << r.err.toStdString();
            // The fallback text keeps this check from asking whether the output contains an empty
            // string when no PostgreSQL password is set.
            EXPECT_FALSE(r.err.contains(qEnvironmentVariable("SPC_PG_PASSWORD", "no-password-here")));
        }
    }

    // The connection stored by another installation's sign-in is not used for this one: refused,
    // nothing written, whichever installation it was.
    {
        // Making the other installation ready stores its connection, so the stored connection no
        // longer belongs to inst. Both tools must refuse it with status 2.
        Installation other(backend);
        other.makeReady();
        DbConnection db;
        db.open(other.business->connectionString());
        for (const QString& sql : QString(kReportData).split(";\n")) db.execute(sql);
        const QString csv = out.filePath("other.csv");
        const ReportRun r = runTool(QStringList{"B", "--root", inst.root(), "--user", "U01", "--from",
                                                "2024/02/01", "--to", "2024/02/29", "--csv", csv});
        EXPECT_EQ(r.exitCode, 2) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("儲存的資料庫連線不屬於安裝 " + inst.root())) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(csv));
        QProcess p;
        p.start(QCoreApplication::applicationDirPath() + "/../tools/spcq31-decide",
                {"--root", inst.root(), "--user", "U01", "--from", "2024/02/01", "--to", "2024/02/29",
                 "--dept", "D01", "--auto"});
        p.waitForFinished(120000);
        EXPECT_EQ(p.exitCode(), 2) << p.readAllStandardError().toStdString();
        // The refused decision left the other installation's I01 winner flag for B01 empty.
        EXPECT_EQ(db.query("SELECT BestBuy FROM SUPP_PO WHERE SuppNo = 'B01' AND STKNo = 'I01'").text(0), "");
        // Stores inst's own connection again so the next part runs against it.
        inst.storeConnection();
    }

    // spcq31-decide --root answers alike, and a refused user's decision is not saved.
    const QString decide = QCoreApplication::applicationDirPath() + "/../tools/spcq31-decide";
    // Reads B01's winner flag on I01 from inst's own business database.
    const auto bestBuy = [&] {
        DbConnection db;
        db.open(inst.business->connectionString());
        return db.query("SELECT BestBuy FROM SUPP_PO WHERE SuppNo = 'B01' AND STKNo = 'I01'").text(0);
    };
    const QStringList decideArgs{"--root",     inst.root(), "--from", "2024/02/01", "--to",
                                 "2024/02/29", "--dept",    "D01",    "--auto"};
    // U03, without the right, and the unknown U99 are refused with status 4 and the flag stays
    // empty. u01 is accepted, and --auto makes B01, at 11 against A01's 12.5, the winner of I01 in
    // D01.
    for (const auto& [user, exitCode, decided] :
         {std::tuple{"U03", 4, ""}, std::tuple{"U99", 4, ""}, std::tuple{"u01", 0, "Y"}}) {
        SCOPED_TRACE(user);
        QProcess p;
        p.start(decide, decideArgs + QStringList{"--user", user});
        p.waitForFinished(120000);
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitCode(), exitCode) << err.toStdString();
        EXPECT_EQ(bestBuy(), decided) << err.toStdString();
    }
    // Clears the remembered user the cases set, so later tests do not sign in as it.
    settings::set("VXMENU", "SignIn", "UserID", "");
}

// Runs the suite over each menu route, named by routeName.
INSTANTIATE_TEST_SUITE_P(Routes, ReportToolRoot,
                         testing::Values(MenuRoute::Sqlite, MenuRoute::Pg, MenuRoute::PgOdbc), routeName);

// Report A of the demo data with every supplier and the winner is wider than the landscape page:
// the PDF continues it on further sheets, so every supplier, every price and every winner is on
// the page of its item.
TEST(ReportToolWide, ReportAPdfHoldsEverySupplierAndTheWinner) {
    SPC_REQUIRE_BACKEND(Backend::Sqlite);
    ASSERT_TRUE(QFile::exists(toolPath())) << "build the target spcq31-report";
    TestDatabase db(Backend::Sqlite);
    // The demo-sized data is generated for a fixed date, so the February 2024 period holds
    // quotations.
    generateBusinessData(db.file(), DataSize::demo(), QDate(2024, 1, 15));
    QTemporaryDir dir;
    const QString pdf = dir.filePath("a.pdf"), csv = dir.filePath("a.csv");
    const ReportRun r =
        runTool({"A", "--cnt", db.connectionString(), "--from", "2024/02/01", "--to", "2024/02/29", "--dept",
                 "S1", "--include-winner", "--pdf", pdf, "--csv", csv});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The byte-order mark is removed so the header test can match from the first character. Lines
    // end in CRLF.
    const QStringList lines = QString::fromUtf8(readFile(csv)).remove(QChar(0xfeff)).split("\r\n");
    qsizetype head = -1;
    for (qsizetype i = 0; i < lines.size() && head < 0; ++i)
        if (lines[i].startsWith("代號,")) head = i;
    ASSERT_GE(head, 0);
    QStringList titles = csvCells(lines[head]);
    while (!titles.isEmpty() && titles.last().isEmpty()) titles.removeLast();
    ASSERT_EQ(titles.size(), 17) << lines[head].toStdString();  // 4 item columns, 12 suppliers, 決標廠商
    ASSERT_EQ(titles.last(), "決標廠商");

    // The page count comes from pdfinfo's Pages: line. If pdfinfo cannot run, the count reads 0
    // and the next assertion fails.
    const int pages =
        commandOutput("pdfinfo", {pdf}).section("Pages:", 1).section('\n', 0, 0).trimmed().toInt();
    ASSERT_GT(pages, 1);
    QStringList pageText;
    // Each page is extracted on its own with -layout, which keeps a row's cells on one text line.
    for (int p = 1; p <= pages; ++p)
        pageText << commandOutput("pdftotext",
                                  {"-layout", "-f", QString::number(p), "-l", QString::number(p), pdf, "-"});
    for (int p = 1; p <= pages; ++p)
        EXPECT_TRUE(pageText[p - 1].contains(QString("頁次:%1/%2").arg(p).arg(pages))) << p;
    // Columns from the fifth on are the supplier titles and the winner title, and each must appear
    // on some sheet.
    for (const QString& supplier : titles.mid(4)) {
        bool found = false;
        for (const QString& t : pageText) found = found || t.contains(supplier);
        EXPECT_TRUE(found) << supplier.toStdString();
    }
    // Every price and the winner of every item in the lines of the item's row (its code repeats
    // on every sheet): a whole word there, not merely somewhere on the page.
    QList<QStringList> rowWords;
    // Splitting at spaces turns every text line of every page into its whole words.
    for (const QString& t : pageText)
        for (const QString& line : t.split('\n')) rowWords << line.split(' ', Qt::SkipEmptyParts);
    bool sawH00006 = false;
    for (qsizetype i = head + 1; i < lines.size(); ++i) {
        const QStringList cells = csvCells(lines[i]);
        if (cells.value(0).isEmpty()) continue;
        // The rows checked must reach H00006, so a CSV cut short would fail.
        sawH00006 = sawH00006 || cells[0] == "H00006";
        QSet<QString> words;
        // The words of every line holding the item code are joined. Since the code repeats on
        // every sheet, this covers the item's row on all of them.
        for (const QStringList& w : rowWords)
            if (w.contains(cells[0])) words.unite(QSet<QString>(w.begin(), w.end()));
        ASSERT_FALSE(words.isEmpty()) << cells[0].toStdString();
        // Every non-empty price or winner cell must be one of those whole words.
        for (int c = 4; c < titles.size(); ++c) {
            if (cells.value(c).isEmpty()) continue;
            EXPECT_TRUE(words.contains(cells[c]))
                << cells[0].toStdString() << " " << titles[c].toStdString() << " " << cells[c].toStdString();
        }
    }
    EXPECT_TRUE(sawH00006);
}
