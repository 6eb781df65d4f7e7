#include "data/lookupqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"

namespace criteriasql {
QString dept(const DataContext& ctx, const QString& deptNo) {
    return "select CompNo , CompSName from corp where " + codecase::equals(ctx, "compno", deptNo);
}

QString warehouse(const DataContext& ctx, const QString& stockNo) {
    return "select StockNo from corp where " + codecase::equals(ctx, "StockNo", stockNo) +
           " order by StockNo ";
}

QString stk(const DataContext& ctx, const QString& stkNo) {
    return QString("Select STKNo , STKName From STK ") + " Where  " + codecase::column(ctx, "STKNO") + " = " +
           codecase::literal(ctx, stkNo, false);
}

QString supp(const DataContext& ctx, const QString& suppNo) {
    return QString("Select SuppNo , SuppSName as SuppName from Supp ") + " Where " +
           codecase::equals(ctx, "SuppNo", suppNo);
}

QString codesReversed(const DataContext& ctx, const QString& from, const QString& to) {
    // Two literals compare as the code columns do: SQLite's are NOCASE, PostgreSQL's compare upper case
    // in the database's collation.
    const QString nocase =
        ctx.gvDBType == QLatin1String("SQLITE") ? QStringLiteral(" COLLATE NOCASE") : QString();
    return "select case when " + codecase::literal(ctx, from) + nocase + " > " + codecase::literal(ctx, to) +
           nocase + " then 1 else 0 end as Reversed" +
           (ctx.gvDBType == QLatin1String("ORACLE") ? QStringLiteral(" from dual") : QString());
}

QString ltypeList(const DataContext& ctx) {
    return QString("Select  dscp from xxcode ") + " Where " + codecase::equals(ctx, "codetype", "LTYPE") +
           " Order by Code ";
}

QString suppFilter(const DataContext& ctx, const QString& start) {
    QString filter = " where SUPPNO <> '' ";
    const QString s = start.trimmed();
    if (!s.isEmpty()) filter += " and " + codecase::startsWith(ctx, "suppno", s);
    return filter;
}

QString suppCount(const QString& filter) {
    return "Select Count(*) as RecCount from supp " + filter;
}

QString suppList(const QString& filter) {
    return "Select suppno , suppsname as SuppName from supp " + filter + " Order by suppno ";
}

QString suppName(const DataContext& ctx, const QString& suppNo) {
    return QString(" Select SuppName ,taxrate From Supp ") + " Where " + codecase::column(ctx, "SuppNo") +
           "  = " + codecase::literal(ctx, suppNo, false);
}

QString stkDscp(const DataContext& ctx, const QString& stkNo) {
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
bool firstText(const DataContext& ctx, const QString& sql, const QString& field, QString& out) {
    Recordset rs = ctx.conn().query(sql);
    if (rs.eof()) return false;
    out = rs.text(field);
    return true;
}

bool codeAndName(const DataContext& ctx, const QString& sql, const QString& codeField,
                 const QString& nameField, QString& code, QString& name) {
    Recordset rs = ctx.conn().query(sql);
    if (rs.eof()) return false;
    code = rs.text(codeField).trimmed();
    if (!nameField.isEmpty()) name = rs.text(nameField);
    return true;
}

ItemDetails itemDetails(const DataContext& ctx, const QString& stkNo) {
    Recordset rs = ctx.conn().query(criteriasql::stkDscp(ctx, stkNo));
    ItemDetails out;
    if (rs.eof()) {
        out.price = out.inTax = out.dUnit = "0";
        return out;
    }
    out.name = rs.text("STKName");
    out.spec = rs.text("STKDscp");
    out.code2 = rs.text("STKNo_S");
    out.dUnit = rs.text("DUnit");
    out.unit = rs.text("Unit");
    out.minBuy = leadingNumber(rs.text("MinBuy"));
    out.inTax = rs.text("InTax");
    out.price = rs.text("price");
    return out;
}
}  // namespace lookupreads
