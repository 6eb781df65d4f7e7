// spcq31-report: prints or writes one of the reports A to G of SPCQ31 without a window, for
// scheduled jobs: PDF, CSV and spreadsheet files are made from the report value, as the preview's
// 存檔 makes them.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPrinter>
#include <algorithm>
#include <cstdio>
#include <optional>

#include "compare/columnsizing.h"
#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/reports.h"
#include "data/connection.h"
#include "platform/apperror.h"
#include "platform/atomicfile.h"
#include "platform/sysinfo.h"
#include "platform/textwidth.h"
#include "platform/twips.h"
#include "report/report.h"
#include "report/reportoutput.h"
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
// False with the exit status in `failure` after telling why.
bool gridFor(Globals& g, const CriteriaValue& c, GridSnapshot& out, int& failure) {
    Comparison cmp(g);
    TextWidthCache widths(layoutFont(QStringLiteral("新細明體"), 12));
    QString status;
    cmp.setStatus([&status](const QString& m) { status = m; });
    // "顯示所有的廠商" is checked when the window opens.
    const bool cancel = cmp.build(c, true);
    if (const AppError* fault = cmp.readFault()) {
        for (const StepFailure& f : cmp.failures()) WriteErrLog(f.proc, f.error);
        say(fault->told());
        failure = commandline::statusOf(*fault);
        return false;
    }
    for (const StepFailure& f : cmp.failures()) ShowErrLog(g, f.proc, f.error);
    if (cancel) {
        say(status);
        failure = commandline::status::Refused;
        return false;
    }
    // Sized as the grid page sizes them once a build laid out a grid.
    out = snapshotOf(
        cmp, cmp.built() ? contentWidths(cmp, [&widths](const QString& s) { return widths.cellTwips(s); })
                         : std::vector<int>{});
    // The grid view shows whole pixels.
    for (int& w : out.widthTwips) w = toTwips(tw(w));
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    if (!displayAvailable()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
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
        "Each file is written whole or not at all: a file is replaced only when its new content is "
        "complete,\n"
        "and a target that is not a regular file (a device, a FIFO, a folder) is refused.\n"
        "Dates are typed as in the program (its Calendar form, e.g. 2024/02/01). Missing or refused "
        "criteria\n"
        "give the program's own message and exit status 1; a wait for another user's lock that ended exits\n"
        "with 3; a user the program's rights check refuses (--root) with 4; other failures with 2.");
    p.addHelpOption();
    p.addPositionalArgument("report", "A, B, C, D, E, F or G");
    const commandline::CriteriaOptions criteria;
    const QCommandLineOption winner("include-winner", "Report A: print the column 決標廠商 (含決標廠商).");
    const QCommandLineOption pdf("pdf", "Write the report as a PDF file (- for standard output).", "file");
    const QCommandLineOption csv(
        "csv", "Write the report's lines as CSV, as the preview's 存檔 does (- for standard output).",
        "file");
    const QCommandLineOption xlsx("xlsx",
                                  "Write the report as a spreadsheet (.xlsx): the CSV's rows with numbers as "
                                  "numbers, the heads frozen and filterable, set up for printing (- for "
                                  "standard output).",
                                  "file");
    const QCommandLineOption print("print", "Print the report on the default printer.");
    criteria.addTo(p);
    p.addOptions({winner, pdf, csv, xlsx, print});
    p.process(app);

    const QString letter = p.positionalArguments().value(0).trimmed().toUpper();
    if (p.positionalArguments().size() != 1 || letter.size() != 1 || letter < "A" || letter > "G") {
        say("name one report: A, B, C, D, E, F or G (see --help)");
        return 2;
    }
    if (const int status = commandline::checkUsage(p, criteria, say)) return status;
    if (!p.isSet(pdf) && !p.isSet(csv) && !p.isSet(xlsx) && !p.isSet(print)) {
        say("give --pdf, --csv, --xlsx or --print");
        return 2;
    }
    // Output paths before the program folder becomes the working folder; "-" is standard output.
    const auto pathOf = [&p](const QCommandLineOption& o) {
        if (!p.isSet(o)) return QString();
        const QString v = p.value(o);
        return v == QLatin1String("-") ? v : QFileInfo(v).absoluteFilePath();
    };
    const QString pdfFile = pathOf(pdf), csvFile = pathOf(csv), xlsxFile = pathOf(xlsx);
    const int toStdout = int(pdfFile == "-") + int(csvFile == "-") + int(xlsxFile == "-");
    if (toStdout > 1) {
        say("只有一項輸出可以寫到標準輸出(-)");
        return 2;
    }
    // A target refused before the report is read, not after.
    for (const QString& file : {pdfFile, csvFile, xlsxFile}) {
        try {
            if (!file.isEmpty()) AtomicFile::checkTarget(file);
        } catch (const AppError& e) {
            say(e.description());
            return 2;
        }
    }

    Globals& g = gv();
    const commandline::ConnectionGuard closeConnection{g};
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
            if (int failure = 0; !gridFor(g, c, grid, failure)) return failure;
            if (grid.rows.empty()) {
                say("no item rows: nothing to print");
                return 1;
            }
        }
        Report report;
        // Laid out on the paper of the default printer, as the preview lays it out.
        report.setPaperSize(defaultPaperTwips());
        // The spreadsheet is written while the rows are read.
        std::optional<XlsxReportWriter> xlsx;
        if (!xlsxFile.isEmpty()) {
            xlsx.emplace(report, xlsxFile);
            report.setFollower([&xlsx] { xlsx->catchUp(); });
        }
        const ReportOutcome r = reports::print(letter, g, c, grid, report);
        // A read that failed (report G's grid) is the fault it was, not an empty report.
        int failure = 0;
        for (const StepFailure& f : r.failures) {
            WriteErrLog(f.proc, f.error);
            say(f.error.told());
            failure = std::max(failure, commandline::statusOf(f.error));
        }
        if (!r.built) {
            if (failure) return failure;
            say(!r.message.isEmpty() ? r.message : r.status);
            return commandline::status::Refused;
        }
        if (!csvFile.isEmpty()) writeCsv(report, csvFile);
        if (xlsx) xlsx->finish();
        ReportDocument doc;
        writeDocument(report, doc);
        if (!pdfFile.isEmpty()) writeReportPdf(doc, pdfFile, report.title(), 1, doc.pageCount());
        if (p.isSet(print)) {
            QPrinter printer(QPrinter::HighResolution);
            printer.setDocName(report.title());
            printReport(doc, printer, 1, doc.pageCount());
        }
        // Standard output holds the file alone when one goes there.
        std::fprintf(toStdout ? stderr : stdout, "%s: %d page(s), %d line(s)\n", qPrintable(report.title()),
                     doc.pageCount(), csvRows(report).rows());
    } catch (...) {
        return commandline::failed("spcq31-report " + letter,
                                   errorlog::fromException(std::current_exception()), say);
    }
    return 0;
}
