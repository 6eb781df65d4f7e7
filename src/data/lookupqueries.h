#pragma once
#include <QString>

#include "data/context.h"
#include "data/textrows.h"

// SQL of the criteria look-ups and pick lists. On PostgreSQL codes compare in upper case.
namespace criteriasql {
// The look-ups of the field checks read the code as stored beside its name: CompNo and CompSName,
// STKNo and STKName, SuppNo and SuppName; a warehouse is a StockNo of some company row.
Sql dept(const DataContext& ctx, const QString& deptNo);
Sql warehouse(const DataContext& ctx, const QString& stockNo);
Sql stk(const DataContext& ctx, const QString& stkNo);
Sql supp(const DataContext& ctx, const QString& suppNo);
// Whether the code `from` sorts after `to` as the code columns compare (Reversed: 1 or 0).
Sql codesReversed(const DataContext& ctx, const QString& from, const QString& to);
Sql ltypeList(const DataContext& ctx);
// The WHERE clause of the supplier list: every supplier, or those whose code begins with `start`.
Sql suppFilter(const DataContext& ctx, const QString& start);
// The supplier list (SuppNo, SuppName) under a filter.
Sql suppList(const Sql& filter);
Sql suppName(const DataContext& ctx, const QString& suppNo);
Sql stkDscp(const DataContext& ctx, const QString& stkNo);
// The department list and the item code list of the pick windows.
QString deptList();
QString stkList();
}  // namespace criteriasql

// The look-ups' reads: the first row's field, nothing when there is no row; the pick lists' rows.
namespace lookupreads {
// Every row of `sql`, from its first, as text.
TextRows rows(const DataContext& ctx, const Sql& sql);
// The pick lists: departments (CompNo, CompSName), item codes (STKNo, STKName), item classes (dscp),
// suppliers (SuppNo, SuppName) whose code begins with `start` (all when it is empty).
TextRows departments(const DataContext& ctx);
TextRows items(const DataContext& ctx);
TextRows itemClasses(const DataContext& ctx);
TextRows suppliers(const DataContext& ctx, const QString& start);

// The field checks: the code as stored (blanks trimmed) and its name; false (both unchanged) when
// there is no such code.
bool department(const DataContext& ctx, const QString& deptNo, QString& code, QString& name);
bool item(const DataContext& ctx, const QString& stkNo, QString& code, QString& name);
bool supplier(const DataContext& ctx, const QString& suppNo, QString& code, QString& name);
// The warehouse code as stored; false when no company row belongs to warehouse `stockNo`.
bool warehouse(const DataContext& ctx, const QString& stockNo, QString& stored);
// Whether the code `from` sorts after `to` as the code columns compare.
bool codesReversed(const DataContext& ctx, const QString& from, const QString& to);
// The supplier's full name; false (name unchanged) when there is no such supplier.
bool supplierName(const DataContext& ctx, const QString& suppNo, QString& name);

// An item of the item master. Without a row the texts are empty and price, minBuy, inTax and dUnit 0.
struct ItemDetails {
    QString name, spec, code2, unit;
    QString price;  // the price column as text
    double minBuy = 0;
    QString inTax, dUnit;
};
ItemDetails itemDetails(const DataContext& ctx, const QString& stkNo);
}  // namespace lookupreads
