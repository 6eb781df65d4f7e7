/*
 * Presents a Comparison as a read-only table. reload copies the indexes of the visible grid rows,
 * skipping head row 0, plus the column count, and each view row maps back through that ascending
 * list. Looks come from the comparison and, when setCues got an object, from its cues on
 * right-aligned price cells, which take precedence. The decision methods tell views which rows to
 * repaint, and clear empties the table while the grid is rebuilt.
 */
#include "mainwindow/comparisongridmodel.h"

#include <QColor>
#include <QFont>

#include "compare/decisionsupport.h"

#include "platform/twips.h"

ComparisonGridModel::ComparisonGridModel(const Comparison& cmp, QObject* parent)
    : QAbstractTableModel(parent), cmp_(cmp) {
    reload();
}

void ComparisonGridModel::reload() {
    beginResetModel();
    rows_.clear();
    // Row 0 is left out because headerData serves it; rows go in ascending, which the binary
    // searches of viewRow and decisionsChanged rely on.
    for (int r = 1; r < cmp_.rows(); ++r)
        if (!cmp_.rowHidden(r)) rows_.push_back(r);
    rows_.shrink_to_fit();
    cols_ = cmp_.cols();
    endResetModel();
}

void ComparisonGridModel::clear() {
    beginResetModel();
    rows_.clear();
    cols_ = 0;
    endResetModel();
}

void ComparisonGridModel::decisionsChanged() {
    // All shown rows as one range, e.g. 40 shown rows give rowsChanged(0, 39).
    if (!rows_.empty()) rowsChanged(0, int(rows_.size()) - 1);
}

void ComparisonGridModel::decisionsChanged(const std::vector<int>& gridRows) {
    if (rows_.empty() || gridRows.empty()) return;
    // The shown rows between the first and the last of them, as one range.
    const auto first = std::lower_bound(rows_.begin(), rows_.end(), gridRows.front());
    const auto last = std::upper_bound(rows_.begin(), rows_.end(), gridRows.back());
    if (first < last) rowsChanged(int(first - rows_.begin()), int(last - rows_.begin()) - 1);
}

void ComparisonGridModel::rowsChanged(int firstView, int lastView) {
    const int c = cmp_.winnerCol();
    // No winner column within the current columns, as after clear set cols_ to 0: nothing to
    // announce.
    if (c <= 0 || c >= cols_) return;
    // With cues the chosen price cells change their look too.
    const int from = cues_ ? int(Comparison::FirstSuppCol) : c;
    Q_EMIT dataChanged(index(firstView, from), index(lastView, c),
                       {Qt::DisplayRole, Qt::BackgroundRole, Qt::ForegroundRole, Qt::FontRole});
}

int ComparisonGridModel::viewRow(int gridRow) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), gridRow);
    // -1 both past the end and when the search lands beside a hidden row.
    return it != rows_.end() && *it == gridRow ? int(it - rows_.begin()) : -1;
}

int ComparisonGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

int ComparisonGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant ComparisonGridModel::data(const QModelIndex& index, int role) const {
    // Indexes beyond the rows and columns of the last reload get nothing.
    if (!index.isValid() || index.row() >= int(rows_.size()) || index.column() >= cols_) return {};
    const int col = index.column();
    if (cmp_.rightAligned(col)) {
        // The quotation's terms come first in its tooltip, then what the cues say.
        if (role == Qt::ToolTipRole) {
            QStringList lines;
            if (const QString t = cmp_.termsText(rows_[index.row()], col); !t.isEmpty()) lines << t;
            if (const QVariant v = cues_ ? cue(rows_[index.row()], col, role) : QVariant(); v.isValid())
                lines << v.toString();
            // A right-aligned cell's tooltip is settled here, with no lines meaning none, so the
            // ToolTipRole case below serves only the other columns.
            return lines.isEmpty() ? QVariant() : QVariant(lines.join('\n'));
        }
        if (role == RemarkDiffersRole) return cmp_.remarkDiffers(rows_[index.row()], col);
    }
    if (cues_ && cmp_.rightAligned(col)) {
        // A valid cue overrides the plain value for that role, so a chosen cell's cue background
        // replaces the winner column's; roles the cues leave invalid fall through to the switch.
        if (QVariant v = cue(rows_[index.row()], col, role); v.isValid()) return v;
    }
    switch (role) {
        case Qt::DisplayRole:
            return cmp_.text(rows_[index.row()], col);
        case Qt::TextAlignmentRole:
            return int((cmp_.rightAligned(col) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            // Another buyer's change marks the winner and the row's head, the code, which stays in
            // sight however far the suppliers are scrolled.
            if (cmp_.isWinnerCol(col) || col == Comparison::ColCode) {
                const int row = rows_[index.row()];
                // A pending change is tested first, so it shows when both exist.
                if (!cmp_.pendingChange(row).isEmpty()) return QColor(255, 205, 205);
                if (!cmp_.changedBy(row).isEmpty()) return QColor(200, 220, 255);
                return col == Comparison::ColCode ? bgr(0x00E0E0E0) : bgr(0x00C0FFFF);
            }
            // Columns left of the suppliers share the code column's shade, and supplier columns
            // keep the view's default.
            if (col < Comparison::FirstSuppCol) return bgr(0x00E0E0E0);
            return {};
        case Qt::ForegroundRole:
            // A winner among suppliers the grid does not show: greyed, explained in its tooltip.
            if (cmp_.isWinnerCol(col) && cmp_.winnerOutside(rows_[index.row()])) return QColor(96, 96, 96);
            return {};
        case Qt::FontRole:
            if (cmp_.isWinnerCol(col) && cmp_.winnerOutside(rows_[index.row()])) {
                QFont f;
                f.setItalic(true);
                return f;
            }
            return {};
        case Qt::ToolTipRole: {
            const bool marks = cmp_.isWinnerCol(col) || col == Comparison::ColCode;
            if (marks && !cmp_.pendingChange(rows_[index.row()]).isEmpty())
                return QStringLiteral("%1 已變更此項決標(尚未重新載入)")
                    .arg(cmp_.pendingChange(rows_[index.row()]));
            if (marks && !cmp_.changedBy(rows_[index.row()]).isEmpty())
                return QStringLiteral("%1 變更").arg(cmp_.changedBy(rows_[index.row()]));
            if (cmp_.isWinnerCol(col) && cmp_.winnerOutside(rows_[index.row()]))
                return QStringLiteral(
                    "決標廠商不在本比價表中;選擇其他廠商或清除設定並存檔時,將一併取消其決標");
            return {};
        }
        default:
            return {};
    }
}

// Lowest price: green and bold (every tie); the chosen cell: light yellow like the winner column
// when it is the lowest, orange when it is not; the previous period in the tooltip and TrendRole.
QVariant ComparisonGridModel::cue(int row, int col, int role) const {
    switch (role) {
        case Qt::ForegroundRole:
            return cues_->lowest(row, col) ? QVariant(QColor(0, 128, 0)) : QVariant();
        case Qt::FontRole:
            if (cues_->lowest(row, col)) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::BackgroundRole:
            if (!cues_->chosen(row, col)) return {};
            return cues_->lowest(row, col) ? bgr(0x00C0FFFF) : bgr(0x0080C0FF);
        case Qt::ToolTipRole: {
            const QString t = cues_->earlierText(row, col);
            return t.isEmpty() ? QVariant() : QVariant(t);
        }
        case TrendRole:
            return cues_->trend(row, col);
        default:
            return {};
    }
}

QVariant ComparisonGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Checked against the column count of the last reload and the comparison's current count, so a
    // section past either gives no head.
    if (orientation != Qt::Horizontal || section < 0 || section >= cols_ || section >= cmp_.cols()) return {};
    if (role == Qt::DisplayRole) return cmp_.head(section);
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
}

Qt::ItemFlags ComparisonGridModel::flags(const QModelIndex& index) const {
    // Without ItemIsEditable the cells can be selected but never edited.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}
