#include "data/supppo.h"

#include <cmath>

#include "data/conversions.h"
#include "platform/errorlog.h"

SUPP_PO_ROW suppPoRowFrom(const Recordset& rs) {
    SUPP_PO_ROW r;
    r.RNo = rs.field("RNo");
    r.PONo = rs.field("PONo");
    r.PODateB = rs.field("PODateB");
    r.PODateE = rs.field("PODateE");
    r.SuppNo = rs.field("SuppNo");
    r.STKNo = rs.field("STKNo");
    r.DeptNo = rs.field("DeptNo");
    r.POPrice = rs.field("POPrice");
    r.PONum = rs.field("PONum");
    r.BestBuy = rs.field("BestBuy");
    r.POFlag = rs.field("POFlag");
    r.Remark = rs.field("Remark");
    r.USERID = rs.field("USERID");
    r.FileDate = rs.field("FileDate");
    r.UpdDate = rs.field("UpdDate");
    return r;
}

QString suppPoInsertSql(const DataContext& ctx, const SUPP_PO_ROW& r) {
    QString sql = "INSERT INTO SUPP_PO ( ";
    sql += " PONo, ";
    sql += " PODateB, ";
    sql += " PODateE, ";
    sql += " SuppNo, ";
    sql += " STKNo, ";
    sql += " DeptNo, ";
    sql += " POPrice, ";
    sql += " PONum, ";
    sql += " BestBuy, ";
    sql += " POFlag, ";
    sql += " Remark, ";
    sql += " USERID, ";
    sql += " FileDate ";
    sql += " ) VALUES ( ";
    sql += QuotStrClean(ctx, r.PONo) + ", ";
    sql += QuotDate(ctx, r.PODateB) + ", ";
    sql += QuotDate(ctx, r.PODateE) + ", ";
    sql += QuotStrClean(ctx, r.SuppNo) + ", ";
    sql += QuotStrClean(ctx, r.STKNo) + ", ";
    sql += QuotStrClean(ctx, r.DeptNo) + ", ";
    sql += plainNumber(numericValue(r.POPrice)) + ", ";
    sql += plainNumber(numericValue(r.PONum)) + ", ";
    sql += QuotStrClean(ctx, r.BestBuy) + ", ";
    sql += QuotStrClean(ctx, r.POFlag) + ", ";
    sql += QuotStrClean(ctx, r.Remark) + ", ";
    sql += QuotStrClean(ctx, r.USERID) + ", ";
    sql += ctx.gvDBNow + ") ";
    return sql;
}

QString suppPoUpdateSql(const DataContext& ctx, const SUPP_PO_ROW& r) {
    QString sql = "UPDATE SUPP_PO SET ";
    sql += " PONo = " + QuotStrClean(ctx, r.PONo) + ", ";
    sql += " PODateB = " + QuotDate(ctx, r.PODateB) + ", ";
    sql += " PODateE = " + QuotDate(ctx, r.PODateE) + ", ";
    sql += " SuppNo = " + QuotStrClean(ctx, r.SuppNo) + ", ";
    sql += " STKNo = " + QuotStrClean(ctx, r.STKNo) + ", ";
    sql += " DeptNo = " + QuotStrClean(ctx, r.DeptNo) + ", ";
    sql += " POPrice = " + plainNumber(numericValue(r.POPrice)) + ", ";
    sql += " PONum = " + plainNumber(numericValue(r.PONum)) + ", ";
    sql += " BestBuy = " + QuotStrClean(ctx, r.BestBuy) + ", ";
    sql += " POFlag = " + QuotStrClean(ctx, r.POFlag) + ", ";
    sql += " Remark = " + QuotStrClean(ctx, r.Remark) + ", ";
    sql += " USERID = " + QuotStrClean(ctx, r.USERID) + ", ";
    sql += QStringLiteral(" FileDate =  FileDate ") + ", ";
    sql += " UpdDate =  " + ctx.gvDBNow;
    sql += " WHERE RNo = " + plainNumber(numericValue(r.RNo));
    return sql;
}

void insertSuppPo(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db) {
    db.execute(suppPoInsertSql(ctx, row));
    Recordset rs = db.query(ctx.gvIdentitySQL);
    const double rno = numericValue(rs.value(0));
    row.RNo = std::floor(rno) == rno ? QVariant(qlonglong(rno)) : QVariant(rno);
}

void updateSuppPo(const DataContext& ctx, const SUPP_PO_ROW& row, DbConnection& db) {
    db.execute(suppPoUpdateSql(ctx, row));
}

bool ADD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db) {
    try {
        insertSuppPo(ctx, row, db);
        return true;
    } catch (...) {
        errorlog::write(ctx.gvErrFile, "ADD_SUPP_PO", errorlog::fromException(std::current_exception()));
        return false;
    }
}

bool UPD_SUPP_PO(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db) {
    try {
        updateSuppPo(ctx, row, db);
        return true;
    } catch (...) {
        errorlog::write(ctx.gvErrFile, "UPD_SUPP_PO", errorlog::fromException(std::current_exception()));
        return false;
    }
}
