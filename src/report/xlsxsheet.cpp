#include "report/xlsxsheet.h"

#include <xlsxwriter.h>

#include <QFile>
#include <cmath>

#include "platform/apperror.h"

struct XlsxSheet::Book {
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    QByteArray title;  // kept until the workbook is closed
};

QString xlsxSheetName(const QString& title) {
    QString n;
    for (const QChar ch : title)
        if (!QStringLiteral("[]:*?/\\").contains(ch)) n += ch;
    n = n.trimmed().left(31);
    return n.isEmpty() ? QStringLiteral("Report") : n;
}

XlsxSheet::XlsxSheet(const QString& path, const QString& sheetName)
    : path_(path), part_(path + QStringLiteral(".part")), book_(std::make_unique<Book>()) {
    QFile::remove(part_);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.use_zip64 = LXW_TRUE;
    const QByteArray name = QFile::encodeName(part_);
    book_->wb = workbook_new_opt(name.constData(), &options);
    if (!book_->wb) throw AppError(errnum::FileAccess, "cannot write: " + path_);
    book_->ws = workbook_add_worksheet(book_->wb, xlsxSheetName(sheetName).toUtf8().constData());
    if (!book_->ws) {
        workbook_close(book_->wb);
        book_->wb = nullptr;
        QFile::remove(part_);
        throw AppError(errnum::FileAccess, "cannot write: " + path_);
    }
}

XlsxSheet::~XlsxSheet() {
    if (book_->wb) {
        workbook_close(book_->wb);
        QFile::remove(part_);
    }
}

void XlsxSheet::check(int code) {
    if (code == LXW_NO_ERROR) return;
    throw AppError(errnum::FileAccess, QString::fromUtf8(lxw_strerror(lxw_error(code))) + ": " + path_);
}

XlsxSheet::Format XlsxSheet::format(const XlsxStyle& style) {
    const auto key = style.key();
    if (auto it = formats_.find(key); it != formats_.end()) return it->second;
    lxw_format* f = workbook_add_format(book_->wb);
    if (style.bold) format_set_bold(f);
    if (style.fontColor) format_set_font_color(f, lxw_color_t(style.fontColor & 0xFFFFFF));
    if (style.fill) format_set_bg_color(f, lxw_color_t(style.fill & 0xFFFFFF));
    if (style.border) format_set_border(f, LXW_BORDER_THIN);
    if (style.wrap) format_set_text_wrap(f);
    if (!style.numberFormat.isEmpty()) format_set_num_format(f, style.numberFormat.toUtf8().constData());
    formats_.emplace(key, f);
    return f;
}

namespace {
void checkRow(int row, const QString& path) {
    if (row < 0 || row >= XlsxSheet::kMaxRows)
        throw AppError(errnum::FileAccess,
                       QStringLiteral("報表超過試算表的列數上限 %1: %2").arg(XlsxSheet::kMaxRows).arg(path));
}
}  // namespace

void XlsxSheet::text(int row, int col, QStringView text, const XlsxStyle* style) {
    this->text(row, col, text.toUtf8().constData(), style ? format(*style) : nullptr);
}

void XlsxSheet::number(int row, int col, double value, const XlsxStyle& style) {
    number(row, col, value, format(style));
}

void XlsxSheet::text(int row, int col, const char* utf8, Format format) {
    checkRow(row, path_);
    check(worksheet_write_string(book_->ws, lxw_row_t(row), lxw_col_t(col), utf8,
                                 static_cast<lxw_format*>(format)));
}

void XlsxSheet::number(int row, int col, double value, Format format) {
    checkRow(row, path_);
    check(worksheet_write_number(book_->ws, lxw_row_t(row), lxw_col_t(col), value,
                                 static_cast<lxw_format*>(format)));
}

void XlsxSheet::date(int row, int col, int year, int month, int day, Format format) {
    checkRow(row, path_);
    lxw_datetime d{year, month, day, 0, 0, 0};
    check(worksheet_write_datetime(book_->ws, lxw_row_t(row), lxw_col_t(col), &d,
                                   static_cast<lxw_format*>(format)));
}

void XlsxSheet::column(int col, double widthTwips, bool hidden) {
    // Excel's width unit is about 7 screen pixels of 15 twips.
    lxw_row_col_options options{};
    options.hidden = hidden ? 1 : 0;
    check(worksheet_set_column_opt(book_->ws, lxw_col_t(col), lxw_col_t(col),
                                   std::max(2.0, widthTwips / 15.0 / 7.0), nullptr, &options));
}

void XlsxSheet::filter(int headRow, int firstCol, int lastRow, int lastCol) {
    check(worksheet_autofilter(book_->ws, lxw_row_t(headRow), lxw_col_t(firstCol), lxw_row_t(lastRow),
                               lxw_col_t(lastCol)));
}

void XlsxSheet::freezeBelow(int row) {
    worksheet_freeze_panes(book_->ws, lxw_row_t(row + 1), 0);
}

void XlsxSheet::repeatOnPrintedPages(int row) {
    check(worksheet_repeat_rows(book_->ws, lxw_row_t(row), lxw_row_t(row)));
}

void XlsxSheet::setUpPage(Orientation o, QSizeF paperTwips, const QString& title) {
    if (o == Orientation::Landscape)
        worksheet_set_landscape(book_->ws);
    else
        worksheet_set_portrait(book_->ws);
    // Letter paper when the report's is letter, else A4.
    worksheet_set_paper(book_->ws, std::abs(paperTwips.width() - 12240) < 100 ? 1 : 9);
    worksheet_fit_to_pages(book_->ws, 1, 0);
    // "&" is the page head's own escape character.
    QString head = title.left(200);
    head.replace('&', QStringLiteral("&&"));
    check(worksheet_set_header(book_->ws, ("&C" + head).toUtf8().constData()));
    book_->title = title.toUtf8();
    lxw_doc_properties props{};
    props.title = book_->title.data();
    check(workbook_set_properties(book_->wb, &props));
}

void XlsxSheet::finish() {
    lxw_workbook* wb = book_->wb;
    book_->wb = nullptr;
    if (const lxw_error e = workbook_close(wb); e != LXW_NO_ERROR) {
        QFile::remove(part_);
        check(e);
    }
    QFile::remove(path_);
    if (!QFile::rename(part_, path_)) {
        QFile::remove(part_);
        throw AppError(errnum::FileAccess, "cannot write: " + path_);
    }
}
