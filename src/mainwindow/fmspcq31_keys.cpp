#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QShortcut>
#include <QTableView>

#include "compare/comparison.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/frozentableview.h"
#include "platform/widgets/switchtab.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"

// The keys of the grid and of the find box: what the window's own handlers need to see first.
class KeyParts : public QObject {
  public:
    explicit KeyParts(fmSPCQ31& w) : QObject(&w), w_(w) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == w_.fgList) return gridEvent(e);
        if (watched == w_.txtFind) return findEvent(e);
        return false;
    }
    // The find box in the grid's top right corner, over its head.
    void placeFind() {
        QLineEdit* f = w_.txtFind;
        QTableView* v = w_.fgList;
        const int width = std::min(f->sizeHint().width() * 3 / 2, v->width() / 2);
        const int scroll = v->verticalScrollBar()->isVisible() ? v->verticalScrollBar()->width() : 0;
        f->setGeometry(v->width() - v->frameWidth() - scroll - width - 2, v->frameWidth(), width,
                       std::max(f->sizeHint().height(), v->horizontalHeader()->height()));
    }

  private:
    static bool plain(const QKeyEvent* k) { return (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier; }
    // The grid's own keys: handled here before the view, which would select on Space and copy only
    // the current cell on Ctrl+C.
    bool gridEvent(QEvent* e) {
        if (e->type() == QEvent::Resize) {
            if (w_.txtFind) placeFind();
            return false;
        }
        if (e->type() != QEvent::KeyPress && e->type() != QEvent::ShortcutOverride) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const bool mine = k->matches(QKeySequence::Copy) ||
                          (plain(k) && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter ||
                                        k->key() == Qt::Key_Space || k->key() == Qt::Key_Delete));
        if (!mine) return false;
        if (e->type() == QEvent::ShortcutOverride) {
            e->accept();  // comes back as a key press
            return true;
        }
        if (k->isAutoRepeat() && k->key() != Qt::Key_Delete && !k->matches(QKeySequence::Copy)) return true;
        if (k->matches(QKeySequence::Copy))
            w_.fgList_Copy();
        else if (k->key() == Qt::Key_Delete)
            w_.fgList_ClearCurrent();
        else
            w_.fgList_ChooseCurrent();
        return true;
    }
    bool findEvent(QEvent* e) {
        if (e->type() == QEvent::FocusOut) {
            // Gone with the focus, unless a message about it took the focus for a moment.
            if (static_cast<QFocusEvent*>(e)->reason() != Qt::PopupFocusReason &&
                static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason)
                w_.txtFind->hide();
            return false;
        }
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        switch (k->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                w_.findNext(!(k->modifiers() & Qt::ShiftModifier));
                return true;
            case Qt::Key_Escape:
                w_.txtFind->hide();
                w_.fgList->setFocus(Qt::ShortcutFocusReason);
                return true;
            case Qt::Key_Down:
            case Qt::Key_Up:
                w_.findNext(k->key() == Qt::Key_Down);
                return true;
            default:
                return false;
        }
    }

    fmSPCQ31& w_;
};

