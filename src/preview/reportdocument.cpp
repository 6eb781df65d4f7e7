/*
 * Lays a report out as pages of positioned items measured in twips: text lines, table cells with
 * fills and frames, and pictures. TextMeasurer measures and wraps text with cached font faces.
 * ReportDocument keeps a running vertical position y_ on the last page and opens a new page when
 * the next element would cross the bottom margin. An open table is held in table_ so its title row
 * is laid out once and repeated on each page the table continues onto; any line or gap closes it.
 * Adding content after endDoc starts a fresh document, and endDoc calls onEndDoc_ when one is set.
 */
#include "preview/reportdocument.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>

#include "platform/twips.h"

QFont twipFont(const FontSpec& spec) {
    QFont f(spec.family);
    // The pixel size is the point size times 20, so one font pixel is one twip and measured
    // advances come out in twips: 12 pt gives a 240-pixel font. Sizes under one pixel are raised
    // to 1.
    f.setPixelSize(std::max(1, int(spec.points * 20 + 0.5)));
    f.setBold(spec.bold);
    // Advances must add up the same when measured and when drawn at any scale.
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// Each column is an optional alignment mark ('<' left, '^' center, '>' right), a width, and an
// optional trailing '~' for a one-line cell. For example, ">1440~" is a right-aligned, one-line
// column 1440 wide. A width that does not parse, or is negative, becomes 0.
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

QStringList splitRow(const QString& row, const QString& colSep, const QString& rowSep) {
    QString s = row;
    // Only one trailing row separator is dropped. With an empty column separator the whole row is
    // one cell.
    if (!rowSep.isEmpty() && s.endsWith(rowSep)) s.chop(rowSep.size());
    return colSep.isEmpty() ? QStringList{s} : s.split(colSep);
}

// ---------------------------------------------------------------------------------------------

struct TextMeasurer::Face {
    // The metrics of one font, with an advance cache per character so that repeated characters
    // skip the font engine. Surrogate pairs are measured outside this cache.
    FontSpec spec;
    QFontMetricsF fm;
    QHash<char16_t, double> advances;
    double lineHeight;
    double ascent;
    explicit Face(const FontSpec& s)
        : spec(s), fm(twipFont(s)), lineHeight(fm.lineSpacing()), ascent(fm.ascent()) {}
    double advance(QChar c) {
        auto it = advances.constFind(c.unicode());
        if (it != advances.constEnd()) return *it;
        const double a = fm.horizontalAdvance(c);
        advances.insert(c.unicode(), a);
        return a;
    }
};

TextMeasurer::TextMeasurer() {
    installFontSubstitutions();
}
TextMeasurer::~TextMeasurer() = default;

TextMeasurer::Face& TextMeasurer::face(const FontSpec& font) {
    // last_ remembers the face used last, since calls in a row tend to ask for the same font;
    // otherwise a linear search, then a new face on a miss. Faces are held by unique_ptr, so the
    // references returned stay valid when the vector grows.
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

// Sums the advance of each character, measuring a surrogate pair as one string. A high surrogate
// at the very end is measured as a single character.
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

// Counts how many code units of text fit in maxWidth, never splitting a surrogate pair. If three
// characters total 900 and the fourth brings the total to 1100 with maxWidth 1000, the result is
// 3. The result is 0 when the first character alone is too wide.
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

// Breaks text into lines no wider than maxWidth, each given as start, length and width. CR, LF or
// CR LF ends a line hard. A soft break goes after the last joining hyphen, else after the last
// blank, else mid-word. Empty text gives one empty line, and text ending in "\n" gives a trailing
// empty line.
std::vector<TextMeasurer::Line> TextMeasurer::wrap(const FontSpec& font, const QString& text,
                                                   double maxWidth) {
    Face& f = face(font);
    std::vector<Line> lines;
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
                a = f.fm.horizontalAdvance(text.mid(i, 2));
                step = 2;
            } else {
                a = f.advance(c);
            }
            // The i > start test lets the first character through even when it alone overflows, so
            // each pass moves forward and the loop ends.
            if (w + a > maxWidth && i > start) break;
            if (c == ' ') {
                lastBlank = i;
                widthAtBlank = w;
            }
            w += a;
            // A hyphen counts only when a non-blank precedes it, so a leading "-" or " -" is no
            // break point.
            if (c == '-' && i > start && text[i - 1] != ' ') {
                afterHyphen = i + 1;
                widthAtHyphen = w;
            }
            i += step;
        }
        int end = i;
        int next = i;
        // The break point is moved back only when the line stopped on overflow at a non-blank
        // character; stopping at a blank already ends a word. The hyphen wins when it lies after
        // the last blank and before the overflow point.
        if (!hardBreak && i < n && text[i] != ' ' && afterHyphen > lastBlank && afterHyphen < i) {
            // Break after the hyphen: a range of two dates keeps each date whole.
            end = afterHyphen;
            w = widthAtHyphen;
            next = afterHyphen;
        } else if (!hardBreak && i < n && text[i] != ' ' && lastBlank > start) {
            // Break after the last blank so that a Latin word stays whole.
            end = lastBlank;
            // The blank itself is left out of the line and out of its width.
            w = widthAtBlank;
            next = lastBlank + 1;
        }
        lines.push_back({start, end - start, w});
        if (hardBreak) {
            // A CR LF pair counts as one break, and the break characters are skipped. Consecutive
            // breaks therefore give empty lines.
            start = end + ((text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ? 2 : 1);
            continue;
        }
        while (next < n && text[next] == ' ') ++next;  // blanks at a soft break vanish
        if (next >= n) break;
        start = next;
    }
    return lines;
}

