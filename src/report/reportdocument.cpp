/*
 * Lays a report's lines, gaps and table rows out into pages measured in twips, then rebuilds any
 * one page when it is asked for. TextMeasurer turns fonts into cached per-character advances and
 * breaks text into lines. ReportDocument keeps each element in order, with texts interned in a
 * pool and row cells stored as ids. It hands every new element to a counting Cursor, which only
 * records where each band of pages begins. page() starts a second Cursor from that record, replays
 * elements until the band ends, emits the items of one column slice, and then adds the frame.
 */
#include "report/reportdocument.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <stdexcept>

#include "platform/twips.h"
#include "report/cellpool.h"

// A point is 20 twips, so 10 pt becomes pixel size 200 (10*20+0.5, truncated). The max keeps a
// zero or negative size at 1, because setPixelSize needs a positive value.
QFont twipFont(const FontSpec& spec) {
    QFont f(spec.family);
    f.setPixelSize(std::max(1, int(spec.points * 20 + 0.5)));
    f.setBold(spec.bold);
    // Advances must add up the same when measured and when drawn at any scale.
    f.setKerning(false);
    // Hinting is off for the same reason as kerning, so glyphs are not snapped to a device grid
    // that changes with scale.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

std::vector<ColumnSpec> parseTableFormat(const QString& format, const QString& colSep,
                                         const QString& rowSep) {
    std::vector<ColumnSpec> cols;
    for (const QString& raw : splitRow(format, colSep, rowSep)) {
        QString s = raw.trimmed();
        ColumnSpec c;
        if (s.startsWith('<') || s.startsWith('^') || s.startsWith('>')) {
            c.align = s[0] == '<' ? TextAlign::Left : s[0] == '^' ? TextAlign::Center : TextAlign::Right;
            s.remove(0, 1);
        }
        if (s.endsWith('~')) {
            c.oneLine = true;
            s.chop(1);
        }
        c.width = std::max(0.0, s.toDouble());
        cols.push_back(c);
    }
    return cols;
}

// At most one trailing terminator is dropped before splitting. With "|" and ";", "a|b|c;" gives
// ["a","b","c"] and "" gives one empty cell. An empty column separator keeps the whole row as a
// single cell.
QStringList splitRow(const QString& row, const QString& colSep, const QString& rowSep) {
    QString s = row;
    if (!rowSep.isEmpty() && s.endsWith(rowSep)) s.chop(rowSep.size());
    return colSep.isEmpty() ? QStringList{s} : s.split(colSep);
}

// ---------------------------------------------------------------------------------------------

struct TextMeasurer::Face {
    // face() compares this spec to find an existing Face, so each distinct FontSpec gets exactly
    // one.
    FontSpec spec;
    QFontMetricsF fm;
    // Line height and ascent are read once from the metrics when the Face is built.
    double lineHeight;
    double ascent;
    // Advances of the basic plane in pages of 256 characters, made when first needed.
    std::array<std::unique_ptr<double[]>, 256> pages;
    explicit Face(const FontSpec& s)
        : spec(s), fm(twipFont(s)), lineHeight(fm.lineSpacing()), ascent(fm.ascent()) {}
    // The high byte picks the page and the low byte the slot: U+8A9E is page 0x8A, slot 0x9E. A
    // page is filled with -1 to mark slots not yet measured. Each slot is measured on first use
    // and then reused. Only single UTF-16 units come here; callers measure surrogate pairs
    // directly.
    double advance(QChar c) {
        const char16_t u = c.unicode();
        std::unique_ptr<double[]>& page = pages[u >> 8];
        if (!page) {
            page = std::make_unique<double[]>(256);
            std::fill_n(page.get(), 256, -1.0);
        }
        double& a = page[u & 0xff];
        if (a < 0) a = fm.horizontalAdvance(c);
        return a;
    }
};

// The substitutions are installed before any Face builds its QFont, so every measurement happens
// after them.
TextMeasurer::TextMeasurer() {
    installFontSubstitutions();
}
TextMeasurer::~TextMeasurer() = default;

// The most recently used face is checked first, then the list is searched in order, and otherwise
// a new Face is appended. Faces are held by unique_ptr, so a returned reference stays valid when
// faces_ grows.
TextMeasurer::Face& TextMeasurer::face(const FontSpec& font) {
    if (last_ >= 0 && faces_[last_]->spec == font) return *faces_[last_];
    for (size_t i = 0; i < faces_.size(); ++i)
        if (faces_[i]->spec == font) {
            last_ = int(i);
            return *faces_[i];
        }
    faces_.push_back(std::make_unique<Face>(font));
    last_ = int(faces_.size() - 1);
    return *faces_.back();
}

double TextMeasurer::lineHeight(const FontSpec& font) {
    return face(font).lineHeight;
}
double TextMeasurer::ascent(const FontSpec& font) {
    return face(font).ascent;
}

// The result is a plain sum of per-character advances, which only matches drawn text because
// kerning is off. A high surrogate followed by another unit is measured as a pair, uncached, and
// both units are consumed.
double TextMeasurer::width(const FontSpec& font, QStringView text) {
    Face& f = face(font);
    double w = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            w += f.fm.horizontalAdvance(text.mid(i, 2).toString());
            ++i;
        } else {
            w += f.advance(text[i]);
        }
    }
    return w;
}

