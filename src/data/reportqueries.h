#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

#include "data/context.h"

// The reads of reports B to F: each statement as the reports send it, its rows handed to a callback
// one at a time (or, for the small look-ups, returned by code key). Nothing here keeps the rows of a
// period; the reports shape them as they come. Database errors throw AppError.
namespace reportqueries {

// A quotation validity period, both ends in storage form ("2027/01/01").
struct Period {
    QString dateB, dateE;
};

// The item fields a report prints.
struct ItemFields {
    QString name, spec, unit;
};

// ---- shared ----

// Every supplier's name (the column `nameColumn`) by code key; of codes that differ only in letter
// case the exact one wins.
QHash<QString, QString> everySupplierName(DbConnection& db, const DataContext& ctx,
                                          const QString& nameColumn = QStringLiteral("suppname"));

// ---- B: the won items per supplier ----

// The won quotations of the period (decided as the flag is read everywhere, the period exactly), of one
// department when given.
struct WonFilter {
    Period period;
    QString deptNo;
    QStringList suppliers;  // only these suppliers when not empty
};
// Short names of the suppliers that won something, by code key (the filter's suppliers are ignored).
QHash<QString, QString> winnerShortNames(DataContext& ctx, const WonFilter& f);
// The codes of the suppliers that won something, in code order (the filter's suppliers are ignored).
void forEachWinner(DataContext& ctx, const WonFilter& f, const std::function<void(const QString& code)>& row);
// Every won quotation of the filter's suppliers, by supplier and item code.
void forEachWon(
    DataContext& ctx, const WonFilter& f,
    const std::function<void(const QString& suppNo, const QString& stkNo, const QVariant& price)>& row);
// The item fields of the won items, by code key; of codes that differ only in letter case the exact
// one wins.
QHash<QString, ItemFields> wonItems(DataContext& ctx, const WonFilter& f);

// ---- C: items by supplier, highest price ----

// The quotations of the period for an item class, else for an item range.
struct ClassFilter {
    Period period;
    QString lType;
    QString stkNoB, stkNoE;
};
// The distinct items with their name and unit, in code order.
void forEachClassItem(
    DataContext& ctx, const ClassFilter& f,
    const std::function<void(const QString& stkNo, const QString& name, const QString& unit)>& row);
// The highest price per supplier and item code as the database groups them.
void forEachHighestPrice(
    DataContext& ctx, const ClassFilter& f,
    const std::function<void(const QString& suppNo, const QString& stkNo, const QVariant& price)>& row);
// The distinct supplier codes, in code order.
void forEachClassSupplier(DataContext& ctx, const ClassFilter& f,
                          const std::function<void(const QString& code)>& row);
// Full supplier names of the filter's quotations by code key; of codes that differ only in letter case
// the exact one wins.
QHash<QString, QString> classSupplierNames(DataContext& ctx, const ClassFilter& f);

// ---- D: items by quotation period of one supplier ----

// The distinct items of the supplier's quotations of the period with their fields, in code order.
void forEachSupplierItem(DataContext& ctx, const Period& p, const QString& suppNo,
                         const std::function<void(const QString& stkNo, const ItemFields& item)>& row);
// The supplier's quotations of the period by row number: the period's ends, item code and price.
void forEachSupplierPrice(DataContext& ctx, const Period& p, const QString& suppNo,
                          const std::function<void(const QString& begin, const QString& end,
                                                   const QString& stkNo, const QVariant& price)>& row);
// The distinct quotation periods (begin, end) of the supplier, in date order.
void forEachSupplierPeriod(DataContext& ctx, const Period& p, const QString& suppNo,
                           const std::function<void(const QVariant& begin, const QVariant& end)>& row);

// ---- E and F: every quotation, the last filed first ----

// One row of forEachLastFirst, read from the record set when asked (most reports skip the item
// fields of the earlier quotations).
class QuotationRow {
  public:
    explicit QuotationRow(const Recordset& rs) : rs_(rs) {}
    QString suppNo() const;
    QString stkNo() const;
    ItemFields item() const;
    QVariant price() const;

  private:
    const Recordset& rs_;
};
// The quotations of the period (of one supplier when suppNo is not empty) with their item fields, by
// supplier and item code, the last filed first within each supplier and item.
void forEachLastFirst(DataContext& ctx, const Period& p, const QString& suppNo,
                      const std::function<void(const QuotationRow& row)>& row);
qint64 countQuotations(DbConnection& db, const DataContext& ctx, const Period& p, const QString& suppNo);

}  // namespace reportqueries
