#include "compare/reports.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <optional>

#include "compare/comparison.h"
#include "compare/criteria.h"
#include "compare/reportg.h"
#include "data/besideread.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/reportqueries.h"
#include "report/report.h"

namespace {
const QString kYellowTitle = QStringLiteral("廠商比價表");
const QString kDecision = QStringLiteral("廠商決價表");
const QString kMissingItems = QStringLiteral("物料編號的起號及迄號都要輸入");
const QString kMissingSupp = QStringLiteral("請指定廠商..");
constexpr qint64 kProgressEvery = 2000;

// Begins a report: its title, the frame read before any row, the width of its CSV.
void beginReport(DataContext& ctx, Report& r, const QString& title, int csvColumns) {
    r.setTitle(title);
    r.setFrame(ctx);
    r.setCsvColumns(csvColumns);
}

void beginDoc(Report& r, Orientation o, TextAlign align) {
    r.setOrientation(o);
    r.setFontSize(12);
    r.setAlignment(align);
}

// A table from column specs ("<900", ">1000~"), titles and what each column holds; its first
// `repeat` columns say which row it is (on paper they repeat on the sheets of a table too wide).
ReportTable tableOf(const QStringList& specs, const QStringList& titles,
                    const std::function<CellKind(int)>& kind, int repeat,
                    std::optional<QColor> shade = std::nullopt) {
    ReportTable t;
    t.titleShade = shade;
    t.repeatColumns = repeat;
    const std::vector<ColumnSpec> columns = parseTableFormat(specs.join('|') + ';', "|", ";");
    for (int c = 0; c < int(columns.size()); ++c)
        t.columns.push_back({titles.value(c), columns[size_t(c)], kind(c), QString()});
    return t;
}

// Numbers from column `from` on.
std::function<CellKind(int)> numbersFrom(int from) {
    return [from](int c) { return c >= from ? CellKind::Number : CellKind::Text; };
}

void pulse(const ReportHooks& h, qint64 done, qint64 total) {
    if (h.progress) h.progress(done, total);
}

using reportqueries::Period;

// DataCheck and the dates in storage form; false with the status text when a date is missing or
// is no date, or the period or the item range is reversed.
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
    // A reversed period or item range can match nothing: refused with the grid's texts.
    if (const RangeOutcome ranges = checks.checkRanges(c); !ranges.pass) {
        out.status = ranges.message;
        return false;
    }
    p.dateB = c.storedB();
    p.dateE = c.storedE();
    return true;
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

void writeMatrix(Report& r, const ReportMatrix& m, int landscapeAbove, const QStringList& headings,
                 const QStringList& colSpecs) {
    r.setCsvColumns(m.columns() + 3);
    beginDoc(r, m.columns() > landscapeAbove ? Orientation::Landscape : Orientation::Portrait,
             TextAlign::Justify);
    for (const QString& h : headings) r.addLine(h);
    QStringList format;
    for (int c = 0; c < m.columns(); ++c) format << colSpecs.at(std::min<int>(c, int(colSpecs.size()) - 1));
    r.addGap(100);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(10);
    // The code and the name identify an item on every sheet.
    r.addTable(tableOf(format, m.titles, numbersFrom(m.itemColumns), 2));
    for (const QStringList& row : m.rows) r.addRow(row);
    r.end();
}

// Price of a cell: plain decimal text, empty for 0.
QString cellPrice(double v) {
    return v == 0 ? QString() : plainNumber(v);
}

}  // namespace

