#pragma once
#include <QString>
#include <QStringList>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/quotationqueries.h"
#include "data/supppo.h"

// The export by warehouse's reads and writes, on the connection and inside the transaction of the
// caller; the statements are quotationsql's export statements and suppPoCopySql.
namespace exportwrites {
using quotationsql::ExportScope;

// The export of warehouse c.stockNo in the period of `c`, its copies marked `mark`.
ExportScope scope(const DataContext& ctx, const CriteriaValue& c, const QString& mark);

struct Department {
    QString code, name;
};
// How many source rows (items) the export has.
int sourceCount(DbConnection& db, const DataContext& ctx, const ExportScope& s);
// The warehouse's departments, by code.
std::vector<Department> departments(DbConnection& db, const DataContext& ctx, const QString& stockNo);
// Removes the copies an earlier export of the warehouse made for the period.
void deleteCopies(DbConnection& db, const DataContext& ctx, const ExportScope& s);
// Whether this database copies the source rows to departments in one statement.
bool copiesInOneStatement(const DataContext& ctx, const std::vector<SuppPoCopy>& to);
// That statement: the number of rows written.
int copySources(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                const std::vector<SuppPoCopy>& to);
// Whether an export again rewrites its earlier copies where they stand (SQLite), and that: the
// earlier copies go, but those a new copy repeats in every indexed column, which take its values
// instead; the number of copies written, rewritten or new. The rewritten ones are those numbered by
// `refreshedRows` (a query) until `endRefresh`.
bool refreshesInPlace(const DataContext& ctx);
int refreshCopies(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                  const std::vector<SuppPoCopy>& to);
QString refreshedRows();
void endRefresh(DbConnection& db);
// The source rows themselves, by row number, for a copy row by row.
std::vector<SUPP_PO_ROW> sourceRows(DbConnection& db, const DataContext& ctx, const ExportScope& s);
// The departments' other winners of the items copied to them lose their flag: the rows changed.
int clearOtherWinners(DbConnection& db, const DataContext& ctx, const ExportScope& s,
                      const QStringList& depts, bool allCopied);

// One copy that the database may refuse alone: begun, then kept or undone.
void beginCopy(DbConnection& db);
void keepCopy(DbConnection& db);
void undoCopy(DbConnection& db);
}  // namespace exportwrites
