// spcq31-report: prints one of the reports A to F of SPCQ31 without a window, for scheduled jobs.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPrinter>
#include <QTextStream>
#include <cstdio>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/reports.h"
#include "data/connection.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/reportspreview.h"
#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "platform/sysinfo.h"
#include "platform/twips.h"
#include "report/reportrender.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"
#include "startup/rights.h"
#include "support/installation.h"
#include "support/signin.h"

namespace {
void say(const QString& text) {
    std::fprintf(stderr, "spcq31-report: %s\n", qPrintable(text));
}

// The connection string with the password from standard input or SPC_DB_PASSWORD added, unless
// it names one itself.
QString withPassword(const QString& cs, bool fromStdin) {
    if (parseOleDb(cs).contains(QStringLiteral("password"))) return cs;
    QString pw;
    return passwordFromStdinOrEnvironment(fromStdin, &pw) ? addPassword(cs, pw) : cs;
}

// Report A prints the grid the window would show for these criteria, with the saved decisions.
bool gridFor(Globals& g, const CriteriaValue& c, GridSnapshot& out) {
    Comparison cmp(g);
    TextWidthCache widths(layoutFont(QStringLiteral("新細明體"), 12));
    cmp.setMeasure([&widths](const QString& s) { return widths.cellTwips(s); });
    QString status;
    cmp.setStatus([&status](const QString& m) { status = m; });
    // "顯示所有的廠商" is checked when the window opens.
    const bool cancel = cmp.build(c, true);
    for (const StepFailure& f : cmp.failures()) ShowErrLog(g, f.proc, f.error);
    if (cancel) {
        say(status);
        return false;
    }
    out = snapshotOf(cmp);
    // The grid view shows whole pixels.
    for (int& w : out.widthTwips) w = toTwips(tw(w));
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    if (!displayAvailable()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName("spcq31-report");
    installFontSubstitutions();
    // Boxes of the program's routines (connection failures, error log) go to standard error.
    msgbox::setHandler([](const QString&, const QString& text, msgbox::Icon, msgbox::Buttons b) {
        say(text);
        return b == msgbox::Buttons::YesNo ? msgbox::Answer::No : msgbox::Answer::Ok;
    });

    QCommandLineParser p;
    p.setApplicationDescription(
        "Prints a report of SPCQ31 (供應商比價作業) without a window:\n"
        "  A  廠商比價表: the comparison grid of the criteria with the decisions saved in the database\n"
        "  B  廠商決價表: the items each supplier won in the period\n"
        "  C  all quoting suppliers of an item class or item range (highest price)\n"
        "  D  every quotation period of the first supplier\n"
        "  E  last price of each item of the first supplier\n"
        "  F  last price of every supplier and item\n"
        "  G  決標效益分析表: each decided item's price against the lowest, the mean, the highest and the\n"
        "     previous period's decided price, from the decisions saved in the database\n"
        "Dates are typed as in the program (its Calendar form, e.g. 2024/02/01). Missing criteria give the\n"
        "program's own message and exit status 1; a user the program's rights check refuses (--root) exits\n"
        "with 4; other failures exit with 2.");
    p.addHelpOption();
    p.addPositionalArgument("report", "A, B, C, D, E, F or G");
    const QCommandLineOption root("root",
                                  "Installation folder (BIN, DAT, LOG): use the connection stored for the "
                                  "program, deciphered with PwdKey of DAT/VXPARAM.INI, as the program does. "
                                  "The user must pass the program's rights check in the installation's menu "
                                  "database.",
                                  "dir");
    const QCommandLineOption user("user",
                                  "With --root: the user whose right to run SPCQ31 is checked (default: the "
                                  "user of the last sign-in).",
                                  "id");
    const QCommandLineOption cnt("cnt",
                                 "Connection string of the business database (OLE DB form). A password "
                                 "written here is visible to other local users (ps): leave it out and give "
                                 "it in SPC_DB_PASSWORD or with --password-stdin.",
                                 "string");
    const QCommandLineOption pwStdin("password-stdin",
                                     "Read the database password for --cnt from the first line of standard "
                                     "input.");
    const QCommandLineOption from("from", "Quotation validity date, from (txtPODateB).", "date");
    const QCommandLineOption to("to", "Quotation validity date, to (txtPODateE).", "date");
    const QCommandLineOption dept("dept", "Department code (txtDeptNo).", "code");
    const QCommandLineOption itemFrom("item-from", "Item code range, from (txtSTKNoB).", "code");
    const QCommandLineOption itemTo("item-to", "Item code range, to (txtSTKNoE).", "code");
    const QCommandLineOption lType("class", "Item class description (txtLType).", "text");
    const QCommandLineOption supp("supp",
                                  "Supplier code, up to five times, in field order; an empty value leaves "
                                  "that field blank.",
                                  "code");
    const QCommandLineOption winner("include-winner", "Report A: print the column 決標廠商 (含決標廠商).");
    const QCommandLineOption pdf("pdf", "Write the report as a PDF file.", "file");
    const QCommandLineOption csv("csv", "Write the report's lines as CSV, as the preview's 存檔 does.",
                                 "file");
    const QCommandLineOption print("print", "Print the report on the default printer.");
    p.addOptions(
        {root, user, cnt, pwStdin, from, to, dept, itemFrom, itemTo, lType, supp, winner, pdf, csv, print});
    p.process(app);

    const QString letter = p.positionalArguments().value(0).trimmed().toUpper();
    if (p.positionalArguments().size() != 1 || letter.size() != 1 || letter < "A" || letter > "G") {
        say("name one report: A, B, C, D, E, F or G (see --help)");
        return 2;
    }
    if (p.isSet(root) == p.isSet(cnt)) {
        say("give either --root or --cnt");
        return 2;
    }
    if (p.isSet(user) && !p.isSet(root)) {
        say("--user goes with --root");
        return 2;
    }
    if (!p.isSet(pdf) && !p.isSet(csv) && !p.isSet(print)) {
        say("give --pdf, --csv or --print");
        return 2;
    }
    const QStringList supps = p.values(supp);
    if (supps.size() > 5) {
        say("at most five suppliers");
        return 2;
    }
    // Output paths before the program folder becomes the working folder.
    const QString pdfFile = p.isSet(pdf) ? QFileInfo(p.value(pdf)).absoluteFilePath() : QString();
    const QString csvFile = p.isSet(csv) ? QFileInfo(p.value(csv)).absoluteFilePath() : QString();

    Globals& g = gv();
    // The connection goes before the application object does.
    struct CloseConnection {
        Globals& g;
        ~CloseConnection() { closeConnections(g); }
    } closeConnection{g};
    try {
        if (p.isSet(root)) {
            const InstallPaths paths(p.value(root));
            setProgramLocation(g, paths.program());
            InitGlobal(g);
            InitMsgDB(g);
            // The stored connection serves only a user the program itself would let in.
            const QString userId =
                p.isSet(user) ? p.value(user) : settings::get("VXMENU", "SignIn", "UserID");
            if (userId.trimmed().isEmpty()) {
                say("give --user: whose right to run the program is checked");
                return 2;
            }
            const RunRight right = checkRunRight(g, siteConnections(paths).menuCntStr, userId, g.programName);
            if (!right.allowed) {
                say(right.reason + "\r\n" + LocalMsg(g, "ProgStopRun"));
                return 4;
            }
            g.gvUserID = right.userId;
            g.gvGrpID = right.grpId;
            InitGCNT(g);
        } else {
            g.gvCntStr = withPassword(p.value(cnt), p.isSet(pwStdin));
            g.gvConn = std::make_unique<DbConnection>();
            g.gvConn->open(g.gvCntStr);
            SetDBType(g);
        }
    } catch (const StopProgram&) {
        return 2;
    } catch (const AppError& e) {
        say(maskPassword(e.description()));
        return 2;
    }

    // The fields as the window would hold them once each was left: checked, names filled in.
    CriteriaFields t;
    t.poDateB = p.value(from);
    t.poDateE = p.value(to);
    t.deptNo = p.value(dept);
    t.stkNoB = p.value(itemFrom);
    t.stkNoE = p.value(itemTo);
    t.lType = p.value(lType);
    for (int i = 0; i < supps.size(); ++i) t.suppNo[i] = supps[i];
    CriteriaChecks checks(g);
    struct Check {
        CriteriaField field;
        int index;
    };
    std::vector<Check> fields{{CriteriaField::PODateB, 0},
                              {CriteriaField::PODateE, 0},
                              {CriteriaField::DeptNo, 0},
                              {CriteriaField::STKNoB, 0},
                              {CriteriaField::STKNoE, 0}};
    for (int i = 0; i < 5; ++i) fields.push_back({CriteriaField::SuppNo, i});
    for (const Check& f : fields) {
        const CheckOutcome r = checks.checkField(f.field, f.index, t);
        if (!r.pass) {
            say(r.message);
            return 1;
        }
    }
    t.includeWinner = p.isSet(winner);
    const CriteriaValue c = parseCriteria(g, t);

    try {
        GridSnapshot grid;
        if (letter == "A") {
            const CheckOutcome dc = checks.DataCheck(c.dateBText, c.dateEText);
            if (!dc.pass) {
                say(dc.message);
                return 1;
            }
            if (!gridFor(g, c, grid)) return 1;
            if (grid.rows.empty()) {
                say("no item rows: nothing to print");
                return 1;
            }
        }
        frmPrintSign frm(g);
        PreviewTarget target(frm);
        const ReportOutcome r = reports::print(letter, g, c, grid, target);
        for (const StepFailure& f : r.failures) ShowErrLog(g, f.proc, f.error);
        if (!r.built) {
            say(!r.message.isEmpty() ? r.message : r.status);
            return 1;
        }
        ReportDocument& doc = frm.vsp();
        if (!csvFile.isEmpty()) frm.fgList().writeCsv(csvFile);
        if (!pdfFile.isEmpty()) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(pdfFile);
            printReport(doc, printer, 1, doc.pageCount());
        }
        if (p.isSet(print)) printReport(doc, frm.printer(), 1, doc.pageCount());
        std::printf("%s: %d page(s), %d line(s)\n", qPrintable(frm.fvHeader), doc.pageCount(),
                    frm.fgList().rows());
    } catch (...) {
        WriteErrLog("spcq31-report " + letter);
        say(errorlog::fromException(std::current_exception()).description());
        return 2;
    }
    return 0;
}