GridSnapshot snapshotOf(const Comparison& cmp, std::vector<int> widthTwips) {
    GridSnapshot s;
    for (int c = 0; c < cmp.cols(); ++c) s.heads << cmp.head(c);
    s.widthTwips = std::move(widthTwips);
    s.widthTwips.resize(size_t(cmp.cols()), 0);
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

ReportOutcome printA(DataContext& ctx, const CriteriaValue& c, const GridSnapshot& grid, Report& r) {
    ReportOutcome out;
    if (grid.rows.empty() || grid.heads.isEmpty()) return out;
    const int last = int(grid.heads.size()) - (c.includeWinner ? 1 : 2);
    beginReport(ctx, r, kYellowTitle, 50);

    QStringList titles, format;
    int width = 0;
    for (int col = 0; col <= last; ++col) {
        const int w = col < int(grid.widthTwips.size()) ? grid.widthTwips[col] : 0;
        titles << grid.heads.value(col);
        format << QString(col <= 3 ? "<" : ">") + QString::number(w);
        width += w;
    }
    beginDoc(r, width > r.usableWidth(Orientation::Portrait) ? Orientation::Landscape : Orientation::Portrait,
             TextAlign::Left);

    const QString &dept = c.deptNo, &deptName = c.deptName;
    const QString &from = c.stkNoB, &to = c.stkNoE, &lType = c.lType;
    r.addLine("報價有效日期:" + c.dateBText + "～" + c.dateEText);
    if (!dept.isEmpty()) r.addLine("部門別:" + dept + (deptName.isEmpty() ? QString() : "-" + deptName));
    if (!from.isEmpty() || !to.isEmpty()) r.addLine("物料代號:" + from + "～" + to);
    if (!lType.isEmpty()) r.addLine("大類別:" + lType);
    if (!grid.notice.isEmpty()) r.addLine(grid.notice);

    r.addGap(200);
    r.setAlignment(TextAlign::Center);
    r.setFontSize(10);
    // The item columns and the winner are texts, the suppliers' prices numbers.
    const int winner = c.includeWinner ? last : -1;
    r.addTable(tableOf(
        format, titles,
        [winner](int col) { return col > 3 && col != winner ? CellKind::Number : CellKind::Text; }, 2,
        QColor(255, 255, 0)));
    for (size_t row = 0; row < grid.rows.size(); ++row) {
        if (row < grid.rowHidden.size() && grid.rowHidden[row]) continue;
        r.addRow(grid.rows[row].mid(0, last + 1));
    }
    r.end();
    out.built = true;
    return out;
}

// ---- B: the won items per supplier ----

namespace {
// One supplier's part of report B: its heading and the cells of its won items.
struct WonBlock {
    QString code, name;
    std::vector<QStringList> rows;
};

// fgSuppList: the supplier fields, else every supplier that won something (codes that differ only
// in letter case are one supplier).
std::vector<WonBlock> wonSuppliers(DataContext& ctx, const CriteriaValue& c, reportqueries::WonFilter& f) {
    std::vector<WonBlock> list;
    for (int i = 0; i < 5; ++i) {
        const QString& code = c.suppNo[i];
        if (code.isEmpty()) continue;
        list.push_back({code, c.suppName[i], {}});
        f.suppliers << code;
    }
    if (!list.empty()) return list;
    const QHash<QString, QString> shortNames = reportqueries::winnerShortNames(ctx, f);
    QSet<QString> seen;
    reportqueries::forEachWinner(ctx, f, [&](const QString& code) {
        const QString key = codecase::key(ctx, code);
        if (!seen.contains(key)) {
            seen.insert(key);
            list.push_back({code, shortNames.value(key), {}});
        }
    });
    return list;
}

// Every won item of the listed suppliers at once, with the item fields; then by supplier.
void fillWonBlocks(DataContext& ctx, const reportqueries::WonFilter& f, std::vector<WonBlock>& list,
                   const ReportHooks& hooks) {
    if (list.empty()) return;
    struct Won {
        QString stkNo, price;
    };
    QHash<QString, std::vector<Won>> bySupp;
    qint64 n = 0;
    reportqueries::forEachWon(
        ctx, f, [&](const QString& suppNo, const QString& stkNo, const QVariant& price) {
            bySupp[codecase::key(ctx, suppNo)].push_back({stkNo, plainNumber(numericValue(price))});
            if (++n % kProgressEvery == 0) pulse(hooks, n, 0);
        });
    const QHash<QString, reportqueries::ItemFields> items = reportqueries::wonItems(ctx, f);
    for (WonBlock& b : list) {
        const auto it = bySupp.constFind(codecase::key(ctx, b.code));
        if (it == bySupp.constEnd()) continue;
        b.rows.reserve(it->size());
        for (const Won& w : *it) {
            const reportqueries::ItemFields item = items.value(codecase::key(ctx, w.stkNo));
            b.rows.push_back({w.stkNo, item.name, item.unit, item.spec, w.price});
        }
    }
}

void writeWonBlocks(Report& r, const std::vector<WonBlock>& list) {
    const ReportTable table =
        tableOf({"<900", "<2500", "<800", "<3000", ">900"}, {"代號", "物料名稱", "單位", "規格", "單價"},
                numbersFrom(4), 2, QColor(255, 255, 0));
    for (const WonBlock& s : list) {
        if (s.rows.empty()) continue;
        r.addGap(200);
        r.setAlignment(TextAlign::Left);
        r.addLine("供應廠商:" + s.code + " - " + s.name);
        r.addGap(100);
        r.setAlignment(TextAlign::Center);
        r.addTable(table);
        for (const QStringList& row : s.rows) r.addRow(row);
    }
}
}  // namespace

ReportOutcome printB(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    ReportOutcome out;
    r.setTitle(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString &dept = c.deptNo, &deptName = c.deptName;
    beginReport(ctx, r, kDecision, 7);
    beginDoc(r, Orientation::Portrait, TextAlign::Left);
    r.addLine("報價有效日期:" + p.dateB + "～" + p.dateE);
    if (!dept.isEmpty())
        r.addLine("部門別:" + dept + (deptName.isEmpty() ? QString() : "-" + deptName), false);
    r.setFontSize(10);

    // The won quotations of the period, with or without the department.
    reportqueries::WonFilter f{p, dept, {}};
    std::vector<WonBlock> list = wonSuppliers(ctx, c, f);
    if (hooks.busy) hooks.busy();
    fillWonBlocks(ctx, f, list, hooks);
    writeWonBlocks(r, list);
    r.end();
    out.built = true;
    return out;
}

// ---- C: items by supplier, highest price ----

ReportMatrix matrixC(DataContext& ctx, const QString& dateB, const QString& dateE, const QString& lType,
                     const QString& stkNoB, const QString& stkNoE, const ReportHooks& hooks) {
    const reportqueries::ClassFilter f{{dateB, dateE}, lType, stkNoB, stkNoE};
    ReportMatrix m;
    m.itemColumns = 3;
    m.titles = QStringList{"產品代號", "品名", "單位"};
    QHash<QString, int> rowOf;
    reportqueries::forEachClassItem(ctx, f,
                                    [&](const QString& stkNo, const QString& name, const QString& unit) {
                                        const QString key = codecase::key(ctx, stkNo);
                                        if (!rowOf.contains(key)) {
                                            rowOf.insert(key, int(m.rows.size()));
                                            m.rows.push_back({stkNo, name, unit});
                                        }
                                    });

    // The highest price per supplier and item; the item filter only decides which items count.
    QHash<QString, QHash<QString, double>> price;
    reportqueries::forEachHighestPrice(
        ctx, f, [&](const QString& suppNo, const QString& stkNo, const QVariant& v) {
            // Codes that differ only in letter case are one item of one supplier: the highest price wins.
            double& cell = price[codecase::key(ctx, suppNo)][codecase::key(ctx, stkNo)];
            cell = std::max(cell, numericValue(v));
        });
    const QHash<QString, QString> names = reportqueries::classSupplierNames(ctx, f);

    std::vector<QString> suppliers;
    QSet<QString> seen;
    reportqueries::forEachClassSupplier(ctx, f, [&](const QString& code) {
        if (const QString key = codecase::key(ctx, code); !seen.contains(key)) {
            seen.insert(key);
            suppliers.push_back(code);
        }
    });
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

ReportOutcome printC(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    ReportOutcome out;
    r.setTitle(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString &lType = c.lType, &from = c.stkNoB, &to = c.stkNoE;
    if (lType.isEmpty() && (from.isEmpty() || to.isEmpty())) {
        out.message = kMissingItems;
        return out;
    }
    beginReport(ctx, r, kDecision, 0);
    if (hooks.busy) hooks.busy();
    const ReportMatrix m = matrixC(ctx, p.dateB, p.dateE, lType, from, to, hooks);
    writeMatrix(r, m, 9,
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
    ReportMatrix m;
    m.itemColumns = 4;
    m.titles = QStringList{"產品代號", "品名", "規格", "單位"};
    QSet<QString> seen;
    reportqueries::forEachSupplierItem(
        ctx, p, suppNo, [&](const QString& stkNo, const reportqueries::ItemFields& i) {
            if (const QString key = codecase::key(ctx, stkNo); !seen.contains(key)) {
                seen.insert(key);
                m.rows.push_back({stkNo, i.name, i.spec, i.unit});
            }
        });

    // The first quotation (lowest row number) of each period and item.
    QHash<QString, double> price;
    reportqueries::forEachSupplierPrice(
        ctx, p, suppNo,
        [&](const QString& begin, const QString& end, const QString& stkNo, const QVariant& v) {
            const QString key = begin + '\t' + end + '\t' + codecase::key(ctx, stkNo);
            if (!price.contains(key)) price.insert(key, numericValue(v));
        });

    std::vector<std::pair<QVariant, QVariant>> periods;
    reportqueries::forEachSupplierPeriod(
        ctx, p, suppNo, [&](const QVariant& b, const QVariant& e) { periods.emplace_back(b, e); });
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

ReportOutcome printD(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    ReportOutcome out;
    r.setTitle(kDecision);
    Period p;
    if (!checkDates(ctx, c, p, out)) return out;
    const QString& supp = c.suppNo[0];
    if (supp.isEmpty()) {
        out.message = kMissingSupp;
        return out;
    }
    QString name = supp;
    GetSuppName(ctx, supp, name);
    beginReport(ctx, r, kDecision, 0);
    if (hooks.busy) hooks.busy();
    const ReportMatrix m = matrixD(ctx, p.dateB, p.dateE, supp, hooks);
    writeMatrix(r, m, 6, {"廠商:" + supp + "-" + name, "期間:" + p.dateB + "-" + p.dateE},
                {"<1000", "<2000", "<1600", "^800", ">1150"});
    out.built = true;
    return out;
}

// ---- E and F: last price by the latest FileDate ----

namespace {
// The last price of each supplier and item of the period, in code order, one row of cells at a time
// (the supplier's full name first unless the report is of one supplier).
void forEachLastPrice(DataContext& ctx, const Period& p, const QString& oneSupplier, const ReportHooks& hooks,
                      const std::function<void(const QStringList& cells)>& emit) {
    // The suppliers' names are read beside the rows: the first page waits only for the first row. The
    // count the progress shows is read beside as well once the rows come: before, it would slow the
    // database's sort of them. Elsewhere both are read first, keeping the connection to one statement.
    const bool naming = oneSupplier.isEmpty();
    std::optional<BesideRead<QHash<QString, QString>>> nameRead;
    std::optional<QHash<QString, QString>> names;
    if (naming) {
        nameRead.emplace(ctx, [&ctx = std::as_const(ctx)](DbConnection& db) {
            return reportqueries::everySupplierName(db, ctx);
        });
        if (!nameRead->goesBeside()) names = nameRead->take();
    } else {
        names.emplace();
    }
    const auto count = [&ctx = std::as_const(ctx), p, oneSupplier](DbConnection& db) {
        return reportqueries::countQuotations(db, ctx, p, oneSupplier);
    };
    std::optional<BesideRead<qint64>> countRead;
    std::optional<qint64> total;
    if (!hooks.progress)
        total = 0;
    else if (!BesideRead<qint64>::served(ctx))
        total = count(ctx.conn());
    QString lastSupp, lastItem;
    bool first = true;
    qint64 n = 0;
    QStringList cells;
    reportqueries::forEachLastFirst(ctx, p, oneSupplier, [&](const reportqueries::QuotationRow& q) {
        if (!names) names = nameRead->take();
        if (!total && !countRead) countRead.emplace(ctx, count);
        const QString suppNo = q.suppNo(), stkNo = q.stkNo();
        const QString sk = codecase::key(ctx, suppNo), ik = codecase::key(ctx, stkNo);
        if (first || sk != lastSupp || ik != lastItem) {
            first = false;
            lastSupp = sk;
            lastItem = ik;
            const reportqueries::ItemFields item = q.item();
            cells.clear();
            if (naming) cells << nameOr(*names, sk, suppNo);
            cells << stkNo << item.name << item.spec << item.unit << plainNumber(numericValue(q.price()));
            emit(cells);
        }
        if (++n % kProgressEvery == 0) {
            if (!total && countRead->ended()) total = countRead->take();
            pulse(hooks, n, total.value_or(0));
        }
    });
}

// One report row per supplier and item of the period, in code order, with the last price.
ReportOutcome printLast(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks,
                        bool oneSupplier) {
    ReportOutcome out;
    const QString title =
        oneSupplier ? QStringLiteral("廠商決價表(最後報價)") : QStringLiteral("決價表(最後報價)");
    r.setTitle(title);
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
    beginReport(ctx, r, title, oneSupplier ? 5 : 6);
    beginDoc(r, Orientation::Portrait, TextAlign::Justify);
    if (oneSupplier) r.addLine("廠商:" + supp + "-" + suppName);
    r.addLine("期間:" + p.dateB + "-" + p.dateE);
    r.setFontSize(oneSupplier ? 10 : 9);
    if (oneSupplier)
        r.addTable(tableOf({"<1300", "<2800", "<2500", "<1200", ">1150"},
                           {"產品代號", "品名", "規格", "單位", "單價"}, numbersFrom(4), 2));
    else
        r.addTable(tableOf({"<1200~", "<1300", "<2500", "<2200", "<1100", ">1000"},
                           {"廠商", "產品代號", "品名", "規格", "單位", "單價"}, numbersFrom(5), 3));
    forEachLastPrice(ctx, p, oneSupplier ? supp : QString(), hooks,
                     [&r](const QStringList& cells) { r.addRow(cells); });
    r.end();
    out.built = true;
    return out;
}
}  // namespace

ReportOutcome printE(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    return printLast(ctx, c, r, hooks, true);
}

ReportOutcome printF(DataContext& ctx, const CriteriaValue& c, Report& r, const ReportHooks& hooks) {
    return printLast(ctx, c, r, hooks, false);
}

ReportOutcome print(const QString& letter, DataContext& ctx, const CriteriaValue& c, const GridSnapshot& grid,
                    Report& t, const ReportHooks& hooks) {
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
