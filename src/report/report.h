#pragma once
#include <QColor>
#include <QDateTime>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "report/cellpool.h"
#include "report/pagedecoration.h"
#include "report/reportdocument.h"

struct DataContext;

// A report as a value: its title, page set-up and frame, and its flow of lines, gaps and tables
// whose rows are given once as cells of typed columns. The paged document, the CSV, the
// spreadsheet and the PDF are each made from it (reportoutput.h), so they cannot disagree.
//
//   Report r;
//   r.setTitle("廠商決價表");
//   r.setFrame(ctx);                       // header line and logo, before the rows are read
//   r.setCsvColumns(7);
//   r.setOrientation(Orientation::Portrait);
//   r.setFontSize(12);
//   r.addLine("報價有效日期:...");          // a line of the page, and a row of the CSV
//   r.addTable({{"代號", {TextAlign::Left, 900}}, {"單價", {TextAlign::Right, 900}, CellKind::Number}});
//   r.addRow({"A01", "12.5"});
//   r.end();

// What a column's cells are: a spreadsheet keeps numbers as numbers and codes as text.
enum class CellKind : std::uint8_t { Text, Number, Date };

struct ReportColumn {
    QString title;
    ColumnSpec spec;  // alignment and width on paper, in twips
    CellKind kind = CellKind::Text;
    // Spreadsheet number format of a Number column ("General" when empty); a Date column's cells
    // are "yyyy/MM/dd" or "yyyyMMdd" texts.
    QString numberFormat;
};

struct ReportTable {
    std::vector<ReportColumn> columns;
    std::optional<QColor> titleShade;
    // The leading columns that say which row it is (code, name): on paper a table wider than the
    // page continues on further sheets with these repeated.
    int repeatColumns = 0;
};

class Report {
  public:
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // ---- what every page says ----
    void setTitle(const QString& title) { title_ = title; }
    const QString& title() const { return title_; }
    void setSignLine(const QString& line) { signLine_ = line; }
    const QString& signLine() const { return signLine_; }
    // The header line (ReportHeader parameter, else the customer name) and the logo of the
    // installation; read before the report's rows are read, so that a PostgreSQL report that
    // streams its rows does not wait for them. `reportHeader` as pageHeaderLine gives it.
    void setFrame(const DataContext& ctx);
    void setHeaderLine(const QString& line) { header_ = line; }
    const QString& headerLine() const { return header_; }
    const QString& reportHeader() const { return reportHeader_; }
    void setLogo(const PageLogo& logo) { logo_ = logo; }
    const PageLogo& logo() const { return logo_; }
    // When the report was made (the frame's 列印時間); now, when not set.
    void setPrintTime(const QDateTime& t) { printTime_ = t; }
    const QDateTime& printTime() const { return printTime_; }
    PageFrame frame() const;

    // ---- page set-up, before the flow ----
    // Portrait paper size in twips (A4 until set), orientation, margins as the document's defaults.
    void setPaperSize(QSizeF portraitTwips) { paper_ = portraitTwips; }
    QSizeF paperSize() const { return paper_; }
    void setOrientation(Orientation o) { orientation_ = o; }
    Orientation orientation() const { return orientation_; }
    // Width between the left and right margins of the page in the orientation.
    double usableWidth(Orientation o) const;
    double usableWidth() const { return usableWidth(orientation_); }
    // The CSV has this many fields a line (the rest empty); 0: the report offers no CSV.
    void setCsvColumns(int n) { csvColumns_ = n; }
    int csvColumns() const { return csvColumns_; }

    // ---- the flow ----
    void setFontSize(double points);
    void setAlignment(TextAlign a);
    // One paragraph; `inCsv` also makes it a row of the CSV and the spreadsheet.
    void addLine(const QString& text, bool inCsv = true);
    void addGap(double twips);
    // A table: its title row goes to the CSV as well; rows follow until the next line, gap or table.
    void addTable(ReportTable table);
    // One row of the current table, a text per column (cells beyond the columns are kept).
    void addRow(const QStringList& cells);
    // The report is complete.
    void end();
    bool ended() const { return ended_; }

    // Called after each element is added and when the report ends: a view follows the report.
    void setFollower(std::function<void()> follower) { follower_ = std::move(follower); }

    // ---- reading ----
    enum class Op : std::uint8_t { FontSize, Align, Line, CsvLine, Gap, Table, Row };
    struct Element {
        Op op;
        std::uint32_t count;  // Row: cells
        std::uint64_t ref;    // Row: first cell; Line: text; Table: table; FontSize, Gap: value; Align
    };
    std::size_t size() const { return elements_.size(); }
    const Element& at(std::size_t i) const { return elements_[i]; }
    const ReportTable& table(std::size_t i) const { return tables_[i]; }
    std::size_t tableCount() const { return tables_.size(); }
    double value(const Element& e) const { return values_[std::size_t(e.ref)]; }
    QStringView text(std::uint32_t id) const { return pool_->text(id); }
    const std::uint32_t* rowCells(const Element& e) const { return cellIds_.at(e.ref); }
    std::uint64_t rowCount() const { return rows_; }
    // The texts of the report, shared with the documents and row buffers made from it.
    const std::shared_ptr<CellPool>& cells() const { return pool_; }

  private:
    void append(const Element& e);

    QString title_, signLine_, header_, reportHeader_;
    PageLogo logo_;
    QDateTime printTime_;
    QSizeF paper_{11906, 16838};
    Orientation orientation_ = Orientation::Portrait;
    int csvColumns_ = 0;
    bool ended_ = false;
    std::shared_ptr<CellPool> pool_;
    IdArray cellIds_;
    std::vector<Element> elements_;
    std::vector<double> values_;
    std::vector<ReportTable> tables_;
    std::vector<std::uint32_t> scratch_;
    std::uint64_t rows_ = 0;
    std::function<void()> follower_;
};

// The sign-off line at the foot of every page of the program's reports.
QString defaultSignLine();
