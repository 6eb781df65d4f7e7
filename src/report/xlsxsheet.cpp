/*
 * Streams one worksheet into an .xlsx package. Callers get style handles from format, then hand
 * cells to text, number and date with rows in non-decreasing order. Book collects a row's cells as
 * markup, closes the row when a new row number arrives, and batches finished rows through a
 * Deflater into a temporary file. Column widths, filter, pane, names, validations, protection and
 * page set-up only set Book fields, so they may be called at any time before finish. finish builds
 * the head, tail, styles and workbook parts from those fields and assembles the zip around the
 * rows already compressed; it succeeds at most once.
 */
#include "report/xlsxsheet.h"

#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/apperror.h"
#include "platform/atomicfile.h"

// The file is a zip of the sheet and a few small parts. The sheet's rows go through zlib as they are
// written, into an unnamed temporary file; what comes before the rows (columns, frozen pane, page
// fit) may be set after them, so at finish() the sheet's entry is three raw deflate streams one after
// the other: the head and the rows each end with a sync flush (byte aligned, not final), the tail
// ends the data. A reader inflates them as one.

namespace {

// Size of the deflater's output buffer, and also the amount of pending row XML at which rows are
// handed to zlib.
constexpr std::size_t kChunk = 64 * 1024;
// Measured on report F of 200,000 rows (76 MB of XML): the fastest level deflates it in a third of
// the default level's time, into 8.1 MB instead of 6.6 MB, and keeps the writing behind the report.
constexpr int kLevel = Z_BEST_SPEED;
// Every size and offset is checked against this value, and reaching it throws.
constexpr std::uint64_t kZipLimit = 0xFFFFFFFFu;  // sizes and offsets of a zip without zip64
// Excel's limit on a cell's text, compared with the UTF-16 unit count that appendCellText returns.
constexpr int kMaxTextChars = 32767;

// Uses errno when a C library call set it, EIO otherwise; the constructor clears errno first so
// that a stale value is not reported.
[[noreturn]] void cannotWrite(const QString& path) {
    throw AtomicFile::writeError(path, errno ? errno : EIO);
}

// Every cell, range, name and print-title row goes through this check, so an out-of-range row
// fails with a message before any address is written.
void checkRow(int row, const QString& path) {
    if (row < 0 || row >= XlsxSheet::kMaxRows)
        throw AppError(errnum::FileAccess,
                       QStringLiteral("報表超過試算表的列數上限 %1: %2").arg(XlsxSheet::kMaxRows).arg(path));
}

template <typename T>
void appendNumber(std::string& o, T v) {
    // std::to_chars gives the shortest text that reads back to the same value, independent of
    // locale, so 0.1 is written as "0.1".
    char b[32];
    const auto r = std::to_chars(b, b + sizeof b, v);
    o.append(b, r.ptr);
}

// A cell's address, "A1", from 0-based row text and column.
void appendColumn(std::string& o, int col) {
    // Bijective base 26: col 0 gives "A", 25 gives "Z", 26 gives "AA" and 27 gives "AB". The
    // letters come out last first and are reversed by the while loop.
    char b[4];
    int n = 0;
    for (++col; col > 0; col = (col - 1) / 26) b[n++] = char('A' + (col - 1) % 26);
    while (n > 0) o += b[--n];
}

// Row 0, column 27 gives "AB1".
void appendCell(std::string& o, int row, int col) {
    appendColumn(o, col);
    appendNumber(o, row + 1);
}

// Markup characters escaped, for attributes quotes too; control characters left out.
void appendEscaped(std::string& o, std::string_view s, bool attribute = false) {
    for (const char c : s) {
        // Bytes below 0x20 are dropped. In element text, tab and line feed are kept; in an
        // attribute they are dropped too, since XML attribute normalisation would turn them into
        // spaces.
        if (static_cast<unsigned char>(c) < 0x20 && (attribute || (c != '\t' && c != '\n'))) continue;
        switch (c) {
            case '&':
                o += "&amp;";
                break;
            case '<':
                o += "&lt;";
                break;
            case '>':
                o += "&gt;";
                break;
            // A quote needs escaping only inside an attribute; in element text it falls through
            // and is copied as it is.
            case '"':
                if (attribute) {
                    o += "&quot;";
                    break;
                }
                [[fallthrough]];
            default:
                o += c;
        }
    }
}

void appendEscaped(std::string& o, const QString& s, bool attribute = false) {
    // Escaping works on bytes, and multi-byte UTF-8 sequences pass through the default case
    // unchanged.
    const QByteArray u = s.toUtf8();
    appendEscaped(o, std::string_view(u.constData(), std::size_t(u.size())), attribute);
}

void appendHexEscape(std::string& o, unsigned code) {
    static const char hex[] = "0123456789ABCDEF";
    // Writes four upper-case hex digits of the low 16 bits: 13 gives "_x000D_" and '_' gives
    // "_x005F_".
    const char b[] = {
        '_', 'x', hex[code >> 12 & 15], hex[code >> 8 & 15], hex[code >> 4 & 15], hex[code & 15], '_'};
    o.append(b, sizeof b);
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// A cell's text as XML: markup escaped, the characters XML cannot hold (controls, U+FFFE, U+FFFF) as
// Excel's _xHHHH_, a literal _xHHHH_ kept by escaping its "_", bytes that are not UTF-8 as U+FFFD.
// Returns the number of characters as Excel counts them (UTF-16 units).
std::size_t appendCellText(std::string& o, const char* s, std::size_t n) {
    // Runs of plain ASCII are copied with one append each. A run stops at any byte that needs a
    // closer look: a control, a non-ASCII byte, markup or an underscore.
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < n) {
        std::size_t j = i;
        while (j < n) {
            const auto c = static_cast<unsigned char>(s[j]);
            if (c < 0x20 || c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '_') break;
            ++j;
        }
        o.append(s + i, j - i);
        // Each ASCII byte counts as one UTF-16 unit.
        units += j - i;
        if (j == n) break;
        i = j;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++units;
            ++i;
            if (c == '&')
                o += "&amp;";
            else if (c == '<')
                o += "&lt;";
            else if (c == '>')
                o += "&gt;";
            else if (c == '_') {
                // Here i is already past the '_'. Only when that '_' and the six bytes after it
                // read _xHHHH_ is the '_' written as _x005F_, so "_x0041_" is stored as
                // "_x005F_x0041_" and Excel shows the text rather than "A".
                if (n - (i - 1) >= 7 && (s[i] == 'x' || s[i] == 'X') && isHex(s[i + 1]) && isHex(s[i + 2]) &&
                    isHex(s[i + 3]) && isHex(s[i + 4]) && s[i + 5] == '_')
                    appendHexEscape(o, '_');
                else
                    o += '_';
            } else if (c == '\t' || c == '\n') {
                // Tab and line feed are legal XML text and are kept as they are.
                o += char(c);
            } else {
                appendHexEscape(o, c);  // a parser would turn a carriage return into a line feed
            }
            continue;
        }
        // A multi-byte character, checked: its length, its continuation bytes, no overlong form,
        // no surrogate, nothing past U+10FFFF.
        int len = 0;
        std::uint32_t cp = 0;
        // Lead bytes 0x80..0xC1 and 0xF5..0xFF start no valid sequence and leave len at 0, so they
        // fall to the replacement below.
        if (c >= 0xC2 && c <= 0xDF) {
            len = 2;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            len = 3;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            len = 4;
            cp = c & 0x07;
        }
        // A sequence cut short by the end of the input fails as well.
        bool ok = len > 0 && i + std::size_t(len) <= n;
        for (int k = 1; ok && k < len; ++k) {
            const auto d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = (d & 0xC0) == 0x80;
            cp = cp << 6 | (d & 0x3F);
        }
        // Two-byte forms are already in range through the lead-byte check. Three- and four-byte
        // forms need the value check: E0 80 80 decodes to 0 and is rejected as overlong, and ED A0
        // 80 decodes to U+D800 and is rejected as a surrogate.
        if (ok)
            ok = (len == 3 && cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ||
                 (len == 4 && cp >= 0x10000 && cp <= 0x10FFFF) || len == 2;
        // Only the bad lead byte is replaced and skipped. The bytes after it are examined again,
        // so each stray continuation byte becomes its own U+FFFD.
        if (!ok) {
            o += "\xEF\xBF\xBD";
            ++units;
            ++i;
            continue;
        }
        // U+FFFE and U+FFFF are valid UTF-8 but not XML characters, so they go out as _xFFFE_ and
        // _xFFFF_.
        if (cp == 0xFFFE || cp == 0xFFFF)
            appendHexEscape(o, cp);
        else
            o.append(s + i, std::size_t(len));
        // A character above U+FFFF takes a surrogate pair in UTF-16, so it counts 2 toward the
        // limit.
        units += cp >= 0x10000 ? 2 : 1;
        i += std::size_t(len);
    }
    return units;
}

// Alpha is fixed at FF, followed by the red, green and blue nibbles of the QRgb: 0x336699 gives
// "FF336699".
std::string rgbHex(QRgb c) {
    static const char hex[] = "0123456789ABCDEF";
    std::string s = "FF";
    for (int shift = 20; shift >= 0; shift -= 4) s += hex[(c >> shift) & 15];
    return s;
}

// A raw deflate stream; what comes out goes to `sink`.
class Deflater {
  public:
    explicit Deflater(int level) {
        // Window bits of -15 select a raw deflate stream with no zlib header or trailer, which is
        // what a zip entry holds. A failed init is reported as an allocation failure.
        if (deflateInit2(&z_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    template <typename Sink>
    void feed(const char* data, std::size_t size, int flush, Sink&& sink) {
        // The CRC and the input count cover the uncompressed bytes, as the zip header needs; out_
        // counts the compressed bytes handed to the sink.
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(data), size);
        in_ += size;
        z_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z_.avail_in = uInt(size);
        // deflate is called until it has taken all the input and left room in the buffer. A full
        // buffer may mean more output is waiting, and for Z_SYNC_FLUSH and Z_FINISH that output
        // must be complete when feed returns.
        for (;;) {
            z_.next_out = reinterpret_cast<Bytef*>(buf_);
            z_.avail_out = sizeof buf_;
            const int rc = deflate(&z_, flush);
            if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
            const std::size_t got = sizeof buf_ - z_.avail_out;
            out_ += got;
            if (got) sink(buf_, got);
            if (z_.avail_out != 0 && z_.avail_in == 0) break;
            if (rc == Z_STREAM_END) break;
        }
    }
    uLong crc() const { return crc_; }
    std::uint64_t in() const { return in_; }
    std::uint64_t out() const { return out_; }

  private:
    z_stream z_{};
    // crc32's initial value; the running CRC carries on across calls to feed.
    uLong crc_ = crc32(0, nullptr, 0);
    std::uint64_t in_ = 0, out_ = 0;
    // This 64 KiB buffer sits inside the object, and deflateAll and Book both create their
    // Deflaters with make_unique.
    char buf_[kChunk];
};

// One small part compressed whole: its deflate bytes, its CRC and its uncompressed size.
struct Deflated {
    std::string data;
    uLong crc = 0;
    std::uint64_t size = 0;
};

// flush decides how the stream ends: Z_FINISH for a complete part, Z_SYNC_FLUSH for the sheet's
// head, which the row stream continues.
Deflated deflateAll(const std::string& text, int flush) {
    Deflated d;
    auto def = std::make_unique<Deflater>(kLevel);
    def->feed(text.data(), text.size(), flush, [&d](const char* p, std::size_t n) { d.data.append(p, n); });
    d.crc = def->crc();
    d.size = text.size();
    return d;
}

// Little-endian, as every zip field is.
void put16(std::string& o, unsigned v) {
    o += char(v & 0xFF);
    o += char(v >> 8 & 0xFF);
}

void put32(std::string& o, std::uint32_t v) {
    put16(o, v & 0xFFFF);
    put16(o, v >> 16);
}

const char kXmlDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

}  // namespace

QString xlsxSheetName(const QString& title) {
    QString n;
    for (const QChar ch : title)
        if (!QStringLiteral("[]:*?/\\").contains(ch) && ch.category() != QChar::Other_Control) n += ch;
    n = n.trimmed().left(31);
    // Excel refuses a name that begins or ends with an apostrophe.
    while (n.startsWith('\'')) n.remove(0, 1);
    while (n.endsWith('\'')) n.chop(1);
    if (!n.isEmpty() && n.back().isHighSurrogate()) n.chop(1);
    return n.isEmpty() ? QStringLiteral("Report") : n;
}

// Holds all the state of the one sheet being written; every XlsxSheet method forwards to it.
struct XlsxSheet::Book {
    QString path;
    QByteArray sheetName;
    // Reset when finish fails, which makes any later finish throw.
    std::unique_ptr<AtomicFile> out;  // written at finish()
    // Comes from std::tmpfile and is closed in the destructor. The compressed rows wait here until
    // writeZip copies them into the zip.
    std::FILE* rows = nullptr;        // the deflated rows, unnamed
    bool finished = false;