// ---------------------------------------------------------------------------------------------

ReportDocument::ReportDocument() {
    reset();
}

void ReportDocument::reset() {
    // The paper size survives a reset while it is valid and non-empty; otherwise it falls back to
    // the default. Pages, fonts, pictures and any open table are all dropped.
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
    pages_.clear();
    fonts_.clear();
    pictures_.clear();
    table_.reset();
}

double ReportDocument::pageWidth() const {
    // In landscape the paper's width and height swap.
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

// Starting discards earlier content and opens page 1 with y_ at the top margin. Margins,
// separators and paper set before are kept.
void ReportDocument::startDoc() {
    pages_.clear();
    fonts_.clear();
    pictures_.clear();
    table_.reset();
    started_ = true;
    ended_ = false;
    newPage();
}

void ReportDocument::ensureStarted() {
    // Content added before startDoc, or after endDoc, starts a new document and discards the pages
    // already there.
    if (!started_ || ended_) startDoc();
}

void ReportDocument::endDoc() {
    // Ending without any content still gives one empty page. An open table is closed first, so its
    // title is placed even when no row followed.
    if (!started_) startDoc();
    closeTable();
    ended_ = true;
    if (onEndDoc_) onEndDoc_();
}

void ReportDocument::newPage() {
    pages_.emplace_back();
    y_ = marginTop_;
}

std::uint16_t ReportDocument::fontIndex(const FontSpec& f) {
    // Items refer to fonts by index into fonts_, and each distinct FontSpec is stored once. The
    // index is 16-bit.
    for (size_t i = 0; i < fonts_.size(); ++i)
        if (fonts_[i] == f) return std::uint16_t(i);
    fonts_.push_back(f);
    return std::uint16_t(fonts_.size() - 1);
}

bool ReportDocument::fits(double height) const {
    // An element taller than a whole page still goes onto a fresh page, clipped by the paper.
    return y_ <= marginTop_ + 0.5 || y_ + height <= pageHeight() - marginBottom_ + 0.5;
}

// Each wrapped line is placed in turn, with a page break before any line that does not fit, so a
// long paragraph can run across pages. An empty line places no item but still moves y_ down one
// line height. Alignment is within the left and right margins.
void ReportDocument::addLine(const QString& text) {
    ensureStarted();
    closeTable();
    const double lh = measure_.lineHeight(font_);
    const std::uint16_t fi = fontIndex(font_);
    const double left = marginLeft_, right = pageWidth() - marginRight_;
    for (const TextMeasurer::Line& l : measure_.wrap(font_, text, std::max(1.0, right - left))) {
        if (!fits(lh)) newPage();
        double x = left;
        if (align_ == TextAlign::Center) x = left + (right - left - l.width) / 2;
        if (align_ == TextAlign::Right) x = right - l.width;
        if (l.length > 0) {
            PageItem it;
            it.kind = PageItem::Text;
            it.font = fi;
            it.rect = QRectF(x, y_, l.width, lh);
            it.text = text.mid(l.start, l.length);
            current().items.push_back(std::move(it));
        }
        y_ += lh;
    }
}

// A gap only moves y_ and never opens a page itself; the next element checks whether it fits.
void ReportDocument::addGap(double twips) {
    ensureStarted();
    closeTable();
    y_ += twips;
}

// Opens a table. Columns come from format and title cells from titleRow, both split with the
// current separators. The table's font is fixed here from the current one. A centered or
// right-aligned table is placed by the sum of its column widths, and its left edge never goes
// below 0. The title is laid out now but placed only with the first row, or when the table closes.
void ReportDocument::addTable(const QString& format, const QString& titleRow,
                              std::optional<QColor> titleShade) {
    ensureStarted();
    closeTable();
    OpenTable t;
    t.columns = parseTableFormat(format, colSep_, rowSep_);
    t.title = splitRow(titleRow, colSep_, rowSep_);
    t.shade = titleShade;
    t.font = font_;
    t.fontIndex = fontIndex(font_);
    double total = 0;
    for (const ColumnSpec& c : t.columns) total += c.width;
    t.left = marginLeft_;
    if (align_ == TextAlign::Center) t.left = marginLeft_ + (usableWidth() - total) / 2;
    if (align_ == TextAlign::Right) t.left = pageWidth() - marginRight_ - total;
    t.left = std::max(0.0, t.left);
    table_ = std::move(t);
    table_->titleLayout = layoutRow(table_->title);
}

void ReportDocument::addTableRow(const QString& row) {
    ensureStarted();
    // Rows outside an open table are ignored.
    if (!table_) return;
    const RowLayout r = layoutRow(splitRow(row, colSep_, rowSep_));
    // The first row brings the title with it, so the two land on one page. A later row that does
    // not fit moves to a new page with the title repeated above it.
    if (!table_->titlePlaced) {
        placeTitle(r.height);
    } else if (!fits(r.height)) {
        newPage();
        placeTitle(r.height);
    }
    placeRow(r, std::nullopt);
}

void ReportDocument::closeTable() {
    // A table closed before any row still shows its title.
    if (table_ && !table_->titlePlaced) placeTitle(0);
    table_.reset();
}

void ReportDocument::placeTitle(double nextRowHeight) {
    // The title row goes onto a page only together with the row that follows it.
    if (!fits(table_->titleLayout.height + nextRowHeight)) newPage();
    placeRow(table_->titleLayout, table_->shade);
    table_->titlePlaced = true;
}

// Measures each cell in the table font within the column width less 2 × cellPadX. The row is as
// tall as its tallest cell plus cellPadY above and below: cells of 1, 3 and 2 lines at line height
// 240 give 3 × 240 + 2 × cellPadY. Missing cells are empty, and cells beyond the columns are
// ignored.
ReportDocument::RowLayout ReportDocument::layoutRow(const QStringList& cells) {
    RowLayout r;
    const FontSpec& f = table_->font;
    const double lh = measure_.lineHeight(f);
    int maxLines = 1;
    r.cells.resize(table_->columns.size());
    for (size_t c = 0; c < table_->columns.size(); ++c) {
        const ColumnSpec& col = table_->columns[c];
        CellLayout& cell = r.cells[c];
        cell.text = c < size_t(cells.size()) ? cells[int(c)] : QString();
        const double inner = std::max(1.0, col.width - 2 * cellPadX);
        if (col.oneLine) {
            // A one-line cell keeps only the text before its first line break, minus a CR just
            // before it.
            int cut = int(cell.text.indexOf('\n'));
            if (cut < 0) cut = int(cell.text.size());
            if (cut > 0 && cell.text[cut - 1] == '\r') --cut;
            cell.lines.push_back({0, cut, measure_.width(f, QStringView(cell.text).left(cut))});
            // Too wide: the whole characters that fit; the line's width stays the text's own.
            if (cell.lines.back().width > inner)
                cell.lines.back().length = measure_.fitting(f, QStringView(cell.text).left(cut), inner);
        } else {
            cell.lines = measure_.wrap(f, cell.text, inner);
        }
        maxLines = std::max(maxLines, int(cell.lines.size()));
    }
    r.height = maxLines * lh + 2 * cellPadY;
    return r;
}

// Places a laid-out row at y_ and then moves y_ down by the row height. For each column it adds an
// optional shade fill first, then the text lines from the top padding, then a frame around the
// cell box.
void ReportDocument::placeRow(const RowLayout& row, std::optional<QColor> shade) {
    Page& p = current();
    const double lh = measure_.lineHeight(table_->font);
    double x = table_->left;
    for (size_t c = 0; c < table_->columns.size(); ++c) {
        const ColumnSpec& col = table_->columns[c];
        const QRectF box(x, y_, col.width, row.height);
        if (shade) {
            PageItem fill;
            fill.kind = PageItem::Fill;
            fill.color = shade->rgb();
            fill.rect = box;
            p.items.push_back(fill);
        }
        const CellLayout& cell = row.cells[c];
        const double inner = std::max(1.0, col.width - 2 * cellPadX);
        double ty = y_ + cellPadY;
        for (const TextMeasurer::Line& l : cell.lines) {
            if (l.length > 0) {
                PageItem it;
                it.kind = PageItem::Text;
                it.font = table_->fontIndex;
                it.text = cell.text.mid(l.start, l.length);
                if (col.oneLine && l.width > inner) {
                    // Too wide for its column: the beginning shows, the rest is cut off.
                    it.clip = true;
                    it.rect = QRectF(x + cellPadX, ty, inner, lh);
                } else {
                    // Alignment is within the inner width between the paddings.
                    double off = 0;
                    if (col.align == TextAlign::Center) off = (inner - l.width) / 2;
                    if (col.align == TextAlign::Right) off = inner - l.width;
                    it.rect = QRectF(x + cellPadX + off, ty, l.width, lh);
                }
                p.items.push_back(std::move(it));
            }
            ty += lh;
        }
        PageItem frame;
        frame.kind = PageItem::Frame;
        frame.rect = box;
        p.items.push_back(frame);
        x += col.width;
    }
    y_ += row.height;
}

// Adds one unwrapped text at a fixed y on an existing page, counted from 1; pages_.at throws for a
// page that does not exist. The text is aligned between left and right, and y_ is left alone.
void ReportDocument::addTextAt(int page, const QString& text, const FontSpec& font, TextAlign align, double y,
                               double left, double right) {
    Page& p = pages_.at(page - 1);
    const double w = measure_.width(font, text);
    double x = left;
    if (align == TextAlign::Center) x = left + (right - left - w) / 2;
    if (align == TextAlign::Right) x = right - w;
    PageItem it;
    it.kind = PageItem::Text;
    it.font = fontIndex(font);
    it.rect = QRectF(x, y, w, measure_.lineHeight(font));
    it.text = text;
    p.items.push_back(std::move(it));
}

void ReportDocument::addPictureAt(int page, const QRectF& rect, const QImage& picture) {
    Page& p = pages_.at(page - 1);
    size_t idx = 0;
    while (idx < pictures_.size() && pictures_[idx].cacheKey() != picture.cacheKey()) ++idx;
    if (idx == pictures_.size()) pictures_.push_back(picture);
    PageItem it;
    it.kind = PageItem::Picture;
    it.font = std::uint16_t(idx);
    it.rect = rect;
    p.items.push_back(std::move(it));
}
