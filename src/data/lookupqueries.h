#pragma once
#include <QString>

#include "data/context.h"

// SQL of the criteria look-ups and pick lists. On PostgreSQL codes compare in upper case.
namespace criteriasql {
QString dept(const DataContext& ctx, const QString& deptNo);
QString stk(const DataContext& ctx, const QString& stkNo);
QString supp(const DataContext& ctx, const QString& suppNo);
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

// An item of the item master. Without a row the texts are empty and price, minBuy, inTax and dUnit 0.
struct ItemDetails {
    QString name, spec, code2, unit;
    QString price;  // the price column as text
    double minBuy = 0;
    QString inTax, dUnit;
};
ItemDetails itemDetails(const DataContext& ctx, const QString& stkNo);
}  // namespace lookupreads
