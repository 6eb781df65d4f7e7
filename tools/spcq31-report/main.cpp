// spcq31-report: prints one of the reports A to F of SPCQ31 without a window, for scheduled jobs.
#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QPrinter>
#include <cstdio>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/reports.h"
#include "data/connection.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/reportspreview.h"
#include "platform/sysinfo.h"
#include "platform/twips.h"
#include "report/reportrender.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "support/commandline.h"
#include "support/installation.h"

namespace {
void say(const QString& text) {
    std::fprintf(stderr, "spcq31-report: %s\n", qPrintable(text));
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
    commandline::sayBoxes(say);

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
    const commandline::CriteriaOptions criteria;
    const QCommandLineOption winner("include-winner", "Report A: print the column 決標廠商 (含決標廠商).");
    const QCommandLineOption pdf("pdf", "Write the report as a PDF file.", "file");
    const QCommandLineOption csv("csv", "Write the report's lines as CSV, as the preview's 存檔 does.",
                                 "file");
    const QCommandLineOption print("print", "Print the report on the default printer.");
    criteria.addTo(p);
    p.addOptions({winner, pdf, csv, print});
    p.process(app);

    const QString letter = p.positionalArguments().value(0).trimmed().toUpper();
    if (p.positionalArguments().size() != 1 || letter.size() != 1 || letter < "A" || letter > "G") {
        say("name one report: A, B, C, D, E, F or G (see --help)");
        return 2;
    }
    if (const int status = commandline::checkUsage(p, criteria, say)) return status;
    if (!p.isSet(pdf) && !p.isSet(csv) && !p.isSet(print)) {
        say("give --pdf, --csv or --print");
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
    if (const int status = commandline::openDatabase(g, p, criteria, say)) return status;
    CriteriaValue c;
    if (const int status = commandline::checkedCriteria(g, p, criteria, c, say)) return status;
    c.includeWinner = p.isSet(winner);
    CriteriaChecks checks(g);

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