// Whole characters are added until the running width exceeds maxWidth, and the count before that
// character is returned. With advances of 200 and maxWidth 500, the third character brings the
// total to 600, so the result is 2. An empty text, or a first character that is already too wide,
// gives 0.
int TextMeasurer::fitting(const FontSpec& font, QStringView text, double maxWidth) {
    double w = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype step = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        w += width(font, text.mid(i, step));
        if (w > maxWidth) break;
        i += step;
    }
    return int(i);
}

// This loop is shared by wrap and lineCount, so both break text identically. Each Line gives a
// UTF-16 start, a length and the width of the kept characters.
template <class OnLine>
void TextMeasurer::wrapInto(Face& f, QStringView text, double maxWidth, OnLine&& onLine) {
    const int n = int(text.size());
    int start = 0;
    while (true) {
        // One line from `start`: take characters while they fit.
        double w = 0;
        int i = start;
        int lastBlank = -1;  // index of the last blank inside the line
        double widthAtBlank = 0;
        int afterHyphen = -1;  // index after the last "-" that joins two words ("04/01/01-04/03/31")
        double widthAtHyphen = 0;
        // Set when the line ends at a line feed or carriage return rather than by running out of
        // width.
        bool hardBreak = false;
        while (i < n) {
            const QChar c = text[i];
            if (c == '\n' || c == '\r') {
                hardBreak = true;
                break;
            }
            double a;
            int step = 1;
            if (c.isHighSurrogate() && i + 1 < n) {
                a = f.fm.horizontalAdvance(text.mid(i, 2).toString());
                step = 2;
            } else {
                a = f.advance(c);
            }
            // Overflow ends the line only after it holds at least one character. A character wider
            // than maxWidth therefore gets a line of its own, and the loop always advances.
            if (w + a > maxWidth && i > start) break;
            // The blank is recorded before its advance is added, so widthAtBlank excludes the
            // blank that the break removes.
            if (c == ' ') {
                lastBlank = i;
                widthAtBlank = w;
            }
            w += a;
            // A hyphen counts only after a non-blank character past the line start. Its width is
            // included because it stays on the line.
            if (c == '-' && i > start && text[i - 1] != ' ') {
                afterHyphen = i + 1;
                widthAtHyphen = w;
            }
            i += step;
        }
        int end = i;
        int next = i;
        // This runs only when the line overflowed in the middle of a word and the hyphen comes
        // after the last blank, with something left after it. For example, "A 04/01/01-04/0"
        // overflowing at "3" has lastBlank 1 and afterHyphen 11, so the next line begins
        // "04/03/31".
        if (!hardBreak && i < n && text[i] != ' ' && afterHyphen > lastBlank && afterHyphen < i) {
            // Break after the hyphen: a range of two dates keeps each date whole.
            end = afterHyphen;
            w = widthAtHyphen;
            next = afterHyphen;
        } else if (!hardBreak && i < n && text[i] != ' ' && lastBlank > start) {
            // Break after the last blank so that a Latin word stays whole.
            end = lastBlank;
            w = widthAtBlank;
            next = lastBlank + 1;
        }
        onLine(Line{start, end - start, w});
        if (hardBreak) {
            // A CRLF pair is skipped as one break. Text ending in "\n" loops once more with start
            // == n and yields a final empty line.
            start = end + ((text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? 2 : 1);
            continue;
        }
        while (next < n && text[next] == ' ') ++next;  // blanks at a soft break vanish
        if (next >= n) break;
        start = next;
    }
}

std::vector<TextMeasurer::Line> TextMeasurer::wrap(const FontSpec& font, QStringView text, double maxWidth) {
    std::vector<Line> lines;
    wrapInto(face(font), text, maxWidth, [&lines](const Line& l) { lines.push_back(l); });
    return lines;
}

// Used for row and title heights, where only the count matters.
int TextMeasurer::lineCount(const FontSpec& font, QStringView text, double maxWidth) {
    int n = 0;
    wrapInto(face(font), text, maxWidth, [&n](const Line&) { ++n; });
    return n;
}

// ---------------------------------------------------------------------------------------------

// Places the elements onto pages. While the document is written it only counts: it records where
// each page begins. Asked for one page, it starts where that page began and puts out its items.
class ReportDocument::Cursor {
  public:
    // Counting: page starts go to `starts`.
    Cursor(const ReportDocument& d, std::vector<PageStart>* starts) : d_(d), starts_(starts) {
        // Counting begins on band 1 at the top margin, with no table open.
        y = d.marginTop_;
    }
    // Putting out slice `slice` (0-based) of band `target` into `out`.
    Cursor(const ReportDocument& d, int target, int slice, Page& out)
        : d_(d), target_(target), slice_(slice), out_(&out) {
        // Band N's record sits at index N-1. It holds the state just before the element whose
        // placing started that band.
        const PageStart& s = d.pageStarts_[target - 1];
        // Beyond band 1, replay starts one band early. Placing the recorded element again breaks
        // the page again from the same y, which brings page up to target. Band 1 has no such
        // break.
        page = target == 1 ? 1 : target - 1;
        y = s.y;
        table = s.table;
        titlePlaced = s.titlePlaced;
        from_ = s.element;
    }

    // A band number, not a sheet number. A band prints as one sheet per slice.
    int page = 1;  // the band
    // Top of the next element, in twips from the top of the paper.
    double y = 0;
    // Index into tables_ of the open table, or -1 when none is open.
    int table = -1;
    // Whether the open table's title row has been placed on the current page.
    bool titlePlaced = false;

    // Lays out the page `target` (the second constructor).
    void putOut() {
        // Replay stops once page passes target_. The element that starts the next band emits
        // nothing, because emitting() then fails.
        for (std::uint64_t i = from_; i < d_.elements_.size() && page <= target_; ++i) place(i);
    }

    // index_ is kept so that newPage can record which element caused the break.
    void place(std::uint64_t index) {
        index_ = index;
        const Element& e = d_.elements_[index];
        switch (e.op) {
            case Op::Line:
                placeLine(d_.lines_[e.ref]);
                break;
            case Op::Gap:
                y += d_.gaps_[e.ref];
                break;
            case Op::Table:
                table = int(e.ref);
                titlePlaced = false;
                break;
            case Op::TableEnd:
                // A table closed without rows still prints its title row, with no following row to
                // keep it company.
                if (table >= 0 && !titlePlaced) placeTitle(0);
                table = -1;
                break;
            case Op::Row: {
                // Rows outside a table are ignored here as well as in addTableRow.
                if (table < 0) break;
                const std::uint32_t* cells = d_.cellIds_->at(e.ref);
                const double h = rowHeight(cells, e.count);
                // The first row brings the title onto the page with it. A later row that does not
                // fit starts a new page, and the title is repeated at its top.
                if (!titlePlaced) {
                    placeTitle(h);
                } else if (!fits(h)) {
                    newPage();
                    placeTitle(h);
                }
                placeRow(cells, e.count, h, std::nullopt);
                break;
            }
        }
    }

  private:
    // True only for a cursor built for one page, while it is on that page's band.
    bool emitting() const { return out_ && page == target_; }

    // The 0.5 tolerance absorbs rounding in twip sums. On A4 portrait with a 1000 bottom margin,
    // the limit is 15838.5: y 15500 fits a height of 300 but not 400.
    bool fits(double height) const {
        // An element taller than a whole page still goes onto a fresh page, clipped by the paper.
        return y <= d_.marginTop_ + 0.5 || y + height <= d_.pageHeight() - d_.marginBottom_ + 0.5;
    }

    // The new band's first page follows the previous band's sheets. A band starting at page 1 with
    // 3 slices is followed by one starting at page 4. The record is taken before y is reset, so
    // replay can repeat the break.
    void newPage() {
        if (starts_) {
            const PageStart& last = starts_->back();
            starts_->push_back({index_, table, titlePlaced, y, last.firstPage + last.slices, 1});
        }
        ++page;
        y = d_.marginTop_;
    }

    // The band prints as many pages as the widest of its tables has slices.
    void markSlices(const TableDef& t) {
        if (starts_) starts_->back().slices = std::max(starts_->back().slices, int(t.slices.size()));
    }

    // Columns beyond the row's own cells read as empty, so short rows still draw every column.
    QStringView cell(const std::uint32_t* cells, std::uint32_t count, size_t c) const {
        return c < count ? d_.pool_->text(cells[c]) : QStringView();
    }

    // Height is the tallest wrapped cell, counted in lines, times the line height plus vertical
    // padding. Three lines at a 240 line height give 3*240+60 = 780. Single-line columns count as
    // one line. Inner width is at least 1 twip, so narrow columns still wrap.
    double rowHeight(const std::uint32_t* cells, std::uint32_t count) const {
        const TableDef& t = d_.tables_[size_t(table)];
        int maxLines = 1;
        for (size_t c = 0; c < t.columns.size(); ++c) {
            const ColumnSpec& col = t.columns[c];
            if (col.oneLine) continue;
            const double inner = std::max(1.0, col.width - 2 * cellPadX);
            maxLines = std::max(maxLines, d_.measure_.lineCount(t.font, cell(cells, count, c), inner));
        }
        return maxLines * d_.measure_.lineHeight(t.font) + 2 * cellPadY;
    }

    void placeTitle(double nextRowHeight) {
        // The title row goes onto a page only together with the row that follows it.
        const TableDef& t = d_.tables_[size_t(table)];
        if (!fits(t.titleHeight + nextRowHeight)) newPage();
        placeRow(t.title.data(), std::uint32_t(t.title.size()), t.titleHeight, t.shade);
        titlePlaced = true;
    }

    // markSlices and the advance of y happen on every call, emitting or not, so a replay follows
    // the same path as counting did.
    void placeRow(const std::uint32_t* cells, std::uint32_t count, double height,
                  std::optional<QColor> shade) {
        const TableDef& t = d_.tables_[size_t(table)];
        markSlices(t);
        // A table of fewer slices than its band leaves the band's further sheets blank.
        if (emitting() && size_t(slice_) < t.slices.size()) {
            const Slice& s = t.slices[size_t(slice_)];
            std::vector<PageItem>& items = out_->items;
            const double lh = d_.measure_.lineHeight(t.font);
            double x = s.left;
            // The repeated leading columns come first, then the slice's own range. With repeat 2
            // and slice [5,8), k 0 and 1 map to columns 0 and 1, and k 2..4 map to columns 5, 6
            // and 7.
            const int shown = t.repeat + (s.to - s.from);
            for (int k = 0; k < shown; ++k) {
                const size_t c = size_t(k < t.repeat ? k : s.from + (k - t.repeat));
                const ColumnSpec& col = t.columns[c];
                const QRectF box(x, y, col.width, height);
                // Only title rows pass a shade. The fill is pushed before the cell's text and
                // frame.
                if (shade) {
                    PageItem fill;
                    fill.kind = PageItem::Fill;
                    fill.color = shade->rgb();
                    fill.rect = box;
                    items.push_back(fill);
                }
                const QStringView text = cell(cells, count, c);
                const double inner = std::max(1.0, col.width - 2 * cellPadX);
                std::vector<TextMeasurer::Line> lines;
                // Only the text before the first line feed is used, with a preceding carriage
                // return dropped.
                if (col.oneLine) {
                    int cut = int(text.indexOf('\n'));
                    if (cut < 0) cut = int(text.size());
                    if (cut > 0 && text[cut - 1] == '\r') --cut;
                    lines.push_back({0, cut, d_.measure_.width(t.font, text.left(cut))});
                    // Too wide: the whole characters that fit; the line's width stays the text's own.
                    if (lines.back().width > inner)
                        lines.back().length = d_.measure_.fitting(t.font, text.left(cut), inner);
                } else {
                    lines = d_.measure_.wrap(t.font, text, inner);
                }
                double ty = y + cellPadY;
                for (const TextMeasurer::Line& l : lines) {
                    // An empty line still takes its line height but adds no item.
                    if (l.length > 0) {
                        PageItem it;
                        it.kind = PageItem::Text;
                        it.font = t.fontIndex;
                        it.text = text.mid(l.start, l.length).toString();
                        if (col.oneLine && l.width > inner) {
                            // Too wide for its column: the beginning shows, the rest is cut off.
                            it.clip = true;
                            it.rect = QRectF(x + cellPadX, ty, inner, lh);
                        } else {
                            double off = 0;
                            // Left and Justify keep an offset of 0. Right with inner 780 and text
                            // width 300 gives an offset of 480.
                            if (col.align == TextAlign::Center) off = (inner - l.width) / 2;
                            if (col.align == TextAlign::Right) off = inner - l.width;
                            it.rect = QRectF(x + cellPadX + off, ty, l.width, lh);
                        }
                        items.push_back(std::move(it));
                    }
                    ty += lh;
                }
                // Every column box gets a frame, whether or not its cell has text.
                PageItem frame;
                frame.kind = PageItem::Frame;
                frame.rect = box;
                items.push_back(frame);
                // Columns abut, each starting where the previous one ends.
                x += col.width;
            }
        }
        y += height;
    }

    // The line was wrapped and measured in addLine, so here it is only positioned between the
    // margins. It prints on a band's first slice only; the other slices advance y by the same
    // amount and leave the space blank.
    void placeLine(const LineRec& l) {
        const FontSpec& f = d_.fonts_[l.font];
        const double lh = d_.measure_.lineHeight(f);
        if (!fits(lh)) newPage();
        if (emitting() && slice_ == 0 && l.length > 0) {
            const double left = d_.marginLeft_, right = d_.pageWidth() - d_.marginRight_;
            double x = left;
            if (l.align == TextAlign::Center) x = left + (right - left - l.width) / 2;
            if (l.align == TextAlign::Right) x = right - l.width;
            PageItem it;
            it.kind = PageItem::Text;
            it.font = l.font;
            it.rect = QRectF(x, y, l.width, lh);
            it.text = d_.pool_->text(l.text).mid(l.start, l.length).toString();
            out_->items.push_back(std::move(it));
        }
        y += lh;
    }

    const ReportDocument& d_;
    // Non-null only while counting; newPage appends band records there.
    std::vector<PageStart>* starts_ = nullptr;
    int target_ = 0;
    int slice_ = 0;
    // Non-null only for a page being put out.
    Page* out_ = nullptr;
    // The element at which the replay starts.
    std::uint64_t from_ = 0;
    // The element being placed, recorded by newPage as the start of a new band.
    std::uint64_t index_ = 0;
};

// ---------------------------------------------------------------------------------------------

ReportDocument::ReportDocument() : cellIds_(std::make_unique<IdArray>()) {
    reset();
}

ReportDocument::~ReportDocument() = default;

void ReportDocument::reset() {
    // A valid, non-empty paper size is kept; otherwise it becomes 11906 × 16838 twips.
    paper_ = paper_.isValid() && !paper_.isEmpty() ? paper_ : QSizeF(11906, 16838);
    orientation_ = Orientation::Portrait;
    marginTop_ = 1200;
    marginBottom_ = 1000;
    marginLeft_ = 1440;
    marginRight_ = 1440;
    colSep_ = QStringLiteral("#");
    rowSep_ = QStringLiteral(";");
    font_ = FontSpec{};
    align_ = TextAlign::Left;
    started_ = ended_ = false;
    y_ = marginTop_;
    // A fresh pool replaces any pool that was shared in. With no cursor until startDoc, the flow
    // methods go through ensureStarted before placing anything.
    pool_ = std::make_shared<CellPool>();
    clearContent();
    cursor_.reset();
}

// Everything written so far; the page set-up stays.
void ReportDocument::clearContent() {
    // Fonts and the frame are cleared too, so font indices start from 0 again.
    elements_.clear();
    cellIds_->clear();
    lines_.clear();
    gaps_.clear();
    tables_.clear();
    pageStarts_.clear();
    fonts_.clear();
    pictures_.clear();
    frame_.clear();
    openTable_ = -1;
    lastRow_.clear();
}

// Landscape swaps the portrait paper's sides.
double ReportDocument::pageWidth() const {
    return orientation_ == Orientation::Portrait ? paper_.width() : paper_.height();
}
double ReportDocument::pageHeight() const {
    return orientation_ == Orientation::Portrait ? paper_.height() : paper_.width();
}

void ReportDocument::setMargins(double top, double bottom, double left, double right) {
    marginTop_ = top;
    marginBottom_ = bottom;
    marginLeft_ = left;
    marginRight_ = right;
}

void ReportDocument::setSeparators(const QString& colSep, const QString& rowSep) {
    colSep_ = colSep;
    rowSep_ = rowSep;
}

// The first band starts at element 0 with no table, on page 1, as a single slice. The counting
// cursor writes further bands into pageStarts_.
void ReportDocument::startDoc() {
    clearContent();
    started_ = true;
    ended_ = false;
    pageStarts_.push_back({0, -1, false, marginTop_, 1, 1});
    cursor_ = std::make_unique<Cursor>(*this, &pageStarts_);
    y_ = cursor_->y;
}

void ReportDocument::ensureStarted() {
    // After endDoc, the next flow element starts a new document and discards the old content.
    if (!started_ || ended_) startDoc();
}

// An open table is closed so that its end is placed. The last band is never reported by append, so
// its pages are reported here. With 4 completed pages and a count of 6, the handler runs for pages
// 5 and 6.
void ReportDocument::endDoc() {
    if (!started_) startDoc();
    closeTable();
    ended_ = true;
    if (onPageDone_)
        for (int p = completedPages() + 1; p <= pageCount(); ++p) onPageDone_(p);
    if (onEndDoc_) onEndDoc_();
}

// Search is linear. The returned index is what PageItem.font and FrameItem.font hold.
std::uint16_t ReportDocument::fontIndex(const FontSpec& f) {
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return std::uint16_t(i);
    fonts_.push_back(f);
    return std::uint16_t(fonts_.size() - 1);
}

// Placing the element may start new bands and so raise completedPages. For example, a band at page
// 1 with 2 slices followed by a new band reports pages 1 and 2. Every element other than a row
// clears lastRow_, so lastRowCells matches only the latest element.
void ReportDocument::append(const Element& e) {
    elements_.push_back(e);
    const int before = completedPages();
    cursor_->place(elements_.size() - 1);
    y_ = cursor_->y;
    if (e.op != Op::Row) lastRow_.clear();
    // The pages of the bands before the one now being filled are complete.
    if (onPageDone_)
        for (int p = before + 1; p <= completedPages(); ++p) onPageDone_(p);
}

// The last band's first page plus its slices, minus one: first page 4 with 3 slices gives 6.
int ReportDocument::pageCount() const {
    if (pageStarts_.empty()) return 0;
    // No band record, such as before startDoc, means 0 pages.
    return pageStarts_.back().firstPage + pageStarts_.back().slices - 1;
}

// The pages before the band being filled.
int ReportDocument::completedPages() const {
    return pageStarts_.empty() ? 0 : pageStarts_.back().firstPage - 1;
}

// Splits like splitRow but interns each view straight into the pool. Splitting stops at
// IdArray::maxRun cells, and text after that cell is not kept. Returns where the ids begin in
// cellIds_ and sets count.
std::uint64_t ReportDocument::addCells(QStringView row, std::uint32_t& count) {
    if (!rowSep_.isEmpty() && row.endsWith(rowSep_)) row.chop(rowSep_.size());
    std::vector<std::uint32_t>& ids = scratch_;
    ids.clear();
    if (colSep_.isEmpty()) {
        ids.push_back(pool_->intern(row));
    } else {
        qsizetype from = 0;
        while (true) {
            const qsizetype at = row.indexOf(colSep_, from);
            ids.push_back(pool_->intern(row.mid(from, (at < 0 ? row.size() : at) - from)));
            if (at < 0 || ids.size() >= IdArray::maxRun()) break;
            from = at + colSep_.size();
        }
    }
    count = std::uint32_t(ids.size());
    return cellIds_->append(ids.data(), count);
}

// Each wrapped line becomes one element that refers to the same interned paragraph. The font and
// alignment current at this call are the ones kept.
void ReportDocument::addLine(const QString& text) {
    ensureStarted();
    closeTable();
    const std::uint16_t fi = fontIndex(font_);
    const std::uint32_t id = pool_->intern(text);
    const double left = marginLeft_, right = pageWidth() - marginRight_;
    for (const TextMeasurer::Line& l : measure_.wrap(font_, text, std::max(1.0, right - left))) {
        lines_.push_back({id, l.start, l.length, l.width, fi, align_});
        append({Op::Line, 0, lines_.size() - 1});
    }
}

void ReportDocument::addGap(double twips) {
    ensureStarted();
    closeTable();
    gaps_.push_back(twips);
    append({Op::Gap, 0, gaps_.size() - 1});
}

void ReportDocument::addTable(const QString& format, const QString& titleRow,
                              std::optional<QColor> titleShade) {
    addTable(parseTableFormat(format, colSep_, rowSep_), splitRow(titleRow, colSep_, rowSep_), titleShade);
}

// The table's left edge follows the current alignment and is clamped at 0. On A4 portrait with
// 1440 margins, usable width is 9026; a centred total of 4300 gives 1440+2363 = 3803.
void ReportDocument::addTable(std::vector<ColumnSpec> columns, const QStringList& titles,
                              std::optional<QColor> titleShade, int repeatColumns) {
    ensureStarted();
    closeTable();
    TableDef t;
    t.columns = std::move(columns);
    for (const QString& cell : titles) t.title.push_back(pool_->intern(cell));
    t.shade = titleShade;
    t.font = font_;
    t.fontIndex = fontIndex(font_);
    double total = 0;
    for (const ColumnSpec& c : t.columns) total += c.width;
    t.left = marginLeft_;
    if (align_ == TextAlign::Center) t.left = marginLeft_ + (usableWidth() - total) / 2;
    if (align_ == TextAlign::Right) t.left = pageWidth() - marginRight_ - total;
    t.left = std::max(0.0, t.left);
    t.repeat = repeatColumns;
    // Slicing can lower repeat, so it runs before the table is stored.
    sliceTable(t);
    int maxLines = 1;
    for (size_t c = 0; c < t.columns.size(); ++c) {
        if (t.columns[c].oneLine) continue;
        const QStringView text = c < t.title.size() ? pool_->text(t.title[c]) : QStringView();
        maxLines = std::max(
            maxLines, measure_.lineCount(t.font, text, std::max(1.0, t.columns[c].width - 2 * cellPadX)));
    }
    // The title height is the tallest wrapped title cell, in lines, plus padding. Single-line
    // columns count as one line.
    t.titleHeight = maxLines * measure_.lineHeight(t.font) + 2 * cellPadY;
    tables_.push_back(std::move(t));
    // The table is open before its start element is placed, so rows are accepted right after.
    openTable_ = int(tables_.size() - 1);
    append({Op::Table, 0, tables_.size() - 1});
}

// A table that stays on the printable part of the paper is one slice where it always stood (a
// centred one a little wider than the margins reaches into both), or else centred on the paper.
// A table wider than the printable part is cut into slices of whole columns, each as wide as fits
// between the margins beside the repeated columns; a column wider on its own is a slice of its own.
void ReportDocument::sliceTable(TableDef& t) const {
    const int n = int(t.columns.size());
    const double usable = usableWidth();
    const double lowest = paperEdge, highest = pageWidth() - paperEdge;
    double total = 0;
    for (const ColumnSpec& c : t.columns) total += c.width;
    t.slices.clear();
    // On A4 portrait the paper edges are 360 and 11546. A table that fits the usable width, has
    // one column, or already lies between those edges stays as a single slice where it is.
    if (total <= usable + 0.5 || n <= 1 || (t.left >= lowest - 0.5 && t.left + total <= highest + 0.5)) {
        t.repeat = 0;
        t.slices.push_back({0, n, t.left});
        return;
    }
    // Otherwise, if it fits between the paper edges, it is centred on the paper.
    if (total <= highest - lowest + 0.5) {
        t.repeat = 0;
        t.slices.push_back({0, n, (pageWidth() - total) / 2});
        return;
    }
    // The repeated columns leave room for the widest of the others, or fewer of them repeat.
    t.repeat = std::clamp(t.repeat, 0, n - 1);
    const auto widthOf = [&t](int from, int to) {
        double w = 0;
        for (int c = from; c < to; ++c) w += t.columns[size_t(c)].width;
        return w;
    };
    // Repeat drops one column at a time until the leading columns plus the widest remaining column
    // fit the usable width, or until it reaches 0.
    for (; t.repeat > 0; --t.repeat) {
        double widest = 0;
        for (int c = t.repeat; c < n; ++c) widest = std::max(widest, t.columns[size_t(c)].width);
        if (widthOf(0, t.repeat) + widest <= usable + 0.5) break;
    }
    const double lead = widthOf(0, t.repeat);
    // Each slice takes at least one column, then adds following columns while they fit. With
    // usable 9026, lead 2000 and three 3000-wide columns, the first slice takes two columns (8000)
    // and the second takes one.
    for (int from = t.repeat; from < n;) {
        int to = from + 1;
        double w = lead + t.columns[size_t(from)].width;
        while (to < n && w + t.columns[size_t(to)].width <= usable + 0.5) w += t.columns[size_t(to++)].width;
        double left = marginLeft_;
        if (align_ == TextAlign::Center) left = marginLeft_ + (usable - w) / 2;
        if (align_ == TextAlign::Right) left = pageWidth() - marginRight_ - w;
        t.slices.push_back({from, to, std::max(0.0, left)});
        from = to;
    }
}

// Ignored when no table is open. The raw row text and its cell ids are remembered for
// lastRowCells.
void ReportDocument::addTableRow(const QString& row) {
    ensureStarted();
    if (openTable_ < 0) return;
    std::uint32_t count = 0;
    const std::uint64_t first = addCells(row, count);
    append({Op::Row, count, first});
    lastRow_ = row;
    lastRowCells_ = first;
    lastRowCount_ = count;
}

// The ids are copied into cellIds_ as given. lastRow_ becomes a null string, so lastRowCells will
// not match afterwards.
void ReportDocument::addTableRow(const std::uint32_t* cells, std::uint32_t count) {
    ensureStarted();
    if (openTable_ < 0) return;
    const std::uint64_t first = cellIds_->append(cells, count);
    append({Op::Row, count, first});
    lastRow_ = QString();
}

// Matches only a row given as text that is still the latest element, compared exactly.
const std::uint32_t* ReportDocument::lastRowCells(const QString& row, int& count) const {
    if (lastRow_.isNull() || row != lastRow_) return nullptr;
    count = int(lastRowCount_);
    return cellIds_->at(lastRowCells_);
}

// Placing the end marker prints the title of a table that received no rows.
void ReportDocument::closeTable() {
    if (openTable_ < 0) return;
    openTable_ = -1;
    append({Op::TableEnd, 0, 0});
}

// The rect has zero height and carries y, left and right. Frame items are not elements: page()
// adds them to every page it builds, including pages already counted.
void ReportDocument::addFrameText(PageText text, const FontSpec& font, TextAlign align, double y, double left,
                                  double right) {
    FrameItem f;
    f.text = std::move(text);
    f.font = fontIndex(font);
    f.align = align;
    f.rect = QRectF(QPointF(left, y), QPointF(right, y));
    frame_.push_back(std::move(f));
}

// Pictures are shared by cacheKey. The font field holds the picture's index.
void ReportDocument::addFramePicture(const QRectF& rect, const QImage& picture) {
    size_t idx = 0;
    while (idx < pictures_.size() && pictures_[idx].cacheKey() != picture.cacheKey()) ++idx;
    if (idx == pictures_.size()) pictures_.push_back(picture);
    FrameItem f;
    f.font = std::uint16_t(idx);
    f.rect = rect;
    frame_.push_back(std::move(f));
}

void ReportDocument::clearFrame() {
    frame_.clear();
}

Page ReportDocument::page(int number) const {
    if (number < 1 || number > pageCount()) throw std::out_of_range("no such page");
    // Finds the last band whose first page is at or below the number. With bands starting at 1, 4
    // and 5, page 3 is band 1, slice 2.
    const auto band = std::upper_bound(pageStarts_.begin(), pageStarts_.end(), number,
                                       [](int n, const PageStart& s) { return n < s.firstPage; }) -
                      1;
    Page p;
    Cursor c(*this, int(band - pageStarts_.begin()) + 1, number - band->firstPage, p);
    c.putOut();
    for (const FrameItem& f : frame_) {
        PageItem it;
        // A frame item without a text function is a picture.
        if (!f.text) {
            it.kind = PageItem::Picture;
            it.font = f.font;
            it.rect = f.rect;
            p.items.push_back(std::move(it));
            continue;
        }
        const FontSpec& font = fonts_[f.font];
        it.kind = PageItem::Text;
        it.font = f.font;
        // The count is the current pageCount, which can still grow while the document is being
        // written.
        it.text = f.text(number, pageCount());
        const double w = measure_.width(font, it.text);
        const double left = f.rect.left(), right = f.rect.right();
        double x = left;
        // Frame text aligns between the item's left and right edges, using its measured width.
        if (f.align == TextAlign::Center) x = left + (right - left - w) / 2;
        if (f.align == TextAlign::Right) x = right - w;
        it.rect = QRectF(x, f.rect.top(), w, measure_.lineHeight(font));
        p.items.push_back(std::move(it));
    }
    return p;
}
