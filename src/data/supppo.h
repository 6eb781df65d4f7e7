#pragma once
#include <QString>
#include <QVariant>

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
QString suppPoInsertSql(const DataContext& ctx, const SUPP_PO_ROW& row);
QString suppPoUpdateSql(const DataContext& ctx, const SUPP_PO_ROW& row);

// Insert, then read back the new row number into row.RNo. Throws AppError; works inside a
// transaction of the caller (the identity comes from the same connection).
void insertSuppPo(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
// Rewrites the row row.RNo; throws AppError.
void updateSuppPo(const DataContext& ctx, const SUPP_PO_ROW& row, DbConnection& db);

// The same, logging a failure silently under their names and answering false.
bool ADD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
bool UPD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db);
