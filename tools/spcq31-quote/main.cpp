// spcq31-quote: request sheets out to suppliers (rfq) and their answers read back into the quotation
// table (import), without a window: the same sheets, checks and one-transaction writes as the
// criteria page's buttons.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <cstdio>

#include "compare/criteria.h"
#include "platform/errorlog.h"
#include "platform/sysinfo.h"
#include "quotes/quoteintake.h"
#include "quotes/requestsheet.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "support/commandline.h"

namespace {
void say(const QString& text) {
    std::fprintf(stderr, "spcq31-quote: %s\n", qPrintable(text));
}

// Exit statuses as the help text gives them: 1 refused input, 2 other failures, 3 a conflict with
// another user's quotations. Success returns 0 directly.
constexpr int kRefused = 1, kFailed = 2, kConflict = 3;

// A column as a letter (A, B, ...) or a number from 1; -1 when not given, -2 when not understood.
int columnOption(const QString& text) {
    // Trimmed and upper-cased, so "b " and "B" read as the same column.
    const QString t = text.trimmed().toUpper();
    if (t.isEmpty()) return -1;
    bool ok = false;
    const int n = t.toInt(&ok);
    // A number counts from 1 and is turned into a 0-based index: "3" gives 2. "0" or "300" fall
    // outside 1..256 and give -2.
    if (ok) return n >= 1 && n <= 256 ? n - 1 : -2;
    int col = 0;
    for (const QChar c : t) {
        if (c < 'A' || c > 'Z') return -2;
        // Letters count as in spreadsheet headings: "AA" is 1*26+1 = 27, giving index 26. "IV" is
        // 9*26+22 = 256, giving 255, and "IW" (257) gives -2.
        col = col * 26 + (c.unicode() - 'A' + 1);
    }
    return col >= 1 && col <= 256 ? col - 1 : -2;
}
}  // namespace

