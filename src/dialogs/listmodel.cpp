/*
 * Backs every pick list with a read-only text table. Cells sit row-major in one vector: row r,
 * column c is at r*cols_ + c. PickListView shows a PickListModel, turns clicks, Enter and Space
 * into pickRequested, and searches as you type through TypeAhead. preparePickWindow gives the pick
 * dialogs their frame.
 */
#include "dialogs/listmodel.h"

#include <QDialog>
#include <QHeaderView>
#include <QKeyEvent>

PickListModel::PickListModel(int columns, QObject* parent) : QAbstractTableModel(parent), cols_(columns) {
    // One head slot per column, all empty at first.
    heads_.resize(cols_);
}

// A flat table: a valid parent has no children.
int PickListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_;
}
int PickListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : cols_;
}

QVariant PickListModel::data(const QModelIndex& index, int role) const {
    // The tooltip shows the same text as the cell, so clipped text can be read on hover.
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole)) return {};
    return text(index.row(), index.column());
}

QVariant PickListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return {};
    if (orientation == Qt::Horizontal) return header(section);
    // Vertical heads are 1-based row numbers.
    return section + 1;
}

Qt::ItemFlags PickListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Negative counts become 0. Resizing heads_ keeps the heads of columns that remain, and the body
// is always emptied.
void PickListModel::setCols(int columns) {
    beginResetModel();
    cols_ = std::max(0, columns);
    heads_.resize(cols_);
    rows_ = 0;
    cells_.clear();
    endResetModel();
}

void PickListModel::clearRows() {
    // Already empty: views are not reset.
    if (rows_ == 0) return;
    beginResetModel();
    rows_ = 0;
    cells_.clear();
    endResetModel();
}

QString PickListModel::text(int row, int col) const {
    // Out-of-range cells read as an empty string. With 3 columns, row 2 column 1 is cell 7.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
    return cells_[static_cast<size_t>(row) * cols_ + col];
}

void PickListModel::setHeader(int col, const QString& text) {
    if (col < 0 || col >= cols_) return;
    heads_[col] = text;
    Q_EMIT headerDataChanged(Qt::Horizontal, col, col);
}

QString PickListModel::header(int col) const {
    return col >= 0 && col < heads_.size() ? heads_[col] : QString();
}

// When the column counts match, the source cells are copied in one block. Otherwise each row is
// padded or cut to cols_. For example, 5 source fields into 3 columns drop the last two, and 2
// fields leave the third cell empty.
int PickListModel::appendRows(const TextRows& t) {
    const int fields = std::min(t.columns(), cols_);
    const int n = t.rows();
    beginResetModel();
    if (t.columns() == cols_) {
        cells_.insert(cells_.end(), t.cells.begin(), t.cells.end());
    } else {
        cells_.reserve(cells_.size() + size_t(n) * size_t(cols_));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < cols_; ++c) cells_.push_back(c < fields ? t.at(r, c) : QString());
    }
    rows_ += n;
    endResetModel();
    return n;
}

void PickListModel::appendRow(const QStringList& cells) {
    // Only the one new row is announced, not a full reset.
    beginInsertRows({}, rows_, rows_);
    for (int c = 0; c < cols_; ++c) cells_.push_back(c < cells.size() ? cells[c] : QString());
    ++rows_;
    endInsertRows();
}

int PickListModel::findPrefix(int col, const QString& text, int from, Qt::CaseSensitivity cs) const {
    if (col < 0 || col >= cols_) return -1;
    // A negative `from` starts at row 0; matching ignores case unless told otherwise.
    for (int r = std::max(0, from); r < rows_; ++r)
        if (cells_[static_cast<size_t>(r) * cols_ + col].startsWith(text, cs)) return r;
    return -1;
}

int PickListModel::findExact(int col, const QString& text, int from) const {
    if (col < 0 || col >= cols_) return -1;
    for (int r = std::max(0, from); r < rows_; ++r)
        if (cells_[static_cast<size_t>(r) * cols_ + col] == text) return r;
    return -1;
}

QString TypeAhead::add(const QString& typed, qint64 nowMs) {
    // Starts afresh when empty or after more than 2000 ms. For example, "a" at 0 and "b" at 1500
    // give "ab", then "c" at 4000 gives "c"; a gap of exactly 2000 still extends the text.
    if (text_.isEmpty() || nowMs - last_ > restartMs) text_.clear();
    text_ += typed;
    last_ = nowMs;
    return text_;
}

PickListView::PickListView(QWidget* parent) : QTableView(parent) {
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false);
    setWordWrap(false);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Started here so that elapsed() gives the milliseconds passed to TypeAhead.
    clock_.start();
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) Q_EMIT pickRequested(index.row(), true);
    });
}

void PickListView::setPickModel(PickListModel* model) {
    model_ = model;
    setModel(model);
}

int PickListView::currentRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

// A row out of range, or no model, clears the current index. Otherwise the current column is kept,
// clamped to the model's last column.
void PickListView::setCurrentRow(int row, bool toTop) {
    if (!model_ || row < 0 || row >= model_->rows()) {
        setCurrentIndex({});
        return;
    }
    const int col = std::max(0, currentIndex().column());
    const QModelIndex i = model_->index(row, std::min(col, std::max(0, model_->cols() - 1)));
    setCurrentIndex(i);
    scrollTo(i, toTop ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

// Replaces Qt's own search. It looks in the current column from the top row and leaves the current
// row alone when nothing matches.
void PickListView::keyboardSearch(const QString& search) {
    if (!model_ || search.isEmpty()) return;
    const QString text = typeAhead_.add(search, clock_.elapsed());
    const int col = std::max(0, currentIndex().column());
    const int row = model_->findPrefix(col, text);
    if (row >= 0) setCurrentRow(row);
}

void PickListView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // With Ctrl or Alt held these keys get the table's normal handling.
            if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) break;
            event->accept();
            Q_EMIT pickRequested(currentRow(), false);
            return;
        default:
            break;
    }
    QTableView::keyPressEvent(event);
}

void preparePickWindow(QDialog* window) {
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint);
    window->setModal(true);
}
