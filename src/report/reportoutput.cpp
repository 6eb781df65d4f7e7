/*
 * Turns a Report into its outputs: a paged ReportDocument, CSV rows, an .xlsx sheet and a PDF.
 * Each writer walks the report's elements in order and dispatches on their Op. The CSV and
 * spreadsheet paths use only CsvLine, Table and Row elements and skip font, alignment, gap and
 * plain Line elements. The spreadsheet can be written in one pass (writeXlsx) or by
 * XlsxReportWriter. In XlsxReportWriter the building thread copies new pool texts and elements
 * into chunks, and a writing thread feeds them through a bounded queue into the same XlsxRows.
 * saveReport picks the format from the path's suffix.
 */
#include "report/reportoutput.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>

#include "platform/apperror.h"
#include "report/reportrender.h"
#include "report/xlsxsheet.h"

// ---- the paged document ----

void ReportDocumentWriter::catchUp() {
    // The document is begun lazily, so an empty report that is still open leaves it untouched.
    // Page set-up, cells and frame are taken once, on the first call that sees an element or an
    // ended report.
    if (!begun_) {
        if (report_.size() == 0 && !report_.ended()) return;
        begun_ = true;
        doc_.reset();
        doc_.setPaperSize(report_.paperSize());
        doc_.setOrientation(report_.orientation());
        doc_.setSeparators("|", ";");
        doc_.shareCells(report_.cells());
        doc_.startDoc();
        // The report's print time is used when valid; otherwise the frame shows the current time.
        frameDocument(doc_, report_.frame(),
                      report_.printTime().isValid() ? report_.printTime() : QDateTime::currentDateTime());
    }
    // next_ survives between calls, so each element is added once. For example, after a call that
    // saw 10 elements, a report grown to 15 adds elements 10 to 14.
    for (; next_ < report_.size(); ++next_) {
        const Report::Element& e = report_.at(next_);
        switch (e.op) {
            case Report::Op::FontSize:
                doc_.setFontSize(report_.value(e));
                break;
            case Report::Op::Align:
                // For Align elements, ref holds the TextAlign value itself.
                doc_.setAlignment(TextAlign(e.ref));
                break;
            case Report::Op::Line:
            // Lines meant for the CSV are printed too; plain Line elements exist only on paper.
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
                doc_.addTable(std::move(specs), titles, t.titleShade, t.repeatColumns);
                break;
            }
            case Report::Op::Row:
                // Adds e.count cell ids starting at rowCells(e).
                doc_.addTableRow(report_.rowCells(e), e.count);
                break;
        }
    }
    // The document is ended once the report has ended, and only once.
    if (report_.ended() && !doc_.ended()) doc_.endDoc();
}

void writeDocument(const Report& report, ReportDocument& doc) {
    ReportDocumentWriter w(report, doc);
    w.catchUp();
    // Ends the document even when the report has not ended, so the result is ended whatever the
    // report's state.
    if (!doc.ended()) doc.endDoc();
}

// ---- CSV ----

