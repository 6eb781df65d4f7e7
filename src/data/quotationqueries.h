#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <vector>

#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/supppo.h"

// The statements of the comparison engine on SUPP_PO, STK and Supp: the grid's reads, the save, the
// previous period, the price history and the export. Big reads stream their rows to a callback.
namespace quotationsql {

// " where PODateB = .. And PODateE = .. [And Deptno = ..]": the period and department of a grid.
Sql periodWhere(const DataContext& ctx, const CriteriaValue& c);
// The entered suppliers' quotations of the period (the supplier-led grid). The grid's reads answer
// rno, stkno, suppno, poprice, BestBuy, Remark, PONum (QuotationRow).
Sql supplierLed(const DataContext& ctx, const CriteriaValue& c, const QStringList& suppliers);
// The items of the item range or class (the item-led grid).
Sql items(const DataContext& ctx, const CriteriaValue& c);
// How many items that is.
Sql itemCount(const DataContext& ctx, const CriteriaValue& c);
// Every quotation of the period, by supplier, item and row number (the item-led grid).
Sql quotations(const DataContext& ctx, const CriteriaValue& c);
// How many quotations the period has.
Sql quotationCount(const DataContext& ctx, const CriteriaValue& c);
// The item fields of some item codes.
Sql itemFields(const DataContext& ctx, const QStringList& codes);
// A supplier's short name.
Sql supplierShortName(const DataContext& ctx, const QString& suppNo);

// The one rule for reading the decision flag: a quotation is decided when BestBuy is "Y" in either
// case (a row written by another program may hold "y"). `table` is "" or a prefix such as "SUPP_PO.".
QString decided(const QString& table = QString());
// 1 for a decided quotation, else 0.
QString decidedFlag(const QString& table = QString());
// Orders the quotations of one supplier, item and period so that the one that counts comes last:
// a decided one over an undecided one, then the greater row number.
QString quotationOrder(const QString& table = QString());

// The previous period before the grid's: its begin and its latest end.
Sql previousPeriod(const DataContext& ctx, const CriteriaValue& c);
// The quotations of the period begin..end for the grid's items.
Sql previousQuotations(const DataContext& ctx, const CriteriaValue& c, const QVariant& begin,
                       const QVariant& end);
// One item's quotations of the twelve months of periods up to the grid's: PODateB, PODateE, SuppNo,
// POPrice, BestBuy, the supplier's short name, Remark, PONum.
Sql priceHistory(const DataContext& ctx, const CriteriaValue& c, const QString& stkNo);

// ---- the save ----
// One decision written by row number.
struct FlagByRNo {
    double rno;
    QString flag;  // upper case
};
// The statements that write these flags by row number, each with the number of rows it covers;
// every row gets exactly the flag given.
std::vector<std::pair<Sql, int>> saveByRNo(const std::vector<FlagByRNo>& rows);

// The decided quotations of the period and department of suppliers other than these: winners that a
// grid of entered suppliers does not show.
Sql outsideWinners(const DataContext& ctx, const CriteriaValue& c, const QStringList& suppliers);
// Every quotation of the grid's period and department for these items (all of them when `codes` is
// empty), by row number: what a save must find as the grid read it before it writes.
Sql decisionRows(const DataContext& ctx, const CriteriaValue& c, const QStringList& codes);

// ---- the export by warehouse ----
// What one export reads and writes: the warehouse's own department, the period (bound values) and
// the mark its copies carry in USERID.
struct ExportScope {
    QString stockDept;
    Sql dateB, dateE;
    QString mark;
};
// The source rows as a condition on SUPP_PO: the decided quotations of the warehouse's department in
// the period, one per item (codes compared by the code-case rule): the latest, the greatest RNo.
Sql exportSources(const DataContext& ctx, const ExportScope& s);
// How many source rows (items) that is.
Sql exportSourceCount(const DataContext& ctx, const ExportScope& s);
// The source rows themselves ("select *"), by row number.
Sql exportSourceRows(const DataContext& ctx, const ExportScope& s);
// The warehouse's departments, by code.
Sql exportDepartments(const DataContext& ctx, const QString& stockNo);
// The export's copies of its period: in the departments but the warehouse's own, with its mark
// (columns of `table`, a prefix such as "c.", when given).
Sql exportCopies(const DataContext& ctx, const ExportScope& s, const QString& table = {});
// Removes the copies an earlier export of the warehouse made for the period.
Sql exportDeleteCopies(const DataContext& ctx, const ExportScope& s);
// On SQLite an export again rewrites its earlier copies where they stand when a new copy differs from
// one only outside the indexes (FileDate aside), instead of deleting and inserting each: the
// statements that hold the new copies back and pair them with the earlier ones (run in order), the
// removal of the earlier copies left unpaired, the rewrite of the paired ones, the insert of the new
// ones left unpaired, the row numbers of the rewritten copies, and the statements that drop what
// the first ones made.
QList<Sql> exportRefreshBegin(const DataContext& ctx, const ExportScope& s,
                              const std::vector<SuppPoCopy>& to);
Sql exportDeleteUnkept(const DataContext& ctx, const ExportScope& s);
QString exportRewriteKept(const DataContext& ctx);
QString exportInsertUnkept(const DataContext& ctx);
QString exportKeptRows();
QStringList exportRefreshEnd();
// After the copies are in: the departments' other decided quotations of the items copied to them in
// the period lose their flag (BestBuy '' as the save writes it), so each item keeps one winner.
// `allCopied`: every source row reached every department of `depts`.
Sql exportClearOtherWinners(const DataContext& ctx, const ExportScope& s, const QStringList& depts,
                            bool allCopied);

}  // namespace quotationsql

