/*
 * Reads SUPP_PO quotation rows from record sets and builds the SQL that inserts, updates and
 * copies them. The single-row statements inline each value through the conversion helpers. The
 * copy statements do the cleaning inside the database instead: they join a filtered SUPP_PO to a
 * derived table of targets, so one statement writes every source and target pair. On SQLite the
 * copies can first be held in a temporary table filled by suppPoCopyIntoSql, then moved into
 * SUPP_PO by suppPoInsertCopiesSql. insertSuppPo and updateSuppPo throw; ADD_SUPP_PO and
 * UPD_SUPP_PO wrap them, log any failure and answer false.
 */
#include "data/supppo.h"

#include <cmath>

#include "data/conversions.h"
#include "platform/errorlog.h"

// Each column is read by name, so the column order of the select does not matter.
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

// RNo and UpdDate are not written: RNo is assigned by the database and read back by insertSuppPo.
// FileDate takes dbNow, not the row's value.
Sql suppPoInsertSql(const DataContext& ctx, const SUPP_PO_ROW& r) {
    Sql sql = "INSERT INTO SUPP_PO ( ";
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
    sql += cleanTextValue(r.PONo) + ", ";
    sql += dateValue(ctx, r.PODateB) + ", ";
    sql += dateValue(ctx, r.PODateE) + ", ";
    sql += cleanTextValue(r.SuppNo) + ", ";
    sql += cleanTextValue(r.STKNo) + ", ";
    sql += cleanTextValue(r.DeptNo) + ", ";
    // Prices and quantities pass through numericValue before being printed, so a value held as
    // text is written as a number.
    sql += plainNumber(numericValue(r.POPrice)) + ", ";
    sql += plainNumber(numericValue(r.PONum)) + ", ";
    sql += cleanTextValue(r.BestBuy) + ", ";
    sql += cleanTextValue(r.POFlag) + ", ";
    sql += cleanTextValue(r.Remark) + ", ";
    sql += cleanTextValue(r.USERID) + ", ";
    sql += ctx.dialect.dbNow + ") ";
    return sql;
}

namespace {
// A text column as QuotStrClean writes its value: line breaks dropped, commas as blanks, blanks at
// either end trimmed.
QString cleanText(const DataContext& ctx, const QString& expr) {
    // PostgreSQL does it in one call (three replace calls cost as much as the rest of the copy).
    if (ctx.dialect.pg())
        return "btrim(translate(coalesce(" + expr + ", ''), ',' || chr(13) || chr(10), ' '), ' ')";
    // Nested replace drops carriage returns and line feeds and blanks commas; the PostgreSQL
    // branch does the same with one translate. Example: 'a,b' followed by CR LF becomes 'a b'.
    return "trim(replace(replace(replace(coalesce(" + expr +
           ", ''), char(13), ''), char(10), ''), ',', ' '), ' ')";
}

// A number column as numericValue reads it: SQLite's cast takes the leading number of a text.
QString numberOf(const DataContext& ctx, const QString& column) {
    // On PostgreSQL only NULL is replaced by 0. On SQLite the value is cast first, so coalesce
    // sees a number.
    return ctx.dialect.pg() ? "coalesce(" + column + ", 0)" : "coalesce(cast(" + column + " as numeric), 0)";
}

// The column list shared by the copy statements. copyValues must yield its values in this same
// order, before whatever the caller appends (FileDate, or SrcRNo and Target).
const QString kCopyColumns = QStringLiteral(
    "PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, BestBuy, POFlag, Remark, USERID");

// The values of kCopyColumns for source `s` and target `t`.
Sql copyValues(const DataContext& ctx, const QString& userId) {
    // The coalesce comes before the concatenation because NULL joined with the suffix would give
    // NULL. Example: 'P01' with suffix '-B' becomes 'P01-B'.
    Sql sql = cleanText(ctx, "coalesce(s.PONo, '') || t.spc_suffix") + ", ";
    // Dates are copied as stored, not reformatted.
    sql += "s.PODateB, s.PODateE, ";
    for (const char* col : {"s.SuppNo", "s.STKNo"}) sql += cleanText(ctx, col) + ", ";
    // DeptNo is the target's, not the source's.
    sql += "t.spc_dept, ";
    sql += numberOf(ctx, "s.POPrice") + ", " + numberOf(ctx, "s.PONum") + ", ";
    for (const char* col : {"s.BestBuy", "s.POFlag", "s.Remark"}) sql += cleanText(ctx, col) + ", ";
    // The user id is inlined as a literal. The caller appends the next value after it with no
    // leading comma.
    return sql + cleanTextValue(userId);
}

// The sources `s` and the targets `t`, a derived table both databases read: one row per department
// with its position.
Sql copyFrom(const Sql& sourceRows, const std::vector<SuppPoCopy>& to) {
    // Each target becomes a one-row select carrying its department, suffix and position k. union
    // all stacks them, and the comma join with the sources yields every source row once per
    // target. Example: 3 sources and 2 targets give 6 rows.
    QList<Sql> targets;
    for (size_t k = 0; k < to.size(); ++k)
        targets << "select " + cleanTextValue(to[k].deptNo) + " as spc_dept , " +
                       textValue(to[k].poNoSuffix) + " as spc_suffix , " + QString::number(k) + " as spc_k";
    // sourceRows is pasted in as the WHERE condition on SUPP_PO, so it must be a complete
    // condition over its columns.
    return " FROM ( select * from SUPP_PO where " + sourceRows + " ) s , ( " +
           Sql::join(targets, QStringLiteral(" union all ")) + " ) t";
}
}  // namespace

