#include "report/reportoutput.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPrinter>
#include <cmath>
#include <map>

#include "platform/apperror.h"
#include "report/reportrender.h"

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
constexpr lxw_row_t kSheetRows = 1048576;

[[noreturn]] void xlsxFailed(const QString& path, lxw_error e) {
    throw AppError(errnum::FileAccess, QString::fromUtf8(lxw_strerror(e)) + ": " + path);
}

// A sheet name: at most 31 characters, none of []:*?/\.
QString sheetName(const QString& title) {
    QString n;
    for (const QChar ch : title)
        if (!QStringLiteral("[]:*?/\\").contains(ch)) n += ch;
    n = n.trimmed().left(31);
    return n.isEmpty() ? QStringLiteral("Report") : n;
}

bool numberOf(QStringView text, double& v) {
    bool ok = false;
    v = text.trimmed().toDouble(&ok);
    return ok && std::isfinite(v);
}

bool dateOf(QStringView text, lxw_datetime& d) {
    const QString t = text.trimmed().toString();
    QDate date = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    if (!date.isValid()) date = QDate::fromString(t, QStringLiteral("yyyyMMdd"));
    if (!date.isValid()) return false;
    d = {date.year(), date.month(), date.day(), 0, 0, 0};
    return true;
}

// Formats live as long as the workbook.
class Formats {
  public:
    explicit Formats(lxw_workbook* wb) : wb_(wb) {}
    lxw_format* number(const QString& code) {
        const QString key = code.isEmpty() ? QStringLiteral("General") : code;
        auto it = numbers_.find(key);
        if (it != numbers_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        format_set_num_format(f, key.toUtf8().constData());
        numbers_.emplace(key, f);
        return f;
    }
    lxw_format* head(const std::optional<QColor>& shade) {
        const QRgb key = shade ? shade->rgb() : 0;
        auto it = heads_.find(key);
        if (it != heads_.end()) return it->second;
        lxw_format* f = workbook_add_format(wb_);
        format_set_bold(f);
        format_set_border(f, LXW_BORDER_THIN);
        format_set_text_wrap(f);
        if (shade) format_set_bg_color(f, lxw_color_t(shade->rgb() & 0xFFFFFF));
        heads_.emplace(key, f);
        return f;
    }

  private:
    lxw_workbook* wb_;
    std::map<QString, lxw_format*> numbers_;
    std::map<QRgb, lxw_format*> heads_;
};

// The page head: "&" is the head's own escape character.
QString headText(const QString& title) {
    QString t = title;
    t.replace('&', QStringLiteral("&&"));
    return QStringLiteral("&C") + t.left(200);
}
}  // namespace

