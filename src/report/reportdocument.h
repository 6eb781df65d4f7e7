#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The report document: a flow of lines, gaps and tables laid out into pages, in twips (1/1440 inch)
// from the top-left corner of the paper. It keeps what the report gave compactly (each distinct
// text once, a table row as the numbers of its cells) and, as the elements come, only where each
// page begins; a page's content is laid out again from there when it is asked for. A renderer
// (reportrender.h) draws any page onto any painter; the page frame adds positioned texts and
// pictures to every page.
//
// How a report drives it:
//   doc.setOrientation(Orientation::Landscape);      // before startDoc, not changed afterwards
//   doc.setSeparators("|", ";");
//   doc.startDoc();
//   doc.setFontSize(12); doc.setAlignment(TextAlign::Left);
//   doc.addLine("報價有效日期:...");
//   doc.addGap(200);
//   doc.setAlignment(TextAlign::Center); doc.setFontSize(10);
//   doc.addTable("<900|<2500|>900;", "代號|物料名稱|單價;", QColor(255, 255, 0));
//   doc.addTableRow("A01|螺絲|12.5;");
//   doc.endDoc();                                     // runs the end-of-document handler
//
// Page breaks happen only when the next line or table row does not fit above the bottom margin.
// A table's title row is repeated at the top of every further page the table runs onto.
//
// A table wider than the printable part of the paper is cut into column slices, each as wide as
// fits between the margins, its leading identifying columns (the item's code and name) repeated
// at the left of every slice. The rows that fit on a sheet make a band; a band is printed once per slice,
// slice after slice, before the next band: the sheets of one band lie side by side with their rows at the
// same heights, and a page can be printed as soon as its rows are written. Lines and gaps print on a band's
// first slice only (headings and totals once); the slices' sheets keep their places blank. Page numbers count
// every sheet. A table that fits is one slice and prints as it always has.

enum class Orientation { Portrait, Landscape };
enum class TextAlign { Left, Center, Right, Justify };

struct FontSpec {
    QString family = QStringLiteral("標楷體");
    double points = 10;
    bool bold = false;
    bool operator==(const FontSpec&) const = default;
};

// A QFont for drawing in twip units: its pixel size is the point size in twips.
QFont twipFont(const FontSpec& spec);

// One column of a table format: "<900", "^800", ">1000~".
struct ColumnSpec {
    TextAlign align = TextAlign::Left;
    double width = 0;
    bool oneLine = false;  // "~": the cell stays on one line, clipped to the column
};
// Parses "<900|^800|>1000~;" with the given separator pair; unknown alignment characters read as left.
std::vector<ColumnSpec> parseTableFormat(const QString& format, const QString& colSep, const QString& rowSep);
// Splits a row "a|b|c;" into its cells (a final row terminator is dropped).
QStringList splitRow(const QString& row, const QString& colSep, const QString& rowSep);

// Widths and line breaks of text, in twips, for the document's fonts. Advances are cached per
// character so that laying out thousands of pages stays fast.
class TextMeasurer {
  public:
    TextMeasurer();
    ~TextMeasurer();
    double width(const FontSpec& font, QStringView text);
    double lineHeight(const FontSpec& font);
    double ascent(const FontSpec& font);
    // How many leading UTF-16 units of text make whole characters no wider than maxWidth together.
    int fitting(const FontSpec& font, QStringView text, double maxWidth);
    // Breaks text into lines no wider than maxWidth: at line feeds, else after the last blank or the
    // last "-" after a character that fits, else between characters (Chinese text has no blanks).
    // Every line holds at least one character. An empty text gives one empty line.
    struct Line {
        int start = 0;
        int length = 0;
        double width = 0;
    };
    std::vector<Line> wrap(const FontSpec& font, QStringView text, double maxWidth);
    // How many lines wrap() gives, without keeping them.
    int lineCount(const FontSpec& font, QStringView text, double maxWidth);

  private:
    struct Face;
    Face& face(const FontSpec& font);
    template <class OnLine>
    void wrapInto(Face& f, QStringView text, double maxWidth, OnLine&& onLine);
    std::vector<std::unique_ptr<Face>> faces_;
    int last_ = -1;
};

