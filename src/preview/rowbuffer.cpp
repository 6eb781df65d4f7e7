#include "preview/rowbuffer.h"

#include <QSaveFile>

#include "platform/apperror.h"

void RowBuffer::reset(int columns) {
    columns_ = std::max(0, columns);
    rows_.clear();
}

void RowBuffer::addLine(const QString& line, const QString& colSep, const QString& rowSep) {
    QString s = line;
    if (!s.isEmpty() && !rowSep.isEmpty() && s.endsWith(rowSep)) s.chop(rowSep.size());
    QStringList cells = s.isEmpty() || colSep.isEmpty() ? QStringList{s} : s.split(colSep);
    if (cells.size() > columns_) cells.resize(columns_);
    rows_.push_back(std::move(cells));
}

QStringList RowBuffer::row(int index) const {
    QStringList r = rows_.at(index);
    while (r.size() < columns_) r.append(QString());
    return r;
}

namespace {
QString csvField(const QString& cell) {
    if (!cell.contains(',') && !cell.contains('"') && !cell.contains('\n') && !cell.contains('\r'))
        return cell;
    QString q = cell;
    q.replace('"', QStringLiteral("\"\""));
    return '"' + q + '"';
}
}  // namespace

QByteArray RowBuffer::toCsv() const {
    QByteArray out("\xEF\xBB\xBF");
    for (const QStringList& r : rows_) {
        QString line;
        for (int c = 0; c < r.size(); ++c) {
            if (c > 0) line += ',';
            line += csvField(r[c]);
        }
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
    if (!f.commit()) throw AppError(errnum::FileAccess, f.errorString() + ": " + path);
}