    // Styles: index + 1 is the cell's style number.
    std::vector<XlsxStyle> styles;
    // Maps a style's key to its Format, so an equal style asked for again gets the same number.
    std::map<decltype(XlsxStyle().key()), Format> formats;

    // The rows: the current row's cells (their XML one after the other), the rows waiting for zlib.
    struct Cell {
        // begin and end are byte offsets of the cell's markup in cellXml.
        int col;
        std::uint32_t begin, end;
    };
    // The row of the cells being collected; -1 before the first cell.
    int row = -1;
    std::string rowText;  // the current row's number as the cells' addresses give it
    std::string cellXml;
    std::vector<Cell> cells;
    // Cleared once a cell comes at or left of the previous cell's column, so that endRow must sort
    // the cells and drop duplicates.
    bool ordered = true;
    // XML of finished rows, waiting to be fed to the deflater.
    std::string pending;
    std::unique_ptr<Deflater> deflater = std::make_unique<Deflater>(kLevel);
    // Bounds of the written cells, used for the dimension element; firstRow < 0 means no cell has
    // been written yet.
    int firstRow = -1, lastRow = -1, firstCol = kMaxColumns, lastCol = -1;

    // What comes before and after the rows.
    std::map<int, std::pair<double, bool>> columns;  // width in characters, hidden
    bool protectedSheet = false;
    struct Validation {
        int firstRow, firstCol, lastRow, lastCol;
        double atLeast;
        QString error;
    };
    std::vector<Validation> validations;
    std::vector<std::pair<QString, std::pair<int, int>>> names;  // name, row and column
    // -1 means not set.
    int frozenBelow = -1, printTitles = -1;
    struct Filter {
        int headRow, firstCol, lastRow, lastCol;
    };
    std::optional<Filter> filter;
    bool pageSet = false, landscape = false;
    // Excel's paper code; it stays 9 unless setUpPage picks 1.
    int paper = 9;
    QString head, title;

