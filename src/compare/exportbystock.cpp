#include "compare/exportbystock.h"

#include <QSet>
#include <algorithm>
#include <optional>
#include <vector>

#include "data/awardlog.h"
#include "data/besideread.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/exportqueries.h"
#include "data/supppo.h"
#include "platform/errorlog.h"

namespace {
using Outcome = ExportByStockResult::Outcome;

// The transaction cannot go on: the connection is gone or the server refused to undo one copy.
struct RunBroken {
    AppError error;
};

// Copies the database refused, by cause (the error's text).
struct Refusals {
    struct Cause {
        AppError first;
        QString firstCopy;  // PONo and department of the first copy refused for it
        int count = 0;
    };
    std::vector<Cause> causes;
    int total = 0;

    void add(const AppError& e, const QString& copy) {
        ++total;
        for (Cause& c : causes)
            if (c.first.number() == e.number() && c.first.description() == e.description()) {
                ++c.count;
                return;
            }
        causes.push_back({e, copy, 1});
    }
    // One record per cause, with how many copies it refused.
    static AppError logged(const Cause& c) {
        return AppError(
            c.first.number(),
            c.first.description() + QStringLiteral("(共 %1 筆,第一筆 %2)").arg(c.count).arg(c.firstCopy));
    }
};

// Every copy was refused, all for one cause: the run is undone.
struct AllRefused {
    Refusals::Cause cause;
};

quotationsql::ExportScope scopeOf(const DataContext& ctx, const CriteriaValue& c) {
    return exportwrites::scope(ctx, c, ExportByStock::exportMark(c.stockNo));
}

// The warehouse's departments but its own, into `r`.
void readTargets(DataContext& ctx, DbConnection& db, const CriteriaValue& c,
                 const quotationsql::ExportScope& s, ExportByStockResult& r) {
    for (const exportwrites::Department& d : exportwrites::departments(db, ctx, c.stockNo)) {
        // The warehouse's own department is the source, never a target: its copies would become
        // source rows of the next run.
        if (d.code.isEmpty() || codecase::key(ctx, d.code) == codecase::key(ctx, s.stockDept)) continue;
        r.departments << d.code;
        r.departmentNames << d.name;
    }
}

// The chosen items of the warehouse's department, and its departments but its own.
void readPlan(DataContext& ctx, DbConnection& db, const CriteriaValue& c, const quotationsql::ExportScope& s,
              ExportByStockResult& r) {
    r.items = exportwrites::sourceCount(db, ctx, s);
    if (r.items == 0) return;
    readTargets(ctx, db, c, s, r);
    r.outcome = r.departments.isEmpty() ? Outcome::NoDepartments : Outcome::Ready;
}

// A department's item as the statements that clear other winners may match it: by the code-case
// rule, with what a copy turns into blanks (commas, line breaks) as blanks, so that a source's item
// and its copy's have one key.
QString itemKey(const DataContext& ctx, const awardlog::Standing& s) {
    QString item = s.stkNo;
    for (QChar& ch : item)
        if (ch == ',' || ch == '\r' || ch == '\n') ch = ' ';
    return codecase::key(ctx, s.deptNo) + QChar(0x1f) + codecase::key(ctx, item);
}

void failed(DataContext& ctx, ExportByStockResult& r, const AppError& e) {
    r.outcome = Outcome::Failed;
    r.reason = e.told();
    r.fault = e.fault() != DbFault::None || e.number() != QString::number(locking::kLockTimeout)
                  ? e.fault()
                  : DbFault::LockWait;
    r.inserted = r.skipped = r.cleared = r.departmentsWritten = r.logged = 0;
    r.connectionLost = locking::isConnectionLost(ctx);
}

// The copy of a source row as ADD_SUPP_PO writes it: texts as text (NULL as ""), numbers as the
// leading number of their text; the department and PONo are set per department.
SUPP_PO_ROW copyOf(const SUPP_PO_ROW& src, const QString& mark) {
    SUPP_PO_ROW row;
    row.PONo = fieldText(src.PONo);
    row.PODateB = src.PODateB;
    row.PODateE = src.PODateE;
    for (auto [to, from] : {std::pair{&row.SuppNo, &src.SuppNo},
                            {&row.STKNo, &src.STKNo},
                            {&row.BestBuy, &src.BestBuy},
                            {&row.POFlag, &src.POFlag},
                            {&row.Remark, &src.Remark}})
        *to = fieldText(*from);
    row.POPrice = numericValue(src.POPrice);
    row.PONum = numericValue(src.PONum);
    row.USERID = mark;
    return row;
}

QString suffixOf(int position) {
    return QString::number(position + 1).rightJustified(2, '0');
}
}  // namespace

