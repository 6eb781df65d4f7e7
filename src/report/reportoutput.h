#pragma once
#include <QString>
#include <cstddef>

#include "report/report.h"
#include "report/rowbuffer.h"

class QPrinter;

// Every output of a report value: the paged document (screen and paper), the CSV, the spreadsheet
// and the PDF.

// Writes a report into a document as it grows: each call adds what the report added since the
// last one, and ends the document when the report has ended. The document takes the report's page
// set-up, texts and frame (logo, header line, title, print time, sign-off line).
class ReportDocumentWriter {
  public:
    ReportDocumentWriter(const Report& report, ReportDocument& doc) : report_(report), doc_(doc) {}
    void catchUp();

  private:
    const Report& report_;
    ReportDocument& doc_;
    std::size_t next_ = 0;
    bool begun_ = false;
    int table_ = -1;  // the report's table now open in the document
};

// The whole report as a document.
void writeDocument(const Report& report, ReportDocument& doc);

// The rows of the CSV: the lines meant for it, each table's title row and its rows, each cut or
// filled to the report's CSV width.
RowBuffer csvRows(const Report& report);
// UTF-8 with a byte-order mark, as RowBuffer::writeCsv; throws AppError when it cannot write.
void writeCsv(const Report& report, const QString& path);

// The spreadsheet (.xlsx): one sheet whose rows are the CSV's rows, numbers of number columns as
// numbers in the column's format, every other cell as text; the first table's title row frozen
// and filterable; column widths from the report; landscape or portrait as the report, fitted to
// the page width, the title row repeated on every printed page and the report's title in the page
// head. Rows are written as they come (constant memory). Throws AppError when it cannot write.
void writeXlsx(const Report& report, const QString& path);

// The report's pages as a PDF file. Throws AppError when it cannot write.
void writePdf(const Report& report, const QString& path);

// The file type a save name asks for, by its suffix (case-insensitive); CSV for any other.
enum class SaveType { Csv, Xlsx, Pdf };
SaveType saveTypeOf(const QString& path);
// Writes the report as the file's type.
void saveReport(const Report& report, const QString& path);