    ~Book() {
        if (rows) std::fclose(rows);
    }

    // Rows must come in non-decreasing order, because a finished row has already gone to pending
    // or to zlib. Within a row, columns may come in any order. A new row number first closes the
    // current row.
    void startCell(int r, int col) {
        checkRow(r, path);
        if (col < 0 || col >= kMaxColumns || r < row)
            throw AppError(errnum::FileAccess, QStringLiteral("超出試算表的列或欄範圍: %1").arg(path));
        if (r != row) {
            endRow();
            row = r;
            rowText.clear();
            appendNumber(rowText, r + 1);
        }
        // A column equal to the previous one also clears the flag, so a repeated cell reaches
        // endRow's dedupe.
        if (!cells.empty() && col <= cells.back().col) ordered = false;
        // end stays 0 until endCell fills it in.
        cells.push_back({col, std::uint32_t(cellXml.size()), 0});
        cellXml += "<c r=\"";
        appendColumn(cellXml, col);
        cellXml += rowText;
        cellXml += '"';
    }

    // A null Format writes no s attribute, which means style 0. Otherwise the handle's integer
    // value is the style's position in cellXfs.
    void style(Format f) {
        if (!f) return;
        cellXml += " s=\"";
        appendNumber(cellXml, reinterpret_cast<std::uintptr_t>(f));
        cellXml += '"';
    }

    void endCell() { cells.back().end = std::uint32_t(cellXml.size()); }

    // Removes the markup of the last cell started; used when that cell's text turns out too long.
    void dropCell() {
        cellXml.resize(cells.back().begin);
        cells.pop_back();
    }

    // A row without cells writes nothing, so a row given only blank, unstyled texts does not
    // appear in the sheet.
    void endRow() {
        if (cells.empty()) return;
        pending += "<row r=\"";
        pending += rowText;
        pending += "\">";
        if (!ordered) {
            // A column written twice keeps its last cell.
            std::stable_sort(cells.begin(), cells.end(),
                             [](const Cell& a, const Cell& b) { return a.col < b.col; });
            // After the stable sort, equal columns keep their order of writing, and the loop keeps
            // a cell only when the next cell has a different column: columns 3, 1, 3 become 1 and
            // the later 3.
            std::size_t kept = 0;
            for (std::size_t i = 0; i < cells.size(); ++i)
                if (i + 1 == cells.size() || cells[i + 1].col != cells[i].col) cells[kept++] = cells[i];
            cells.resize(kept);
            for (const Cell& c : cells) pending.append(cellXml, c.begin, c.end - c.begin);
        } else {
            // When the cells came in order, their markup is already contiguous and goes in with
            // one append.
            pending += cellXml;
        }
        pending += "</row>";
        if (firstRow < 0) firstRow = row;
        lastRow = row;
        // cells is sorted here either way, so its front and back hold the row's lowest and highest
        // columns.
        firstCol = std::min(firstCol, cells.front().col);
        lastCol = std::max(lastCol, cells.back().col);
        cells.clear();
        cellXml.clear();
        ordered = true;
        // Hands rows to zlib roughly 64 KiB at a time. Z_NO_FLUSH lets zlib keep compressing
        // across these chunks.
        if (pending.size() >= kChunk) flushRows(Z_NO_FLUSH);
    }