QString ExportByStockResult::question() const {
    QStringList list;
    for (int i = 0; i < departments.size(); ++i)
        list << (departmentNames.value(i).isEmpty() ? departments[i]
                                                    : departments[i] + " " + departmentNames[i]);
    return QStringLiteral(
               "倉庫別 %1 的 %2 項決標資料將複製到以下 %3 "
               "個部門,並取代各部門本期相同物料的決標:\n%4\n確定要展開嗎?")
        .arg(warehouse)
        .arg(items)
        .arg(departments.size())
        .arg(list.join(QStringLiteral("、")));
}

QString ExportByStockResult::message() const {
    switch (outcome) {
        case Outcome::NoWarehouse:
            return QStringLiteral("請指定倉庫別");
        case Outcome::Nothing:
        case Outcome::Ready:
            return {};
        case Outcome::NoDepartments:
            return QStringLiteral("沒有符合指定倉庫別的部門");
        case Outcome::Done: {
            QString text =
                QStringLiteral("展開完成,共 %1 筆複製到 %2 個部門").arg(inserted).arg(departmentsWritten);
            if (cleared > 0) text += QStringLiteral(",取代原有決標 %1 筆").arg(cleared);
            if (skipped > 0) text += QStringLiteral(",但有 %1 筆複製失敗已略過(%2)").arg(skipped).arg(reason);
            return text;
        }
        case Outcome::Failed:
            if (connectionLost) return QStringLiteral("與資料庫的連線中斷,展開未完成,資料庫未作任何變更");
            return QStringLiteral("展開未完成,資料已還原為展開前的狀態") +
                   (reason.isEmpty() ? QString() : "(" + reason + ")");
    }
    return {};
}

QString ExportByStock::nothingLeftText() {
    return QStringLiteral("倉庫別部門本期已沒有決標資料,未展開");
}

ExportByStockResult ExportByStock::plan(const CriteriaValue& c, const QString& procName) {
    ExportByStockResult result;
    result.warehouse = c.stockNo;
    if (c.stockNo.isEmpty()) {
        result.outcome = Outcome::NoWarehouse;
        return result;
    }
    try {
        readPlan(ctx_, ctx_.conn(), c, scopeOf(ctx_, c), result);
    } catch (...) {
        const AppError e = errorlog::fromException(std::current_exception());
        errorlog::write(ctx_.gvErrFile, procName, e);
        failed(ctx_, result, e);
    }
    return result;
}

