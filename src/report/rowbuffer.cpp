/*
 * Keeps the printed report as rows of pooled text ids and writes them out as CSV. Each row's ids
 * sit end to end in one IdArray, and a Row records the index of its first id and its count;
 * addLine splits a line and interns its cells, and addCells stores them. row and the CSV writers
 * look the texts up in the pool and pad short rows to N. On the CSV path every cell goes through
 * csvField, which defuses formulas and quotes separators.
 */
#include "report/rowbuffer.h"

#include <QRegularExpression>
#include <algorithm>

#include "platform/apperror.h"
#include "platform/atomicfile.h"

RowBuffer::RowBuffer() : pool_(std::make_shared<CellPool>()) {}

void RowBuffer::reset(int columns, std::shared_ptr<CellPool> pool) {
    columns_ = std::max(0, columns);
    // A null pool gets a fresh one. A negative count becomes 0, and after that every row keeps no
    // cells.
    pool_ = pool ? std::move(pool) : std::make_shared<CellPool>();
    cells_.clear();
    rows_.clear();
}

void RowBuffer::addLine(const QString& line, const QString& colSep, const QString& rowSep) {
    QStringView s = line;
    // Only one terminator is chopped, and only at the very end: "a\n\n" with rowSep "\n" keeps
    // "a\n" as its text.
    if (!s.isEmpty() && !rowSep.isEmpty() && s.endsWith(rowSep)) s.chop(rowSep.size());
    std::vector<std::uint32_t> ids;
    if (s.isEmpty() || colSep.isEmpty()) {
        ids.push_back(pool_->intern(s));
    } else {
        qsizetype from = 0;
        // Stops at N cells, so the rest of a longer line is never interned: "a,b,c" with N = 2
        // gives "a" and "b".
        while (int(ids.size()) < columns_) {
            const qsizetype at = s.indexOf(colSep, from);
            ids.push_back(pool_->intern(s.mid(from, (at < 0 ? s.size() : at) - from)));
            if (at < 0) break;
            from = at + colSep.size();
        }
    }
    addCells(ids.data(), int(ids.size()));
}

void RowBuffer::addCells(const std::uint32_t* cells, int count) {
    const std::uint32_t n = std::uint32_t(std::clamp(count, 0, columns_));
    rows_.push_back({cells_.append(cells, n), n});
}

QStringList RowBuffer::row(int index) const {
    const Row& r = rows_.at(index);
    QStringList out;
    out.reserve(columns_);
    const std::uint32_t* ids = cells_.at(r.first);
    for (std::uint32_t c = 0; c < r.count; ++c) out.append(pool_->text(ids[c]).toString());
    while (out.size() < columns_) out.append(QString());
    return out;
}

// The digit test is needed because the pattern alone also matches a lone sign. So "-" and "+"
// count as formulas, while "-12.5" and "-.5" count as values.
bool looksLikeFormula(const QString& cell) {
    if (cell.isEmpty()) return false;
    const QChar c = cell.front();
    if (c != '=' && c != '+' && c != '-' && c != '@') return false;
    // Signed numbers ("-12.5", "+3", "-1,234.00") are values, not formulas.
    static const QRegularExpression number(QStringLiteral("^[+-](\\d+|\\d{1,3}(,\\d{3})+)?(\\.\\d+)?$"));
    const bool hasDigit = std::any_of(cell.begin(), cell.end(), [](QChar ch) { return ch.isDigit(); });
    return !(hasDigit && number.match(cell).hasMatch());
}

namespace {
QString csvField(const QString& text) {
    // A leading apostrophe makes spreadsheets show the cell as text instead of running it. Unlike a
    // leading tab it stays visible, and import options that trim blanks cannot take it away.
    const QString cell = looksLikeFormula(text) ? "'" + text : text;
    if (!cell.contains(',') && !cell.contains('"') && !cell.contains('\n') && !cell.contains('\r'))
        return cell;
    QString q = cell;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}
}  // namespace

void RowBuffer::appendCsvRow(QString& out, int index) const {
    const Row& r = rows_[size_t(index)];
    const std::uint32_t* ids = cells_.at(r.first);
    for (std::uint32_t c = 0; c < r.count; ++c) {
        if (c > 0) out += ',';
        out += csvField(pool_->text(ids[c]).toString());
    }
    // Pads the row to N fields. With N = 4, a row of 2 cells gets two more commas. An empty row
    // gets N − 1; the max with 1 keeps it at N fields, not N + 1.
    out += QString(std::max<qsizetype>(0, columns_ - std::max<qsizetype>(1, r.count)), ',');
    out += QLatin1String("\r\n");
}

QByteArray RowBuffer::toCsv() const {
    QString text;
    for (int r = 0; r < rows(); ++r) appendCsvRow(text, r);
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void RowBuffer::writeCsv(const QString& path) const {
    AtomicFile f(path);
    // Written a few thousand rows at a time: a long report never needs its whole CSV in memory.
    f.write(std::string_view("\xEF\xBB\xBF"));
    QString chunk;
    for (int r = 0; r < rows(); ++r) {
        appendCsvRow(chunk, r);
        // The threshold is 1 << 18 UTF-16 units (262,144). With no rows, only the byte-order mark
        // is written.
        if (chunk.size() > (1 << 18) || r + 1 == rows()) {
            f.write(chunk.toUtf8());
            chunk.clear();
        }
    }
    f.commit();
}