// Every usage check runs before the database is opened. After the criteria are read, the command
// rfq writes request sheets, and import reads, checks and writes each answer file in turn.
int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("spcq31-quote");
    // Routes the message boxes of the shared routines to standard error through say.
    commandline::sayBoxes(say);

    QCommandLineParser p;
    p.setApplicationDescription(
        "Quotations of SPCQ31 (供應商比價作業) in from suppliers.\n"
        "  rfq --out DIR      writes a request sheet (詢價單, .xlsx and .csv) per supplier for the "
        "criteria's\n"
        "                     items: the entered suppliers (--supp), else every supplier.\n"
        "  import FILE...     reads the suppliers' answers, checks every row and writes each file's rows in\n"
        "                     one transaction (nothing with --dry-run); the criteria fill what a file does "
        "not\n"
        "                     say (its period, department, supplier).\n"
        "Exit status: 0 done; 1 refused input or a refused file (the program's own message); 2 other\n"
        "failures; 3 another user changed the same quotations or held them too long (nothing written);\n"
        "4 the program's rights check refuses the user (--root).");
    p.addHelpOption();
    p.addPositionalArgument("command", "rfq or import");
    p.addPositionalArgument("files", "import: the answers (.xlsx or .csv)", "[FILE...]");
    // The shared criteria options: they are added to the parser and then read by checkUsage,
    // openDatabase and checkedCriteria.
    const commandline::CriteriaOptions criteria;
    const QCommandLineOption out("out", "rfq: the folder of the request sheets.", "DIR");
    const QCommandLineOption replyBy("reply-by", "rfq: the reply-by date on the sheets (default: in 7 days).",
                                     "YYYY/MM/DD");
    const QCommandLineOption dryRun("dry-run", "import: check and count only; write nothing.");
    const QCommandLineOption refused("refused",
                                     "import: write the refused rows, with their reasons, to this file "
                                     "(.xlsx or .csv) in the request's layout; with several files, the "
                                     "file's name is put before it.",
                                     "FILE");
    const QCommandLineOption codeCol("code-col", "import: the column of the item code (A or 1).", "COL");
    const QCommandLineOption priceCol("price-col", "import: the column of the price.", "COL");
    const QCommandLineOption remarkCol("remark-col", "import: the column of the remark.", "COL");
    const QCommandLineOption firstRow("first-row", "import: the first row of quotations (from 1).", "N");
    criteria.addTo(p);
    p.addOptions({out, replyBy, dryRun, refused, codeCol, priceCol, remarkCol, firstRow});
    p.process(app);

    const QStringList args = p.positionalArguments();
    // value(0) is empty when no positional argument is given, so a missing command is refused like
    // an unknown one.
    const QString command = args.value(0);
    if (command != QLatin1String("rfq") && command != QLatin1String("import")) {
        say("give rfq or import");
        // Usage errors exit with kFailed (2), not kRefused.
        return kFailed;
    }
    if (command == QLatin1String("rfq") && !p.isSet(out)) {
        say("rfq needs --out DIR");
        return kFailed;
    }
    // args[0] is the command itself, so import needs at least two positional arguments.
    if (command == QLatin1String("import") && args.size() < 2) {
        say("import needs at least one FILE");
        return kFailed;
    }
    quotes::Columns columns;
    columns.code = columnOption(p.value(codeCol));
    columns.price = columnOption(p.value(priceCol));
    columns.remark = columnOption(p.value(remarkCol));
    // The option counts rows from 1 and the index from 0; when it is unset, reading starts at row
    // 0. "0" or a non-number gives -1 through toInt and is refused below.
    columns.firstRow = p.isSet(firstRow) ? p.value(firstRow).toInt() - 1 : 0;
    // Code and price columns must be given together or not at all. The remark column may be given
    // alone.
    if (columns.code == -2 || columns.price == -2 || columns.remark == -2 || columns.firstRow < 0 ||
        (p.isSet(codeCol) != p.isSet(priceCol))) {
        say("--code-col and --price-col go together; columns are letters or numbers from 1");
        return kFailed;
    }
    if (const int status = commandline::checkUsage(p, criteria, say)) return status;

    Globals& g = gv();
    // Closes the connection on every return that follows, including the early refusals.
    const commandline::ConnectionGuard closeConnection{g};
    if (const int status = commandline::openDatabase(g, p, criteria, say)) return status;
    CriteriaValue c;
    if (const int status = commandline::checkedCriteria(g, p, criteria, c, say)) return status;
    // When the program's user id is empty, the USER environment variable names the writer.
    const QString userId = !g.gvUserID.isEmpty() ? g.gvUserID : qEnvironmentVariable("USER");

    try {
        if (command == QLatin1String("rfq")) {
            const CheckOutcome dates = CriteriaChecks(g).DataCheck(c.dateBText, c.dateEText);
            // A period that DataCheck passes is still refused when either date did not parse; then
            // the "enter the period" message is shown.
            if (!dates.pass || !c.dateB.isValid() || !c.dateE.isValid()) {
                say(dates.pass ? QStringLiteral("請輸入報價期間") : dates.message);
                return kRefused;
            }
            if (c.deptNo.isEmpty()) {
                say(QStringLiteral("請輸入部門別:詢價單是給一個部門的"));
                return kRefused;
            }
            const QString folder = p.value(out);
            if (!QDir(folder).exists() && !QDir().mkpath(folder)) {
                say(QStringLiteral("無法建立資料夾: ") + folder);
                return kFailed;
            }
            // The default reply-by date is today plus 7 days in yyyy/MM/dd. A given value is put
            // on the sheets as typed.
            const QString reply =
                p.isSet(replyBy) ? p.value(replyBy)
                                 : QDate::currentDate().addDays(7).toString(QStringLiteral("yyyy/MM/dd"));
            const requestsheet::RequestRun r = requestsheet::makeRequests(g, g.conn(), c, folder, reply);
            if (r.items == 0 && r.sheets > 0) say(QStringLiteral("沒有符合條件的物料"));
            std::printf("%s\n", qPrintable(QStringLiteral("%1 張詢價單, 每張 %2 項物料, 寫入 %3")
                                               .arg(r.sheets)
                                               .arg(r.sheets ? r.items / r.sheets : 0)
                                               .arg(folder)));
            return 0;
        }

        // The criteria fill the identity a file leaves out. Only the first entered supplier is
        // used.
        quotes::Identity given;
        given.dateB = c.storedB();
        given.dateE = c.storedE();
        given.deptNo = c.deptNo;
        given.suppNo = c.suppNo[0];
        int status = 0;
        // Each file gets its own QuoteIntake, so a refused file does not stop the files after it.
        for (int i = 1; i < args.size(); ++i) {
            const QString file = args[i];
            quotes::QuoteIntake intake(g);
            try {
                intake.read(file, given, columns);
                intake.check(g.conn());
            } catch (const quotes::FileRefused& e) {
                say(file + ": " + e.description());
                status = kRefused;
                continue;
            }
            quotes::IntakeCounts n = intake.counts();
            // Writes only when it is not a dry run and some row is added or changed. The counts
            // write returns replace the checked counts in the printed line.
            if (!p.isSet(dryRun) && n.added + n.changed > 0) n = intake.write(g.conn(), userId);
            std::printf("%s\n",
                        qPrintable(QStringLiteral("%1: 新增 %2, 變更 %3, 未變更 %4, 空白 %5, 拒絕 %6%7")
                                       .arg(file)
                                       .arg(n.added)
                                       .arg(n.changed)
                                       .arg(n.unchanged)
                                       .arg(n.empty)
                                       .arg(n.refused)
                                       .arg(p.isSet(dryRun) ? QStringLiteral(" (未寫入)") : QString())));
            for (const quotes::IntakeLine& l : intake.lines())
                if (l.status == quotes::LineStatus::Refused)
                    std::printf(
                        "%s\n",
                        qPrintable(QStringLiteral("  第 %1 列 %2: %3").arg(l.fileRow).arg(l.code, l.reason)));
            if (p.isSet(refused) && n.refused > 0) {
                QString target = p.value(refused);
                // With several files, the refused-rows file goes to the same folder with the
                // answer file's base name and "_" in front: a.xlsx with --refused out/bad.csv
                // gives out/a_bad.csv.
                if (args.size() > 2) {
                    const QFileInfo t(target);
                    target = t.dir().filePath(QFileInfo(file).completeBaseName() + "_" + t.fileName());
                }
                intake.writeRefused(target);
            }
            // Refused rows set status 1 only when no earlier file has set a status.
            if (n.refused > 0 && status == 0) status = kRefused;
        }
        return status;
    } catch (...) {
        const AppError e = errorlog::fromException(std::current_exception());
        WriteErrLog(QStringLiteral("spcq31-quote"));
        say(e.description());
        // A lock timeout, or the message that another user changed the quotations, exits with 3;
        // every other fault exits with 2.
        return e.number() == QString::number(locking::kLockTimeout) ||
                       e.description().contains(QStringLiteral("其他使用者已變更"))
                   ? kConflict
                   : kFailed;
    }
}
