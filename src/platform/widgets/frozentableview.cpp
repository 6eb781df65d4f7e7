/*
 * Keeps a second table view, a child of the main one, over the same model and selection model. It
 * shows only the first frozen_n_ columns and lies over the left edge of the main viewport. Column
 * widths, row heights and vertical scrolling are mirrored between the two views by signal
 * connections. syncColumns and updateFrozenGeometry rebuild the overlay when the model, the
 * columns or the geometry change. Mouse events on the overlay are translated and resent to the
 * main viewport, and sideways scrolling is adjusted so that no scrolling cell is left under the
 * overlay.
 */
#include "platform/widgets/frozentableview.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QScrollBar>

FrozenTableView::FrozenTableView(QWidget* parent) : QTableView(parent), frozen_(new QTableView(this)) {
    // The overlay never takes focus and has no row header or scroll bars of its own; it follows
    // the main view only through the code here.
    frozen_->setFocusPolicy(Qt::NoFocus);
    frozen_->verticalHeader()->hide();
    frozen_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    frozen_->setSortingEnabled(false);
    frozen_->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->setFrameShape(QFrame::NoFrame);
    // Stacking the main viewport under the overlay keeps the overlay drawn on top.
    viewport()->stackUnder(frozen_);
    setSortingEnabled(false);
    // Both views scroll rows per item, so their vertical scroll bars count rows alike and can be
    // wired value to value.
    setHorizontalScrollMode(ScrollPerPixel);
    setVerticalScrollMode(ScrollPerItem);
    frozen_->setVerticalScrollMode(ScrollPerItem);

    // A width change of a frozen column is copied to the overlay, and every column resize
    // recomputes the overlay's geometry.
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int col, int, int size) {
        if (col < frozen_n_) frozen_->setColumnWidth(col, size);
        updateFrozenGeometry();
    });
    connect(verticalHeader(), &QHeaderView::sectionResized, this,
            [this](int row, int, int size) { frozen_->setRowHeight(row, size); });
    // The two vertical scroll bars drive each other. The loop stops because setting an equal value
    // emits nothing.
    connect(frozen_->verticalScrollBar(), &QAbstractSlider::valueChanged, verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(verticalScrollBar(), &QAbstractSlider::valueChanged, frozen_->verticalScrollBar(),
            &QAbstractSlider::setValue);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &FrozenTableView::headClicked);
    connect(frozen_->horizontalHeader(), &QHeaderView::sectionClicked, this, &FrozenTableView::headClicked);
    // Routes the overlay's mouse events through eventFilter.
    frozen_->viewport()->installEventFilter(this);
    // The overlay stays hidden until syncColumns finds a model and a positive frozen count.
    frozen_->hide();
}

// The frozen columns lie at the same place in both viewports when nothing is scrolled sideways;
// in the main one they move left by the scrolled amount (under the frozen part or out of sight).
QPoint FrozenTableView::toMainViewport(const QPoint& frozenPos) const {
    // Maps the point through this widget's coordinates. For example, x 30 over a frozen column
    // with the view scrolled 100 pixels becomes x -70 in the main viewport.
    QPoint p = viewport()->mapFrom(this, frozen_->viewport()->mapTo(this, frozenPos));
    if (frozenPos.x() < frozenWidth()) p.rx() -= horizontalOffset();
    return p;
}

// Presses, drags and releases on the frozen part go to the main view: Qt keeps the selection anchor
// per view, and two anchors made shift-selection start from a row the user had left.
bool FrozenTableView::eventFilter(QObject* watched, QEvent* e) {
    if (watched != frozen_->viewport()) return QTableView::eventFilter(watched, e);
    switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint at = toMainViewport(me->position().toPoint());
            QMouseEvent mapped(me->type(), at, viewport()->mapToGlobal(at), me->button(), me->buttons(),
                               me->modifiers(), me->pointingDevice());
            // A press gives focus to the main view as a direct click would, because the overlay
            // refuses focus.
            if (e->type() == QEvent::MouseButtonPress && focusPolicy() & Qt::ClickFocus)
                setFocus(Qt::MouseFocusReason);
            QCoreApplication::sendEvent(viewport(), &mapped);
            // Returning true swallows the original event, which takes the acceptance of the resent
            // copy.
            e->setAccepted(mapped.isAccepted());
            return true;
        }
        default:
            return QTableView::eventFilter(watched, e);
    }
}

void FrozenTableView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    frozen_->setModel(model);
    // This must follow QTableView::setModel, which makes a new selection model; sharing that model
    // gives both views one selection and one current index.
    frozen_->setSelectionModel(selectionModel());
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    if (model) {
        connect(model, &QAbstractItemModel::modelReset, this, &FrozenTableView::syncColumns);
        connect(model, &QAbstractItemModel::columnsInserted, this, &FrozenTableView::syncColumns);
        connect(model, &QAbstractItemModel::columnsRemoved, this, &FrozenTableView::syncColumns);
    }
    syncColumns();
}

void FrozenTableView::setFrozenColumnCount(int n) {
    // A count above the model's column count freezes every column, while zero or a negative count
    // hides the overlay.
    frozen_n_ = n;
    syncColumns();
}

