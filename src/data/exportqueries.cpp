/*
 * Runs the warehouse export's statements, built by quotationsql and suppPoCopySql from an
 * ExportScope, on the caller's connection. Each call executes or queries one step; the savepoint
 * calls bracket one copy, so that a refused copy can be undone without ending the transaction.
 */
#include "data/exportqueries.h"

#include "data/conversions.h"

namespace exportwrites {
ExportScope scope(const DataContext& ctx, const CriteriaValue& c, const QString& mark) {
    // The warehouse key is "S" followed by the stock number, so stockNo 01 gives S01. The period
    // ends bind as their stored text, and as NULL where the field was left empty.
    return {"S" + c.stockNo, dateValue(ctx, c.storedB()), dateValue(ctx, c.storedE()), mark};
}

int sourceCount(DbConnection& db, const DataContext& ctx, const ExportScope& s) {
    return int(quotationreads::count(db, quotationsql::exportSourceCount(ctx, s)));
}

std::vector<Department> departments(DbConnection& db, const DataContext& ctx, const QString& stockNo) {
    std::vector<Department> out;
    for (Recordset rs = db.query(quotationsql::exportDepartments(ctx, stockNo)); !rs.eof(); rs.moveNext())
        out.push_back({rs.text("CompNo"), rs.text("CompSName")});
    return out;
}

void deleteCopies(DbConnection& db, const DataContext& ctx, const ExportScope& s) {
    db.execute(quotationsql::exportDeleteCopies(ctx, s));
}

bool copiesInOneStatement(const DataContext& ctx, const std::vector<SuppPoCopy>& to) {
    // Builds the statement with an empty source and mark only to see whether there is one; empty
    // text means the copy goes row by row.
    return !suppPoCopySql(ctx, Sql(), to, QString()).isEmpty();
}

int copySources(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                const std::vector<SuppPoCopy>& to) {
    return db.execute(suppPoCopySql(ctx, quotationsql::exportSources(ctx, s), to, s.mark));
}

bool refreshesInPlace(const DataContext& ctx) {
    return ctx.dialect.sqlite();
}

int refreshCopies(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                  const std::vector<SuppPoCopy>& to) {
    for (const Sql& sql : quotationsql::exportRefreshBegin(ctx, s, to)) db.execute(sql);
    db.execute(quotationsql::exportDeleteUnkept(ctx, s));
    // The earlier copies that are not kept are deleted before this, so the result counts only the
    // rewritten copies plus the new ones.
    return db.execute(quotationsql::exportRewriteKept(ctx)) +
           db.execute(quotationsql::exportInsertUnkept(ctx));
}

QString refreshedRows() {
    return quotationsql::exportKeptRows();
}

void endRefresh(DbConnection& db) {
    for (const QString& sql : quotationsql::exportRefreshEnd()) db.execute(sql);
}

std::vector<SUPP_PO_ROW> sourceRows(DbConnection& db, const DataContext& ctx, const ExportScope& s) {
    std::vector<SUPP_PO_ROW> out;
    for (Recordset rs = db.query(quotationsql::exportSourceRows(ctx, s)); !rs.eof(); rs.moveNext())
        out.push_back(suppPoRowFrom(rs));
    return out;
}

int clearOtherWinners(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                      const QStringList& depts, bool allCopied) {
    return db.execute(quotationsql::exportClearOtherWinners(ctx, s, depts, allCopied));
}

void beginCopy(DbConnection& db) {
    db.execute(QStringLiteral("SAVEPOINT spc_copy"));
}

void keepCopy(DbConnection& db) {
    db.execute(QStringLiteral("RELEASE SAVEPOINT spc_copy"));
}

void undoCopy(DbConnection& db) {
    // Rolling back to a savepoint leaves it defined, so it is released as well, and no savepoint
    // remains for the next beginCopy.
    db.execute(QStringLiteral("ROLLBACK TO SAVEPOINT spc_copy"));
    db.execute(QStringLiteral("RELEASE SAVEPOINT spc_copy"));
}
}  // namespace exportwrites