RowBuffer csvRows(const Report& report) {
    RowBuffer rows;
    // The buffer shares the report's cell pool, so rows are stored as text ids; a non-positive CSV
    // width returns it empty.
    rows.reset(report.csvColumns(), report.cells());
    if (report.csvColumns() <= 0) return rows;
    CellPool& pool = *report.cells();
    std::vector<std::uint32_t> title;
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Report::Element& e = report.at(i);
        if (e.op == Report::Op::CsvLine) {
            const std::uint32_t id = std::uint32_t(e.ref);
            // A CsvLine becomes a one-cell row.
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
    // A parse that succeeds but is not finite counts as no number, so only finite values reach the
    // sheet.
    return ok && std::isfinite(v);
}

QDate dateOf(QStringView text) {
    const QString t = text.trimmed().toString();
    const QDate date = QDate::fromString(t, QStringLiteral("yyyy/MM/dd"));
    // Tries the slashed form first, then the eight-digit form; an invalid QDate means neither
    // matched.
    return date.isValid() ? date : QDate::fromString(t, QStringLiteral("yyyyMMdd"));
}

// The texts of a report's cells by their number.
class CellTexts {
  public:
    virtual ~CellTexts() = default;
    // Id 0 is the empty text.
    virtual QStringView text(std::uint32_t id) const = 0;
};

// Reads the live pool; writeXlsx uses it because the report is complete there.
class PoolTexts final : public CellTexts {
  public:
    explicit PoolTexts(const CellPool& pool) : pool_(pool) {}
    QStringView text(std::uint32_t id) const override { return pool_.text(id); }

  private:
    const CellPool& pool_;
};

// The report's rows written into one sheet, element after element. A report repeats its names,
// units and prices on thousands of rows: each distinct text is converted (to UTF-8, a number, a
// date) once.
class XlsxRows {
  public:
    // A non-positive CSV width caps columns at 16384 instead.
    XlsxRows(const QString& path, const QString& title, int csvColumns, const CellTexts& texts)
        : sheet_(path, title), texts_(texts), limit_(csvColumns > 0 ? csvColumns : 16384) {}

    void line(std::uint32_t id) {
        // Any element other than a row closes the first table's filter range.
        filterFirstTable();
        sheet_.text(row_++, 0, utf8(id));
    }

    void table(const ReportTable& t) {
        filterFirstTable();
        // Kinds and formats are replaced per table; the rows that follow use the latest table's.
        kinds_.clear();
        formats_.clear();
        XlsxStyle head;
        head.bold = head.border = head.wrap = true;
        if (t.titleShade) head.fill = t.titleShade->rgb();
        const XlsxSheet::Format headFormat = sheet_.format(head);
        // Columns beyond limit_ are dropped from the title row; row() drops them the same way.
        const int n = std::min<int>(int(t.columns.size()), limit_);
        for (int c = 0; c < n; ++c) {
            const ReportColumn& col = t.columns[size_t(c)];
            sheet_.text(row_, c, col.title.toUtf8().toStdString(), headFormat);
            if (c >= int(widths_.size())) widths_.resize(size_t(c) + 1, 0);
            // Each column keeps the widest width of all tables, e.g. 1200 then 900 keeps 1200.
            widths_[size_t(c)] = std::max(widths_[size_t(c)], col.spec.width);
            // Text columns keep a null format, the sheet's default.
            XlsxSheet::Format f = nullptr;
            if (col.kind == CellKind::Number) {
                XlsxStyle style;
                style.numberFormat =
                    col.numberFormat.isEmpty() ? QStringLiteral("General") : col.numberFormat;
                f = sheet_.format(style);
            } else if (col.kind == CellKind::Date) {
                XlsxStyle style;
                style.numberFormat = QStringLiteral("yyyy/mm/dd");
                f = sheet_.format(style);
            }
            kinds_.push_back(col.kind);
            formats_.push_back(f);
        }
        // Only the first table is recorded. lastRow_ starts at its title row, so a table without
        // rows filters just the title.
        if (!haveHead_) {
            haveHead_ = true;
            headRow_ = lastRow_ = row_;
            headColumns_ = n;
        }
        ++row_;
    }

    void row(const std::uint32_t* cells, int count) {
        const int n = std::min(count, limit_);
        for (int c = 0; c < n; ++c) {
            const std::uint32_t id = cells[c];
            // Id 0 is left as a blank cell, not written.
            if (id == 0) continue;  // the empty text
            // Columns past the current table's kinds, and rows before any table, are written as
            // text.
            const CellKind kind = c < int(kinds_.size()) ? kinds_[size_t(c)] : CellKind::Text;
            const Value& v = valueOf(id, kind);
            // A cell that does not parse as its column's kind falls back to text. ymd packs
            // year*10000 + month*100 + day, so /10000, /100 % 100 and % 100 recover the three
            // parts.
            if (kind == CellKind::Number && v.number == Yes)
                sheet_.number(row_, c, v.value, formats_[size_t(c)]);
            else if (kind == CellKind::Date && v.date == Yes)
                sheet_.date(row_, c, v.ymd / 10000, v.ymd / 100 % 100, v.ymd % 100, formats_[size_t(c)]);
            else
                sheet_.text(row_, c, utf8(id));
        }
        // Extends the first table's filter range until that range is applied.
        if (haveHead_ && !filtered_) lastRow_ = row_;
        ++row_;
    }

    void finish(Orientation o, QSizeF paper, const QString& title) {
        // Applies the filter here when the first table was the last thing written.
        filterFirstTable();
        for (int c = 0; c < int(widths_.size()); ++c) sheet_.column(c, widths_[size_t(c)]);
        // Freezing and repeating need a first table with at least one column.
        if (haveHead_ && headColumns_ > 0) {
            sheet_.freezeBelow(headRow_);
            sheet_.repeatOnPrintedPages(headRow_);
        }
        sheet_.setUpPage(o, paper, title);
        sheet_.finish();
    }

  private:
    // A per-text cache with three states, so a failed conversion is not retried either.
    enum Known : std::uint8_t { Unknown, No, Yes };
    struct Value {
        std::uint32_t utf8 = 0;  // where the UTF-8 text begins in utf8_, + 1; 0 until converted
        std::uint32_t utf8Size = 0;
        Known number = Unknown, date = Unknown;
        int ymd = 0;
        double value = 0;
    };

    Value& slot(std::uint32_t id) {
        // Growing to half again past the id keeps rising ids from resizing on every new text; e.g.
        // id 100 on an empty vector gives 151 slots.
        if (id >= values_.size()) values_.resize(std::size_t(id) + 1 + id / 2);
        return values_[id];
    }

    const Value& valueOf(std::uint32_t id, CellKind kind) {
        Value& v = slot(id);
        // Each text is parsed at most once per kind, and the same text can cache both a number and
        // a date.
        if (kind == CellKind::Number && v.number == Unknown) {
            v.number = numberOf(texts_.text(id), v.value) ? Yes : No;
        } else if (kind == CellKind::Date && v.date == Unknown) {
            const QDate d = dateOf(texts_.text(id));
            v.date = d.isValid() ? Yes : No;
            if (d.isValid()) v.ymd = d.year() * 10000 + d.month() * 100 + d.day();
        }
        return v;
    }

    // The text in UTF-8, valid until the next call.
    std::string_view utf8(std::uint32_t id) {
        Value& v = slot(id);
        // Appending may reallocate utf8_, which is why earlier views must not outlive the next
        // call.
        if (!v.utf8) {
            const QByteArray b = texts_.text(id).toUtf8();
            v.utf8 = std::uint32_t(utf8_.size()) + 1;
            v.utf8Size = std::uint32_t(b.size());
            utf8_.insert(utf8_.end(), b.constData(), b.constData() + b.size());
        }
        return {utf8_.data() + (v.utf8 - 1), v.utf8Size};
    }

    // Set when the first table ends: the filter covers that table's rows.
    void filterFirstTable() {
        // Does nothing before the first table, after the filter is set, or for a first table with
        // no columns.
        if (!haveHead_ || filtered_ || headColumns_ <= 0) return;
        filtered_ = true;
        sheet_.filter(headRow_, 0, lastRow_, headColumns_ - 1);
    }

    XlsxSheet sheet_;
    const CellTexts& texts_;
    const int limit_;
    int row_ = 0;
    std::vector<CellKind> kinds_;  // of the current table's columns
    std::vector<XlsxSheet::Format> formats_;
    // The first table: its title row is frozen, filtered and repeated on printed pages.
    int headRow_ = 0, lastRow_ = 0, headColumns_ = 0;
    bool haveHead_ = false, filtered_ = false;
    std::vector<double> widths_;  // twips per column, the widest of the tables
    std::vector<Value> values_;   // per text
    std::vector<char> utf8_;
};

// What the building thread hands the writing thread: the texts new since the last chunk and the
// elements that use them.
struct XlsxChunk {
    std::vector<char16_t> chars;  // the new texts one after the other
    // The end offset of each new text within chars, counted from the start of this chunk.
    std::vector<std::uint32_t> ends;
    struct Item {
        Report::Op op;
        std::uint32_t count;  // Row: cells
        std::uint32_t ref;    // Row: first of `cells`; CsvLine: text; Table: of `tables`
    };
    std::vector<Item> items;
    std::vector<std::uint32_t> cells;
    std::vector<ReportTable> tables;
    QString title;
    int csvColumns = 0;
    // Marks the final chunk, after which the writing thread finishes the sheet.
    bool last = false;
    Orientation orientation = Orientation::Portrait;
    QSizeF paper;
};

// The texts as the writing thread has them: a copy, since the report's pool grows meanwhile.
class CopiedTexts final : public CellTexts {
  public:
    // Both starts being 0 gives text 0 the range [0, 0).
    CopiedTexts() : starts_{0, 0} {}  // number 0: the empty text
    void add(const XlsxChunk& c) {
        chars_.insert(chars_.end(), c.chars.begin(), c.chars.end());
        // base is the end of the last copied text, turning chunk-relative ends into absolute ones.
        // For example, with 50 chars held, ends {3, 7} push 53 and 57.
        const std::size_t base = starts_.back();
        for (const std::uint32_t e : c.ends) starts_.push_back(base + e);
    }
    QStringView text(std::uint32_t id) const override {
        // Id n maps to the nth copied text because handOver copies pool texts in order from id 1,
        // with none skipped.
        return QStringView(chars_.data() + starts_[id],
                           qsizetype(starts_[std::size_t(id) + 1] - starts_[id]));
    }

  private:
    std::vector<char16_t> chars_;
    std::vector<std::size_t> starts_;  // of text n at n, its end at n + 1
};
}  // namespace

