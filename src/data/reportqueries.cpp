#include "data/reportqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"
#include "data/quotationqueries.h"

namespace reportqueries {
namespace {

// " where  supp_po.PODateB <= E   and  supp_po.PODateE >= B": the quotation period overlaps.
Sql overlap(const DataContext& ctx, const Period& p, const QString& table = QStringLiteral("supp_po.")) {
    return " where  " + table + "PODateB <= " + dateValue(ctx, p.dateE) + "   and  " + table +
           "PODateE >= " + dateValue(ctx, p.dateB);
}

// Rows with a NULL FileDate count as filed before every other one; equal dates: the later row number.
const QString kLastFirst = QStringLiteral(
    " case when supp_po.filedate is null then 1 else 0 end , supp_po.filedate desc , supp_po.rno desc ");

Sql wonWhere(const DataContext& ctx, const WonFilter& f) {
    Sql won = " Where " + quotationsql::decided() + " " +
              ("   and PODateB = " + dateValue(ctx, f.period.dateB)) +
              ("   and PODateE = " + dateValue(ctx, f.period.dateE));
    if (!f.deptNo.isEmpty()) won += "   and " + codecase::equals(ctx, "DeptNo", f.deptNo);
    return won;
}

Sql wonRowsWhere(const DataContext& ctx, const WonFilter& f) {
    Sql where = wonWhere(ctx, f);
    if (!f.suppliers.isEmpty()) where += " and " + codecase::in(ctx, "SuppNo", f.suppliers) + " ";
    return where;
}

Sql classFrom(const DataContext& ctx, const ClassFilter& f) {
    Sql filter;
    if (!f.lType.isEmpty())
        filter = " and " + codecase::equals(ctx, "stk.LTYPE", f.lType);
    else
        filter = " and " + codecase::compare(ctx, "supp_po.stkno", ">=", f.stkNoB) + " and " +
                 codecase::compare(ctx, "supp_po.stkno", "<=", f.stkNoE);
    return " from supp_po  left join stk on " + codecase::join(ctx, "supp_po.stkno", "stk.stkno") +
           overlap(ctx, f.period) + filter;
}

Sql periodWhere(const DataContext& ctx, const Period& p, const QString& suppNo) {
    Sql where = overlap(ctx, p);
    if (!suppNo.isEmpty()) where += "   and  " + codecase::equals(ctx, "supp_po.SuppNO", suppNo);
    return where;
}

template <class Row>
void eachOn(DbConnection& db, const Sql& sql, Row&& row) {
    Recordset rs = db.query(sql);
    while (!rs.eof()) {
        row(rs);
        rs.moveNext();
    }
}

template <class Row>
void each(DataContext& ctx, const Sql& sql, Row&& row) {
    eachOn(ctx.conn(), sql, std::forward<Row>(row));
}

// Code -> value of a look-up whose codes may differ only in letter case: the exact code wins.
template <class T>
void keepExact(QHash<QString, T>& map, QHash<QString, bool>& exact, const QString& key, const QString& code,
               T value) {
    const bool isExact = code == key;
    if (!map.contains(key) || (isExact && !exact.value(key))) {
        map.insert(key, std::move(value));
        exact.insert(key, isExact);
    }
}

// Code key -> name of the rows of `sql` (code, name), the exact code first among case variants.
QHash<QString, QString> namesByKey(DbConnection& db, const DataContext& ctx, const Sql& sql) {
    QHash<QString, QString> names;
    QHash<QString, bool> exact;
    eachOn(db, sql, [&](const Recordset& rs) {
        const QString code = rs.text(0);
        keepExact(names, exact, codecase::key(ctx, code), code, rs.text(1));
    });
    return names;
}
}  // namespace

QHash<QString, QString> everySupplierName(DbConnection& db, const DataContext& ctx,
                                          const QString& nameColumn) {
    return namesByKey(db, ctx, "select suppno , " + nameColumn + " from supp order by suppno ");
}

// ---- B ----

QHash<QString, QString> winnerShortNames(DataContext& ctx, const WonFilter& f) {
    const Sql won = wonWhere(ctx, f);
    QHash<QString, QString> names;
    each(ctx,
         "Select SuppNo , suppSName from Supp  Where " + codecase::column(ctx, "SuppNo") + " in ( Select " +
             codecase::column(ctx, "SuppNo") + " from Supp_PO " + won + " ) ",
         [&](const Recordset& rs) { names.insert(codecase::key(ctx, rs.text(0)), rs.text(1)); });
    return names;
}

void forEachWinner(DataContext& ctx, const WonFilter& f,
                   const std::function<void(const QString& code)>& row) {
    each(ctx, "Select  distinct suppno from Supp_PO " + wonWhere(ctx, f) + " Order by SuppNo ",
         [&](const Recordset& rs) { row(rs.text(0)); });
}

void forEachWon(
    DataContext& ctx, const WonFilter& f,
    const std::function<void(const QString& suppNo, const QString& stkNo, const QVariant& price)>& row) {
    each(ctx,
         "Select SuppNo , Stkno , Poprice from Supp_PO " + wonRowsWhere(ctx, f) + " Order by SuppNo , STKNo ",
         [&](const Recordset& rs) { row(rs.text(0), rs.text(1), rs.value(2)); });
}

QHash<QString, ItemFields> wonItems(DataContext& ctx, const WonFilter& f) {
    const Sql where = wonRowsWhere(ctx, f);
    QHash<QString, ItemFields> items;
    each(ctx,
         "Select STKNo , STKName , STKDscp , Unit From STK Where " + codecase::column(ctx, "STKNo") +
             " in ( Select " + codecase::column(ctx, "STKNo") + " from Supp_PO " + where +
             " ) order by STKNo ",
         [&](const Recordset& rs) {
             const QString code = rs.text(0);
             const QString key = codecase::key(ctx, code);
             // A later row replaces an earlier one of the same key only when its code is exact.
             if (!items.contains(key) || code == key) items.insert(key, {rs.text(1), rs.text(2), rs.text(3)});
         });
    return items;
}

// ---- C ----

void forEachClassItem(
    DataContext& ctx, const ClassFilter& f,
    const std::function<void(const QString& stkNo, const QString& name, const QString& unit)>& row) {
    each(ctx,
         "select distinct supp_po.stkno , stk.stkname , stk.unit" + classFrom(ctx, f) +
             " order by supp_po.stkno ",
         [&](const Recordset& rs) { row(rs.text(0), rs.text(1), rs.text(2)); });
}

void forEachHighestPrice(
    DataContext& ctx, const ClassFilter& f,
    const std::function<void(const QString& suppNo, const QString& stkNo, const QVariant& price)>& row) {
    each(ctx,
         "select supp_po.suppno , supp_po.stkno , max(supp_po.poprice) as price" + classFrom(ctx, f) +
             " group by supp_po.suppno , supp_po.stkno ",
         [&](const Recordset& rs) { row(rs.text(0), rs.text(1), rs.value(2)); });
}

void forEachClassSupplier(DataContext& ctx, const ClassFilter& f,
                          const std::function<void(const QString& code)>& row) {
    each(ctx, "select distinct supp_po.suppno " + classFrom(ctx, f) + " order by supp_po.suppno ",
         [&](const Recordset& rs) { row(rs.text(0)); });
}

QHash<QString, QString> classSupplierNames(DataContext& ctx, const ClassFilter& f) {
    return namesByKey(ctx.conn(), ctx,
                      "select suppno , suppname from supp where " + codecase::column(ctx, "suppno") +
                          " in ( select " + codecase::column(ctx, "supp_po.suppno") + classFrom(ctx, f) +
                          " ) order by suppno ");
}

// ---- D ----

void forEachSupplierItem(DataContext& ctx, const Period& p, const QString& suppNo,
                         const std::function<void(const QString& stkNo, const ItemFields& item)>& row) {
    each(ctx,
         "select distinct supp_po.stkno , stk.stkname , stk.stkdscp, stk.unit from supp_po "
         " left join stk on " +
             codecase::join(ctx, "supp_po.stkno", "stk.stkno") + overlap(ctx, p) + "   and  " +
             codecase::equals(ctx, "supp_po.SuppNO", suppNo) + " order by supp_po.stkno ",
         [&](const Recordset& rs) {
             row(rs.text(0), {rs.text(1), rs.text(2), rs.text(3)});
         });
}

void forEachSupplierPrice(DataContext& ctx, const Period& p, const QString& suppNo,
                          const std::function<void(const QString& begin, const QString& end,
                                                   const QString& stkNo, const QVariant& price)>& row) {
    each(ctx,
         "select supp_po.podateb , supp_po.podatee , supp_po.stkno , supp_po.poprice from supp_po " +
             overlap(ctx, p) + "   and  " + codecase::equals(ctx, "supp_po.SuppNO", suppNo) +
             " order by supp_po.rno ",
         [&](const Recordset& rs) { row(rs.text(0), rs.text(1), rs.text(2), rs.value(3)); });
}

void forEachSupplierPeriod(DataContext& ctx, const Period& p, const QString& suppNo,
                           const std::function<void(const QVariant& begin, const QVariant& end)>& row) {
    each(ctx,
         "select distinct podateb , podatee  from supp_po " + overlap(ctx, p, "") + "   and  " +
             codecase::equals(ctx, "SuppNO", suppNo) + " order by podateb , podatee ",
         [&](const Recordset& rs) { row(rs.value(0), rs.value(1)); });
}

// ---- E and F ----

QString QuotationRow::suppNo() const {
    return rs_.text(0);
}
QString QuotationRow::stkNo() const {
    return rs_.text(1);
}
ItemFields QuotationRow::item() const {
    return {rs_.text(2), rs_.text(3), rs_.text(4)};
}
QVariant QuotationRow::price() const {
    return rs_.value(5);
}

void forEachLastFirst(DataContext& ctx, const Period& p, const QString& suppNo,
                      const std::function<void(const QuotationRow& row)>& row) {
    const bool sqlite = ctx.dialect.sqlite();
    const QString supplier = codecase::column(ctx, "supp_po.suppno");
    // On SQLite the unary plus keeps the supplier index from serving the order: walking the whole
    // table in index order costs several times more than finding the period's rows and sorting them.
    const QString order = " order by " + ctx.dialect.noIndex() + supplier + " , " +
                          codecase::column(ctx, "supp_po.stkno") + " ," + kLastFirst;
    const QString columns =
        "select supp_po.suppno , supp_po.stkno , stk.stkname , stk.stkdscp, stk.unit , supp_po.poprice from "
        "supp_po ";
    const Sql where = periodWhere(ctx, p, suppNo);
    const Sql select =
        columns + " left join stk on " + codecase::join(ctx, "supp_po.stkno", "stk.stkno") + where;
    const auto read = [&](const Sql& sql) {
        each(ctx, sql, [&](const Recordset& rs) { row(QuotationRow(rs)); });
    };
    if (!suppNo.isEmpty() || (!sqlite && !ctx.dialect.pg())) {
        read(select + order);
        return;
    }
    // Every supplier: the database sorts all of the period's rows before it gives the first. So the
    // first supplier's rows come first, found through the supplier index in a moment, and the first
    // page shows while the rest is sorted; together the two reads give the rows of one read, in its
    // order (the supplier is the order's first key; on PostgreSQL rows without one come last).
    // SQLite's unary plus keeps the period index out of the search for the first supplier.
    const QString plus = ctx.dialect.noIndex();
    Recordset first = ctx.conn().query("select " + supplier + " from supp_po where " + plus +
                                       "supp_po.PODateB <= " + dateValue(ctx, p.dateE) + " and " + plus +
                                       "supp_po.PODateE >= " + dateValue(ctx, p.dateB) + " order by " +
                                       supplier + " limit 1");
    // Rows without a supplier come first on SQLite: then one read, as when there is no row.
    if (first.eof() || first.value(0).isNull()) {
        read(select + order);
        return;
    }
    const Sql key = textValue(first.text(0));
    first.close();
    // PostgreSQL would hash every item to join the few of one supplier: it looks each one up instead
    // (the same rows: none found gives one row without the item's fields).
    const Sql firstSelect =
        ctx.dialect.pg()
            ? columns + " left join lateral ( select stk.stkname , stk.stkdscp , stk.unit from stk where " +
                  codecase::join(ctx, "supp_po.stkno", "stk.stkno") + " offset 0 ) stk on true" + where
            : select;
    read(firstSelect + " and " + supplier + " = " + key + order);
    read(select + " and ( " + supplier + " > " + key + " or supp_po.suppno is null )" + order);
}

qint64 countQuotations(DbConnection& db, const DataContext& ctx, const Period& p, const QString& suppNo) {
    return quotationreads::count(db, "select count(*) from supp_po " + periodWhere(ctx, p, suppNo));
}

}  // namespace reportqueries
