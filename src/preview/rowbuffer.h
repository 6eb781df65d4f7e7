#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

// A text that starts with "=", "+", "-" or "@" and is not a number: spreadsheets would run it.
bool looksLikeFormula(const QString& cell);

// The copy of every printed line that "存檔" writes: rows of exactly N text cells.
class RowBuffer {
  public:
    // Empties the buffer and sets the column count N.
    void reset(int columns);
    int columns() const { return columns_; }
    int rows() const { return int(rows_.size()); }
    // The N cells of a row.
    QStringList row(int index) const;

    // Appends one row: a final row terminator is dropped, the rest split at the column separator;
    // cells beyond N are dropped and missing ones are empty. An empty line gives an empty row.
    void addLine(const QString& line, const QString& colSep, const QString& rowSep);

    // UTF-8 with a byte-order mark, CR LF line ends, N fields a line; a cell holding a comma,
    // a quote or a line break is quoted and its quotes doubled; a cell a spreadsheet would take for
    // a formula (looksLikeFormula) is written with a leading apostrophe.
    QByteArray toCsv() const;
    // Writes toCsv() to the file, replacing it; throws AppError when the file cannot be written.
    void writeCsv(const QString& path) const;

  private:
    int columns_ = 100;
    // Rows keep only their given cells; the empty rest up to N is added when read or written.
    std::vector<QStringList> rows_;
};
