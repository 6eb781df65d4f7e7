#include "compare/exportbystock.h"

#include <vector>

#include "data/conversions.h"
#include "data/supppo.h"
#include "platform/errorlog.h"

namespace {
struct InsertFailed {};
}  // namespace

ExportByStockResult ExportByStock::run(const QString& warehouse, const QString& dateB, const QString& dateE,
                                       const Progress& progress, const QString& procName) {
    ExportByStockResult result;
    const QString W = warehouse.trimmed();
    if (W.isEmpty()) return result;
    // The period goes through the stored form like every other period query of the window.
    const QString B = QuotDate(ctx_, DBDateSave(ctx_, dateB.trimmed()));
    const QString E = QuotDate(ctx_, DBDateSave(ctx_, dateE.trimmed()));
    const QString stockDept = "S" + W;
    DbConnection& db = ctx_.conn();

    try {
        const QString periodRows = "select * from supp_po " + QString(" where deptno = ") +
                                   QuotStrClean(stockDept) + " and podateb = " + B + " and podateE= " + E;
        if (db.query(periodRows).eof()) return result;

        std::vector<SUPP_PO_ROW> sources;
        {
            Recordset rs = db.query(periodRows + " and BestBuy = 'Y' ");
            for (; !rs.eof(); rs.moveNext()) sources.push_back(suppPoRowFrom(rs));
        }
        if (sources.empty()) return result;

        // The warehouse code is a quoted literal: typed text never becomes SQL.
        Recordset corp = db.query(" select * from corp where StockNo = " + QuotStrClean(W) +
                                  " and len(compno) = 3 " + " order by compno ");
        if (corp.eof()) {
            result.outcome = ExportByStockResult::Outcome::NoDepartments;
            return result;
        }
        for (; !corp.eof(); corp.moveNext()) {
            const QString code = corp.text("CompNo");
            // The warehouse's own department is the source, never a target: its copies would
            // become source rows of the next run.
            if (code.isEmpty() || code.compare(stockDept, Qt::CaseInsensitive) == 0) continue;
            result.departments << code;
        }
        corp.close();

        const int total = int(sources.size() * result.departments.size());
        DbTransaction tx(db);
        db.execute("delete from supp_po " + QString(" where deptno <> ") + QuotStrClean(stockDept) +
                   " and podateb = " + B + " and podateE = " + E +
                   " and userid = " + QuotStrClean(exportMark(W)));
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
                // A failed copy (logged by the insert) must not leave half an export behind:
                // the whole run rolls back.
                if (!ADD_SUPP_PO(ctx_, row, db)) throw InsertFailed{};
                ++result.inserted;
                if (progress) progress(result.inserted, total);
            }
        }
        tx.commit();
        result.outcome = ExportByStockResult::Outcome::Done;
    } catch (const InsertFailed&) {
        result.outcome = ExportByStockResult::Outcome::Failed;
        result.inserted = 0;
    } catch (...) {
        errorlog::write(ctx_.gvErrFile, procName, errorlog::fromException(std::current_exception()));
        result.outcome = ExportByStockResult::Outcome::Failed;
        result.inserted = 0;
    }
    return result;
}
