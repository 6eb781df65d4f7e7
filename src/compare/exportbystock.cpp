#include "compare/exportbystock.h"

#include <vector>

#include "data/codecase.h"
#include "data/conversions.h"
#include "data/quotationqueries.h"
#include "data/supppo.h"
#include "platform/errorlog.h"

namespace {
// The transaction cannot go on: the connection is gone or the server refused to undo one copy.
struct RunBroken {
    AppError error;
};

void logError(const DataContext& ctx, const QString& proc, const AppError& e) {
    errorlog::write(ctx.gvErrFile, proc, e);
}

}  // namespace

QString ExportByStockResult::message() const {
    switch (outcome) {
        case Outcome::Nothing:
            return {};
        case Outcome::NoDepartments:
            return QStringLiteral("沒有符合指定倉庫別的部門");
        case Outcome::Done:
            if (skipped == 0) return QStringLiteral("展開完成");
            return QStringLiteral("展開完成,但有 %1 筆複製失敗已略過(%2)").arg(skipped).arg(reason);
        case Outcome::Failed:
            if (connectionLost) return QStringLiteral("與資料庫的連線中斷,展開未完成,資料庫未作任何變更");
            return QStringLiteral("展開未完成,資料已還原為展開前的狀態") +
                   (reason.isEmpty() ? QString() : "(" + reason + ")");
    }
    return {};
}

ExportByStockResult ExportByStock::run(const CriteriaValue& c, const Progress& progress,
                                       const locking::Waiting& waiting, const QString& procName) {
    ExportByStockResult result;
    const QString& W = c.stockNo;
    if (W.isEmpty()) return result;
    const QString B = QuotDate(ctx_, c.storedB());
    const QString E = QuotDate(ctx_, c.storedE());
    const QString stockDept = "S" + W;
    DbConnection& db = ctx_.conn();

    try {
        const QString periodRows = quotationsql::exportSourceRows(ctx_, stockDept, B, E);
        if (db.query(periodRows).eof()) return result;

        std::vector<SUPP_PO_ROW> sources;
        {
            Recordset rs = db.query(quotationsql::exportDecidedRows(ctx_, stockDept, B, E));
            for (; !rs.eof(); rs.moveNext()) sources.push_back(suppPoRowFrom(rs));
        }
        if (sources.empty()) return result;

        Recordset corp = db.query(quotationsql::exportDepartments(ctx_, W));
        if (corp.eof()) {
            result.outcome = ExportByStockResult::Outcome::NoDepartments;
            return result;
        }
        for (; !corp.eof(); corp.moveNext()) {
            const QString code = corp.text("CompNo");
            // The warehouse's own department is the source, never a target: its copies would
            // become source rows of the next run.
            if (code.isEmpty() || codecase::key(ctx_, code) == codecase::key(ctx_, stockDept)) continue;
            result.departments << code;
        }
        corp.close();

        const int total = int(sources.size() * result.departments.size());
        DbTransaction tx(db);
        locking::lockExport(ctx_, db, codecase::key(ctx_, W) + '|' + c.storedB() + '|' + c.storedE(),
                            waiting);
        db.execute(quotationsql::exportDeleteCopies(ctx_, stockDept, B, E, exportMark(W)));
        int done = 0;
        for (const SUPP_PO_ROW& src : sources) {
            SUPP_PO_ROW row;
            // Texts are taken as text (NULL as ""), numbers as the leading number of their text.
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
            row.USERID = exportMark(W);
            const QString poNo = row.PONo.toString();
            for (int k = 0; k < result.departments.size(); ++k) {
                row.DeptNo = result.departments[k];
                row.PONo = poNo + QString::number(k + 1).rightJustified(2, '0');
                // A refused copy is undone alone and skipped; the rest of the run stands.
                db.execute(QStringLiteral("SAVEPOINT spc_copy"));
                try {
                    insertSuppPo(ctx_, row, db);
                    db.execute(QStringLiteral("RELEASE SAVEPOINT spc_copy"));
                    ++result.inserted;
                } catch (...) {
                    const AppError e = errorlog::fromException(std::current_exception());
                    logError(ctx_, QStringLiteral("ADD_SUPP_PO"), e);
                    try {
                        db.execute(QStringLiteral("ROLLBACK TO SAVEPOINT spc_copy"));
                        db.execute(QStringLiteral("RELEASE SAVEPOINT spc_copy"));
                    } catch (...) {
                        throw RunBroken{e};
                    }
                    if (result.skipped++ == 0) result.reason = e.description();
                }
                if (progress) progress(++done, total);
            }
        }
        locking::commit(ctx_, tx, waiting);
        result.outcome = ExportByStockResult::Outcome::Done;
    } catch (const RunBroken& b) {
        result.outcome = ExportByStockResult::Outcome::Failed;
        result.reason = b.error.description();
    } catch (...) {
        const AppError e = errorlog::fromException(std::current_exception());
        logError(ctx_, procName, e);
        result.outcome = ExportByStockResult::Outcome::Failed;
        result.reason = e.description();
    }
    if (result.outcome == ExportByStockResult::Outcome::Failed) {
        result.inserted = 0;
        result.skipped = 0;
        result.connectionLost = locking::isConnectionLost(ctx_);
    }
    return result;
}