// Queue, flags and error are guarded by m. cv wakes both sides: the writer waiting for chunks and
// the builder waiting for room or completion.
struct XlsxReportWriter::Shared {
    std::mutex m;
    std::condition_variable cv;
    std::deque<XlsxChunk> queue;
    // abandoned is set by the destructor. done is set by the writing thread once it has finished
    // or failed.
    bool abandoned = false, done = false;
    std::exception_ptr error;
};

XlsxReportWriter::XlsxReportWriter(const Report& report, const QString& path)
    : report_(report), path_(path), shared_(std::make_shared<Shared>()) {
    // The thread holds its own reference to Shared and a copy of the path, and never touches the
    // writer object.
    thread_ = std::thread([s = shared_, path] { write(*s, path); });
}

XlsxReportWriter::~XlsxReportWriter() {
    // After finish() has joined the thread, the destructor has nothing to do.
    if (!thread_.joinable()) return;
    {
        std::lock_guard lock(shared_->m);
        shared_->abandoned = true;
    }
    shared_->cv.notify_all();
    thread_.join();
}

void XlsxReportWriter::write(Shared& s, const QString& path) {
    try {
        CopiedTexts texts;
        std::optional<XlsxRows> rows;
        for (;;) {
            XlsxChunk c;
            {
                std::unique_lock lock(s.m);
                // Once abandoned, chunks still queued are not written.
                s.cv.wait(lock, [&s] { return s.abandoned || !s.queue.empty(); });
                if (s.abandoned) return;  // the temporary file goes with the sheet
                c = std::move(s.queue.front());
                s.queue.pop_front();
            }
            // Wakes a handOver waiting for room in the queue.
            s.cv.notify_all();
            texts.add(c);
            // The sheet is created from the first chunk's title and CSV width.
            if (!rows) rows.emplace(path, c.title, c.csvColumns, texts);
            for (const XlsxChunk::Item& it : c.items) {
                if (it.op == Report::Op::CsvLine)
                    rows->line(it.ref);
                else if (it.op == Report::Op::Table)
                    rows->table(c.tables[it.ref]);
                else
                    rows->row(c.cells.data() + it.ref, int(it.count));
            }
            if (c.last) {
                rows->finish(c.orientation, c.paper, c.title);
                break;
            }
        }
    } catch (...) {
        std::lock_guard lock(s.m);
        s.error = std::current_exception();
    }
    {
        std::lock_guard lock(s.m);
        s.done = true;
    }
    s.cv.notify_all();
}