    void flushRows(int flush) {
        deflater->feed(pending.data(), pending.size(), flush, [this](const char* p, std::size_t n) {
            // Each compressed block goes straight to the temporary file, and a short write throws.
            if (std::fwrite(p, 1, n, rows) != n) cannotWrite(path);
        });
        pending.clear();
        // Checked on the uncompressed size, because the sheet entry's size field has only 32 bits.
        if (deflater->in() >= kZipLimit)
            throw AppError(errnum::FileAccess, QStringLiteral("試算表超過 4 GB: %1").arg(path));
    }

    void text(int row, int col, const char* utf8, std::size_t n, Format format);
    std::string sheetHead() const;
    std::string sheetTail() const;
    std::string stylesXml() const;
    std::string workbookXml() const;
    std::string coreXml() const;
    void writeZip();
};

void XlsxSheet::Book::text(int row, int col, const char* utf8, std::size_t n, Format format) {
    // An empty text is a blank cell, kept only for its style.
    if (n == 0 && !format) {
        // An empty, unstyled text writes nothing, but its row is still range-checked.
        checkRow(row, path);
        return;
    }
    startCell(row, col);
    style(format);
    // An empty text with a style becomes a self-closed cell that carries only that style.
    if (n == 0) {
        cellXml += "/>";
        endCell();
        return;
    }
    // xml:space="preserve" is asked for only when the text starts or ends with a space, tab, line
    // feed or carriage return.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    cellXml += isSpace(utf8[0]) || isSpace(utf8[n - 1]) ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                                                        : " t=\"inlineStr\"><is><t>";
    // The length is known only after escaping, so the cell is written first and removed again if
    // it is over the limit. The row's other cells stay.
    if (appendCellText(cellXml, utf8, n) > std::size_t(kMaxTextChars)) {
        dropCell();
        throw AppError(errnum::FileAccess,
                       QStringLiteral("儲存格文字超過試算表的 32,767 字元上限: %1").arg(path));
    }
    cellXml += "</t></is></c>";
    endCell();
}

std::string XlsxSheet::Book::sheetHead() const {
    // Built only at finish, when the bounds, columns, pane and page fit are known. The row stream
    // follows directly after the opening sheetData tag.
    std::string o = kXmlDecl;
    o += "<worksheet xmlns=\"";
    o += kMainNs;
    o += "\" xmlns:r=\"";
    o += kRelNs;
    o += "\">";
    if (pageSet) o += "<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>";
    o += "<dimension ref=\"";
    // With no cell written, the dimension is "A1". A single cell gives just its address, such as
    // "B3"; otherwise it is a range such as "A1:D20".
    if (firstRow < 0) {
        o += "A1";
    } else {
        appendCell(o, firstRow, firstCol);
        if (firstRow != lastRow || firstCol != lastCol) {
            o += ':';
            appendCell(o, lastRow, lastCol);
        }
    }
    o += "\"/><sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"";
    // Freezing below 0-based row 2 gives ySplit 3 and a top-left cell of A4, so three rows stay in
    // view.
    if (frozenBelow >= 0) {
        o += "><pane ySplit=\"";
        appendNumber(o, frozenBelow + 1);
        o += "\" topLeftCell=\"";
        appendCell(o, frozenBelow + 1, 0);
        o += "\" activePane=\"bottomLeft\" state=\"frozen\"/><selection pane=\"bottomLeft\"/></sheetView>";
    } else {
        o += "/>";
    }
    o += "</sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
    if (!columns.empty()) {
        o += "<cols>";
        for (const auto& [col, c] : columns) {
            o += "<col min=\"";
            appendNumber(o, col + 1);
            o += "\" max=\"";
            appendNumber(o, col + 1);
            o += "\" width=\"";
            // The width in characters, already rounded by column().
            appendNumber(o, c.first);
            o += c.second ? "\" hidden=\"1\" customWidth=\"1\"/>" : "\" customWidth=\"1\"/>";
        }
        o += "</cols>";
    }
    o += "<sheetData>";
    return o;
}

// The elements after sheetData follow the sequence the SpreadsheetML schema requires: protection,
// filter, validations, margins, page setup and head.
std::string XlsxSheet::Book::sheetTail() const {
    std::string o = "</sheetData>";
    // formatColumns="0" and formatRows="0" still allow resizing columns and rows on the protected
    // sheet.
    if (protectedSheet)
        o += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" formatColumns=\"0\" "
             "formatRows=\"0\"/>";
    if (filter) {
        o += "<autoFilter ref=\"";
        appendCell(o, filter->headRow, filter->firstCol);
        o += ':';
        appendCell(o, filter->lastRow, filter->lastCol);
        o += "\"/>";
    }
    if (!validations.empty()) {
        o += "<dataValidations count=\"";
        appendNumber(o, validations.size());
        o += "\">";
        for (const Validation& v : validations) {
            o += "<dataValidation type=\"decimal\" operator=\"greaterThanOrEqual\" allowBlank=\"1\" "
                 "showErrorMessage=\"1\" errorTitle=\"";
            // The title and the message are cut to 32 and 225 UTF-16 units. allowBlank lets an
            // empty cell pass the check.
            appendEscaped(o, v.error.left(32), true);
            o += "\" error=\"";
            appendEscaped(o, v.error.left(225), true);
            o += "\" sqref=\"";
            appendCell(o, v.firstRow, v.firstCol);
            o += ':';
            appendCell(o, v.lastRow, v.lastCol);
            o += "\"><formula1>";
            // The minimum goes in as a constant formula, so any decimal at or above atLeast is
            // accepted.
            appendNumber(o, v.atLeast);
            o += "</formula1></dataValidation>";
        }
        o += "</dataValidations>";
    }
    o += "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
         "footer=\"0.3\"/>";
    if (pageSet) {
        o += "<pageSetup paperSize=\"";
        appendNumber(o, paper);
        o += landscape ? "\" orientation=\"landscape\"" : "\" orientation=\"portrait\"";
        // fitToHeight 0 leaves the number of pages down the sheet free. With fitToPage set in the
        // head, the sheet is scaled only to fit the paper's width.
        o += " fitToHeight=\"0\"/>";
        if (!head.isEmpty()) {
            o += "<headerFooter><oddHeader>";
            appendEscaped(o, head);
            o += "</oddHeader></headerFooter>";
        }
    }
    o += "</worksheet>";
    return o;
}

std::string XlsxSheet::Book::stylesXml() const {
    // Each list starts with the default; the cell styles refer to entries by position.
    std::vector<std::string> fonts{"<font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font>"};
    // The two fills none and gray125 always come first, so a solid fill gets id 2 or higher.
    std::vector<std::string> fills{"<fill><patternFill patternType=\"none\"/></fill>",
                                   "<fill><patternFill patternType=\"gray125\"/></fill>"};
    std::vector<std::string> borders{"<border><left/><right/><top/><bottom/><diagonal/></border>"};
    std::vector<QString> numFmts;
    // Returns the position of an equal entry, appending the item when there is none, so equal
    // fonts, fills, borders and formats share one id.
    const auto indexOf = [](auto& list, const auto& item) {
        const auto it = std::find(list.begin(), list.end(), item);
        if (it != list.end()) return int(it - list.begin());
        list.push_back(item);
        return int(list.size() - 1);
    };
    std::string xfs;
    // The xf of style n (1-based) lands at position n of cellXfs, after the default at 0, which
    // matches the number that format() stored in the handle.
    for (const XlsxStyle& s : styles) {
        std::string font = "<font>";
        if (s.bold) font += "<b/>";
        font += "<sz val=\"11\"/>";
        if (s.fontColor) font += "<color rgb=\"" + rgbHex(s.fontColor) + "\"/>";
        font += "<name val=\"Calibri\"/><family val=\"2\"/></font>";
        const int fontId = indexOf(fonts, font);
        const int fillId =
            s.fill ? indexOf(fills, "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" +
                                        rgbHex(s.fill) + "\"/><bgColor indexed=\"64\"/></patternFill></fill>")
                   : 0;
        const int borderId =
            s.border
                ? indexOf(borders,
                          std::string("<border><left style=\"thin\"><color auto=\"1\"/></left><right "
                                      "style=\"thin\"><color auto=\"1\"/></right><top style=\"thin\"><color "
                                      "auto=\"1\"/></top><bottom style=\"thin\"><color auto=\"1\"/></bottom>"
                                      "<diagonal/></border>"))
                : 0;
        // Custom number formats are numbered from 164; General is Excel's own 0.
        const int numFmtId = s.numberFormat.isEmpty() || s.numberFormat == QLatin1String("General")
                                 ? 0
                                 : 164 + indexOf(numFmts, s.numberFormat);
        xfs += "<xf numFmtId=\"" + std::to_string(numFmtId) + "\" fontId=\"" + std::to_string(fontId) +
               "\" fillId=\"" + std::to_string(fillId) + "\" borderId=\"" + std::to_string(borderId) +
               "\" xfId=\"0\"";
        // Each apply flag is written only when its id differs from the default 0.
        if (numFmtId) xfs += " applyNumberFormat=\"1\"";
        if (fontId) xfs += " applyFont=\"1\"";
        if (fillId) xfs += " applyFill=\"1\"";
        if (borderId) xfs += " applyBorder=\"1\"";
        if (s.unlocked) xfs += " applyProtection=\"1\"";
        // A style without wrapping or unlocking closes its xf at once; otherwise child elements
        // follow.
        if (!s.wrap && !s.unlocked) {
            xfs += "/>";
            continue;
        }
        xfs += s.wrap ? " applyAlignment=\"1\"><alignment wrapText=\"1\"/>" : ">";
        // An unlocked cell stays editable after protect().
        if (s.unlocked) xfs += "<protection locked=\"0\"/>";
        xfs += "</xf>";
    }
    std::string o = kXmlDecl;
    o += "<styleSheet xmlns=\"";
    o += kMainNs;
    o += "\">";
    if (!numFmts.empty()) {
        o += "<numFmts count=\"" + std::to_string(numFmts.size()) + "\">";
        for (std::size_t i = 0; i < numFmts.size(); ++i) {
            o += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"";
            appendEscaped(o, numFmts[i], true);
            o += "\"/>";
        }
        o += "</numFmts>";
    }
    const auto list = [&o](const char* name, const std::vector<std::string>& items) {
        o += std::string("<") + name + " count=\"" + std::to_string(items.size()) + "\">";
        for (const std::string& it : items) o += it;
        o += std::string("</") + name + ">";
    };
    list("fonts", fonts);
    list("fills", fills);
    list("borders", borders);
    o += "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>";
    // The count includes the default xf at position 0.
    o += "<cellXfs count=\"" + std::to_string(styles.size() + 1) +
         "\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
    o += xfs;
    o += "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" "
         "builtinId=\"0\"/></cellStyles>";
    o += "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium9\" "
         "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>";
    return o;
}

std::string XlsxSheet::Book::workbookXml() const {
    std::string name;
    // Escaped for the attribute first. The reference below reuses the escaped text, since it also
    // goes into XML.
    appendEscaped(name, std::string_view(sheetName.constData(), std::size_t(sheetName.size())), true);
    // In a reference the sheet's name is quoted, its apostrophes doubled.
    std::string ref = "'";
    // An apostrophe inside the name is doubled within the quotes: a name Q's gives 'Q''s'!.
    for (const char c : name) ref += c == '\'' ? std::string("''") : std::string(1, c);
    ref += "'!";
    std::string o = kXmlDecl;
    o += "<workbook xmlns=\"";
    o += kMainNs;
    o += "\" xmlns:r=\"";
    o += kRelNs;
    o += "\"><workbookPr/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" windowWidth=\"16095\" "
         "windowHeight=\"9660\"/></bookViews><sheets><sheet name=\"";
    o += name;
    o += "\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
    // definedNames is written only when there is something to define.
    if (filter || printTitles >= 0 || !names.empty()) {
        o += "<definedNames>";
        for (const auto& [n, at] : names) {
            o += "<definedName name=\"";
            appendEscaped(o, n, true);
            // Uses absolute references: a name at row 0, column 1 points to $B$1 of the sheet.
            o += "\">" + ref + "$";
            appendColumn(o, at.second);
            o += "$";
            appendNumber(o, at.first + 1);
            o += "</definedName>";
        }
        if (filter) {
            // Excel's built-in name for the autoFilter range, hidden and local to sheet 0.
            o += "<definedName name=\"_xlnm._FilterDatabase\" localSheetId=\"0\" hidden=\"1\">" + ref + "$";
            appendColumn(o, filter->firstCol);
            o += "$";
            appendNumber(o, filter->headRow + 1);
            o += ":$";
            appendColumn(o, filter->lastCol);
            o += "$";
            appendNumber(o, filter->lastRow + 1);
            o += "</definedName>";
        }
        if (printTitles >= 0) {
            // Print titles repeat whole rows, written as $n:$n: 0-based row 4 gives $5:$5.
            o += "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">" + ref + "$";
            appendNumber(o, printTitles + 1);
            o += ":$";
            appendNumber(o, printTitles + 1);
            o += "</definedName>";
        }
        o += "</definedNames>";
    }
    o += "</workbook>";
    return o;
}

std::string XlsxSheet::Book::coreXml() const {
    // Both timestamps are the same UTC time in W3CDTF form.
    const std::string now =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")).toStdString();
    std::string o = kXmlDecl;
    o += "<cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
         "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
         "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
         "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";
    if (!title.isEmpty()) {
        o += "<dc:title>";
        appendEscaped(o, title);
        o += "</dc:title>";
    }
    o += "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:created>";
    o += "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now + "</dcterms:modified></cp:coreProperties>";
    return o;
}

void XlsxSheet::Book::writeZip() {
    // One entry per part, kept for the central directory.
    struct Entry {
        std::string name;
        uLong crc;
        std::uint64_t packed, size, offset;
    };
    std::vector<Entry> entries;
    std::uint64_t offset = 0;
    // Every byte goes through here, so offset is always the file position where the next local
    // header will start.
    const auto write = [this, &offset](const char* p, std::size_t n) {
        out->write(p, n);
        offset += n;
    };
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    // DOS time keeps seconds in 2-second steps: 14:30:46 gives 14 << 11 | 30 << 5 | 23 = 29655.
    const unsigned dosTime = unsigned(t.hour() << 11 | t.minute() << 5 | t.second() / 2);
    // Years before 1980 are clamped to 1980, the first year DOS dates can hold.
    const unsigned dosDate = unsigned(std::max(0, d.year() - 1980) << 9 | d.month() << 5 | d.day());
    // The CRC and sizes are known before the data, so each local header carries them and no data
    // descriptor follows. A value at the 32-bit limit throws before anything is written for the
    // entry.
    const auto header = [&](const std::string& name, uLong crc, std::uint64_t packed, std::uint64_t size) {
        if (packed >= kZipLimit || size >= kZipLimit || offset >= kZipLimit)
            throw AppError(errnum::FileAccess, QStringLiteral("試算表超過 4 GB: %1").arg(path));
        entries.push_back({name, crc, packed, size, offset});
        std::string h;
        put32(h, 0x04034b50);
        put16(h, 20);  // version needed: deflate
        put16(h, 0);
        put16(h, 8);  // deflated
        put16(h, dosTime);
        put16(h, dosDate);
        put32(h, std::uint32_t(crc));
        put32(h, std::uint32_t(packed));
        put32(h, std::uint32_t(size));
        put16(h, unsigned(name.size()));
        // No extra field.
        put16(h, 0);
        h += name;
        write(h.data(), h.size());
    };
    // A small part is compressed whole in memory and written right after its header.
    const auto part = [&](const std::string& name, const std::string& text) {
        const Deflated z = deflateAll(text, Z_FINISH);
        header(name, z.crc, z.data.size(), z.size);
        write(z.data.data(), z.data.size());
    };

    part("[Content_Types].xml",
         std::string(kXmlDecl) +
             "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
             "<Default Extension=\"rels\" "
             "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
             "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
             "<Override PartName=\"/docProps/app.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
             "<Override PartName=\"/docProps/core.xml\" "
             "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
             "<Override PartName=\"/xl/styles.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
             "<Override PartName=\"/xl/workbook.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
             "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
             "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
             "</Types>");
    part("_rels/.rels",
         std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId3\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
             "extended-properties\" "
             "Target=\"docProps/app.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
             "Target=\"docProps/core.xml\"/>"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
             "Target=\"xl/workbook.xml\"/></Relationships>");
    part(
        "docProps/app.xml",
        std::string(kXmlDecl) +
            "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
            "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
            "<Application>SPCQ31</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
            "</Properties>");
    part("docProps/core.xml", coreXml());
    part("xl/_rels/workbook.xml.rels",
         std::string(kXmlDecl) +
             "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
             "<Relationship Id=\"rId1\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
             "Target=\"worksheets/sheet1.xml\"/>"
             "<Relationship Id=\"rId2\" "
             "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
             "Target=\"styles.xml\"/></Relationships>");
    part("xl/workbook.xml", workbookXml());
    part("xl/styles.xml", stylesXml());

    // The sheet: head, rows, tail, as one deflate stream.
    const Deflated headZ = deflateAll(sheetHead(), Z_SYNC_FLUSH);
    // The head and tail are compressed only now, from fields that could be set at any time before
    // finish. finish has already sync-flushed the rows, so the deflater's counts are final.
    const Deflated tailZ = deflateAll(sheetTail(), Z_FINISH);
    const std::uint64_t rowsPacked = deflater->out(), rowsSize = deflater->in();
    // crc32_combine joins the CRCs of consecutive blocks given the second block's length.
    // CRC(head), CRC(rows) and the rows' length give CRC(head + rows) without reading the rows
    // back.
    uLong crc = crc32_combine(headZ.crc, deflater->crc(), z_off_t(rowsSize));
    crc = crc32_combine(crc, tailZ.crc, z_off_t(tailZ.size));
    // The packed size is the sum of the three streams' bytes and the size is the sum of their
    // inputs.
    header("xl/worksheets/sheet1.xml", crc, headZ.data.size() + rowsPacked + tailZ.data.size(),
           headZ.size + rowsSize + tailZ.size);
    write(headZ.data.data(), headZ.data.size());
    // The rows were written through the FILE's buffer, so it is flushed before rewinding to read
    // them back.
    if (std::fflush(rows) != 0 || std::fseek(rows, 0, SEEK_SET) != 0) cannotWrite(path);
    std::vector<char> buf(1 << 20);
    std::uint64_t copied = 0;
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), rows)) > 0; copied += n)
        write(buf.data(), n);
    // The header already promised rowsPacked bytes, so a copy of any other length throws.
    if (std::ferror(rows) || copied != rowsPacked) cannotWrite(path);
    write(tailZ.data.data(), tailZ.data.size());

    // The central directory and its end.
    const std::uint64_t directory = offset;
    // directory, taken just after the last entry's data, is where the central directory starts;
    // the end record stores it.
    std::string c;
    for (const Entry& e : entries) {
        put32(c, 0x02014b50);
        // Version made by and version needed, both 2.0.
        put16(c, 20);
        put16(c, 20);
        put16(c, 0);
        put16(c, 8);
        put16(c, dosTime);
        put16(c, dosDate);
        put32(c, std::uint32_t(e.crc));
        put32(c, std::uint32_t(e.packed));
        put32(c, std::uint32_t(e.size));
        put16(c, unsigned(e.name.size()));
        put16(c, 0);  // extra
        put16(c, 0);  // comment
        put16(c, 0);  // disk
        put16(c, 0);  // internal attributes
        put32(c, 0);  // external attributes
        put32(c, std::uint32_t(e.offset));
        c += e.name;
    }
    // The end of the directory must also stay below the 32-bit limit.
    if (directory + c.size() >= kZipLimit)
        throw AppError(errnum::FileAccess, QStringLiteral("試算表超過 4 GB: %1").arg(path));
    const std::size_t directorySize = c.size();
    put32(c, 0x06054b50);
    put16(c, 0);
    put16(c, 0);
    // The same entry count is written for this disk and for the whole archive, which is a single
    // disk.
    put16(c, unsigned(entries.size()));
    put16(c, unsigned(entries.size()));
    put32(c, std::uint32_t(directorySize));
    put32(c, std::uint32_t(directory));
    // No archive comment.
    put16(c, 0);
    write(c.data(), c.size());
}