// The program moves the current cell: its row alone selected, and shift-selection starting there.
void placeCurrent(QTableView* view, const QModelIndex& to) {
    if (auto* frozen = qobject_cast<FrozenTableView*>(view))
        frozen->placeCurrent(to);
    else
        view->selectionModel()->setCurrentIndex(
            to, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

namespace {
// Makes the next item matching the find box (from the current row itself with `withCurrent`) the
// current and only selected row.
bool findItemFrom(fmSPCQ31& w, bool withCurrent, bool forward) {
    const auto* model = qobject_cast<const ComparisonGridModel*>(w.fgList->model());
    if (!model) return false;
    const QModelIndex current = w.fgList->currentIndex();
    const int at = current.isValid() ? model->gridRow(current.row()) : 0;
    const int row = w.comparison().findItem(w.txtFind->text(), withCurrent && at > 0 ? at - 1 : at, forward);
    const int v = model->viewRow(row);
    if (row == 0 || v < 0) return false;
    const QModelIndex to = model->index(v, std::max(0, current.column()));
    placeCurrent(w.fgList, to);
    w.fgList->scrollTo(to);
    return true;
}

QShortcut* shortcut(QWidget* on, std::initializer_list<QKeySequence> keys) {
    auto* s = new QShortcut(on);
    s->setKeys(QList<QKeySequence>(keys));
    s->setContext(Qt::WidgetWithChildrenShortcut);
    return s;
}

// A check box's access key: no room to show it beside the caption, so its tool tip tells it. It
// turns the box over and leaves the focus where it was.
void accessKey(QCheckBox* c, char key) {
    auto* s = new QShortcut(QKeySequence(Qt::ALT | Qt::Key(key)), c->parentWidget());
    s->setContext(Qt::WidgetWithChildrenShortcut);
    QObject::connect(s, &QShortcut::activated, c, [c] {
        if (c->isEnabled()) c->click();
    });
    c->setToolTip(QStringLiteral("Alt+%1").arg(QChar(key)));
}
}  // namespace

void fmSPCQ31::dropKeys() {
    delete keys_;  // a deleted filter leaves the objects it watched
    keys_ = nullptr;
}

void fmSPCQ31::setupKeys() {
    keys_ = new KeyParts(*this);
    fgList->installEventFilter(keys_);
    // Tab leaves the grid; the arrows move between its cells.
    fgList->setTabKeyNavigation(false);
    // The whole row is selected: the cell that Enter would choose is framed (by the grid's delegate).

    // Page 1: the grid first, then its buttons as they stand left to right.
    QWidget* before = cmdAutoSelect->previousInFocusChain();
    QWidget::setTabOrder(before, fgList);
    QWidget* chain[] = {fgList,   cmdAutoSelect, chkDispSupp, cmdPrintA,       chkIncludeSupp,
                        cmdClear, cmdSave,       cmdPrintG,   cmdPriceHistory, cmdExportXlsx};
    for (size_t i = 1; i < std::size(chain); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);

    // Access keys beside the captions: the captions keep their text.
    const std::pair<WrapButton*, char> keys[] = {
        {cmdPrintE, 'E'},        {cmdPrintD, 'D'},        {cmdPrintC, 'C'},     {cmdPrintB, 'B'},
        {cmdPrintF, 'F'},        {cmdExportByStock, 'W'}, {cmdAutoSelect, 'L'}, {cmdPrintA, 'A'},
        {cmdClear, 'R'},         {cmdSave, 'S'},          {cmdPrintG, 'G'},     {cmdPriceHistory, 'H'},
        {cmdRequestSheets, 'Q'}, {cmdImportQuotes, 'M'}};
    for (const auto& [b, key] : keys) b->setAccessKey(QChar(key));
    accessKey(chkDispSupp, 'V');
    accessKey(chkIncludeSupp, 'I');

    QWidget* page = pages[1];
    connect(shortcut(page, {QKeySequence::Undo}), &QShortcut::activated, this, [this] { undoDecision(); });
    connect(
        shortcut(page, {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)}),
        &QShortcut::activated, this, [this] { redoDecision(); });
    connect(shortcut(page, {QKeySequence::Save}), &QShortcut::activated, cmdSave, &QPushButton::click);
    connect(shortcut(page, {QKeySequence::Find}), &QShortcut::activated, this, &fmSPCQ31::fgList_Find);

    txtFind = new QLineEdit(fgList);
    txtFind->setObjectName("txtFind");
    txtFind->setAccessibleName("尋找物料");
    txtFind->setPlaceholderText(QStringLiteral("尋找代號或名稱 (Enter 下一筆)"));
    txtFind->setClearButtonEnabled(true);
    txtFind->installEventFilter(keys_);
    txtFind->hide();
    // Typing finds the first match from the current row on.
    connect(txtFind, &QLineEdit::textEdited, this, [this] { findItemFrom(*this, true, true); });

    // Entering the grid page (a new build) puts the keys on the grid, on the first supplier's price of
    // the first item.
    connect(tabPage, &SwitchTabWidget::switched, this, [this](int, int now) {
        if (now != 1 || fgList->model()->rowCount() == 0) return;
        int col = Comparison::FirstSuppCol;
        while (col < fgList->model()->columnCount() - 1 && fgList->isColumnHidden(col)) ++col;
        placeCurrent(fgList, fgList->model()->index(0, col));
        fgList->setFocus(Qt::TabFocusReason);
    });
}

void fmSPCQ31::fgList_Find() {
    keys_->placeFind();
    txtFind->show();
    txtFind->raise();
    txtFind->setFocus(Qt::ShortcutFocusReason);
    txtFind->selectAll();
}

bool fmSPCQ31::findNext(bool forward) {
    if (findItemFrom(*this, false, forward)) return true;
    if (!txtFind->text().trimmed().isEmpty())
        showStatus(QStringLiteral("找不到「%1」").arg(txtFind->text().trimmed()));
    return false;
}

void fmSPCQ31::fgList_Copy() {
    const auto* model = qobject_cast<const ComparisonGridModel*>(fgList->model());
    if (!model || model->rowCount() == 0) return;
    std::vector<int> rows;
    for (const QModelIndex& i : fgList->selectionModel()->selectedRows())
        rows.push_back(model->gridRow(i.row()));
    if (rows.empty() && fgList->currentIndex().isValid())
        rows.push_back(model->gridRow(fgList->currentIndex().row()));
    std::sort(rows.begin(), rows.end());
    QApplication::clipboard()->setText(comparison().tabSeparated(rows));
    elaMsg->setCaption(QStringLiteral("已複製 %1 項物料").arg(rows.size()));
}
