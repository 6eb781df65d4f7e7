#pragma once
#include <QString>
#include <QVariant>
#include <vector>

#include "data/context.h"

// One quotation row of SUPP_PO, in column order. Dates may be date values or date text,
// numbers numbers or text.
struct SUPP_PO_ROW {
    QVariant RNo;
    QVariant PONo;
    QVariant PODateB;
    QVariant PODateE;
    QVariant SuppNo;
    QVariant STKNo;
    QVariant DeptNo;
    QVariant POPrice;
    QVariant PONum;
    QVariant BestBuy;
    QVariant POFlag;
    QVariant Remark;
    QVariant USERID;
    QVariant FileDate;
    QVariant UpdDate;
};

// The row of the record set's current position, every column by name.
SUPP_PO_ROW suppPoRowFrom(const Recordset& rs);

// The statements as sent: the insert stamps FileDate with the server's time; the update keeps
// FileDate, stamps UpdDate and finds the row by RNo.
Sql suppPoInsertSql(const DataContext& ctx, const SUPP_PO_ROW& row);
Sql suppPoUpdateSql(const DataContext& ctx, const SUPP_PO_ROW& row);

// Copies of quotation rows, set-based: one row per row of `sourceRows` (a condition on SUPP_PO) and
// target, with the values the insert above writes for a SUPP_PO_ROW filled from the source as text
// (NULL as "", cleaned as QuotStrClean does) and numbers (NULL and text without a number as 0),
// DeptNo the target's, PONo the source's PONo followed by the target's suffix, USERID `userId` and
// FileDate the server's time. "" where the database has no such statement (only SQLite and
// PostgreSQL have): copy row by row there.
struct SuppPoCopy {
    QString deptNo, poNoSuffix;
};
Sql suppPoCopySql(const DataContext& ctx, const Sql& sourceRows, const std::vector<SuppPoCopy>& to,
                  const QString& userId);
// The same copies held back in a temporary table of SQLite, each with its source's RNo (SrcRNo)
// and its target's position in `to` (Target): the table, the statement that fills it, and the insert
// of the rows of `rows` (a FROM clause over such a table) into SUPP_PO, FileDate the server's time.
QString suppPoCopyTableSql(const QString& table);
Sql suppPoCopyIntoSql(const DataContext& ctx, const QString& table, const Sql& sourceRows,
                      const std::vector<SuppPoCopy>& to, const QString& userId);
QString suppPoInsertCopiesSql(const DataContext& ctx, const QString& rows);

// Insert, then read back the new row number into row.RNo. Throws AppError; works inside a
// transaction of the caller (the identity comes from the same connection).
void insertSuppPo(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
// Rewrites the row row.RNo; throws AppError.
void updateSuppPo(const DataContext& ctx, const SUPP_PO_ROW& row, DbConnection& db);

// The same, logging a failure silently under their names and answering false.
bool ADD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
bool UPD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
