#pragma once
#include <QRgb>
#include <QSizeF>
#include <QString>
#include <QStringView>
#include <memory>
#include <string_view>
#include <tuple>

#include "report/reportdocument.h"

// One sheet of a spreadsheet file (.xlsx), written row after row in constant memory: a row, once
// left, cannot be written again; the cells of the current row may come in any order. The rows are
// deflated as they come; the file is written whole or not at all (AtomicFile: nothing is left at the
// path until finish() succeeds, a file being replaced stays as it was, anything but a regular file is
// refused, "-" is standard output). Every call throws AppError when the sheet or the file refuses.
struct XlsxStyle {
    bool bold = false;
    QRgb fontColor = 0;  // 0: the default
    QRgb fill = 0;       // 0: none
    bool border = false;
    bool wrap = false;
    QString numberFormat;   // empty: General
    bool unlocked = false;  // open for typing on a protected sheet
    auto key() const { return std::make_tuple(bold, fontColor, fill, border, wrap, numberFormat, unlocked); }
};

class XlsxSheet {
  public:
    XlsxSheet(const QString& path, const QString& sheetName);
    ~XlsxSheet();
    XlsxSheet(const XlsxSheet&) = delete;
    XlsxSheet& operator=(const XlsxSheet&) = delete;

    // Rows and columns count from 0. Excel's limits: 1,048,576 rows, 16,384 columns.
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    void text(int row, int col, QStringView text, const XlsxStyle* style = nullptr);
    void number(int row, int col, double value, const XlsxStyle& style);
    // The same with the style looked up once (a sheet of many rows writes few styles) and the
    // text already in UTF-8; dates as year, month and day.
    using Format = void*;
    Format format(const XlsxStyle& style);
    void text(int row, int col, std::string_view utf8, Format format = nullptr);
    void number(int row, int col, double value, Format format);
    void date(int row, int col, int year, int month, int day, Format format);
    // Width from twips on paper; a hidden column keeps its width.
    void column(int col, double widthTwips, bool hidden = false);
    // These may come before or after the rows.
    void filter(int headRow, int firstCol, int lastRow, int lastCol);
    void freezeBelow(int row);
    void repeatOnPrintedPages(int row);
    // The sheet protected without a password: only cells of an unlocked style take typing.
    void protect();
    // The cells of a range take only decimal numbers of at least `atLeast` (blank allowed); `error`
    // is what the spreadsheet says to a refused entry.
    void validateDecimal(int firstRow, int firstCol, int lastRow, int lastCol, double atLeast,
                         const QString& error);
    // A workbook name for one cell of the sheet (letters, digits and "_", starting with a letter).
    void defineName(const QString& name, int row, int col);
    // Orientation and paper (letter or A4) as the report's, fitted to the page width, the title in the head.
    void setUpPage(Orientation o, QSizeF paperTwips, const QString& title);
    void finish();

  private:
    struct Book;
    std::unique_ptr<Book> book_;
};

// A sheet name: at most 31 characters, none of []:*?/\, not beginning or ending with an apostrophe.
QString xlsxSheetName(const QString& title);
