// spcq31-decide: decides a period's quotations without a window, for scheduled lowest-price awards:
// the grid of the criteria is built as the program builds it, decided, saved under the same locks
// and checks, and a warehouse's decisions copied to its departments.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/exportbystock.h"
#include "data/awardaudit.h"
#include "data/awardreasons.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "platform/errorlog.h"
#include "platform/sysinfo.h"
#include "startup/connectdb.h"
#include "startup/globals.h"
#include "support/commandline.h"

namespace {
// Every message goes to stderr under the tool's name, so stdout carries only results: the verify
// report, the saved counts and the export message. The same function is handed to the commandline
// helpers as their message sink.
void say(const QString& text) {
    std::fprintf(stderr, "spcq31-decide: %s\n", qPrintable(text));
}

using namespace commandline::status;
// The exit statuses come from the shared commandline set, so this tool returns the same numbers
// its help text lists; only kLogDisagrees is its own.
constexpr int kRefused = Refused, kFailed = Failed, kConflict = Conflict;
// With --verify-log: the award log does not agree with itself or with the decisions.
constexpr int kLogDisagrees = 5;

// Renders a winner for the verify report: a placeholder when no supplier is named, the bare
// supplier code when the price is null, else the code followed by the price as a plain number.
QString winnerText(const awardlog::Winner& w) {
    if (w.suppNo.isEmpty()) return QStringLiteral("(無)");
    return w.price.isNull() ? w.suppNo : w.suppNo + " " + plainNumber(numericValue(w.price));
}

// --verify-log: the chain of the whole log, and the records of the criteria (every period without
// --from) replayed against the decisions.
int verifyLog(Globals& g, const CriteriaValue* c) {
    // With no criteria the whole log is replayed, so the period bounds and department go in as
    // empty strings; otherwise the stored forms of the begin and end dates and the department
    // limit the replay.
    const awardaudit::Verdict v = awardaudit::verify(g, g.conn(), c ? c->storedB() : QString(),
                                                     c ? c->storedE() : QString(), c ? c->deptNo : QString());
    // Only one of these three lines prints: an unguarded database has no hash chain, so the
    // broken-link and intact-chain lines appear only when it is guarded.
    if (!v.guarded)
        std::printf(
            "%s\n",
            qPrintable(QStringLiteral(
                "決標紀錄未受資料庫保護: 本資料庫未安裝 audit 結構, 紀錄由程式自行寫入, 無雜湊鏈可檢查")));
    else if (v.brokenAt != 0)
        std::printf("%s\n",
                    qPrintable(QStringLiteral("雜湊鏈斷於第 %1 筆紀錄: 此筆或其前一筆紀錄已被更動 (共 %2 筆)")
                                   .arg(v.brokenAt)
                                   .arg(v.records)));
    else
        std::printf("%s\n", qPrintable(QStringLiteral("雜湊鏈完整: 共 %1 筆紀錄").arg(v.records)));
    // Unexplained items are printed whatever the chain's state; a nonzero logNo names the record
    // before which a change was made that the log never recorded.
    for (const awardaudit::Unexplained& u : v.unexplained) {
        QString line =
            QStringLiteral("紀錄無法說明: %1~%2 %3 %4 紀錄為 %5, 報價單為 %6")
                .arg(u.dateB, u.dateE, u.deptNo, u.stkNo, winnerText(u.logged), winnerText(u.standing));
        if (u.logNo != 0) line += QStringLiteral(" (第 %1 筆紀錄之前有未記錄的變更)").arg(u.logNo);
        std::printf("%s\n", qPrintable(line));
    }
    // The agreement line needs all three conditions at once, while the exit status is taken from
    // v.agrees().
    if (v.guarded && v.brokenAt == 0 && v.unexplained.empty())
        std::printf("%s\n", qPrintable(QStringLiteral("決標紀錄與報價單決標一致")));
    return v.agrees() ? 0 : kLogDisagrees;
}

// The grid column of a supplier code, 0 when the grid has none.
int columnOf(const DataContext& ctx, const Comparison& cmp, const QString& code) {
    // Both the given code and each column's code go through the same codecase::key, so the match
    // follows whatever that key treats as equal. The first matching column wins, and a listNo that
    // is not a number gives 0, the same as no match.
    const QString key = codecase::key(ctx, code);
    for (const SupplierColumn& s : cmp.supplierColumns())
        if (codecase::key(ctx, s.code) == key) return s.listNo.toInt();
    return 0;
}

// `--choose ITEM=SUPPLIER`, `--clear ITEM` and `--auto` on the built grid; false after saying why.
// `reason` and `note` go with every item `--choose` names.
bool decide(const DataContext& ctx, Comparison& cmp, bool autoSelect, const QStringList& choices,
            const QStringList& clears, const QString& reason, const QString& note) {
    // Auto selection runs first, so the --choose and --clear applied after it override its pick
    // for the items they name.
    if (autoSelect) cmp.autoSelect();
    for (const QString& choice : choices) {
        // Splits at the first '=', so a supplier part may itself contain '='. With no '=' eq is
        // -1, and the choice is refused below.
        const qsizetype eq = choice.indexOf('=');
        const QString item = choice.left(eq).trimmed(),
                      supp = eq < 0 ? QString() : choice.mid(eq + 1).trimmed();
        if (eq < 0 || item.isEmpty() || supp.isEmpty()) {
            say("--choose takes ITEM=SUPPLIER: " + choice);
            return false;
        }
        // rowOfCode gives 0 for an item the grid lacks.
        const int row = cmp.rowOfCode(item);
        if (row == 0) {
            say(QStringLiteral("比價資料中沒有此物料: ") + item);
            return false;
        }
        const int col = columnOf(ctx, cmp, supp);
        // A column can exist without a quotation on this item's row. A rowNumber of 0 or less
        // means there is none, and the choice is refused like an unknown supplier.
        if (col == 0 || cmp.rowNumber(row, col) <= 0) {
            say(QStringLiteral("此廠商沒有該物料的報價: ") + item + "=" + supp);
            return false;
        }
        // The predicate limits chooseColumn to this one row, so the column's other items keep
        // their decisions.
        cmp.chooseColumn(col, [row](int r) { return r == row; });
        // A note given without a reason is not attached here.
        if (!reason.isEmpty()) cmp.setReason(row, reason, note);
    }
    // Clears run after every choice, so an item both chosen and cleared ends up cleared. Any
    // failure returns false at once; the grid is then left part-changed in memory, but main
    // returns without saving it.
    for (const QString& item : clears) {
        const int row = cmp.rowOfCode(item.trimmed());
        if (row == 0) {
            say(QStringLiteral("比價資料中沒有此物料: ") + item);
            return false;
        }
        cmp.clearRows([row](int r) { return r == row; });
    }
    return true;
}
}  // namespace