// The sheet name is cleaned once here and kept as UTF-8 for workbookXml. The AtomicFile is created
// now but written only by finish.
XlsxSheet::XlsxSheet(const QString& path, const QString& sheetName) : book_(std::make_unique<Book>()) {
    Book& b = *book_;
    b.path = path;
    b.sheetName = xlsxSheetName(sheetName).toUtf8();
    b.out = std::make_unique<AtomicFile>(path);
    // Cleared so that cannotWrite reports tmpfile's own error, or EIO when tmpfile set none.
    errno = 0;
    b.rows = std::tmpfile();
    if (!b.rows) cannotWrite(path);
    // Room for one chunk plus the row that crossed the threshold, so pending seldom needs to grow.
    b.pending.reserve(kChunk + 4096);
}

XlsxSheet::~XlsxSheet() = default;

// The default style maps to null, which writes no s attribute. Any other style gets its 1-based
// position in styles, and equal keys share one position. That number is held in the Format handle
// itself and is never dereferenced.
XlsxSheet::Format XlsxSheet::format(const XlsxStyle& style) {
    const auto key = style.key();
    if (key == XlsxStyle().key()) return nullptr;
    if (auto it = book_->formats.find(key); it != book_->formats.end()) return it->second;
    book_->styles.push_back(style);
    const auto f = reinterpret_cast<Format>(std::uintptr_t(book_->styles.size()));
    book_->formats.emplace(key, f);
    return f;
}