Sql suppPoCopySql(const DataContext& ctx, const Sql& sourceRows, const std::vector<SuppPoCopy>& to,
                  const QString& userId) {
    // An empty statement tells the caller to copy row by row. This happens when the dialect has no
    // set-based copies, or when there are no targets and the union would have no selects.
    if (!ctx.dialect.setBasedCopies() || to.empty()) return {};
    return "INSERT INTO SUPP_PO ( " + kCopyColumns + ", FileDate ) SELECT " + copyValues(ctx, userId) + ", " +
           ctx.dialect.dbNow + copyFrom(sourceRows, to);
}

QString suppPoCopyTableSql(const QString& table) {
    // SrcRNo and Target together form the key, so the table holds at most one copy per source row
    // and target. NOCASE makes comparisons on the code columns ignore case.
    return "CREATE TEMP TABLE " + table +
           " ( SrcRNo INTEGER, Target INTEGER, PONo TEXT COLLATE NOCASE, PODateB TEXT, PODateE TEXT, "
           "SuppNo TEXT COLLATE NOCASE, STKNo TEXT COLLATE NOCASE, DeptNo TEXT COLLATE NOCASE, "
           "POPrice NUMERIC, PONum NUMERIC, BestBuy TEXT, POFlag TEXT, Remark TEXT, USERID TEXT COLLATE "
           "NOCASE, PRIMARY KEY ( SrcRNo, Target ) )";
}

Sql suppPoCopyIntoSql(const DataContext& ctx, const QString& table, const Sql& sourceRows,
                      const std::vector<SuppPoCopy>& to, const QString& userId) {
    // Builds the same values as suppPoCopySql, except FileDate is left out and the source RNo and
    // target position are added to match the table's key.
    return "INSERT INTO " + table + " ( " + kCopyColumns + ", SrcRNo, Target ) SELECT " +
           copyValues(ctx, userId) + ", s.RNo, t.spc_k" + copyFrom(sourceRows, to);
}

QString suppPoInsertCopiesSql(const DataContext& ctx, const QString& rows) {
    // `rows` follows FROM as given, so it can be the table alone or carry a join or condition.
    // FileDate is stamped at this insert.
    return "INSERT INTO SUPP_PO ( " + kCopyColumns + ", FileDate ) SELECT " + kCopyColumns + ", " +
           ctx.dialect.dbNow + " FROM " + rows;
}

Sql suppPoUpdateSql(const DataContext& ctx, const SUPP_PO_ROW& r) {
    Sql sql = "UPDATE SUPP_PO SET ";
    sql += " PONo = " + cleanTextValue(r.PONo) + ", ";
    sql += " PODateB = " + dateValue(ctx, r.PODateB) + ", ";
    sql += " PODateE = " + dateValue(ctx, r.PODateE) + ", ";
    sql += " SuppNo = " + cleanTextValue(r.SuppNo) + ", ";
    sql += " STKNo = " + cleanTextValue(r.STKNo) + ", ";
    sql += " DeptNo = " + cleanTextValue(r.DeptNo) + ", ";
    sql += " POPrice = " + plainNumber(numericValue(r.POPrice)) + ", ";
    sql += " PONum = " + plainNumber(numericValue(r.PONum)) + ", ";
    sql += " BestBuy = " + cleanTextValue(r.BestBuy) + ", ";
    sql += " POFlag = " + cleanTextValue(r.POFlag) + ", ";
    sql += " Remark = " + cleanTextValue(r.Remark) + ", ";
    sql += " USERID = " + cleanTextValue(r.USERID) + ", ";
    // Setting FileDate to itself keeps the creation stamp, while UpdDate takes the server's time.
    sql += QStringLiteral(" FileDate =  FileDate ") + ", ";
    sql += " UpdDate =  " + ctx.dialect.dbNow;
    // RNo passes through numericValue, so an RNo held as digit text still matches. If no row has
    // that RNo, nothing is updated.
    sql += " WHERE RNo = " + plainNumber(numericValue(r.RNo));
    return sql;
}

void insertSuppPo(const DataContext& ctx, SUPP_PO_ROW& row, DbConnection& db) {
    db.execute(suppPoInsertSql(ctx, row));
    // The identity is read on the same connection right after the insert, so it reports this
    // insert's key.
    Recordset rs = db.query(ctx.dialect.identitySQL);
    const double rno = numericValue(rs.value(0));
    // A whole value is stored as an integer, so 1234.0 becomes 1234; a fractional value stays a
    // double.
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
        // Every exception, not only AppError, is caught and written to the error file under this
        // function's name.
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
