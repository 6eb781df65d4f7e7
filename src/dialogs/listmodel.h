#pragma once
#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QStringList>
#include <QTableView>
#include <vector>

#include "data/textrows.h"

// The read-only text table behind every pick list. Cells live in one flat vector so that tens of
// thousands of rows load and search quickly; the header texts are the view's column heads.
class PickListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit PickListModel(int columns = 1, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int rows() const { return rows_; }
    int cols() const { return cols_; }
    // Changes the column count and empties the body; existing heads stay where the column stays.
    void setCols(int columns);
    void clearRows();
    QString text(int row, int col) const;
    void setHeader(int col, const QString& text);
    QString header(int col) const;

    // Appends one row per row of `t`. Fields beyond the last column are dropped; missing fields leave
    // their cells empty. Views are told once, after the last row. Returns the number of rows added.
    int appendRows(const TextRows& t);
    void appendRow(const QStringList& cells);

    // First row at or after `from` whose cell in `col` begins with / equals `text`, or -1.
    int findPrefix(int col, const QString& text, int from = 0,
                   Qt::CaseSensitivity cs = Qt::CaseInsensitive) const;
    int findExact(int col, const QString& text, int from = 0) const;

  private:
    int cols_;
    int rows_ = 0;
    std::vector<QString> cells_;
    QStringList heads_;
};

// Search as you type: keys typed within the pause extend the search text, a longer pause starts afresh.
class TypeAhead {
  public:
    static constexpr qint64 restartMs = 2000;
    // The search text once `typed` has arrived at time `nowMs` (any monotonic milliseconds).
    QString add(const QString& typed, qint64 nowMs);
    void reset() { text_.clear(); }

  private:
    QString text_;
    qint64 last_ = 0;
};

// The pick lists' view: whole rows, no editing, search as you type from the top row.
// A click on a data row, Enter or Space asks for a pick; a click on the head or the empty area does not.
class PickListView : public QTableView {
    Q_OBJECT
  public:
    explicit PickListView(QWidget* parent = nullptr);
    void setPickModel(PickListModel* model);
    PickListModel* pickModel() const { return model_; }
    // Current data row, or -1.
    int currentRow() const;
    void setCurrentRow(int row, bool toTop = false);
    void keyboardSearch(const QString& search) override;

  Q_SIGNALS:
    // `row` is the row clicked, or the current row (-1 when there is none) for Enter and Space.
    void pickRequested(int row, bool byClick);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    PickListModel* model_ = nullptr;
    TypeAhead typeAhead_;
    QElapsedTimer clock_;
};

class QDialog;
// A pick window's frame: a dialog with a title and a close button only, kept out of the task bar.
void preparePickWindow(QDialog* window);