void XlsxSheet::text(int row, int col, QStringView text, const XlsxStyle* style) {
    // Converted once to UTF-8; Book::text escapes the bytes and counts them.
    const QByteArray utf8 = text.toUtf8();
    // A null style pointer means the default style.
    book_->text(row, col, utf8.constData(), std::size_t(utf8.size()), style ? format(*style) : nullptr);
}

void XlsxSheet::number(int row, int col, double value, const XlsxStyle& style) {
    number(row, col, value, format(style));
}

void XlsxSheet::text(int row, int col, std::string_view utf8, Format format) {
    book_->text(row, col, utf8.data(), utf8.size(), format);
}

void XlsxSheet::number(int row, int col, double value, Format format) {
    Book& b = *book_;
    b.startCell(row, col);
    b.style(format);
    if (std::isfinite(value)) {
        // No t attribute is written, because a cell is a number by default.
        b.cellXml += "><v>";
        appendNumber(b.cellXml, value);
        b.cellXml += "</v></c>";
    } else {
        // Excel holds no such number: the cell shows the error it would give.
        b.cellXml += " t=\"e\"><v>#NUM!</v></c>";
    }
    b.endCell();
}

void XlsxSheet::date(int row, int col, int year, int month, int day, Format format) {
    // Excel's 1900 date system: day 1 is 1900-01-01 and it counts a 29 February 1900, so from
    // March 1900 a date is its days since 1899-12-30.
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31) {
        // Outside 1900..9999, or with a month or day out of range, the date goes out as text
        // yyyy/mm/dd with each part cut to its width: 1850-02-03 gives "1850/02/03".
        char b[16];
        std::snprintf(b, sizeof b, "%04d/%02d/%02d", year % 10000, month % 100, day % 100);
        text(row, col, b, nullptr);
        return;
    }
    // Worked values: 1900-01-01 is 2 days after 1899-12-30 and becomes serial 1. 1900-02-28 gives
    // 60, which becomes 59. 1900-03-01 gives 61 and stays 61, since Excel's 29 February 1900 holds
    // 60.
    qint64 serial = QDate(year, month, 1).toJulianDay() + day - 1 - QDate(1899, 12, 30).toJulianDay();
    if (serial < 61) --serial;
    number(row, col, double(serial), format);
}