void XlsxReportWriter::catchUp() {
    // Hands over only once kChunk elements are pending; e.g. 4095 new elements wait, and whatever
    // remains goes in finish's final chunk.
    if (report_.size() - next_ >= kChunk) handOver(false);
}

void XlsxReportWriter::handOver(bool last) {
    {
        std::lock_guard lock(shared_->m);
        // Once the writing thread has stopped, nothing more is copied.
        if (shared_->done) return;  // failed: finish() says why
    }
    XlsxChunk c;
    const CellPool& pool = *report_.cells();
    // Copies every text the pool gained since the last chunk, so every id in this chunk's items is
    // already in the writing thread's copy.
    for (; texts_ < pool.size(); ++texts_) {
        const QStringView t = pool.text(texts_);
        c.chars.insert(c.chars.end(), t.utf16(), t.utf16() + t.size());
        c.ends.push_back(std::uint32_t(c.chars.size()));
    }
    // Only CsvLine, Table and Row elements are forwarded, the only ones the sheet uses.
    for (; next_ < report_.size(); ++next_) {
        const Report::Element& e = report_.at(next_);
        if (e.op == Report::Op::CsvLine) {
            c.items.push_back({e.op, 0, std::uint32_t(e.ref)});
        } else if (e.op == Report::Op::Table) {
            // The table is copied by value because the writing thread reads it while the report
            // keeps growing.
            c.tables.push_back(report_.table(std::size_t(e.ref)));
            c.items.push_back({e.op, 0, std::uint32_t(c.tables.size() - 1)});
        } else if (e.op == Report::Op::Row) {
            const std::uint32_t* ids = report_.rowCells(e);
            // For rows, ref is the offset of the first cell in c.cells.
            c.items.push_back({e.op, e.count, std::uint32_t(c.cells.size())});
            c.cells.insert(c.cells.end(), ids, ids + e.count);
        }
    }
    // Title, width and page set-up go with every chunk. The writing thread builds the sheet from
    // the first chunk's values and finishes it with the last chunk's.
    c.title = report_.title();
    c.csvColumns = report_.csvColumns();
    c.last = last;
    c.orientation = report_.orientation();
    c.paper = report_.paperSize();
    std::unique_lock lock(shared_->m);
    // A few chunks wait at most: the building waits for the writing rather than holding the report twice.
    shared_->cv.wait(lock, [this] { return shared_->done || shared_->queue.size() < kQueued; });
    // If the writing thread stopped during the wait, the chunk is dropped.
    if (shared_->done) return;
    shared_->queue.push_back(std::move(c));
    lock.unlock();
    shared_->cv.notify_all();
}

