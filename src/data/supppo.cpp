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

namespace {
// A text column as QuotStrClean writes its value: line breaks dropped, commas as blanks, blanks at
// either end trimmed.
QString cleanText(const DataContext& ctx, const QString& expr) {
    // PostgreSQL does it in one call (three replace calls cost as much as the rest of the copy).
    if (ctx.isPg())
        return "btrim(translate(coalesce(" + expr + ", ''), ',' || chr(13) || chr(10), ' '), ' ')";
    return "trim(replace(replace(replace(coalesce(" + expr +
           ", ''), char(13), ''), char(10), ''), ',', ' '), ' ')";
}

// A number column as numericValue reads it: SQLite's cast takes the leading number of a text.
QString numberOf(const DataContext& ctx, const QString& column) {
    return ctx.isPg() ? "coalesce(" + column + ", 0)" : "coalesce(cast(" + column + " as numeric), 0)";
}

const QString kCopyColumns = QStringLiteral(
    "PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, POFlag, Remark, USERID");

// The values of kCopyColumns for source `s` and target `t`.
QString copyValues(const DataContext& ctx, const QString& userId) {
    QString sql = cleanText(ctx, "coalesce(s.PONo, '') || t.spc_suffix") + ", ";
    sql += "s.PODateB, s.PODateE, ";
    for (const char* col : {"s.SuppNo", "s.STKNo"}) sql += cleanText(ctx, col) + ", ";
    sql += "t.spc_dept, ";
    sql += numberOf(ctx, "s.POPrice") + ", " + numberOf(ctx, "s.PONum") + ", ";
    for (const char* col : {"s.BestBuy", "s.POFlag", "s.Remark"}) sql += cleanText(ctx, col) + ", ";
    return sql + QuotStrClean(ctx, userId);
}

// The sources `s` and the targets `t`, a derived table both databases read: one row per department
// with its position.
QString copyFrom(const DataContext& ctx, const QString& sourceRows, const std::vector<SuppPoCopy>& to) {
    QStringList targets;
    for (size_t k = 0; k < to.size(); ++k)
        targets << "select " + QuotStrClean(ctx, to[k].deptNo) + " as spc_dept , " +
                       QuotStr(ctx, to[k].poNoSuffix) + " as spc_suffix , " + QString::number(k) +
                       " as spc_k";
    return " FROM ( select * from SUPP_PO where " + sourceRows + " ) s , ( " + targets.join(" union all ") +
           " ) t";
}
}  // namespace

QString suppPoCopySql(const DataContext& ctx, const QString& sourceRows, const std::vector<SuppPoCopy>& to,
                      const QString& userId) {
    if ((!ctx.isPg() && ctx.gvDBType != QLatin1String("SQLITE")) || to.empty()) return {};
    return "INSERT INTO SUPP_PO ( " + kCopyColumns + ", FileDate ) SELECT " + copyValues(ctx, userId) + ", " +
           ctx.gvDBNow + copyFrom(ctx, sourceRows, to);
}

QString suppPoCopyTableSql(const QString& table) {
    return "CREATE TEMP TABLE " + table +
           " ( SrcRNo INTEGER, Target INTEGER, PONo TEXT COLLATE NOCASE, PODateB TEXT, PODateE TEXT, "
           "SuppNo TEXT COLLATE NOCASE, STKNo TEXT COLLATE NOCASE, DeptNo TEXT COLLATE NOCASE, "
           "POPrice NUMERIC, PONum NUMERIC, BestBuy TEXT, POFlag TEXT, Remark TEXT, USERID TEXT COLLATE "
           "NOCASE, PRIMARY KEY ( SrcRNo, Target ) )";
}

QString suppPoCopyIntoSql(const DataContext& ctx, const QString& table, const QString& sourceRows,
                          const std::vector<SuppPoCopy>& to, const QString& userId) {
    return "INSERT INTO " + table + " ( " + kCopyColumns + ", SrcRNo, Target ) SELECT " +
           copyValues(ctx, userId) + ", s.RNo, t.spc_k" + copyFrom(ctx, sourceRows, to);
}

QString suppPoInsertCopiesSql(const DataContext& ctx, const QString& rows) {
    return "INSERT INTO SUPP_PO ( " + kCopyColumns + ", FileDate ) SELECT " + kCopyColumns + ", " +
           ctx.gvDBNow + " FROM " + rows;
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
