#pragma once
#include <QString>

#include "data/context.h"

// SQL of the criteria look-ups and pick lists. On PostgreSQL codes compare in upper case.
namespace criteriasql {
// The look-ups of the field checks read the code as stored beside its name: CompNo and CompSName,
// STKNo and STKName, SuppNo and SuppName; a warehouse is a StockNo of some company row.
QString dept(const DataContext& ctx, const QString& deptNo);
QString warehouse(const DataContext& ctx, const QString& stockNo);
QString stk(const DataContext& ctx, const QString& stkNo);
QString supp(const DataContext& ctx, const QString& suppNo);
// Whether the code `from` sorts after `to` as the code columns compare (Reversed: 1 or 0).
QString codesReversed(const DataContext& ctx, const QString& from, const QString& to);
QString ltypeList(const DataContext& ctx);
// The WHERE clause of the supplier list: every supplier, or those whose code begins with `start`.
QString suppFilter(const DataContext& ctx, const QString& start);
// The number of suppliers (RecCount) and the list itself (SuppNo, SuppName) under a filter.
QString suppCount(const QString& filter);
QString suppList(const QString& filter);
QString suppName(const DataContext& ctx, const QString& suppNo);
QString stkDscp(const DataContext& ctx, const QString& stkNo);
// The department list and the item code list of the pick windows.
QString deptList();
QString stkList();
}  // namespace criteriasql

// The look-ups' reads: the first row's field, nothing when there is no row.
namespace lookupreads {
// The text of `field` in the first row of `sql`; false when the query gave no row.
bool firstText(const DataContext& ctx, const QString& sql, const QString& field, QString& out);
// The code (blanks trimmed) and, when `nameField` is given, the name of the first row of `sql`; false
// (both unchanged) when the query gave no row.
bool codeAndName(const DataContext& ctx, const QString& sql, const QString& codeField,
                 const QString& nameField, QString& code, QString& name);

// An item of the item master. Without a row the texts are empty and price, minBuy, inTax and dUnit 0.
struct ItemDetails {
    QString name, spec, code2, unit;
    QString price;  // the price column as text
    double minBuy = 0;
    QString inTax, dUnit;
};
ItemDetails itemDetails(const DataContext& ctx, const QString& stkNo);
}  // namespace lookupreads
