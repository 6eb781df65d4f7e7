/*
 * Builds request sheets and writes them as protected workbooks or as CSV. makeRequests reads the
 * items once and resolves the suppliers. For each supplier it fills a Head and calls write once
 * per suffix, and write picks the writer by the path. Both writers lay out the same rows from
 * headLines, columnHeads and cellsOf: the head fills rows 0 to 7, the column heads sit at kHeadRow
 * and the items follow. The workbook names placed on the head's value cells are what readXlsx
 * returns in SheetTable::names when an answer comes back.
 */
#include "quotes/requestsheet.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>

#include "data/quotationintake.h"
#include "report/rowbuffer.h"
#include "report/xlsxsheet.h"

namespace requestsheet {
namespace {
// The rows of the head and of the table: the head's rows, a blank, then the column heads.
constexpr int kHeadRow = 8;

// Eight rows: 0 site, 1 title, 2 sheet number, 3 supplier, 4 period, 5 department, 6 reply date, 7
// blank. That count is what puts the column heads at row 8 = kHeadRow. Each value sits one cell
// right of its label, so the names defined below point at column 1, or column 3 for the period's
// end.
std::vector<QStringList> headLines(const Head& h) {
    return {
        {h.site},
        {QStringLiteral("詢價單")},
        {kSheetNo, h.sheetNo},
        {kSupplier, h.suppNo, kSupplierName, h.suppName},
        {kPeriod, h.dateB, kPeriodTo, h.dateE},
        {kDept, h.deptNo, kDeptName, h.deptName},
        {kReplyBy, h.replyBy},
        {},
    };
}

QStringList columnHeads(bool errors) {
    QStringList heads{kCode, kName, kUnit, kSpec, kQuantity, kPrice, kRemark};
    if (errors) heads << kError;
    return heads;
}

// Must follow the order of columnHeads, or values land under the wrong head.
QStringList cellsOf(const Row& r, bool errors) {
    QStringList cells{r.code, r.name, r.unit, r.spec, r.quantity, r.price, r.remark};
    if (errors) cells << r.error;
    return cells;
}

void writeCsvFile(const QString& path, const Head& head, const std::vector<Row>& rows, bool errors) {
    RowBuffer buffer;
    const QStringList heads = columnHeads(errors);
    buffer.reset(int(heads.size()));
    // Cells go in through the buffer's line splitting: a tab inside a cell becomes a blank.
    const auto add = [&buffer](const QStringList& cells) {
        QStringList clean;
        for (const QString& c : cells)
            clean << QString(c).replace('\t', ' ').replace('\n', ' ').replace('\r', ' ');
        buffer.addLine(clean.join('\t'), QStringLiteral("\t"), QStringLiteral("\n"));
    };
    for (const QStringList& l : headLines(head)) add(l);
    add(heads);
    for (const Row& r : rows) add(cellsOf(r, errors));
    buffer.writeCsv(path);
}

void writeXlsxFile(const QString& path, const Head& head, const std::vector<Row>& rows, bool errors) {
    XlsxSheet sheet(path, QStringLiteral("詢價單"));
    XlsxStyle bold;
    bold.bold = true;
    XlsxStyle headStyle = bold;
    headStyle.border = true;
    headStyle.fill = qRgb(0xDD, 0xEB, 0xF7);
    XlsxStyle codeStyle;
    codeStyle.border = true;
    XlsxStyle open;
    open.border = true;
    open.unlocked = true;
    open.fill = qRgb(0xFF, 0xF9, 0xDB);
    XlsxStyle openPrice = open;
    openPrice.numberFormat = QStringLiteral("#,##0.####");
    XlsxStyle qty = codeStyle;
    qty.numberFormat = QStringLiteral("#,##0.####");
    XlsxStyle error = codeStyle;
    error.fontColor = qRgb(0xC0, 0, 0);

    const std::vector<QStringList> lines = headLines(head);
    // Rows 0 and 1 are bold throughout; from row 2 on, only the even columns, which hold the
    // labels, are bold.
    for (int r = 0; r < int(lines.size()); ++r)
        for (int c = 0; c < int(lines[size_t(r)].size()); ++c)
            sheet.text(r, c, lines[size_t(r)][c], (c % 2 == 0 && r >= 2) || r < 2 ? &bold : nullptr);
    // readXlsx gives each name the text of its cell, so moving a head row here changes what an
    // answer reports as its sheet, supplier, period and department.
    sheet.defineName(kNameSheetNo, 2, 1);
    sheet.defineName(kNameSupplier, 3, 1);
    sheet.defineName(kNameDateB, 4, 1);
    sheet.defineName(kNameDateE, 4, 3);
    sheet.defineName(kNameDept, 5, 1);

    const QStringList heads = columnHeads(errors);
    for (int c = 0; c < int(heads.size()); ++c) sheet.text(kHeadRow, c, heads[c], &headStyle);
    int r = kHeadRow + 1;
    for (const Row& row : rows) {
        sheet.text(r, 0, row.code, &codeStyle);
        sheet.text(r, 1, row.name, &codeStyle);
        sheet.text(r, 2, row.unit, &codeStyle);
        sheet.text(r, 3, row.spec, &codeStyle);
        // A quantity that does not parse, an empty one included, stays text so nothing is lost.
        bool ok = false;
        const double q = row.quantity.toDouble(&ok);
        if (ok)
            sheet.number(r, 4, q, qty);
        else
            sheet.text(r, 4, row.quantity, &codeStyle);
        const double p = row.price.toDouble(&ok);
        if (ok)
            sheet.number(r, 5, p, openPrice);
        else
            sheet.text(r, 5, row.price, &openPrice);
        sheet.text(r, 6, row.remark, &open);
        if (errors) sheet.text(r, 7, row.error, &error);
        ++r;
    }
    // The validation runs from the first item row to the last one written. With no rows it still
    // covers the single row below the heads, so the range never ends above its start; three rows
    // give rows 9 to 11.
    const int last = std::max(r - 1, kHeadRow + 1);
    sheet.validateDecimal(kHeadRow + 1, 5, last, 5, 0, QStringLiteral("單價請輸入 0 以上的數字"));
    sheet.freezeBelow(kHeadRow);
    sheet.repeatOnPrintedPages(kHeadRow);
    const double widths[] = {1800, 3600, 900, 3600, 1200, 1500, 3600, 3600};
    for (int c = 0; c < int(heads.size()); ++c) sheet.column(c, widths[c]);
    sheet.protect();
    sheet.setUpPage(Orientation::Portrait, QSizeF(11906, 16838), QStringLiteral("詢價單 ") + head.sheetNo);
    sheet.finish();
}
}  // namespace

void write(const QString& path, const Head& head, const std::vector<Row>& rows, bool errors) {
    if (path.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        writeCsvFile(path, head, rows, errors);
    else
        writeXlsxFile(path, head, rows, errors);
}

QString fileName(const Head& head, const QString& suffix) {
    // Everything but ASCII letters, digits, underscore and hyphen becomes an underscore, so "A/01
    // X" gives "A_01_X". dateB loses its slashes.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9_\\-]"));
    QString supp = head.suppNo, dept = head.deptNo;
    supp.replace(unsafe, QStringLiteral("_"));
    dept.replace(unsafe, QStringLiteral("_"));
    return QStringLiteral("詢價單_%1_%2_%3.%4").arg(supp, dept, QString(head.dateB).remove('/'), suffix);
}

RequestRun makeRequests(const DataContext& ctx, DbConnection& db, const CriteriaValue& c,
                        const QString& folder, const QString& replyBy,
                        const std::function<bool(int, int)>& progress) {
    RequestRun run;
    const std::vector<intakesql::RequestItem> items = intakesql::requestItems(ctx, db, c);
    std::vector<std::pair<QString, QString>> suppliers;
    // Blank entries are skipped. An unknown one throws before any file is written, and the stored
    // form of the number goes on the sheet.
    for (size_t i = 0; i < c.suppNo.size(); ++i) {
        if (c.suppNo[i].trimmed().isEmpty()) continue;
        QString stored, name;
        if (!intakesql::supplier(ctx, db, c.suppNo[i], stored, name))
            throw AppError(errnum::InvalidCall, QStringLiteral("無此廠商代號: ") + c.suppNo[i]);
        suppliers.emplace_back(stored, name);
    }
    if (suppliers.empty()) suppliers = intakesql::allSuppliers(ctx, db);
    std::vector<Row> rows;
    rows.reserve(items.size());
    for (const intakesql::RequestItem& it : items)
        rows.push_back({it.code, it.name, it.unit, it.spec, it.quantity, {}, {}, {}});
    // One stamp to the minute for the whole run. n starts at 1 and is padded to four digits, so
    // the third sheet is Q<stamp>-0003.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmm"));
    int n = 0;
    for (const auto& [code, name] : suppliers) {
        Head h;
        h.site = ctx.gvCustName;
        h.sheetNo = QStringLiteral("Q%1-%2").arg(stamp).arg(++n, 4, 10, QChar('0'));
        h.suppNo = code;
        h.suppName = name;
        h.dateB = c.storedB();
        h.dateE = c.storedE();
        h.deptNo = c.deptNo;
        h.deptName = c.deptName;
        h.replyBy = replyBy;
        for (const QString& suffix : {QStringLiteral("xlsx"), QStringLiteral("csv")}) {
            const QString path = QDir(folder).filePath(fileName(h, suffix));
            write(path, h, rows);
            run.files << path;
        }
        ++run.sheets;
        run.items += int(rows.size());
        // Asked after both files of a sheet exist. A false answer stops before the next supplier,
        // and the files already written stay listed.
        if (progress && !progress(n, int(suppliers.size()))) {
            run.cancelled = true;
            break;
        }
    }
    return run;
}

}  // namespace requestsheet
