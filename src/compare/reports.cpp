#include "compare/reports.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/reportg.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "report/reportdocument.h"

namespace {
const QString kYellowTitle = QStringLiteral("廠商比價表");
const QString kDecision = QStringLiteral("廠商決價表");
const QString kMissingItems = QStringLiteral("物料編號的起號及迄號都要輸入");
const QString kMissingSupp = QStringLiteral("請指定廠商..");
constexpr qint64 kProgressEvery = 2000;

QString joinRow(const QStringList& cells) {
    return cells.join('|') + ';';
}

// Writes a line and, unless told otherwise, copies it to the row buffer.
void line(ReportTarget& t, const QString& text, bool copy = true) {
    t.doc().addLine(text);
    if (copy) t.addFGLine(text);
}

void tableRow(ReportTarget& t, const QString& row) {
    t.doc().addTableRow(row);
    t.addFGLine(row);
}

void beginDoc(ReportTarget& t, Orientation o, TextAlign align) {
    ReportDocument& d = t.doc();
    d.setSeparators("|", ";");
    d.setOrientation(o);
    d.startDoc();
    d.setFontSize(12);
    d.setAlignment(align);
}

void pulse(const ReportHooks& h, qint64 done, qint64 total) {
    if (h.progress) h.progress(done, total);
}

struct Period {
    QString dateB, dateE;  // storage form
};

// DataCheck and the dates in storage form; false with the status text when a date is missing or
// is no date.
bool checkDates(DataContext& ctx, const CriteriaValue& c, Period& p, ReportOutcome& out) {
    CriteriaChecks checks(ctx);
    const CheckOutcome dc = checks.DataCheck(c.dateBText, c.dateEText);
    if (!dc.pass) {
        out.status = dc.message;
        return false;
    }
    if (!c.dateB.isValid() || !c.dateE.isValid()) {
        out.status = QStringLiteral("日期格式錯誤");
        return false;
    }
    p.dateB = c.storedB();
    p.dateE = c.storedE();
    return true;
}

// " where  supp_po.PODateB <= E   and  supp_po.PODateE >= B": the quotation period overlaps.
QString overlap(const DataContext& ctx, const Period& p, const QString& table = QStringLiteral("supp_po.")) {
    return " where  " + table + "PODateB <= " + QuotDate(ctx, p.dateE) + "   and  " + table +
           "PODateE >= " + QuotDate(ctx, p.dateB);
}

// Full supplier names (GetSuppName) of the suppliers of the quotations `from` selects, by code key.
QHash<QString, QString> supplierNames(DataContext& ctx, const QString& from) {
    QHash<QString, QString> names;
    QHash<QString, bool> exact;
    Recordset rs = ctx.conn().query("select suppno , suppname from supp where " +
                                    codecase::column(ctx, "suppno") + " in ( select " +
                                    codecase::column(ctx, "supp_po.suppno") + from + " ) order by suppno ");
    while (!rs.eof()) {
        const QString code = rs.text(0);
        const QString key = codecase::key(ctx, code);
        // Of codes that differ only in letter case the look-up finds one; the exact one is preferred.
        const bool isExact = code == key;
        if (!names.contains(key) || (isExact && !exact.value(key))) {
            names.insert(key, rs.text(1));
            exact.insert(key, isExact);
        }
        rs.moveNext();
    }
    return names;
}

QString nameOr(const QHash<QString, QString>& names, const QString& key, const QString& fallback) {
    const auto it = names.constFind(key);
    return it == names.constEnd() ? fallback : *it;
}

// Steps 10 to 16 of C and D: rows without a price go, then the document.
void removeUnpriced(ReportMatrix& m) {
    if (m.columns() <= m.itemColumns) return;
    for (int r = int(m.rows.size()) - 1; r >= 0; --r) {
        double sum = 0;
        for (int c = m.itemColumns; c < m.columns(); ++c) sum += leadingNumber(m.rows[r].value(c));
        if (sum == 0) m.rows.erase(m.rows.begin() + r);
    }
}

void writeMatrix(ReportTarget& t, const ReportMatrix& m, int landscapeAbove, const QStringList& headings,
                 const QStringList& colSpecs) {
    t.resetPage(m.columns() + 3);
    beginDoc(t, m.columns() > landscapeAbove ? Orientation::Landscape : Orientation::Portrait,
             TextAlign::Justify);
    for (const QString& h : headings) line(t, h);
    QStringList format;
    for (int c = 0; c < m.columns(); ++c) format << colSpecs.at(std::min<int>(c, int(colSpecs.size()) - 1));
    const QString title = joinRow(m.titles);
    ReportDocument& d = t.doc();
    d.addGap(100);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(10);
    d.addTable(joinRow(format), title);
    t.addFGLine(title);
    for (const QStringList& row : m.rows) tableRow(t, joinRow(row));
    d.endDoc();
}

// Price of a cell: plain decimal text, empty for 0.
QString cellPrice(double v) {
    return v == 0 ? QString() : plainNumber(v);
}

// Rows with a NULL FileDate count as filed before every other one; equal dates: the later row number.
const QString kLastFirst = QStringLiteral(
    " case when supp_po.filedate is null then 1 else 0 end , supp_po.filedate desc , supp_po.rno desc ");
}  // namespace

