/*
 * Keeps the rows written for saving and turns them into CSV. addLine splits each line into cells,
 * cutting off cells beyond the column count, and rows keep only the cells they were given. row()
 * and toCsv() fill a row up to the column count. Cells that would be taken for formulas get a
 * leading apostrophe, and the file is replaced through QSaveFile.
 */
#include "preview/rowbuffer.h"

#include <QRegularExpression>
#include <QSaveFile>
#include <algorithm>

#include "platform/apperror.h"

void RowBuffer::reset(int columns) {
    columns_ = std::max(0, columns);
    rows_.clear();
}

void RowBuffer::addLine(const QString& line, const QString& colSep, const QString& rowSep) {
    QString s = line;
    if (!s.isEmpty() && !rowSep.isEmpty() && s.endsWith(rowSep)) s.chop(rowSep.size());
    // An empty line gives one empty cell rather than none.
    QStringList cells = s.isEmpty() || colSep.isEmpty() ? QStringList{s} : s.split(colSep);
    if (cells.size() > columns_) cells.resize(columns_);
    rows_.push_back(std::move(cells));
}

QStringList RowBuffer::row(int index) const {
    QStringList r = rows_.at(index);
    while (r.size() < columns_) r.append(QString());
    return r;
}

bool looksLikeFormula(const QString& cell) {
    if (cell.isEmpty()) return false;
    const QChar c = cell.front();
    // Only texts that start with one of these four characters can count as formulas.
    if (c != '=' && c != '+' && c != '-' && c != '@') return false;
    // Signed numbers ("-12.5", "+3", "-1,234.00") are values, not formulas.
    static const QRegularExpression number(QStringLiteral("^[+-](\\d+|\\d{1,3}(,\\d{3})+)?(\\.\\d+)?$"));
    const bool hasDigit = std::any_of(cell.begin(), cell.end(), [](QChar ch) { return ch.isDigit(); });
    // A text is a plain number only if it has a digit and matches the pattern. For example,
    // "-12.5" and "+1,234.00" are values, while "-" alone, "=1+2" and "-1-2" count as formulas.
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

QByteArray RowBuffer::toCsv() const {
    // The UTF-8 byte-order mark comes first, as the header describes.
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& r : rows_) {
        QString line;
        for (int c = 0; c < r.size(); ++c) {
            if (c > 0) line += ',';
            line += csvField(r[c]);
        }
        // Trailing commas fill a short row up to the column count. A row of one cell with N 3 gets
        // two commas, giving three fields.
        line += QString(std::max<qsizetype>(0, columns_ - std::max<qsizetype>(1, r.size())), ',');
        out += line.toUtf8();
        out += "\r\n";
    }
    return out;
}

void RowBuffer::writeCsv(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw AppError(errnum::FileAccess, f.errorString() + ": " + path);
    f.write(toCsv());
    // QSaveFile replaces the target only when commit succeeds, so a failed write leaves any old
    // file in place.
    if (!f.commit()) throw AppError(errnum::FileAccess, f.errorString() + ": " + path);
}
