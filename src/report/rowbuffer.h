#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <vector>

#include "report/cellpool.h"

// A text that starts with "=", "+", "-" or "@" and is not a number: spreadsheets would run it.
bool looksLikeFormula(const QString& cell);

// The copy of every printed line that "存檔" writes: rows of exactly N text cells. Each distinct
// text is kept once, in a pool it may share with the report document.
class RowBuffer {
  public:
    RowBuffer();
    // Empties the buffer and sets the column count N; texts go to `pool` (a new one when null).
    void reset(int columns, std::shared_ptr<CellPool> pool = nullptr);
    int columns() const { return columns_; }
    int rows() const { return int(rows_.size()); }
    // The N cells of a row.
    QStringList row(int index) const;
    const std::shared_ptr<CellPool>& pool() const { return pool_; }

    // Appends one row: a final row terminator is dropped, the rest split at the column separator;
    // cells beyond N are dropped and missing ones are empty. An empty line gives an empty row.
    void addLine(const QString& line, const QString& colSep, const QString& rowSep);
    // Appends a row already split into texts of the pool (cells beyond N are dropped).
    void addCells(const std::uint32_t* cells, int count);

    // UTF-8 with a byte-order mark, CR LF line ends, N fields a line; a cell holding a comma,
    // a quote or a line break is quoted and its quotes doubled; a cell a spreadsheet would take for
    // a formula (looksLikeFormula) is written with a leading apostrophe.
    QByteArray toCsv() const;
    // Writes the same to the file whole or not at all (AtomicFile: "-" is standard output); throws
    // AppError when the file cannot be written.
    void writeCsv(const QString& path) const;

  private:
    // One line of the CSV with its line end.
    void appendCsvRow(QString& out, int index) const;

    int columns_ = 100;
    std::shared_ptr<CellPool> pool_;
    // Rows keep only their given cells; the empty rest up to N is added when read or written.
    IdArray cells_;
    struct Row {
        std::uint64_t first;
        std::uint32_t count;
    };
    std::vector<Row> rows_;
};