void XlsxReportWriter::finish() {
    // The final chunk carries the last flag even when it holds no elements.
    handOver(true);
    {
        std::unique_lock lock(shared_->m);
        shared_->cv.wait(lock, [this] { return shared_->done; });
    }
    thread_.join();
    // Rethrows the writing thread's exception on the calling thread.
    if (shared_->error) std::rethrow_exception(shared_->error);
}

void writeXlsx(const Report& report, const QString& path) {
    const PoolTexts texts(*report.cells());
    XlsxRows rows(path, report.title(), report.csvColumns(), texts);
    for (std::size_t i = 0; i < report.size(); ++i) {
        const Report::Element& e = report.at(i);
        if (e.op == Report::Op::CsvLine)
            rows.line(std::uint32_t(e.ref));
        else if (e.op == Report::Op::Table)
            rows.table(report.table(std::size_t(e.ref)));
        else if (e.op == Report::Op::Row)
            rows.row(report.rowCells(e), int(e.count));
    }
    rows.finish(report.orientation(), report.paperSize(), report.title());
}

// ---- PDF ----

void writePdf(const Report& report, const QString& path) {
    ReportDocument doc;
    writeDocument(report, doc);
    // Writes pages 1 through the document's page count.
    writeReportPdf(doc, path, report.title(), 1, doc.pageCount());
}

SaveType saveTypeOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("xlsx")) return SaveType::Xlsx;
    if (suffix == QLatin1String("pdf")) return SaveType::Pdf;
    // Any other suffix, including none, gives CSV.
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
