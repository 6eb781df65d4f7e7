#include "report/reportoutput.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <cmath>

#include "platform/apperror.h"
#include "report/reportrender.h"
#include "report/xlsxsheet.h"

// ---- the paged document ----

void ReportDocumentWriter::catchUp() {
    if (!begun_) {
        if (report_.size() == 0 && !report_.ended()) return;
        begun_ = true;
        doc_.reset();
        doc_.setPaperSize(report_.paperSize());
        doc_.setOrientation(report_.orientation());
        doc_.setSeparators("|", ";");
        doc_.shareCells(report_.cells());
        doc_.startDoc();
        frameDocument(doc_, report_.frame(),
                      report_.printTime().isValid() ? report_.printTime() : QDateTime::currentDateTime());
    }
    for (; next_ < report_.size(); ++next_) {
        const Report::Element& e = report_.at(next_);
        switch (e.op) {
            case Report::Op::FontSize:
                doc_.setFontSize(report_.value(e));
                break;
            case Report::Op::Align:
                doc_.setAlignment(TextAlign(e.ref));
                break;
            case Report::Op::Line:
            case Report::Op::CsvLine:
                doc_.addLine(report_.text(std::uint32_t(e.ref)).toString());
                break;
            case Report::Op::Gap:
                doc_.addGap(report_.value(e));
                break;
            case Report::Op::Table: {
                const ReportTable& t = report_.table(std::size_t(e.ref));
                std::vector<ColumnSpec> specs;
                QStringList titles;
                for (const ReportColumn& c : t.columns) {
                    specs.push_back(c.spec);
                    titles << c.title;
                }
                doc_.addTable(std::move(specs), titles, t.titleShade);
                break;
            }
            case Report::Op::Row:
                doc_.addTableRow(report_.rowCells(e), e.count);
                break;
        }
    }
    if (report_.ended() && !doc_.ended()) doc_.endDoc();
}

void writeDocument(const Report& report, ReportDocument& doc) {
    ReportDocumentWriter w(report, doc);
    w.catchUp();
    if (!doc.ended()) doc.endDoc();
}

// ---- CSV ----

RowBuffer csvRows(const Report& report) {
    RowBuffer rows;
    rows.reset(report.csvColumns(), report.cells());
    if (report.csvColumns() <= 0) return rows;
    CellPool& pool = *report.cells();
    std::vector<std::uint32_t> title;
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Report::Element& e = report.at(i);
        if (e.op == Report::Op::CsvLine) {
            const std::uint32_t id = std::uint32_t(e.ref);
            rows.addCells(&id, 1);
        } else if (e.op == Report::Op::Table) {
            title.clear();
            for (const ReportColumn& c : report.table(std::size_t(e.ref)).columns)
                title.push_back(pool.intern(c.title));
            rows.addCells(title.data(), int(title.size()));
        } else if (e.op == Report::Op::Row) {
            rows.addCells(report.rowCells(e), int(e.count));
        }
    }
    return rows;
}

void writeCsv(const Report& report, const QString& path) {
    csvRows(report).writeCsv(path);
}

// ---- spreadsheet ----