GridSnapshot snapshotOf(const Comparison& cmp) {
    GridSnapshot s;
    for (int c = 0; c < cmp.cols(); ++c) {
        s.heads << cmp.head(c);
        s.widthTwips.push_back(cmp.colWidthTwips(c));
    }
    s.rows.reserve(cmp.rows() - 1);
    for (int r = 1; r < cmp.rows(); ++r) {
        QStringList cells;
        cells.reserve(cmp.cols());
        for (int c = 0; c < cmp.cols(); ++c) cells << cmp.text(r, c);
        s.rows.push_back(std::move(cells));
        s.rowHidden.push_back(cmp.rowHidden(r));
    }
    return s;
}

namespace reports {

QString periodTitle(const QVariant& begin, const QVariant& end) {
    const auto yymmdd = [](const QVariant& v) { return readDate(v).date().toString("yy/MM/dd"); };
    return yymmdd(begin) + "-" + yymmdd(end);
}

// ---- A: the comparison grid as shown ----

ReportOutcome printA(DataContext&, const CriteriaValue& c, const GridSnapshot& grid, ReportTarget& t) {
    ReportOutcome out;
    if (grid.rows.empty() || grid.heads.isEmpty()) return out;
    t.setHeader(kYellowTitle);
    const int last = int(grid.heads.size()) - (c.includeWinner ? 1 : 2);
    t.resetPage(50);

    QStringList titles, format;
    int width = 0;
    for (int col = 0; col <= last; ++col) {
        const int w = col < int(grid.widthTwips.size()) ? grid.widthTwips[col] : 0;
        titles << grid.heads.value(col);
        format << QString(col <= 3 ? "<" : ">") + QString::number(w);
        width += w;
    }
    const QString title = joinRow(titles);

    ReportDocument& d = t.doc();
    d.setOrientation(Orientation::Portrait);
    beginDoc(t, width > d.usableWidth() ? Orientation::Landscape : Orientation::Portrait, TextAlign::Left);

    const QString &dept = c.deptNo, &deptName = c.deptName;
    const QString &from = c.stkNoB, &to = c.stkNoE, &lType = c.lType;
    line(t, "報價有效日期:" + c.dateBText + "～" + c.dateEText);
    if (!dept.isEmpty()) line(t, "部門別:" + dept + (deptName.isEmpty() ? QString() : "-" + deptName));
    if (!from.isEmpty() || !to.isEmpty()) line(t, "物料代號:" + from + "～" + to);
    if (!lType.isEmpty()) line(t, "大類別:" + lType);

    d.addGap(200);
    d.setAlignment(TextAlign::Center);
    d.setFontSize(10);
    d.addTable(joinRow(format), title, QColor(255, 255, 0));
    t.addFGLine(title);
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        if (r < grid.rowHidden.size() && grid.rowHidden[r]) continue;
        tableRow(t, joinRow(grid.rows[r].mid(0, last + 1)));
    }
    d.endDoc();
    out.built = true;
    return out;
}

// ---- B: the won items per supplier ----

