/*
 * Builds the SQL of the criteria look-ups and pick lists, comparing codes through codecase, and
 * runs it on the context's connection. Pick lists come back whole as text rows. A field check
 * reads only the first row and gives the trimmed code and its name, or false with its outputs left
 * untouched when nothing matches.
 */
#include "data/lookupqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"

namespace criteriasql {
Sql dept(const DataContext& ctx, const QString& deptNo) {
    return "select CompNo , CompSName from corp where " + codecase::equals(ctx, "compno", deptNo);
}

Sql warehouse(const DataContext& ctx, const QString& stockNo) {
    return "select StockNo from corp where " + codecase::equals(ctx, "StockNo", stockNo) +
           " order by StockNo ";
}

Sql stk(const DataContext& ctx, const QString& stkNo) {
    return QString("Select STKNo , STKName From STK ") + " Where  " + codecase::column(ctx, "STKNO") + " = " +
           codecase::literal(ctx, stkNo, false);
}

Sql supp(const DataContext& ctx, const QString& suppNo) {
    return QString("Select SuppNo , SuppSName as SuppName from Supp ") + " Where " +
           codecase::equals(ctx, "SuppNo", suppNo);
}

Sql codesReversed(const DataContext& ctx, const QString& from, const QString& to) {
    // Two literals compare as the code columns do: SQLite's are NOCASE, PostgreSQL's compare upper case
    // in the database's collation.
    const QString nocase = ctx.dialect.nocase();
    // Selects a constant through noTable, so no table is read: one row with Reversed 1 when from
    // sorts after to, for example from B and to A.
    return "select case when " + codecase::literal(ctx, from) + nocase + " > " + codecase::literal(ctx, to) +
           nocase + " then 1 else 0 end as Reversed" + ctx.dialect.noTable();
}

Sql ltypeList(const DataContext& ctx) {
    return QString("Select  dscp from xxcode ") + " Where " + codecase::equals(ctx, "codetype", "LTYPE") +
           " Order by Code ";
}

Sql suppFilter(const DataContext& ctx, const QString& start) {
    // Empty supplier codes are always left out. The start is trimmed, so "  A " filters on A, and
    // a blank start adds no prefix condition.
    Sql filter = " where SUPPNO <> '' ";
    const QString s = start.trimmed();
    if (!s.isEmpty()) filter += " and " + codecase::startsWith(ctx, "suppno", s);
    return filter;
}

Sql suppList(const Sql& filter) {
    // The filter is placed straight after the table name, so it must begin with its own where.
    return "Select suppno , suppsname as SuppName from supp " + filter + " Order by suppno ";
}

Sql suppName(const DataContext& ctx, const QString& suppNo) {
    return QString(" Select SuppName ,taxrate From Supp ") + " Where " + codecase::column(ctx, "SuppNo") +
           "  = " + codecase::literal(ctx, suppNo, false);
}

Sql stkDscp(const DataContext& ctx, const QString& stkNo) {
    return QString(
               "Select STKNo_S , STKName , STKDscp , Unit ,buyprice as price, MinBuy , InTax  , DUnit From "
               "STK ") +
           " Where " + codecase::column(ctx, "STKNo") + " = " + codecase::literal(ctx, stkNo, false);
}

QString deptList() {
    return QString("Select CompNo , CompSName From Corp ") + " Where len(compno) = 3 " + " Order by CompNo ";
}

QString stkList() {
    return " Select Distinct Stkno,Stkname From Stk ";
}
}  // namespace criteriasql