namespace {
bool numberOf(QStringView text, double& v) {
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

QDate dateOf(QStringView text) {
    const QString t = text.trimmed().toString();
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    return date.isValid() ? date : QDate::fromString(t, QStringLiteral("yyyyMMdd"));
}
}  // namespace

void writeXlsx(const Report& report, const QString& path) {
    XlsxSheet sheet(path, report.title());
    const int limit = report.csvColumns() > 0 ? report.csvColumns() : 16384;
    XlsxStyle dateStyle;
    dateStyle.numberFormat = QStringLiteral("yyyy/mm/dd");

    int row = 0;
    const ReportTable* table = nullptr;
    std::vector<XlsxStyle> columnStyles;
    // The first table: its title row is frozen, filtered and repeated on printed pages.
    int headRow = 0, lastRow = 0, headColumns = 0;
    bool haveHead = false, filtered = false;
    std::vector<double> widths;  // twips per column, the widest of the tables
    // Set when the first table ends: rows already written are gone in constant memory, and the
    // filter's last row must not be one of them.
    const auto filterFirstTable = [&] {
        if (!haveHead || filtered || headColumns <= 0) return;
        filtered = true;
        sheet.filter(headRow, 0, lastRow, headColumns - 1);
    };
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Report::Element& e = report.at(i);
        switch (e.op) {
            case Report::Op::CsvLine:
                filterFirstTable();
                sheet.text(row++, 0, report.text(std::uint32_t(e.ref)));
                break;
            case Report::Op::Table: {
                filterFirstTable();
                table = &report.table(std::size_t(e.ref));
                columnStyles.clear();
                XlsxStyle head;
                head.bold = head.border = head.wrap = true;
                if (table->titleShade) head.fill = table->titleShade->rgb();
                const int n = std::min<int>(int(table->columns.size()), limit);
                for (int c = 0; c < n; ++c) {
                    const ReportColumn& col = table->columns[size_t(c)];
                    sheet.text(row, c, col.title, &head);
                    if (c >= int(widths.size())) widths.resize(size_t(c) + 1, 0);
                    widths[size_t(c)] = std::max(widths[size_t(c)], col.spec.width);
                    XlsxStyle style;
                    if (col.kind == CellKind::Number)
                        style.numberFormat =
                            col.numberFormat.isEmpty() ? QStringLiteral("General") : col.numberFormat;
                    else if (col.kind == CellKind::Date)
                        style = dateStyle;
                    columnStyles.push_back(style);
                }
                if (!haveHead) {
                    haveHead = true;
                    headRow = lastRow = row;
                    headColumns = n;
                }
                ++row;
                break;
            }
            case Report::Op::Row: {
                const std::uint32_t* cells = report.rowCells(e);
                const int n = std::min<int>(int(e.count), limit);
                for (int c = 0; c < n; ++c) {
                    const QStringView text = report.text(cells[c]);
                    if (text.isEmpty()) continue;
                    const CellKind kind = table && c < int(table->columns.size())
                                              ? table->columns[size_t(c)].kind
                                              : CellKind::Text;
                    double v = 0;
                    QDate d;
                    if (kind == CellKind::Number && numberOf(text, v))
                        sheet.number(row, c, v, columnStyles[size_t(c)]);
                    else if (kind == CellKind::Date && (d = dateOf(text)).isValid())
                        sheet.date(row, c, d, columnStyles[size_t(c)]);
                    else
                        sheet.text(row, c, text);
                }
                if (haveHead && !filtered) lastRow = row;
                ++row;
                break;
            }
            default:
                break;
        }
    }
    filterFirstTable();
    for (int c = 0; c < int(widths.size()); ++c) sheet.column(c, widths[size_t(c)]);
    if (haveHead && headColumns > 0) {
        sheet.freezeBelow(headRow);
        sheet.repeatOnPrintedPages(headRow);
    }
    sheet.setUpPage(report.orientation(), report.paperSize(), report.title());
    sheet.finish();
}

// ---- PDF ----

void writePdf(const Report& report, const QString& path) {
    ReportDocument doc;
    writeDocument(report, doc);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setDocName(report.title());
    printReport(doc, printer, 1, doc.pageCount());
}

SaveType saveTypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return SaveType::Xlsx;
    if (suffix == QLatin1String("pdf")) return SaveType::Pdf;
    return SaveType::Csv;
}

void saveReport(const Report& report, const QString& path) {
    switch (saveTypeOf(path)) {
        case SaveType::Xlsx:
            writeXlsx(report, path);
            break;
        case SaveType::Pdf:
            writePdf(report, path);
            break;
        case SaveType::Csv:
            writeCsv(report, path);
            break;
    }
}