ReportOutcome printB(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    ReportOutcome out;
    t.setHeader(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString &dept = c.deptNo, &deptName = c.deptName;
    t.resetPage(7);
    beginDoc(t, Orientation::Portrait, TextAlign::Left);
    ReportDocument& d = t.doc();
    line(t, "報價有效日期:" + p.dateB + "～" + p.dateE);
    if (!dept.isEmpty()) line(t, "部門別:" + dept + (deptName.isEmpty() ? QString() : "-" + deptName), false);
    d.setFontSize(10);

    // The won quotations of the period, with or without the department.
    QString won = " Where BestBuy = 'Y' " + ("   and PODateB = " + QuotDate(ctx, p.dateB)) +
                  ("   and PODateE = " + QuotDate(ctx, p.dateE));
    if (!dept.isEmpty()) won += "   and " + codecase::equals(ctx, "DeptNo", dept);

    // fgSuppList: the supplier fields, else every supplier that won something.
    struct Listed {
        QString code, name;
    };
    std::vector<Listed> list;
    QStringList codes;
    for (int i = 0; i < 5; ++i) {
        const QString& code = c.suppNo[i];
        if (code.isEmpty()) continue;
        list.push_back({code, c.suppName[i]});
        codes << code;
    }
    QString rowsWhere = won;
    if (!list.empty()) {
        rowsWhere += " and " + codecase::in(ctx, "SuppNo", codes) + " ";
    } else {
        QHash<QString, QString> shortNames;
        Recordset names = ctx.conn().query("Select SuppNo , suppSName from Supp  Where " +
                                           codecase::column(ctx, "SuppNo") + " in ( Select " +
                                           codecase::column(ctx, "SuppNo") + " from Supp_PO " + won + " ) ");
        while (!names.eof()) {
            shortNames.insert(codecase::key(ctx, names.text(0)), names.text(1));
            names.moveNext();
        }
        Recordset rs = ctx.conn().query("Select  distinct suppno from Supp_PO " + won + " Order by SuppNo ");
        QSet<QString> seen;
        while (!rs.eof()) {
            const QString code = rs.text(0);
            const QString key = codecase::key(ctx, code);
            // Codes that differ only in letter case are one supplier.
            if (!seen.contains(key)) {
                seen.insert(key);
                list.push_back({code, shortNames.value(key)});
            }
            rs.moveNext();
        }
    }
    if (hooks.busy) hooks.busy();

    // Every won item of the listed suppliers at once, with the item fields; then by supplier.
    struct Won {
        QString stkNo, price;
    };
    QHash<QString, std::vector<Won>> bySupp;
    QHash<QString, StkDscp> items;
    if (!list.empty()) {
        Recordset rs = ctx.conn().query("Select SuppNo , Stkno , Poprice from Supp_PO " + rowsWhere +
                                        " Order by SuppNo , STKNo ");
        qint64 n = 0;
        while (!rs.eof()) {
            bySupp[codecase::key(ctx, rs.text(0))].push_back(
                {rs.text(1), plainNumber(numericValue(rs.value(2)))});
            if (++n % kProgressEvery == 0) pulse(hooks, n, 0);
            rs.moveNext();
        }
        Recordset st = ctx.conn().query("Select STKNo , STKName , STKDscp , Unit From STK Where " +
                                        codecase::column(ctx, "STKNo") + " in ( Select " +
                                        codecase::column(ctx, "STKNo") + " from Supp_PO " + rowsWhere +
                                        " ) order by STKNo ");
        while (!st.eof()) {
            const QString code = st.text(0);
            const QString key = codecase::key(ctx, code);
            if (!items.contains(key) || code == key) {
                StkDscp item;
                item.name = st.text(1);
                item.spec = st.text(2);
                item.unit = st.text(3);
                items.insert(key, item);
            }
            st.moveNext();
        }
    }

    const QString format = QStringLiteral("<900|<2500|<800|<3000|>900;");
    const QString title = QStringLiteral("代號|物料名稱|單位|規格|單價;");
    for (const Listed& s : list) {
        const auto it = bySupp.constFind(codecase::key(ctx, (s.code)));
        if (it == bySupp.constEnd() || it->empty()) continue;
        d.addGap(200);
        d.setAlignment(TextAlign::Left);
        line(t, "供應廠商:" + s.code + " - " + s.name);
        d.addGap(100);
        d.setAlignment(TextAlign::Center);
        d.addTable(format, title, QColor(255, 255, 0));
        t.addFGLine(title);
        for (const Won& w : *it) {
            const StkDscp item = items.value(codecase::key(ctx, w.stkNo));
            tableRow(t, joinRow({w.stkNo, item.name, item.unit, item.spec, w.price}));
        }
    }
    d.endDoc();
    out.built = true;
    return out;
}

// ---- C: items by supplier, highest price ----

ReportMatrix matrixC(DataContext& ctx, const QString& dateB, const QString& dateE, const QString& lType,
                     const QString& stkNoB, const QString& stkNoE, const ReportHooks& hooks) {
    const Period p{dateB, dateE};
    QString f;
    if (!lType.isEmpty())
        f = " and " + codecase::equals(ctx, "stk.LTYPE", lType);
    else
        f = " and " + codecase::compare(ctx, "supp_po.stkno", ">=", stkNoB) + " and " +
            codecase::compare(ctx, "supp_po.stkno", "<=", stkNoE);
    const QString from = " from supp_po  left join stk on " +
                         codecase::join(ctx, "supp_po.stkno", "stk.stkno") + overlap(ctx, p) + f;

    ReportMatrix m;
    m.itemColumns = 3;
    m.titles = QStringList{"產品代號", "品名", "單位"};
    QHash<QString, int> rowOf;
    Recordset items = ctx.conn().query("select distinct supp_po.stkno , stk.stkname , stk.unit" + from +
                                       " order by supp_po.stkno ");
    while (!items.eof()) {
        const QString key = codecase::key(ctx, items.text(0));
        if (!rowOf.contains(key)) {
            rowOf.insert(key, int(m.rows.size()));
            m.rows.push_back({items.text(0), items.text(1), items.text(2)});
        }
        items.moveNext();
    }

    // The highest price per supplier and item; the item filter only decides which items count.
    QHash<QString, QHash<QString, double>> price;
    Recordset pr = ctx.conn().query("select supp_po.suppno , supp_po.stkno , max(supp_po.poprice) as price" +
                                    from + " group by supp_po.suppno , supp_po.stkno ");
    while (!pr.eof()) {
        // Codes that differ only in letter case are one item of one supplier: the highest price wins.
        double& cell = price[codecase::key(ctx, pr.text(0))][codecase::key(ctx, pr.text(1))];
        cell = std::max(cell, numericValue(pr.value(2)));
        pr.moveNext();
    }
    const QHash<QString, QString> names = supplierNames(ctx, from);

    std::vector<QString> suppliers;
    QSet<QString> seen;
    Recordset cols = ctx.conn().query("select distinct supp_po.suppno " + from + " order by supp_po.suppno ");
    while (!cols.eof()) {
        if (const QString key = codecase::key(ctx, cols.text(0)); !seen.contains(key)) {
            seen.insert(key);
            suppliers.push_back(cols.text(0));
        }
        cols.moveNext();
    }
    for (size_t s = 0; s < suppliers.size(); ++s) {
        const QString& code = suppliers[s];
        m.titles << nameOr(names, codecase::key(ctx, code), code);
        const QHash<QString, double> cells = price.value(codecase::key(ctx, code));
        for (QStringList& row : m.rows) row << cellPrice(cells.value(codecase::key(ctx, row[0])));
        pulse(hooks, qint64(s) + 1, qint64(suppliers.size()));
    }
    removeUnpriced(m);
    return m;
}

ReportOutcome printC(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    ReportOutcome out;
    t.setHeader(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString &lType = c.lType, &from = c.stkNoB, &to = c.stkNoE;
    if (lType.isEmpty() && (from.isEmpty() || to.isEmpty())) {
        out.message = kMissingItems;
        return out;
    }
    if (hooks.busy) hooks.busy();
    const ReportMatrix m = matrixC(ctx, p.dateB, p.dateE, lType, from, to, hooks);
    writeMatrix(t, m, 9,
                {"期間:" + p.dateB + "-" + p.dateE,
                 lType.isEmpty() ? "物料編號:" + from + "-" + to : "大類別:" + lType},
                {"<1000", "<2000", "^800", ">1000~"});
    out.built = true;
    return out;
}

// ---- D: items by quotation period of one supplier ----

ReportMatrix matrixD(DataContext& ctx, const QString& dateB, const QString& dateE, const QString& suppNo,
                     const ReportHooks& hooks) {
    const Period p{dateB, dateE};
    const QString supp = codecase::equals(ctx, "supp_po.SuppNO", suppNo);
    ReportMatrix m;
    m.itemColumns = 4;
    m.titles = QStringList{"產品代號", "品名", "規格", "單位"};
    Recordset items = ctx.conn().query(
        "select distinct supp_po.stkno , stk.stkname , stk.stkdscp, stk.unit from supp_po "
        " left join stk on " +
        codecase::join(ctx, "supp_po.stkno", "stk.stkno") + overlap(ctx, p) + "   and  " + supp +
        " order by supp_po.stkno ");
    QSet<QString> seen;
    while (!items.eof()) {
        if (const QString key = codecase::key(ctx, items.text(0)); !seen.contains(key)) {
            seen.insert(key);
            m.rows.push_back({items.text(0), items.text(1), items.text(2), items.text(3)});
        }
        items.moveNext();
    }

    // The first quotation (lowest row number) of each period and item.
    QHash<QString, double> price;
    Recordset pr = ctx.conn().query(
        "select supp_po.podateb , supp_po.podatee , supp_po.stkno , supp_po.poprice from supp_po " +
        overlap(ctx, p) + "   and  " + supp + " order by supp_po.rno ");
    while (!pr.eof()) {
        const QString key = pr.text(0) + '\t' + pr.text(1) + '\t' + codecase::key(ctx, pr.text(2));
        if (!price.contains(key)) price.insert(key, numericValue(pr.value(3)));
        pr.moveNext();
    }

    Recordset cols = ctx.conn().query(
        "select distinct podateb , podatee  from supp_po " + overlap(ctx, p, "") + "   and  " +
        codecase::equals(ctx, "SuppNO", suppNo) + " order by podateb , podatee ");
    std::vector<std::pair<QVariant, QVariant>> periods;
    while (!cols.eof()) {
        periods.emplace_back(cols.value(0), cols.value(1));
        cols.moveNext();
    }
    for (size_t i = 0; i < periods.size(); ++i) {
        const auto& [pb, pe] = periods[i];
        m.titles << periodTitle(pb, pe);
        const QString prefix = fieldText(pb) + '\t' + fieldText(pe) + '\t';
        for (QStringList& row : m.rows) row << cellPrice(price.value(prefix + codecase::key(ctx, row[0])));
        pulse(hooks, qint64(i) + 1, qint64(periods.size()));
    }
    removeUnpriced(m);
    return m;
}

ReportOutcome printD(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    ReportOutcome out;
    t.setHeader(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString& supp = c.suppNo[0];
    if (supp.isEmpty()) {
        out.message = kMissingSupp;
        return out;
    }
    QString name = supp;
    GetSuppName(ctx, supp, name);
    if (hooks.busy) hooks.busy();
    const ReportMatrix m = matrixD(ctx, p.dateB, p.dateE, supp, hooks);
    writeMatrix(t, m, 6, {"廠商:" + supp + "-" + name, "期間:" + p.dateB + "-" + p.dateE},
                {"<1000", "<2000", "<1600", "^800", ">1150"});
    out.built = true;
    return out;
}

// ---- E and F: last price by the latest FileDate ----

namespace {
// One report row per supplier and item of the period, in code order, with the last price.
ReportOutcome printLast(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks,
                        bool oneSupplier) {
    ReportOutcome out;
    t.setHeader(oneSupplier ? "廠商決價表(最後報價)" : "決價表(最後報價)");
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString& supp = c.suppNo[0];
    QString suppName = supp;
    if (oneSupplier) {
        if (supp.isEmpty()) {
            out.message = kMissingSupp;
            return out;
        }
        GetSuppName(ctx, supp, suppName);
    }
    if (hooks.busy) hooks.busy();
    t.resetPage(oneSupplier ? 5 : 6);
    beginDoc(t, Orientation::Portrait, TextAlign::Justify);
    if (oneSupplier) line(t, "廠商:" + supp + "-" + suppName);
    line(t, "期間:" + p.dateB + "-" + p.dateE);
    ReportDocument& d = t.doc();
    d.setFontSize(oneSupplier ? 10 : 9);
    const QString title = oneSupplier ? QStringLiteral("產品代號|品名|規格|單位|單價;")
                                      : QStringLiteral("廠商|產品代號|品名|規格|單位|單價;");
    d.addTable(oneSupplier ? "<1300|<2800|<2500|<1200|>1150;" : "<1200~|<1300|<2500|<2200|<1100|>1000;",
               title);
    t.addFGLine(title);

    QString where = overlap(ctx, p);
    if (oneSupplier) where += "   and  " + codecase::equals(ctx, "supp_po.SuppNO", supp);
    QHash<QString, QString> names;
    if (!oneSupplier) names = supplierNames(ctx, " from supp_po " + where);

    qint64 total = 0;
    if (hooks.progress) {
        Recordset n = ctx.conn().query("select count(*) from supp_po " + where);
        total = n.eof() ? 0 : n.value(0).toLongLong();
    }
    // Every quotation of the period, the last filed first within each supplier and item. On SQLite
    // the unary plus keeps the supplier index from serving the order: walking the whole table in
    // index order costs several times more than finding the period's rows and sorting them.
    Recordset rs = ctx.conn().query(
        "select supp_po.suppno , supp_po.stkno , stk.stkname , stk.stkdscp, stk.unit , supp_po.poprice from "
        "supp_po "
        " left join stk on " +
        codecase::join(ctx, "supp_po.stkno", "stk.stkno") + where + " order by " +
        // "+" lets SQLite read the period through its index and sort, instead of walking the table.
        (ctx.gvDBType == "SQLITE" ? "+" : "") + codecase::column(ctx, "supp_po.suppno") + " , " +
        codecase::column(ctx, "supp_po.stkno") + " ," + kLastFirst);
    QString lastSupp, lastItem;
    bool first = true;
    qint64 n = 0;
    while (!rs.eof()) {
        const QString suppNo = rs.text(0), stkNo = rs.text(1);
        const QString sk = codecase::key(ctx, suppNo), ik = codecase::key(ctx, stkNo);
        if (first || sk != lastSupp || ik != lastItem) {
            first = false;
            lastSupp = sk;
            lastItem = ik;
            QStringList cells;
            if (!oneSupplier) cells << nameOr(names, codecase::key(ctx, suppNo), suppNo);
            cells << stkNo << rs.text(2) << rs.text(3) << rs.text(4)
                  << plainNumber(numericValue(rs.value(5)));
            tableRow(t, joinRow(cells));
        }
        if (++n % kProgressEvery == 0) pulse(hooks, n, total);
        rs.moveNext();
    }
    d.endDoc();
    out.built = true;
    return out;
}
}  // namespace

ReportOutcome printE(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    return printLast(ctx, c, t, hooks, true);
}

ReportOutcome printF(DataContext& ctx, const CriteriaValue& c, ReportTarget& t, const ReportHooks& hooks) {
    return printLast(ctx, c, t, hooks, false);
}

ReportOutcome print(const QString& letter, DataContext& ctx, const CriteriaValue& c, const GridSnapshot& grid,
                    ReportTarget& t, const ReportHooks& hooks) {
    const QString l = letter.trimmed().toUpper();
    if (l == "A") return printA(ctx, c, grid, t);
    if (l == "B") return printB(ctx, c, t, hooks);
    if (l == "C") return printC(ctx, c, t, hooks);
    if (l == "D") return printD(ctx, c, t, hooks);
    if (l == "E") return printE(ctx, c, t, hooks);
    if (l == "F") return printF(ctx, c, t, hooks);
    if (l == "G") return printG(ctx, c, t, hooks);
    throw AppError(errnum::InvalidCall, "Unknown report: " + letter);
}

}  // namespace reports