namespace lookupreads {
// Field names come first, then cells flattened row by row. With two fields and three rows, cells
// holds six texts, and row r's column c sits at r*2+c.
TextRows rows(const DataContext& ctx, const Sql& sql) {
    Recordset rs = ctx.conn().query(sql);
    TextRows t;
    const int n = rs.fieldCount();
    for (int c = 0; c < n; ++c) t.fields << rs.fieldName(c);
    for (; !rs.eof(); rs.moveNext())
        for (int c = 0; c < n; ++c) t.cells.push_back(rs.text(c));
    return t;
}

TextRows departments(const DataContext& ctx) {
    return rows(ctx, criteriasql::deptList());
}

TextRows items(const DataContext& ctx) {
    return rows(ctx, criteriasql::stkList());
}

TextRows itemClasses(const DataContext& ctx) {
    return rows(ctx, criteriasql::ltypeList(ctx));
}

TextRows suppliers(const DataContext& ctx, const QString& start) {
    return rows(ctx, criteriasql::suppList(criteriasql::suppFilter(ctx, start)));
}

namespace {
// The text of `field` in the first row of `sql`; false when the query gave no row.
bool firstText(const DataContext& ctx, const Sql& sql, const QString& field, QString& out) {
    Recordset rs = ctx.conn().query(sql);
    // Only the first row is read; any further matches are ignored.
    if (rs.eof()) return false;
    out = rs.text(field);
    return true;
}

// The code (blanks trimmed) and, when `nameField` is given, the name of the first row of `sql`; false
// (both unchanged) when the query gave no row.
bool codeAndName(const DataContext& ctx, const Sql& sql, const QString& codeField, const QString& nameField,
                 QString& code, QString& name) {
    Recordset rs = ctx.conn().query(sql);
    if (rs.eof()) return false;
    // Only the code is trimmed; the name is returned as read.
    code = rs.text(codeField).trimmed();
    if (!nameField.isEmpty()) name = rs.text(nameField);
    return true;
}
}  // namespace

bool department(const DataContext& ctx, const QString& deptNo, QString& code, QString& name) {
    return codeAndName(ctx, criteriasql::dept(ctx, deptNo), "CompNo", "CompSName", code, name);
}

bool item(const DataContext& ctx, const QString& stkNo, QString& code, QString& name) {
    return codeAndName(ctx, criteriasql::stk(ctx, stkNo), "STKNo", "STKName", code, name);
}

bool supplier(const DataContext& ctx, const QString& suppNo, QString& code, QString& name) {
    return codeAndName(ctx, criteriasql::supp(ctx, suppNo), "SuppNo", "SuppName", code, name);
}

bool warehouse(const DataContext& ctx, const QString& stockNo, QString& stored) {
    QString none;
    // An empty name field leaves the throwaway name untouched, so only the stored code is set.
    return codeAndName(ctx, criteriasql::warehouse(ctx, stockNo), "StockNo", QString(), stored, none);
}

bool codesReversed(const DataContext& ctx, const QString& from, const QString& to) {
    // The query always gives one row, so its Reversed text is read directly: "1" means reversed,
    // and anything else means not.
    return ctx.conn().query(criteriasql::codesReversed(ctx, from, to)).text("Reversed").toInt() == 1;
}

bool supplierName(const DataContext& ctx, const QString& suppNo, QString& name) {
    return firstText(ctx, criteriasql::suppName(ctx, suppNo), "SuppName", name);
}

ItemDetails itemDetails(const DataContext& ctx, const QString& stkNo) {
    Recordset rs = ctx.conn().query(criteriasql::stkDscp(ctx, stkNo));
    ItemDetails out;
    // With no row, price, inTax and dUnit are the text "0", minBuy keeps its default 0, and the
    // other texts stay empty.
    if (rs.eof()) {
        out.price = out.inTax = out.dUnit = "0";
        return out;
    }
    out.name = rs.text("STKName");
    out.spec = rs.text("STKDscp");
    out.code2 = rs.text("STKNo_S");
    out.dUnit = rs.text("DUnit");
    out.unit = rs.text("Unit");
    // Only the minimum goes through leadingNumber, so "12 pcs" gives 12 and non-numeric text gives
    // 0. The price stays text.
    out.minBuy = leadingNumber(rs.text("MinBuy"));
    out.inTax = rs.text("InTax");
    out.price = rs.text("price");
    return out;
}
}  // namespace lookupreads