void FrozenTableView::syncColumns() {
    // The selection settings are copied again here because they may have changed on the main view
    // since setModel.
    frozen_->setSelectionBehavior(selectionBehavior());
    frozen_->setSelectionMode(selectionMode());
    if (!model() || frozen_n_ <= 0) {
        frozen_->hide();
        return;
    }
    const int n = model()->columnCount();
    for (int c = 0; c < n; ++c) {
        if (c < frozen_n_) {
            // Frozen columns copy the main view's hidden state and width; every other column is
            // always hidden in the overlay.
            frozen_->setColumnHidden(c, isColumnHidden(c));
            frozen_->setColumnWidth(c, columnWidth(c));
        } else {
            frozen_->setColumnHidden(c, true);
        }
    }
    frozen_->show();
    updateFrozenGeometry();
}

void FrozenTableView::setColumnHiddenBoth(int column, bool hide) {
    setColumnHidden(column, hide);
    // Past the frozen count, the overlay keeps the column hidden whatever hide says.
    if (column < frozen_n_)
        frozen_->setColumnHidden(column, hide);
    else
        frozen_->setColumnHidden(column, true);
    updateFrozenGeometry();
}

void FrozenTableView::setColumnWidthBoth(int column, int width) {
    setColumnWidth(column, width);
    // The main header's sectionResized handler also copies the width and recomputes the overlay's
    // geometry.
    if (column < frozen_n_) frozen_->setColumnWidth(column, width);
}

void FrozenTableView::setFontBoth(const QFont& f) {
    setFont(f);
    frozen_->setFont(f);
    // The frozen view's head would keep the application font once a style sheet is applied.
    horizontalHeader()->setFont(f);
    frozen_->horizontalHeader()->setFont(f);
}

void FrozenTableView::setStyleSheetBoth(const QString& css) {
    setStyleSheet(css);
    frozen_->setStyleSheet(css);
    // A style sheet can reset the header fonts, so both heads get the view's font back afterwards.
    horizontalHeader()->setFont(font());
    frozen_->horizontalHeader()->setFont(font());
}

void FrozenTableView::setRowHeight(int pixels) {
    // Fixed mode with the same default size in both headers keeps the rows aligned across the two
    // views.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(pixels);
    frozen_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    frozen_->verticalHeader()->setDefaultSectionSize(pixels);
}

int FrozenTableView::frozenWidth() const {
    int w = 0;
    // Hidden columns add nothing and columns past the model's count are skipped, so the width is 0
    // with no model.
    for (int c = 0; c < frozen_n_ && model() && c < model()->columnCount(); ++c)
        if (!isColumnHidden(c)) w += columnWidth(c);
    return w;
}

void FrozenTableView::updateFrozenGeometry() {
    frozen_->horizontalHeader()->setFixedHeight(horizontalHeader()->height());
    // The overlay starts right of the row header, inside the frame. It is as tall as its own head
    // plus the main viewport, with its head matching the main one so the rows line up.
    frozen_->setGeometry(verticalHeader()->width() + frameWidth(), frameWidth(), frozenWidth(),
                         viewport()->height() + horizontalHeader()->height());
}

void FrozenTableView::resizeEvent(QResizeEvent* e) {
    QTableView::resizeEvent(e);
    updateFrozenGeometry();
}

void FrozenTableView::updateGeometries() {
    QTableView::updateGeometries();
    if (frozen_) updateFrozenGeometry();
}

// Keyboard moves to a column under the frozen part scroll it out from under them.
QModelIndex FrozenTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex current = QTableView::moveCursor(action, modifiers);
    // This applies only to a leftward move onto a scrolling column whose left edge lies under the
    // overlay. With the edge at x 40 and a frozenWidth of 120, the view scrolls 80 pixels left.
    if (action == MoveLeft && current.column() >= frozen_n_ &&
        visualRect(current).topLeft().x() < frozenWidth()) {
        const int newValue =
            horizontalScrollBar()->value() + visualRect(current).topLeft().x() - frozenWidth();
        horizontalScrollBar()->setValue(newValue);
    }
    return current;
}

// A cell of the frozen part is always in sight sideways; only the rows scroll to it.
void FrozenTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (index.column() >= frozen_n_) {
        QTableView::scrollTo(index, hint);
        return;
    }
    // The sideways position is saved and put back, so the base scroll only moves rows.
    const int x = horizontalScrollBar()->value();
    QTableView::scrollTo(index, hint);
    horizontalScrollBar()->setValue(x);
}

void FrozenTableView::placeCurrent(const QModelIndex& index) {
    // A current index set with a selection command that is not "Current" also sets the view's anchor.
    placing_ = true;
    // While placing_ is set, selectionCommand answers ClearAndSelect, so held Shift or Ctrl keys
    // neither extend nor toggle the selection.
    setCurrentIndex(index);
    placing_ = false;
}

QItemSelectionModel::SelectionFlags FrozenTableView::selectionCommand(const QModelIndex& index,
                                                                      const QEvent* event) const {
    if (!placing_) return QTableView::selectionCommand(index, event);
    // Adding Rows or Columns to match the selection behaviour selects the whole row or column and
    // replaces any previous selection.
    QItemSelectionModel::SelectionFlags f = QItemSelectionModel::ClearAndSelect;
    if (selectionBehavior() == SelectRows) f |= QItemSelectionModel::Rows;
    if (selectionBehavior() == SelectColumns) f |= QItemSelectionModel::Columns;
    return f;
}