void XlsxSheet::column(int col, double widthTwips, bool hidden) {
    if (col < 0 || col >= kMaxColumns)
        throw AppError(errnum::FileAccess, QStringLiteral("超出試算表的列或欄範圍: %1").arg(book_->path));
    // Excel's width unit is about 7 screen pixels of 15 twips; the file holds it with 5 pixels of
    // padding, in 256ths of a character. Excel's widest column is 255 characters.
    const double chars = std::clamp(widthTwips / 15.0 / 7.0, 2.0, 255.0);
    // Example: 1440 twips is 96 pixels, or 13.71 characters. Adding 5 pixels of padding gives
    // 14.43 characters, which is 3693 in 256ths and is written as 14.42578125.
    const double width = std::uint16_t((std::uint16_t(chars * 7 + 0.5) + 5) / 7.0 * 256.0) / 256.0;
    // A second call for the same column replaces the first.
    book_->columns[col] = {width, hidden};
}

// Only one filter is kept, and a later call replaces it. The range includes the head row.
void XlsxSheet::filter(int headRow, int firstCol, int lastRow, int lastCol) {
    checkRow(headRow, book_->path);
    checkRow(lastRow, book_->path);
    if (firstCol < 0 || lastCol >= kMaxColumns || firstCol > lastCol || headRow > lastRow)
        throw AppError(errnum::FileAccess, QStringLiteral("超出試算表的列或欄範圍: %1").arg(book_->path));
    book_->filter = Book::Filter{headRow, firstCol, lastRow, lastCol};
}