// A quotation row of the grid's reads at the record set's current row; values are converted as asked.
class QuotationRow {
  public:
    explicit QuotationRow(const Recordset& rs) : rs_(rs) {}
    QVariant rno() const { return rs_.value(0); }
    QString stkNo() const;
    QString suppNo() const;
    QVariant price() const { return rs_.value(3); }
    // The flag's text, "" for NULL.
    QString bestBuyText() const;
    // The quotation's terms: its remark ("" for NULL) and its number (PONum, NULL when not given).
    QString remark() const;
    QVariant poNum() const { return rs_.value(6); }

  private:
    const Recordset& rs_;
};

// An item of the item master as the grid shows it.
struct ItemRow {
    QString code, name, unit, spec;
};

// A quotation of the previous period, as the grid's cues compare with it.
struct EarlierQuotation {
    QString stkNo, suppNo;
    double price = 0;
    double rno = 0;
    bool decided = false;
};
// The previous period before a grid's criteria and its quotations for the grid's items.
struct PreviousPrices {
    QVariant begin, end;  // invalid when there is no previous period
    std::vector<EarlierQuotation> rows;
};

// A quotation as a save finds it: its item, supplier and department, its flag (upper case, NULL as "")
// and its price (NULL when it has none).
struct DecisionRow {
    qint64 rno = 0;
    QString stkNo, suppNo, deptNo, flag;
    QVariant price;
};

// A quotation of an item's price history, in the order of the statement of the same name.
struct HistoryRow {
    QDate begin, end;
    QString suppNo;
    double price = 0;
    QString bestBuy;    // the flag as stored, "" for NULL
    QString shortName;  // the supplier's short name, "" when it has none
    QString remark;     // the quotation's terms: Remark, "" for NULL
    QVariant poNum;     // and PONum, invalid for NULL
};

// A decided quotation of a supplier other than the entered ones (outsideWinners).
struct OutsideWinnerRow {
    double rno = 0;
    QString stkNo, suppNo;
};

// The grid's reads. Each answers false when the query gave no row.
namespace quotationreads {
using QuotationSink = std::function<void(const QuotationRow&)>;
using ItemSink = std::function<void(ItemRow&&)>;
bool quotations(DbConnection& db, const Sql& sql, const QuotationSink& row);
bool items(DbConnection& db, const Sql& sql, const ItemSink& row);
// The build's reads, by the statements of the same names above.
bool supplierLed(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                 const QStringList& suppliers, const QuotationSink& row);
bool periodQuotations(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                      const QuotationSink& row);
qint64 quotationCount(DbConnection& db, const DataContext& ctx, const CriteriaValue& c);
bool rangeItems(DbConnection& db, const DataContext& ctx, const CriteriaValue& c, const ItemSink& row);
qint64 itemCount(DbConnection& db, const DataContext& ctx, const CriteriaValue& c);
bool itemFields(DbConnection& db, const DataContext& ctx, const QStringList& codes, const ItemSink& row);
std::vector<OutsideWinnerRow> outsideWinners(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                                             const QStringList& suppliers);
void priceHistory(const DataContext& ctx, const CriteriaValue& c, const QString& stkNo,
                  const std::function<void(HistoryRow&&)>& row);
// The previous period's prices of criteria `c`, read on `db`; `ctx` is only read, so this may run
// on a connection and thread of its own while the grid is built.
PreviousPrices previousPrices(DbConnection& db, const DataContext& ctx, const CriteriaValue& c);
// The number a "select count(*)" statement answers.
qint64 count(DbConnection& db, const Sql& sql);
// The short name, or "" when there is no such supplier.
QString supplierShortName(const DataContext& ctx, const QString& suppNo);

// While it lives, an export's SQLite connection reads the file through a memory mapping; the
// connection's own setting comes back when it ends, however the export ends. Nothing on other
// databases. Made before the export's transaction begins.
class ExportSettings {
  public:
    ExportSettings(const DataContext& ctx, DbConnection& db);
    ~ExportSettings();
    ExportSettings(const ExportSettings&) = delete;
    ExportSettings& operator=(const ExportSettings&) = delete;

  private:
    DbConnection& db_;
    QString back_;  // sets the connection's own mapping back; empty when nothing was set
};
}  // namespace quotationreads
