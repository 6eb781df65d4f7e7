#pragma once
#include <QTableView>

// A table view whose first columns stay in place while the rest scroll sideways: a second view
// over the same model and selection lies on top of the frozen columns. The mouse on the frozen part
// is handled by the main view, so both parts share one current cell and one selection anchor
// (shift-click and shift-arrows extend from wherever the last plain click was). Head clicks never
// sort; they are reported as headClicked(column) from either view.
class FrozenTableView : public QTableView {
    Q_OBJECT
  public:
    explicit FrozenTableView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    void setFrozenColumnCount(int n);
    int frozenColumnCount() const { return frozen_n_; }
    QTableView* frozenView() const { return frozen_; }

    // Hides or shows a column in both views.
    void setColumnHiddenBoth(int column, bool hide);
    // Sets a column's width in both views.
    void setColumnWidthBoth(int column, int width);
    // Look shared by both views.
    void setFontBoth(const QFont& f);
    void setStyleSheetBoth(const QString& css);
    void setRowHeight(int pixels);
    // The program moves the current cell (a find, a new grid): that row becomes the selection and the
    // anchor of shift-selection moves with it, as a plain click would, whatever keys are held.
    void placeCurrent(const QModelIndex& index);

  Q_SIGNALS:
    void headClicked(int column);

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    void updateGeometries() override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event = nullptr) const override;

  private:
    void syncColumns();
    void updateFrozenGeometry();
    int frozenWidth() const;
    // A point of the frozen part's viewport as the main viewport places the same cell.
    QPoint toMainViewport(const QPoint& frozenPos) const;

    QTableView* frozen_;
    int frozen_n_ = 0;
    bool placing_ = false;
};