void XlsxSheet::freezeBelow(int row) {
    // A row out of range, or the last row (which has nothing below it), is ignored without an
    // error.
    if (row + 1 < kMaxRows && row >= 0) book_->frozenBelow = row;
}

// Only the last row given is repeated.
void XlsxSheet::repeatOnPrintedPages(int row) {
    checkRow(row, book_->path);
    book_->printTitles = row;
}

// Every cell is locked unless its style is unlocked; sheetTail writes the protection element.
void XlsxSheet::protect() {
    book_->protectedSheet = true;
}

void XlsxSheet::validateDecimal(int firstRow, int firstCol, int lastRow, int lastCol, double atLeast,
                                const QString& error) {
    checkRow(firstRow, book_->path);
    checkRow(lastRow, book_->path);
    if (firstCol < 0 || lastCol >= kMaxColumns || firstCol > lastCol || firstRow > lastRow)
        throw AppError(errnum::FileAccess,
                       QStringLiteral("Worksheet row or column index out of range: %1").arg(book_->path));
    // Validations accumulate, and each becomes one dataValidation element.
    book_->validations.push_back({firstRow, firstCol, lastRow, lastCol, atLeast, error});
}

void XlsxSheet::defineName(const QString& name, int row, int col) {
    checkRow(row, book_->path);
    // A name must begin with a letter and hold only ASCII letters, digits and underscores, at most
    // 255 of them.
    bool ok = !name.isEmpty() && name.size() <= 255 && name.at(0).isLetter();
    for (const QChar c : name) ok = ok && c.unicode() < 128 && (c.isLetterOrNumber() || c == '_');
    if (!ok || col < 0 || col >= kMaxColumns)
        throw AppError(errnum::FileAccess, QStringLiteral("Invalid defined name: %1").arg(name));
    book_->names.emplace_back(name, std::make_pair(row, col));
}

void XlsxSheet::setUpPage(Orientation o, QSizeF paperTwips, const QString& title) {
    Book& b = *book_;
    // pageSet makes sheetHead and sheetTail write the page fit, page setup and head. A paper width
    // within 100 twips of 12240 (8.5 inches) gives code 1; any other width gives 9.
    b.pageSet = true;
    b.landscape = o == Orientation::Landscape;
    // Letter paper when the report's is letter, else A4.
    b.paper = std::abs(paperTwips.width() - 12240) < 100 ? 1 : 9;
    // "&" is the page head's own escape character.
    QString head = title.left(200);
    // &C puts the title in the centre section of the page head. The title is cut to 200 characters
    // before its ampersands are doubled.
    head.replace('&', QStringLiteral("&&"));
    b.head = "&C" + head;
    // The title is kept whole for the document properties.
    b.title = title;
}

void XlsxSheet::finish() {
    Book& b = *book_;
    // A second finish, or a finish after a failed one, throws without touching the file.
    if (b.finished || !b.out) throw AtomicFile::writeError(b.path, EIO);
    try {
        // The last row is still in cellXml and must be closed. The sync flush then pushes every
        // row byte into the temporary file, so its compressed size is final before the zip records
        // it.
        b.endRow();
        b.flushRows(Z_SYNC_FLUSH);
        b.writeZip();
        b.out->commit();
        b.finished = true;
    } catch (...) {
        // The AtomicFile is dropped without commit, so the file is not written, and any later
        // finish is refused.
        b.out.reset();
        throw;
    }
}
