#pragma once
#include <QString>
#include <cstddef>
#include <memory>
#include <thread>

#include "report/report.h"
#include "report/rowbuffer.h"

class QPrinter;

// Every output of a report value: the paged document (screen and paper), the CSV, the spreadsheet
// and the PDF. Each file is written whole or not at all, "-" being standard output (AtomicFile).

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

// The same spreadsheet written while the report is being built: catchUp() (the report's follower,
// on the building thread) hands what the report added to a writing thread in chunks, a few at
// most waiting, so the report is not held twice; finish() hands the rest, waits for the file and
// throws AppError when it could not be written. Without finish() nothing is left at the path.
class XlsxReportWriter {
  public:
    XlsxReportWriter(const Report& report, const QString& path);
    ~XlsxReportWriter();
    XlsxReportWriter(const XlsxReportWriter&) = delete;
    XlsxReportWriter& operator=(const XlsxReportWriter&) = delete;
    void catchUp();
    void finish();

  private:
    struct Shared;
    static void write(Shared& s, const QString& path);
    void handOver(bool last);

    static constexpr std::size_t kChunk = 4096;  // elements a chunk
    static constexpr std::size_t kQueued = 4;    // chunks waiting at most
    const Report& report_;
    QString path_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    std::size_t next_ = 0;     // the report's first element not handed over
    std::uint32_t texts_ = 1;  // the pool's first text not handed over (0 is the empty text)
};

// The report's pages as a PDF file. Throws AppError when it cannot write.
void writePdf(const Report& report, const QString& path);

// The file type a save name asks for, by its suffix (case-insensitive); CSV for any other.
enum class SaveType { Csv, Xlsx, Pdf };
SaveType saveTypeOf(const QString& path);
// Writes the report as the file's type.
void saveReport(const Report& report, const QString& path);