ExportByStockResult ExportByStock::run(const CriteriaValue& c, const Progress& progress,
                                       const locking::Waiting& waiting, const QString& procName) {
    ExportByStockResult result;
    result.warehouse = c.stockNo;
    const QString& W = c.stockNo;
    if (W.isEmpty()) {
        result.outcome = Outcome::NoWarehouse;
        return result;
    }
    const quotationsql::ExportScope scope = scopeOf(ctx_, c);
    DbConnection& db = ctx_.conn();

    try {
        const quotationreads::ExportSettings settings(ctx_, db);
        DbTransaction tx(db);
        // Saves of the period wait until this commits, and so does another export of the warehouse;
        // what is copied is read only now, so it is what they committed before.
        locking::lockPeriod(ctx_, db, c.storedB(), c.storedE(), /*exclusive=*/true, waiting);
        locking::lockExport(ctx_, db, codecase::key(ctx_, W) + '|' + c.storedB() + '|' + c.storedE(),
                            waiting);
        readTargets(ctx_, db, c, scope, result);
        if (result.departments.isEmpty()) {
            result.items = exportwrites::sourceCount(db, ctx_, scope);
            result.outcome = result.items == 0 ? Outcome::Nothing : Outcome::NoDepartments;
            return result;
        }

        // The departments' winners as they stand, for the award log; this export's earlier copies
        // among them are marked. On PostgreSQL they are read beside the copy, on a second connection:
        // the period's lock keeps every other writer out, so it reads what this transaction would
        // have read before writing. Elsewhere, or when no second connection opens, they are read now.
        const auto readBefore = [&ctx = std::as_const(ctx_), b = c.storedB(), e = c.storedE(),
                                 depts = result.departments, mark = scope.mark](DbConnection& on) {
            return awardlog::readWinners(ctx, on, b, e, depts, {mark});
        };
        std::optional<BesideRead<std::vector<awardlog::Standing>>> beside;
        if (ctx_.dialect.pg()) {
            beside.emplace(ctx_, readBefore);
            if (!beside->connected()) beside.reset();
        }
        std::vector<awardlog::Standing> before = beside ? std::vector<awardlog::Standing>() : readBefore(db);
        // Rows written from here on are numbered above `last`.
        const qint64 last = awardlog::lastRowNumber(db);
        std::optional<std::vector<SUPP_PO_ROW>> rows;  // read when a department is copied row by row
        Refusals refusals;
        // Runs `write` undone alone when the database refuses it; false then, with the refusal.
        const auto undoable = [&](const std::function<void()>& write, AppError& refused) {
            exportwrites::beginCopy(db);
            try {
                write();
                exportwrites::keepCopy(db);
                return true;
            } catch (...) {
                refused = errorlog::fromException(std::current_exception());
                try {
                    exportwrites::undoCopy(db);
                } catch (...) {
                    throw RunBroken{refused};
                }
                return false;
            }
        };

        std::vector<SuppPoCopy> targets;
        for (int k = 0; k < result.departments.size(); ++k)
            targets.push_back({result.departments[k], suffixOf(k)});
        QStringList written;  // departments that received copies
        AppError refused(0L, QString());
        int copiedAll = 0;
        // An export again rewrites its earlier copies where they stand, in a few statements (on
        // SQLite, where the winners before are read by now). When none of those winners is an
        // earlier copy, or the database refuses one of the statements, the earlier copies are
        // deleted and every copy is written anew.
        const bool refreshed =
            exportwrites::refreshesInPlace(ctx_) &&
            std::any_of(before.begin(), before.end(), [](const awardlog::Standing& s) { return s.marked; }) &&
            undoable([&] { copiedAll = exportwrites::refreshCopies(db, ctx_, scope, targets); }, refused);
        if (!refreshed) exportwrites::deleteCopies(db, ctx_, scope);
        // Every department in one statement; when the database refuses it, department by department.
        if (refreshed ||
            (exportwrites::copiesInOneStatement(ctx_, targets) &&
             undoable([&] { copiedAll = exportwrites::copySources(db, ctx_, scope, targets); }, refused))) {
            // Nothing chosen: the transaction is undone with the earlier copies' deletion.
            if (copiedAll == 0) return result;
            result.items = copiedAll / int(targets.size());
            result.inserted = copiedAll;
            written = result.departments;
            if (progress) progress(copiedAll, copiedAll);
        } else {
            result.items = exportwrites::sourceCount(db, ctx_, scope);
            if (result.items == 0) return result;
            const int total = result.items * int(targets.size());
            int done = 0;
            for (const SuppPoCopy& target : targets) {
                int copied = 0;
                const std::vector<SuppPoCopy> one{target};
                if (exportwrites::copiesInOneStatement(ctx_, one) &&
                    undoable([&] { copied = exportwrites::copySources(db, ctx_, scope, one); }, refused)) {
                    done += result.items;
                    if (progress) progress(done, total);
                } else {
                    // One by one, to skip just the copies the database refuses.
                    if (!rows) rows = exportwrites::sourceRows(db, ctx_, scope);
                    for (const SUPP_PO_ROW& src : *rows) {
                        SUPP_PO_ROW row = copyOf(src, scope.mark);
                        row.DeptNo = target.deptNo;
                        row.PONo = row.PONo.toString() + target.poNoSuffix;
                        if (undoable([&] { insertSuppPo(ctx_, row, db); }, refused))
                            ++copied;
                        else
                            refusals.add(refused, row.PONo.toString() + " " + target.deptNo);
                        if (progress) progress(++done, total);
                    }
                }
                result.inserted += copied;
                if (copied > 0) written << target.deptNo;
            }
        }
        result.departmentsWritten = int(written.size());

        // The copies as written. The departments' other winners of their items lose their flag;
        // when they have none (an export again, mostly), the winners after are known without the
        // statement and without reading them again.
        std::vector<awardlog::Standing> copies =
            awardlog::readWinners(ctx_, db, c.storedB(), c.storedE(), result.departments,
                                  {scope.mark, last, refreshed ? exportwrites::refreshedRows() : QString()});
        if (refreshed) exportwrites::endRefresh(db);
        if (beside) before = beside->takeBeside();
        std::erase_if(copies, [](const awardlog::Standing& s) { return !s.marked; });
        QSet<QString> copied;
        copied.reserve(qsizetype(copies.size()));
        for (const awardlog::Standing& s : copies) copied.insert(itemKey(ctx_, s));
        const bool othersToClear = std::any_of(
            before.begin(), before.end(),
            [&](const awardlog::Standing& s) { return !s.marked && copied.contains(itemKey(ctx_, s)); });
        std::vector<awardlog::Standing> after;
        if (othersToClear) {
            result.cleared = exportwrites::clearOtherWinners(
                db, ctx_, scope, written, result.inserted == result.items * int(result.departments.size()));
            after = awardlog::readWinners(ctx_, db, c.storedB(), c.storedE(), result.departments);
        } else {
            // The earlier copies were deleted; nothing else changed.
            std::copy_if(before.begin(), before.end(), std::back_inserter(after),
                         [](const awardlog::Standing& s) { return !s.marked; });
            after.insert(after.end(), copies.begin(), copies.end());
        }

        if (result.inserted == 0 && refusals.causes.size() == 1) throw AllRefused{refusals.causes.front()};
        for (const Refusals::Cause& cause : refusals.causes)
            errorlog::write(ctx_.gvErrFile, QStringLiteral("ADD_SUPP_PO"), Refusals::logged(cause));
        result.skipped = refusals.total;
        const std::vector<awardlog::Change> changes =
            awardlog::changesBetween(ctx_, before, after, awardlog::How::Export);
        awardlog::append(ctx_, db, {user_, c.storedB(), c.storedE()}, changes);
        if (!changes.empty()) awardlog::notifyChange(ctx_, db, c.storedB(), c.storedE());
        result.logged = int(changes.size());
        if (!refusals.causes.empty()) result.reason = refusals.causes.front().first.told();
        locking::commit(ctx_, tx, waiting);
        result.outcome = Outcome::Done;
    } catch (const RunBroken& b) {
        errorlog::write(ctx_.gvErrFile, procName, b.error);
        failed(ctx_, result, b.error);
    } catch (const AllRefused& a) {
        errorlog::write(ctx_.gvErrFile, QStringLiteral("ADD_SUPP_PO"), Refusals::logged(a.cause));
        failed(ctx_, result, a.cause.first);
    } catch (...) {
        const AppError e = errorlog::fromException(std::current_exception());
        errorlog::write(ctx_.gvErrFile, procName, e);
        failed(ctx_, result, e);
    }
    return result;
}