// What a page holds: texts, filled and framed rectangles, pictures. Items refer to the document's
// font and picture tables by index so that thousands of pages share them.
struct PageItem {
    enum Kind : std::uint8_t { Text, Fill, Frame, Picture };
    Kind kind = Text;
    bool clip = false;       // Text: clipped to rect
    std::uint16_t font = 0;  // Text: index into fonts(); Picture: index into pictures()
    QRgb color = 0;          // Fill
    QRectF rect;             // Text: left edge, top of the line, width and height of the box
    QString text;
};

struct Page {
    std::vector<PageItem> items;
};

class CellPool;
class IdArray;

class ReportDocument {
  public:
    ReportDocument();
    ~ReportDocument();

    // Back to the defaults: separators "#" and ";", margins top 1200, bottom 1000, left and right
    // 1440, font 標楷體 10 pt regular, left-aligned, portrait, no pages, no frame, a new text pool.
    void reset();

    // Paper size of the portrait page, in twips (A4 until set). Paper, orientation and margins are
    // set before startDoc and not changed afterwards.
    void setPaperSize(QSizeF portraitTwips) { paper_ = portraitTwips; }
    QSizeF paperSize() const { return paper_; }
    void setOrientation(Orientation o) { orientation_ = o; }
    Orientation orientation() const { return orientation_; }
    double pageWidth() const;
    double pageHeight() const;

    void setMargins(double top, double bottom, double left, double right);
    void setMarginTop(double v) { marginTop_ = v; }
    void setMarginBottom(double v) { marginBottom_ = v; }
    void setMarginLeft(double v) { marginLeft_ = v; }
    void setMarginRight(double v) { marginRight_ = v; }
    double marginTop() const { return marginTop_; }
    double marginBottom() const { return marginBottom_; }
    double marginLeft() const { return marginLeft_; }
    double marginRight() const { return marginRight_; }
    // Page width minus the left and right margins.
    double usableWidth() const { return pageWidth() - marginLeft_ - marginRight_; }

    // Column separator and row terminator of table strings and of the row buffer.
    void setSeparators(const QString& colSep, const QString& rowSep);
    const QString& colSeparator() const { return colSep_; }
    const QString& rowTerminator() const { return rowSep_; }

    void setFontName(const QString& family) { font_.family = family; }
    void setFontSize(double points) { font_.points = points; }
    void setFontBold(bool bold) { font_.bold = bold; }
    const FontSpec& font() const { return font_; }
    void setAlignment(TextAlign a) { align_ = a; }
    TextAlign alignment() const { return align_; }

    // Begins the document on page 1 at the top margin (the flow elements begin it when needed).
    void startDoc();
    // Ends the document: the page count is known from here on; then runs the end handler.
    void endDoc();
    bool started() const { return started_; }
    bool ended() const { return ended_; }
    // Run by endDoc after the last page is complete (the preview window decorates the pages here).
    void setEndDocHandler(std::function<void()> handler) { onEndDoc_ = std::move(handler); }
    // Run while the document is written, each time a page is complete (its number), and by endDoc
    // for the last page before the end handler.
    void setPageDoneHandler(std::function<void(int)> handler) { onPageDone_ = std::move(handler); }

    // Flow elements.
    void addLine(const QString& text);  // one paragraph, wrapped within the margins
    void addGap(double twips);
    void addTable(const QString& format, const QString& titleRow,
                  std::optional<QColor> titleShade = std::nullopt);
    // `repeatColumns`: how many leading columns identify a row and repeat on every slice of a
    // table too wide for the page (fewer when they would leave no room for another column).
    void addTable(std::vector<ColumnSpec> columns, const QStringList& titles,
                  std::optional<QColor> titleShade = std::nullopt, int repeatColumns = 0);
    void addTableRow(const QString& row);
    // A row whose cells are texts of cells() already (a report value's row).
    void addTableRow(const std::uint32_t* cells, std::uint32_t count);
    // The current vertical position in twips (top of the next element).
    double currentY() const { return y_; }

    // The frame over every page, drawn after the page's own content: texts of one line at top y
    // (Left starts at `left`, Center is centred between left and right, Right ends at `right`)
    // and pictures. A text is asked for with the page number and the page count, which is the
    // count so far while the document is still being written.
    using PageText = std::function<QString(int page, int count)>;
    void addFrameText(PageText text, const FontSpec& font, TextAlign align, double y, double left,
                      double right);
    void addFramePicture(const QRectF& rect, const QImage& picture);
    void clearFrame();