void writeXlsx(const Report& report, const QString& path) {
    const QString part = path + QStringLiteral(".part");
    QFile::remove(part);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray partName = QFile::encodeName(part);
    lxw_workbook* wb = workbook_new_opt(partName.constData(), &options);
    if (!wb) throw AppError(errnum::FileAccess, "cannot write: " + path);
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheetName(report.title()).toUtf8().constData());
    Formats formats(wb);
    lxw_format* dateFormat = formats.number(QStringLiteral("yyyy/mm/dd"));
    const int limit = report.csvColumns() > 0 ? report.csvColumns() : 16384;

    lxw_row_t row = 0;
    const ReportTable* table = nullptr;
    std::vector<lxw_format*> columnFormats;
    // The first table: its title row is frozen, filtered and repeated on printed pages.
    lxw_row_t headRow = 0, lastRow = 0;
    int headColumns = 0;
    bool haveHead = false, filtered = false;
    std::vector<double> widths;  // twips per column, the widest of the tables
    const auto put = [&](lxw_error e) {
        if (e != LXW_NO_ERROR) {
            workbook_close(wb);
            QFile::remove(part);
            xlsxFailed(path, e);
        }
    };
    const auto nextRow = [&] {
        if (row + 1 >= kSheetRows) {
            workbook_close(wb);
            QFile::remove(part);
            throw AppError(errnum::FileAccess,
                           QStringLiteral("報表超過試算表的列數上限 %1: %2").arg(kSheetRows).arg(path));
        }
        ++row;
    };
    // Set when the first table ends: rows already written are gone in constant memory, and the
    // filter's last row must not be one of them.
    const auto filterFirstTable = [&] {
        if (!haveHead || filtered || headColumns <= 0) return;
        filtered = true;
        put(worksheet_autofilter(ws, headRow, 0, lastRow, lxw_col_t(headColumns - 1)));
    };
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Report::Element& e = report.at(i);
        if (e.op == Report::Op::CsvLine || e.op == Report::Op::Table) filterFirstTable();
        switch (e.op) {
            case Report::Op::CsvLine:
                put(worksheet_write_string(ws, row, 0, report.text(std::uint32_t(e.ref)).toUtf8().constData(),
                                           nullptr));
                nextRow();
                break;
            case Report::Op::Table: {
                table = &report.table(std::size_t(e.ref));
                columnFormats.clear();
                lxw_format* head = formats.head(table->titleShade);
                const int n = std::min<int>(int(table->columns.size()), limit);
                for (int c = 0; c < n; ++c) {
                    const ReportColumn& col = table->columns[c];
                    put(worksheet_write_string(ws, row, lxw_col_t(c), col.title.toUtf8().constData(), head));
                    if (c >= int(widths.size())) widths.resize(c + 1, 0);
                    widths[c] = std::max(widths[c], col.spec.width);
                    columnFormats.push_back(col.kind == CellKind::Number ? formats.number(col.numberFormat)
                                            : col.kind == CellKind::Date ? dateFormat
                                                                         : nullptr);
                }
                if (!haveHead) {
                    haveHead = true;
                    headRow = lastRow = row;
                    headColumns = n;
                }
                nextRow();
                break;
            }
            case Report::Op::Row: {
                const std::uint32_t* cells = report.rowCells(e);
                const int n = std::min<int>(int(e.count), limit);
                for (int c = 0; c < n; ++c) {
                    const QStringView text = report.text(cells[c]);
                    if (text.isEmpty()) continue;
                    const CellKind kind =
                        table && c < int(table->columns.size()) ? table->columns[c].kind : CellKind::Text;
                    double v = 0;
                    lxw_datetime d{};
                    if (kind == CellKind::Number && numberOf(text, v)) {
                        put(worksheet_write_number(ws, row, lxw_col_t(c), v, columnFormats[c]));
                    } else if (kind == CellKind::Date && dateOf(text, d)) {
                        put(worksheet_write_datetime(ws, row, lxw_col_t(c), &d, columnFormats[c]));
                    } else {
                        put(worksheet_write_string(ws, row, lxw_col_t(c), text.toUtf8().constData(),
                                                   nullptr));
                    }
                }
                if (haveHead && table == &report.table(0)) lastRow = row;
                nextRow();
                break;
            }
            default:
                break;
        }
    }
    for (int c = 0; c < int(widths.size()); ++c)
        // Excel's width unit is about 7 screen pixels of 15 twips.
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), std::max(2.0, widths[c] / 15.0 / 7.0), nullptr);
    filterFirstTable();
    if (haveHead && headColumns > 0) {
        worksheet_freeze_panes(ws, headRow + 1, 0);
        worksheet_repeat_rows(ws, headRow, headRow);
    }
    if (report.orientation() == Orientation::Landscape)
        worksheet_set_landscape(ws);
    else
        worksheet_set_portrait(ws);
    // Letter paper when the report's is letter, else A4.
    worksheet_set_paper(ws, std::abs(report.paperSize().width() - 12240) < 100 ? 1 : 9);
    worksheet_fit_to_pages(ws, 1, 0);
    worksheet_set_header(ws, headText(report.title()).toUtf8().constData());

    lxw_doc_properties props{};
    const QByteArray title = report.title().toUtf8();
    props.title = const_cast<char*>(title.constData());
    workbook_set_properties(wb, &props);
    if (const lxw_error e = workbook_close(wb); e != LXW_NO_ERROR) {
        QFile::remove(part);
        xlsxFailed(path, e);
    }
    QFile::remove(path);
    if (!QFile::rename(part, path)) {
        QFile::remove(part);
        throw AppError(errnum::FileAccess, "cannot write: " + path);
    }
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
