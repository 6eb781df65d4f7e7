#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"

// The statements of quotations coming in from suppliers' sheets: what a request sheet lists, what
// an answer is checked against, and its writes with their record (SUPP_PO_IMP). Every value from a
// file or a user is bound, never pasted into a statement.
namespace intakesql {

// Runs `sql` with `values` bound to its "?" in order; the number of rows it changed.
int execBound(DbConnection& db, const QString& sql, const QVariantList& values);
// Each row of `sql` with `values` bound, as texts in column order (NULL as "").
std::vector<QStringList> rowsBound(DbConnection& db, const QString& sql, const QVariantList& values);

// An item of a request sheet: code, name, unit, spec and its last quantity (PONum of its latest
// quotation; empty when none).
struct RequestItem {
    QString code, name, unit, spec, quantity;
};
// The items of the criteria (item range or class; every item when neither is given), by code.
std::vector<RequestItem> requestItems(const DataContext& ctx, DbConnection& db, const CriteriaValue& c);
// Every supplier (code, short name), by code.
std::vector<std::pair<QString, QString>> allSuppliers(const DataContext& ctx, DbConnection& db);

// The code as stored and the name of a supplier, a department (a three-character company or "S"
// and a warehouse); false when there is none.
bool supplier(const DataContext& ctx, DbConnection& db, const QString& code, QString& stored, QString& name);
bool department(const DataContext& ctx, DbConnection& db, const QString& code, QString& stored,
                QString& name);
// The item codes as stored of those given that exist, by their code-case key.
QHash<QString, QString> itemCodes(const DataContext& ctx, DbConnection& db, const QStringList& codes);

// A quotation as the check compares it.
struct Quotation {
    qint64 rno = 0;
    QString stkNo;
    QVariant price;  // NULL when the row has none
    QString remark;
    bool decided = false;
};
// The quotations of one supplier in one department for the period, locked for the rest of the
// transaction where the database locks rows (`lock`).
std::vector<Quotation> quotations(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QString& suppNo, const QString& deptNo,
                                  bool lock = false);

// A new quotation row, made as ADD_SUPP_PO makes one: FileDate the server's time.
struct NewRow {
    QString poNo, dateB, dateE, suppNo, stkNo, deptNo, remark, userId;
    double price = 0;
    QVariant quantity;  // PONum; NULL leaves it empty
};
// A change of a quotation's price and remark; UpdDate the server's time.
struct PriceChange {
    qint64 rno = 0;
    double price = 0;
    QString remark;
};
// One record of an import: before is NULL for a new row.
struct ImportRecord {
    QString suppNo, deptNo, stkNo, poNo;
    qint64 rno = 0;  // 0 for a new row
    QVariant oldPrice, newPrice;
    QString oldRemark, newRemark;
};
struct ImportScope {
    QString userId, fileName, sha256, dateB, dateE;
};

// The writes, inside the caller's transaction. A change finds its row undecided or throws: an
// import never changes a winner.
void insertRows(const DataContext& ctx, DbConnection& db, const std::vector<NewRow>& rows,
                const std::function<bool()>& goOn = {});
void changeRows(const DataContext& ctx, DbConnection& db, const std::vector<PriceChange>& rows,
                const std::function<bool()>& goOn = {});
void appendRecords(const DataContext& ctx, DbConnection& db, const ImportScope& scope,
                   const std::vector<ImportRecord>& records, const std::function<bool()>& goOn = {});

// The greatest import record number so far, 0 for none; the records of a period after `after`:
// user, time, department and item.
qint64 lastImportNo(DbConnection& db);
struct ImportSeen {
    qint64 no = 0;
    QString userId, time, deptNo, stkNo;
};
std::vector<ImportSeen> importsSince(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                     const QString& dateE, const QString& deptNo, qint64 after);

}  // namespace intakesql