int main(int argc, char** argv) {
    // It holds the database password.
    sysinfo::disableCoreDumps();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("spcq31-decide");
    commandline::sayBoxes(say);

    QCommandLineParser p;
    p.setApplicationDescription(
        "Decides quotations of SPCQ31 (供應商比價作業) without a window. The grid of the criteria is built "
        "as\n"
        "the program builds it (page 設定報價), then --auto, --choose and --clear decide it, the decisions "
        "are\n"
        "saved as 存檔 saves them, and --export-stock copies a warehouse's decisions to its departments.\n"
        "Each item keeps one winner per department. --verify-log checks the award log instead. Exit status:\n"
        "0 done; 1 refused input (the program's own message); 2 other failures; 3 another user changed the\n"
        "same decisions, or a wait for another user's lock ended (nothing was written); 4 the program's\n"
        "rights check refuses the user (--root); 5 (with --verify-log) the award log does not agree with\n"
        "itself or with the decisions, or the database does not keep it.");
    p.addHelpOption();
    const commandline::CriteriaOptions criteria;
    const QCommandLineOption autoOpt("auto",
                                     "自動決價: the lowest price of every item wins (leftmost on ties).");
    const QCommandLineOption choose("choose", "Choose SUPPLIER for ITEM; repeatable.", "ITEM=SUPPLIER");
    const QCommandLineOption clear("clear", "清除設定: take the decision off ITEM; repeatable.", "ITEM");
    const QCommandLineOption reasonOpt(
        "reason",
        "The reason for the items --choose names, kept in the award log: a code or text of the site's "
        "list (交期, 品質, 付款條件, 原供應商/相容性, 其他). Where the site requires reasons, an item "
        "awarded above its lowest real price is not saved without one.",
        "REASON");
    const QCommandLineOption noteOpt("note", "A free note beside the reason.", "TEXT");
    const QCommandLineOption exportStock(
        "export-stock",
        "展開倉庫別報價單: copy warehouse N's decisions of the period to its "
        "departments, after the decisions above are saved.",
        "N");
    const QCommandLineOption verifyOpt(
        "verify-log",
        "Check the award log: recompute the hash chain of every record and replay the records of the "
        "period (--from/--to, --dept; the whole log without them) against the decisions in SUPP_PO. Prints "
        "the first broken link and every item and department the log does not explain.");
    criteria.addTo(p);
    p.addOptions({autoOpt, choose, clear, reasonOpt, noteOpt, exportStock, verifyOpt});
    p.process(app);

    // Each helper returns 0 to go on. Any other value is the exit status, and main returns it at
    // once.
    if (const int status = commandline::checkUsage(p, criteria, say)) return status;
    // deciding covers the three options that change the grid; --verify-log must come without them
    // and without --export-stock.
    const bool deciding = p.isSet(autoOpt) || p.isSet(choose) || p.isSet(clear);
    if (!deciding && !p.isSet(exportStock) && !p.isSet(verifyOpt)) {
        say("give --auto, --choose, --clear, --export-stock or --verify-log");
        return kFailed;
    }
    if (p.isSet(verifyOpt) && (deciding || p.isSet(exportStock))) {
        say("--verify-log goes alone");
        return kFailed;
    }

    Globals& g = gv();
    // The guard is made before the database opens, so it lives until every later return.
    const commandline::ConnectionGuard closeConnection{g};
    if (const int status = commandline::openDatabase(g, p, criteria, say)) return status;
    CriteriaValue c;
    if (const int status = commandline::checkedCriteria(g, p, criteria, c, say)) return status;
    // With neither --from nor --to, the whole log is verified (null criteria) and main returns
    // before the period's dates are checked. Errors here are written to the error log and end with
    // kFailed.
    if (p.isSet(verifyOpt) && !p.isSet(criteria.from) && !p.isSet(criteria.to)) {
        try {
            return verifyLog(g, nullptr);
        } catch (...) {
            const AppError e = errorlog::fromException(std::current_exception());
            WriteErrLog(QStringLiteral("spcq31-decide"));
            say(e.description());
            return kFailed;
        }
    }
    // The dates are checked before anything is read or written; a refusal exits with kRefused.
    const CheckOutcome dates = CriteriaChecks(g).DataCheck(c.dateBText, c.dateEText);
    if (!dates.pass) {
        say(dates.message);
        return kRefused;
    }

    // The award log names the login (the database's, else the system's) and beside it the user the
    // rights check let in (--root); with --cnt there is no such user.
    const QString userId = g.gvUserID;
    try {
        if (p.isSet(verifyOpt)) return verifyLog(g, &c);
        QString reason;
        if (p.isSet(reasonOpt)) {
            // The user's value is matched against the site's list, and the list's text is what
            // gets saved, not the typed value. On a miss, every code and text of the list is
            // shown.
            const std::vector<awardreasons::Reason> list = awardreasons::read(g);
            const awardreasons::Reason* r = awardreasons::find(list, p.value(reasonOpt));
            if (!r) {
                QStringList names;
                for (const awardreasons::Reason& x : list) names << x.code + " " + x.text;
                say(QStringLiteral("沒有此決標原因: ") + p.value(reasonOpt) + " (" + names.join(", ") + ")");
                return kRefused;
            }
            reason = r->text;
        }
        // The warehouse is checked as the window checks its field, before anything is written.
        QString stockNo;
        // The warehouse is checked before the grid is saved, so a bad --export-stock refuses the
        // whole run with nothing written. A blank number can pass checkStock, which is why it is
        // refused separately with its own message.
        if (p.isSet(exportStock)) {
            CriteriaFields stock;
            stock.stockNo = p.value(exportStock);
            const CheckOutcome w = CriteriaChecks(g).checkStock(stock);
            if (!w.pass || stock.stockNo.trimmed().isEmpty()) {
                say(w.pass ? QStringLiteral("無此倉庫別") : w.message);
                return kRefused;
            }
            stockNo = stock.stockNo;
        }
        const QString note = p.value(noteOpt).trimmed();
        // tooLong returns a message when the reason or the note is over its limit, and an empty
        // string otherwise; this is checked before the grid is built.
        if (const QString refused = awardreasons::tooLong(reason, note); !refused.isEmpty()) {
            say(refused + " (--reason, --note)");
            return kRefused;
        }
        if (deciding) {
            Comparison cmp(g);
            cmp.setUser(userId);
            cmp.setLoggedAs(awardlog::How::Tool);
            QString status;
            cmp.setStatus([&status](const QString& m) { status = m; });
            // build's result is a cancel flag, and the status callback keeps only the last
            // message, which explains a cancelled or empty build.
            const bool cancel = cmp.build(c, true);
            // A read that failed is the fault it was, never a grid without items.
            if (const AppError* fault = cmp.readFault()) {
                for (const StepFailure& f : cmp.failures()) WriteErrLog(f.proc, f.error);
                say(fault->told());
                return commandline::statusOf(*fault);
            }
            for (const StepFailure& f : cmp.failures()) ShowErrLog(g, f.proc, f.error);
            // A cancelled build is refused input (1); a grid that simply did not build is a
            // failure (2).
            if (cancel || !cmp.built()) {
                say(!status.isEmpty() ? status : QStringLiteral("沒有報價資料"));
                return cancel ? kRefused : kFailed;
            }
            if (!decide(g, cmp, p.isSet(autoOpt), p.values(choose), p.values(clear), reason, note))
                return kRefused;
            // save may throw SaveConflict or ReasonMissing, which the handlers below turn into
            // statuses 3 and 1.
            const Comparison::SaveResult r = cmp.save(g.conn());
            std::printf("%s\n",
                        qPrintable(QStringLiteral("%1 項已決標, %2 筆已寫入").arg(r.items).arg(r.rows)));
        }
        if (p.isSet(exportStock)) {
            // The warehouse joins the criteria only now, so the grid above was built without it.
            // The export runs after the save and copies the decisions just written.
            c.stockNo = stockNo;
            ExportByStock exporter(g);
            exporter.setUser(userId);
            const ExportByStockResult r = exporter.run(c, {}, {}, QStringLiteral("spcq31-decide"));
            const QString text = r.message();
            // Three outcomes are errors. NoDepartments and NoWarehouse are refused input, while
            // Failed becomes kConflict when it ended on a lock wait and kFailed otherwise.
            if (r.outcome == ExportByStockResult::Outcome::Failed ||
                r.outcome == ExportByStockResult::Outcome::NoDepartments ||
                r.outcome == ExportByStockResult::Outcome::NoWarehouse) {
                say(text);
                if (r.outcome != ExportByStockResult::Outcome::Failed) return kRefused;
                return r.fault == DbFault::LockWait ? kConflict : kFailed;
            }
            // An empty message on success means there was nothing to copy, so a default line is
            // printed.
            std::printf("%s\n", qPrintable(text.isEmpty() ? QStringLiteral("沒有可展開的決標資料") : text));
        }
    } catch (const SaveConflict& e) {
        say(e.description());
        return kConflict;
    } catch (const ReasonMissing& e) {
        say(e.description() + " (--reason)");
        return kRefused;
    } catch (...) {
        // commandline::failed turns any other exception into its exit status after reporting it.
        return commandline::failed(QStringLiteral("spcq31-decide"),
                                   errorlog::fromException(std::current_exception()), say);
    }
    return 0;
}
