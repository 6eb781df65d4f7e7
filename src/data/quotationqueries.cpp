#include "data/quotationqueries.h"

#include <algorithm>

#include "data/codecase.h"
#include "data/conversions.h"

namespace {
Sql deptAnd(const DataContext& ctx, const CriteriaValue& c) {
    return c.deptNo.isEmpty() ? Sql() : " and " + codecase::equals(ctx, "DeptNo", c.deptNo);
}

// Rows of the `in ( ... )` form per statement.
constexpr size_t kRowsPerInList = 500;
}  // namespace

namespace quotationsql {

Sql periodWhere(const DataContext& ctx, const CriteriaValue& c) {
    Sql w = " where PODateB =  " + dateValue(ctx, c.storedB()) +
            "   And PODateE =  " + dateValue(ctx, c.storedE());
    if (!c.deptNo.isEmpty()) w += "   And " + codecase::equals(ctx, "Deptno", c.deptNo);
    return w;
}

Sql supplierLed(const DataContext& ctx, const CriteriaValue& c, const QStringList& suppliers) {
    return QString("select rno , stkno , suppno , poprice , BestBuy , Remark , PONum from supp_po ") +
           periodWhere(ctx, c) + "   And " + codecase::in(ctx, "SuppNo", suppliers) +
           " order by stkno , suppno , rno ";
}

namespace {
Sql itemsFromWhere(const DataContext& ctx, const CriteriaValue& c) {
    Sql sql = QString(" From STK ") + " Where 1 = 1 ";
    if (!c.stkNoB.isEmpty()) sql += " And " + codecase::compare(ctx, "STKNo", ">=", c.stkNoB);
    if (!c.stkNoE.isEmpty()) sql += " And " + codecase::compare(ctx, "STKNo", "<=", c.stkNoE);
    if (!c.lType.isEmpty()) sql += " And " + codecase::equals(ctx, "LTYPE", c.lType);
    return sql;
}
}  // namespace

Sql items(const DataContext& ctx, const CriteriaValue& c) {
    return "Select STKNo , STKName , Unit , STKDscp" + itemsFromWhere(ctx, c) + " order by stkno , stkname ";
}

Sql itemCount(const DataContext& ctx, const CriteriaValue& c) {
    return "select count(*)" + itemsFromWhere(ctx, c);
}

Sql quotations(const DataContext& ctx, const CriteriaValue& c) {
    // SQLite would otherwise walk the whole supplier index for the order and look every row of every
    // period up; "+" keeps the order and collation but lets it read the period through its index.
    // The row number last: a cell's quotations come in row order where the collation keeps the
    // case variants of a code together.
    return QString("select rno , stkno , suppno , poprice , BestBuy , Remark , PONum from supp_po ") +
           periodWhere(ctx, c) + " order by " + ctx.dialect.noIndex() + "suppno , stkno , rno ";
}

Sql quotationCount(const DataContext& ctx, const CriteriaValue& c) {
    return "select count(*) from supp_po " + periodWhere(ctx, c);
}

Sql itemFields(const DataContext& ctx, const QStringList& codes) {
    return QString("Select STKNo , STKName , Unit , STKDscp From STK ") + " Where " +
           codecase::in(ctx, "STKNo", codes);
}

Sql supplierShortName(const DataContext& ctx, const QString& suppNo) {
    return QString("Select SuppSName from Supp ") + " Where " + codecase::equals(ctx, "suppno", suppNo);
}

QString decided(const QString& table) {
    return "upper(" + table + "BestBuy) = 'Y'";
}

QString decidedFlag(const QString& table) {
    return "case when " + decided(table) + " then 1 else 0 end";
}

QString quotationOrder(const QString& table) {
    return decidedFlag(table) + " , " + table + "RNo ";
}

Sql previousPeriod(const DataContext& ctx, const CriteriaValue& c) {
    const Sql dept = deptAnd(ctx, c);
    return "select PODateB , max(PODateE) from SUPP_PO where PODateB = ( select max(PODateB) from SUPP_PO "
           "where PODateB < " +
           dateValue(ctx, c.storedB()) + dept + " )" + dept + " group by PODateB";
}

Sql previousQuotations(const DataContext& ctx, const CriteriaValue& c, const QVariant& begin,
                       const QVariant& end) {
    const Sql dept = deptAnd(ctx, c);
    const QString stk = codecase::column(ctx, "STKNo");
    Sql items;
    if (c.supplierLed()) {
        QStringList codes;
        for (const QString& s : c.suppNo)
            if (!s.isEmpty()) codes << s;
        items = " and " + stk + " in ( select " + stk +
                " from SUPP_PO where PODateB = " + dateValue(ctx, c.storedB()) +
                " and PODateE = " + dateValue(ctx, c.storedE()) + dept + " and " +
                codecase::in(ctx, "SuppNo", codes) + " )";
    } else {
        if (!c.stkNoB.isEmpty()) items += " and " + codecase::compare(ctx, "STKNo", ">=", c.stkNoB);
        if (!c.stkNoE.isEmpty()) items += " and " + codecase::compare(ctx, "STKNo", "<=", c.stkNoE);
        if (!c.lType.isEmpty())
            items += " and " + stk + " in ( select " + stk + " from STK where " +
                     codecase::equals(ctx, "LTYPE", c.lType) + " )";
    }
    return "select SuppNo , STKNo , POPrice , " + decidedFlag() +
           " , RNo from SUPP_PO where PODateB = " + dateValue(ctx, begin) +
           " and PODateE = " + dateValue(ctx, end) + dept + items;
}

Sql priceHistory(const DataContext& ctx, const CriteriaValue& c, const QString& stkNo) {
    const QDate from = c.dateB.addMonths(-12);
    Sql sql =
        "select SUPP_PO.PODateB , SUPP_PO.PODateE , SUPP_PO.SuppNo , SUPP_PO.POPrice , SUPP_PO.BestBuy , "
        "Supp.SuppSName , SUPP_PO.Remark , SUPP_PO.PONum from SUPP_PO left join Supp on " +
        codecase::join(ctx, "SUPP_PO.SuppNo", "Supp.SuppNo") + " where " +
        codecase::equals(ctx, "SUPP_PO.STKNo", stkNo) +
        " and SUPP_PO.PODateB >= " + dateValue(ctx, from.toString(QStringLiteral("yyyy/MM/dd"))) +
        " and SUPP_PO.PODateB <= " + dateValue(ctx, c.storedB());
    if (!c.deptNo.isEmpty()) sql += " and " + codecase::equals(ctx, "SUPP_PO.DeptNo", c.deptNo);
    return sql + " order by SUPP_PO.PODateB , SUPP_PO.PODateE , " + quotationOrder("SUPP_PO.");
}

std::vector<std::pair<Sql, int>> saveByRNo(const std::vector<FlagByRNo>& rows) {
    std::vector<std::pair<Sql, int>> out;
    // Row numbers of one new flag go together, a few hundred to a statement, flags in order. On
    // PostgreSQL a join to a VALUES list of thousands of rows or longer lists were no faster: the
    // server's work per updated row decides there.
    std::vector<QString> flags;
    for (const FlagByRNo& r : rows)
        if (std::find(flags.begin(), flags.end(), r.flag) == flags.end()) flags.push_back(r.flag);
    std::sort(flags.begin(), flags.end());
    for (const QString& flag : flags) {
        QStringList batch;
        const auto flush = [&] {
            out.emplace_back("Update supp_po set BestBuy = " + cleanTextValue(flag) + " Where RNo in ( " +
                                 batch.join(',') + " )",
                             int(batch.size()));
            batch.clear();
        };
        for (const FlagByRNo& r : rows) {
            if (r.flag != flag) continue;
            batch << plainNumber(r.rno);
            if (size_t(batch.size()) == kRowsPerInList) flush();
        }
        if (!batch.isEmpty()) flush();
    }
    return out;
}

Sql outsideWinners(const DataContext& ctx, const CriteriaValue& c, const QStringList& suppliers) {
    return "select RNo , STKNo , SuppNo from supp_po " + periodWhere(ctx, c) + "   And " + decided() +
           " And not " + codecase::in(ctx, "SuppNo", suppliers) + " order by RNo ";
}

Sql decisionRows(const DataContext& ctx, const CriteriaValue& c, const QStringList& codes) {
    Sql sql = "select RNo , STKNo , SuppNo , DeptNo , BestBuy , POPrice from supp_po " + periodWhere(ctx, c);
    if (!codes.isEmpty()) sql += "   And " + codecase::in(ctx, "STKNo", codes);
    return sql + " order by RNo ";
}

namespace {
Sql periodOf(const ExportScope& s, const QString& table = {}) {
    return " " + table + "podateb = " + s.dateB + " and " + table + "podateE = " + s.dateE;
}
}  // namespace

namespace {
// The row number of each source row: the latest decided quotation of each item.
Sql sourceRNos(const DataContext& ctx, const ExportScope& s) {
    return "select max(RNo) as spc_rno from supp_po where " + codecase::equals(ctx, "deptno", s.stockDept) +
           " and" + periodOf(s) + " and " + decided() + " group by " + codecase::column(ctx, "STKNo");
}
}  // namespace

Sql exportSources(const DataContext& ctx, const ExportScope& s) {
    return "RNo in ( " + sourceRNos(ctx, s) + " )";
}

Sql exportSourceCount(const DataContext& ctx, const ExportScope& s) {
    return "select count(*) from ( " + sourceRNos(ctx, s) + " ) spc_items";
}

Sql exportSourceRows(const DataContext& ctx, const ExportScope& s) {
    return "select * from supp_po where " + exportSources(ctx, s) + " order by RNo";
}

Sql exportDepartments(const DataContext& ctx, const QString& stockNo) {
    // The warehouse code is bound: typed text never becomes SQL.
    return " select * from corp where " + codecase::equals(ctx, "StockNo", stockNo) +
           " and len(compno) = 3 " + " order by compno ";
}

Sql exportCopies(const DataContext& ctx, const ExportScope& s, const QString& table) {
    // On SQLite the department's two sides are two ranges of the period index: `<>` would read the
    // warehouse's own department's rows too.
    const QString dept = table + "deptno";
    const Sql otherDept = ctx.dialect.sqlite()
                              ? "( " + codecase::compare(ctx, dept, "<", s.stockDept) + " or " +
                                    codecase::compare(ctx, dept, ">", s.stockDept) + " )"
                              : codecase::compare(ctx, dept, "<>", s.stockDept);
    return otherDept + " and" + periodOf(s, table) + " and " +
           codecase::equals(ctx, table + "userid", s.mark);
}

Sql exportDeleteCopies(const DataContext& ctx, const ExportScope& s) {
    return "delete from supp_po where " + exportCopies(ctx, s);
}

namespace {
const QString kCopyTable = QStringLiteral("temp.spc_copy");
const QString kKeepTable = QStringLiteral("temp.spc_keep");
}  // namespace

QList<Sql> exportRefreshBegin(const DataContext& ctx, const ExportScope& s,
                              const std::vector<SuppPoCopy>& to) {
    QList<Sql> sql;
    for (const QString& drop : exportRefreshEnd()) sql << drop;
    sql << suppPoCopyTableSql(kCopyTable) << "CREATE INDEX temp.spc_copy_item ON spc_copy ( STKNo )"
        << "CREATE TEMP TABLE " + kKeepTable +
               " ( CopyRNo INTEGER PRIMARY KEY, SrcRNo INTEGER, Target INTEGER )"
        << suppPoCopyIntoSql(ctx, kCopyTable, exportSources(ctx, s), to, s.mark);
    // An earlier copy is kept when a new copy would repeat it exactly in every indexed column, one
    // earlier copy per new one and the other way round: the rest is deleted and written anew. The
    // earlier copies are read through the period index, the new ones looked up by item; the
    // codes' column collation finds the item, the binary one decides.
    const QString same =
        " and c.STKNo = x.STKNo COLLATE BINARY and c.SuppNo = x.SuppNo COLLATE BINARY and "
        "c.DeptNo = x.DeptNo COLLATE BINARY and c.PODateB = x.PODateB and c.PODateE = "
        "x.PODateE";
    sql << "INSERT INTO " + kKeepTable +
               " ( CopyRNo , SrcRNo , Target ) select min ( CopyRNo ) , SrcRNo , Target from "
               "( "
               "select c.RNo as CopyRNo , min ( x.SrcRNo ) as SrcRNo , x.Target as Target from supp_po c "
               "cross "
               "join " +
               kCopyTable + " x where " + exportCopies(ctx, s, "c.") + " and c.STKNo = x.STKNo" + same +
               " group by c.RNo , x.Target ) group by SrcRNo , Target"
        << "CREATE UNIQUE INDEX temp.spc_keep_copy ON spc_keep ( SrcRNo , Target )";
    return sql;
}

Sql exportDeleteUnkept(const DataContext& ctx, const ExportScope& s) {
    return exportDeleteCopies(ctx, s) + " and RNo not in ( select CopyRNo from " + kKeepTable + " )";
}

QString exportRewriteKept(const DataContext& ctx) {
    // Only columns outside the indexes but FileDate: the copy is rewritten where it stands.
    QString set;
    for (const char* col : {"PONo", "POPrice", "PONum", "BestBuy", "POFlag", "Remark", "USERID"})
        set += QString(col) + " = x." + col + " , ";
    return "update supp_po set " + set + "FileDate = " + ctx.dialect.dbNow + " , UpdDate = NULL from " +
           kKeepTable + " k join " + kCopyTable +
           " x on x.SrcRNo = k.SrcRNo and x.Target = k.Target where supp_po.RNo = k.CopyRNo";
}

QString exportInsertUnkept(const DataContext& ctx) {
    return suppPoInsertCopiesSql(ctx, kCopyTable + " x where not exists ( select 1 from " + kKeepTable +
                                          " k where k.SrcRNo = x.SrcRNo and k.Target = x.Target ) order by "
                                          "x.SrcRNo , x.Target");
}

QString exportKeptRows() {
    return "select CopyRNo from " + kKeepTable;
}

QStringList exportRefreshEnd() {
    return {"DROP TABLE IF EXISTS " + kKeepTable, "DROP TABLE IF EXISTS " + kCopyTable};
}

Sql exportClearOtherWinners(const DataContext& ctx, const ExportScope& s, const QStringList& depts,
                            bool allCopied) {
    const Sql inDepts = codecase::in(ctx, "deptno", depts) + " and" + periodOf(s);
    Sql sql = "update supp_po set BestBuy = '' where " + inDepts + " and " + decidedFlag() +
              " = 1 and ( userid is null or not ( " + codecase::equals(ctx, "userid", s.mark) + " ) ) and ";
    const QString stk = codecase::column(ctx, "STKNo");
    // Every item was copied to every department: the sources' items, which the databases match by
    // hashing; otherwise the items each department did receive (the rows with the mark: the earlier
    // copies were deleted first). On SQLite the unary plus keeps the item index out: probing it per
    // item reads every period's rows of the item, the period index reads only the departments' rows.
    if (allCopied)
        return sql + ctx.dialect.noIndex() + stk + " in ( select " + stk + " from supp_po where " +
               exportSources(ctx, s) + " )";
    const QString item = codecase::column(ctx, "deptno") + " , " + stk;
    return sql + "( " + item + " ) in ( select " + item + " from supp_po where " + inDepts + " and " +
           codecase::equals(ctx, "userid", s.mark) + " )";
}

}  // namespace quotationsql