    // Every sheet, each column slice of a band counted (the current band's so far while writing).
    int pageCount() const;
    // Page `number` (1-based), laid out from the document's rows when asked for: the document keeps
    // no page content, only where each band of rows begins.
    Page page(int number) const;
    // How many column slices the document's `table`-th table (0-based) is cut into.
    int tableSlices(int table) const { return int(tables_.at(size_t(table)).slices.size()); }
    const std::vector<FontSpec>& fonts() const { return fonts_; }
    const std::vector<QImage>& pictures() const { return pictures_; }
    TextMeasurer& measurer() const { return measure_; }

    // The texts of the document, which a row buffer may share.
    const std::shared_ptr<CellPool>& cells() const { return pool_; }
    // Keeps the texts in `pool` from here on (a report value's own); before the first element.
    void shareCells(std::shared_ptr<CellPool> pool) { pool_ = std::move(pool); }
    // The cells of the last table row when `row` is that row as it was given; else null.
    const std::uint32_t* lastRowCells(const QString& row, int& count) const;

    // The edge of the paper that printers leave blank: a table reaches no closer.
    static constexpr double paperEdge = 360;
    // Cell padding inside table borders.
    static constexpr double cellPadX = 60;
    static constexpr double cellPadY = 30;

  private:
    void clearContent();
    enum class Op : std::uint8_t { Line, Gap, Table, Row, TableEnd };
    // One thing the report added, in order: a row refers to its cells, the rest to their own lists.
    struct Element {
        Op op;
        std::uint32_t count;  // Row: cells kept
        std::uint64_t ref;    // Row: first cell; Line, Gap, Table: index into their list
    };
    struct LineRec {
        std::uint32_t text;  // the paragraph
        int start = 0, length = 0;
        double width = 0;
        std::uint16_t font = 0;
        TextAlign align = TextAlign::Left;
    };
    // Columns [from, to) after the repeated ones, drawn from `left`.
    struct Slice {
        int from = 0, to = 0;
        double left = 0;
    };
    struct TableDef {
        std::vector<ColumnSpec> columns;
        int repeat = 0;  // leading columns drawn on every slice
        std::vector<Slice> slices;
        std::vector<std::uint32_t> title;
        std::optional<QColor> shade;
        FontSpec font;
        std::uint16_t fontIndex = 0;
        double left = 0;
        double titleHeight = 0;
    };
    // Where a band of rows begins: the element whose placing started it and the state just before
    // it; its first page's number and how many slices (pages) it prints as.
    struct PageStart {
        std::uint64_t element = 0;
        int table = -1;
        bool titlePlaced = false;
        double y = 0;
        int firstPage = 1;
        int slices = 1;
    };
    struct FrameItem {
        PageText text;  // null for a picture
        std::uint16_t font = 0;
        TextAlign align = TextAlign::Left;
        QRectF rect;  // picture: where; text: y, left and right as rect.top, left and right
    };
    class Cursor;

    void ensureStarted();
    void sliceTable(TableDef& t) const;
    int completedPages() const;
    std::uint16_t fontIndex(const FontSpec& f);
    void closeTable();
    void append(const Element& e);
    std::uint64_t addCells(QStringView row, std::uint32_t& count);

    QSizeF paper_;
    Orientation orientation_ = Orientation::Portrait;
    double marginTop_ = 1200, marginBottom_ = 1000, marginLeft_ = 1440, marginRight_ = 1440;
    QString colSep_, rowSep_;
    FontSpec font_;
    TextAlign align_ = TextAlign::Left;

    bool started_ = false, ended_ = false;
    std::shared_ptr<CellPool> pool_;
    std::deque<Element> elements_;
    std::unique_ptr<IdArray> cellIds_;
    std::vector<LineRec> lines_;
    std::vector<double> gaps_;
    std::vector<TableDef> tables_;
    std::vector<PageStart> pageStarts_;
    std::unique_ptr<Cursor> cursor_;  // the layout of the pages as the elements come
    double y_ = 0;
    int openTable_ = -1;
    QString lastRow_;
    std::uint64_t lastRowCells_ = 0;
    std::uint32_t lastRowCount_ = 0;
    std::vector<std::uint32_t> scratch_;  // the cells of the row being added

    std::vector<FontSpec> fonts_;
    std::vector<QImage> pictures_;
    std::vector<FrameItem> frame_;
    std::function<void()> onEndDoc_;
    std::function<void(int)> onPageDone_;
    mutable TextMeasurer measure_;
};