// Text columns: read as text straight away, which gives what the value's text would without its variant.
QString QuotationRow::stkNo() const {
    return rs_.text(1);
}

QString QuotationRow::suppNo() const {
    return rs_.text(2);
}

QString QuotationRow::bestBuyText() const {
    return rs_.text(4);
}

QString QuotationRow::remark() const {
    return rs_.text(5);
}

namespace quotationreads {

bool quotations(DbConnection& db, const Sql& sql, const QuotationSink& row) {
    Recordset rs = db.query(sql);
    if (rs.eof()) return false;
    const QuotationRow r(rs);
    for (; !rs.eof(); rs.moveNext()) row(r);
    return true;
}

bool items(DbConnection& db, const Sql& sql, const ItemSink& row) {
    Recordset rs = db.query(sql);
    if (rs.eof()) return false;
    for (; !rs.eof(); rs.moveNext()) row({rs.text(0), rs.text(1), rs.text(2), rs.text(3)});
    return true;
}

bool supplierLed(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                 const QStringList& suppliers, const QuotationSink& row) {
    return quotations(db, quotationsql::supplierLed(ctx, c, suppliers), row);
}

bool periodQuotations(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                      const QuotationSink& row) {
    return quotations(db, quotationsql::quotations(ctx, c), row);
}

qint64 quotationCount(DbConnection& db, const DataContext& ctx, const CriteriaValue& c) {
    return count(db, quotationsql::quotationCount(ctx, c));
}

bool rangeItems(DbConnection& db, const DataContext& ctx, const CriteriaValue& c, const ItemSink& row) {
    return items(db, quotationsql::items(ctx, c), row);
}

qint64 itemCount(DbConnection& db, const DataContext& ctx, const CriteriaValue& c) {
    return count(db, quotationsql::itemCount(ctx, c));
}

bool itemFields(DbConnection& db, const DataContext& ctx, const QStringList& codes, const ItemSink& row) {
    return items(db, quotationsql::itemFields(ctx, codes), row);
}

void priceHistory(const DataContext& ctx, const CriteriaValue& c, const QString& stkNo,
                  const std::function<void(HistoryRow&&)>& row) {
    const auto textOf = [](const QVariant& v) { return v.isNull() ? QString() : v.toString(); };
    for (Recordset rs = ctx.conn().query(quotationsql::priceHistory(ctx, c, stkNo)); !rs.eof(); rs.moveNext())
        row({readDate(rs.value(0)).date(), readDate(rs.value(1)).date(), textOf(rs.value(2)),
             numericValue(rs.value(3)), textOf(rs.value(4)), textOf(rs.value(5)), textOf(rs.value(6)),
             rs.value(7).isNull() ? QVariant() : QVariant(numericValue(rs.value(7)))});
}

std::vector<OutsideWinnerRow> outsideWinners(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                                             const QStringList& suppliers) {
    std::vector<OutsideWinnerRow> out;
    for (Recordset rs = db.query(quotationsql::outsideWinners(ctx, c, suppliers)); !rs.eof(); rs.moveNext())
        out.push_back({numericValue(rs.value(0)), rs.text(1), rs.text(2)});
    return out;
}

PreviousPrices previousPrices(DbConnection& db, const DataContext& ctx, const CriteriaValue& c) {
    PreviousPrices out;
    if (!c.dateB.isValid()) return out;
    {
        Recordset p = db.query(quotationsql::previousPeriod(ctx, c));
        if (p.eof() || p.value(0).isNull()) return out;
        out.begin = p.value(0);
        out.end = p.value(1);
    }
    QString lastSupp;  // rows come by supplier: their codes share one string
    for (Recordset rs = db.query(quotationsql::previousQuotations(ctx, c, out.begin, out.end)); !rs.eof();
         rs.moveNext()) {
        EarlierQuotation q;
        q.suppNo = rs.text(0);
        if (q.suppNo == lastSupp)
            q.suppNo = lastSupp;
        else
            lastSupp = q.suppNo;
        q.stkNo = rs.text(1);
        q.price = numericValue(rs.value(2));
        q.decided = rs.value(3).toInt() == 1;
        q.rno = numericValue(rs.value(4));
        out.rows.push_back(std::move(q));
    }
    return out;
}

qint64 count(DbConnection& db, const Sql& sql) {
    Recordset rs = db.query(sql);
    return rs.eof() ? 0 : qint64(numericValue(rs.value(0)));
}

QString supplierShortName(const DataContext& ctx, const QString& suppNo) {
    Recordset rs = ctx.conn().query(quotationsql::supplierShortName(ctx, suppNo));
    return rs.eof() ? QString() : rs.text("SuppSName");
}

// The copies change pages all over the item indexes: read through a mapping, a page is not first
// copied out of the file by a system call. Only for the export: mapped pages count as the program's
// own memory. (A bigger page cache, sparing the spills of changed pages before the commit, costs more
// than it saves.)
ExportSettings::ExportSettings(const DataContext& ctx, DbConnection& db) : db_(db) {
    if (!ctx.dialect.sqlite()) return;
    const QString mmapSize =
        plainNumber(numericValue(db_.query(QStringLiteral("PRAGMA mmap_size")).value(0)));
    db_.execute(QStringLiteral("PRAGMA mmap_size = 1073741824"));
    back_ = QStringLiteral("PRAGMA mmap_size = ") + mmapSize;
}

ExportSettings::~ExportSettings() {
    if (back_.isEmpty()) return;
    try {
        db_.execute(back_);
    } catch (...) {  // a lost connection has nothing left to set back
    }
}

}  // namespace quotationreads
