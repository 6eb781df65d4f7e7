#pragma once
#include <QHash>
#include <QString>
#include <array>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "compare/saveplan.h"
#include "data/awardlog.h"
#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/locking.h"
#include "platform/bigarray.h"

// Which supplier owns which grid column (the suite's fgSupp).
struct SupplierColumn {
    QString code;
    QString name;    // the column head
    QString listNo;  // the grid column as text
};

// One quotation placed in the grid, in query order (a row of the suite's fgPOData). Its item and
// supplier are its row's and its column's (Comparison::stkNoOf, suppNoOf, suppNameOf): a large
// period has hundreds of thousands of these.
struct Quotation {
    int row = 0;
    int col = 0;
    double rno = 0;
    QString price;
    // The current decision: "Y" on the quotation whose price its cell shows (with a department given)
    // or on every quotation of the chosen cell (without one: the save picks one per department), ""
    // on the rest of the row.
    QString bestBuyEdit;
    // The flag the database holds as far as this grid knows: as read (upper case), then as this grid
    // saved it.
    QString bestBuyStored;
    bool priced = true;  // false for a missing (NULL) price: shown as 0, never the lowest
    // Its terms: the remark (an index into Comparison's remarks, -1 for none) and PONum (NaN for NULL).
    int remark = -1;
    double poNum = std::numeric_limits<double>::quiet_NaN();
    QString position() const;
};

// The one rule of "the lowest price": a price is the row's lowest when no real price of the row is
// below it, so a tie at the lowest is the lowest. The cues, 自動決價, the reasons and report G use it.
inline bool isLowestPrice(double price, double lowest) {
    return !(price > lowest);
}

// The save refused: another user changed the decisions of `items` rows since the grid was read.
class SaveConflict : public AppError {
  public:
    static constexpr long kNumber = 3219;
    explicit SaveConflict(int items);
    // The grid rows another user changed.
    explicit SaveConflict(std::vector<int> rows);
    int items() const { return items_; }
    const std::vector<int>& rows() const { return rows_; }

  private:
    int items_;
    std::vector<int> rows_;
};

// The save refused: `items` awards that are not the lowest real price have no reason, and the site
// requires one.
class ReasonMissing : public AppError {
  public:
    static constexpr long kNumber = 3220;
    explicit ReasonMissing(int items);
    int items() const { return items_; }

  private:
    int items_;
};

// A step of the build that failed and was passed over: the name the error log gives it, and the error.
struct StepFailure {
    QString proc;
    AppError error;
};

// The cell key of a grid cell: "000012-005" for row 12, column 5.
QString cellKey(int row, int col);

// The comparison grid and its working tables: items by row, suppliers by column, the quotations
// behind the cells and the decision. Row 0 is the head row; columns 0-3 describe the item, then one
// column per supplier, then the winner column. Cells are kept per row and only where a price was
// placed, so memory follows the quotations, not rows x columns.
class Comparison {
  public:
    enum ItemCol { ColCode = 0, ColName = 1, ColUnit = 2, ColSpec = 3, FirstSuppCol = 4 };
    // Called now and then in long loops: done so far, and the total when known (0 otherwise).
    using Progress = std::function<void(qint64 done, qint64 total)>;
    // Messages for the status line.
    using Status = std::function<void(const QString& msg)>;

    explicit Comparison(DataContext& ctx);

    void setProgress(Progress p) { progress_ = std::move(p); }
    void setStatus(Status s) { status_ = std::move(s); }
    // Told, after each change the buyer or another buyer makes to the decisions (the chosen cells,
    // the winners, the reasons, the marks of other buyers' changes), of the grid rows it changed, in
    // grid order. A build is no such change: it lays out a new grid.
    using DecisionsChanged = std::function<void(const std::vector<int>& rows)>;
    void setDecisionsListener(DecisionsChanged f) { decisionsChanged_ = std::move(f); }

    // ---- the grid as shown ----
    int rows() const { return int(items_.size()) + 1; }
    int cols() const { return int(cols_.size()); }
    QString text(int row, int col) const;
    QString head(int col) const { return cols_.at(col).head; }
    bool rowHidden(int row) const { return row > 0 && items_.at(row - 1).hidden; }
    // The grid row of an item code as the database matches it, 0 when the grid has no such item.
    int rowOfCode(const QString& code) const;
    bool colHidden(int col) const { return cols_.at(col).hidden; }
    bool rightAligned(int col) const { return col >= FirstSuppCol && col <= lastSupplierCol_; }
    bool isWinnerCol(int col) const { return col == winnerCol_ && winnerCol_ > 0; }
    // The winner cell names a supplier that is not in the grid (a grid of entered suppliers).
    bool winnerOutside(int row) const;
    // What marks such a winner after its name.
    static QString outsideMark() { return QStringLiteral("(表外)"); }

    // The suppliers entered in the criteria; the last supplier column; the winner column (0 before a build).
    int enteredSuppliers() const { return enteredSuppliers_; }
    int lastSupplierCol() const { return lastSupplierCol_; }
    int winnerCol() const { return winnerCol_; }
    const std::vector<SupplierColumn>& supplierColumns() const { return supp_; }
    const BigArray<Quotation>& quotations() const { return quotes_; }
    // A quotation's item code (its row's), supplier code and supplier name (its column's; the code as
    // read and no name when its supplier could not be looked up).
    QString stkNoOf(const Quotation& q) const;
    QString suppNoOf(const Quotation& q) const;
    QString suppNameOf(const Quotation& q) const;

    // The criteria of the last build.
    const CriteriaValue& criteria() const { return criteria_; }
    // The steps that failed since the last build began, in order: the build goes on past each as far
    // as it can, and the caller logs and shows them.
    const std::vector<StepFailure>& failures() const { return failures_; }

    // ---- the build ----
    // The whole build after the dates were checked. Returns true when the criteria found nothing to
    // lay out (no quotation, no item), or when reading the items or the quotations failed: then the
    // grid is empty, failures() holds the fault and the status line got its text, never one that
    // would describe an empty result.
    bool build(const CriteriaValue& c, bool showAllSuppliers);
    // The fault that ended the last build's reading, if one did.
    const AppError* readFault() const;

    // Empties supplierColumns and quotations down to their heads.
    void clearWorkingTables();
    // Back to the item heads alone: no rows, no supplier columns, nothing to decide or save.
    void clearGrid();
    // The steps of the build: the entered suppliers' columns; the quotations of the entered suppliers
    // (supplier-led) or the items and every quotation of the period (item-led); the columns; the cells.
    void addSupplierColumns(const CriteriaValue& c);
    bool readSupplierLed(const CriteriaValue& c);
    enum class ItemLed { Read, NoItems, NoQuotations };
    ItemLed readItemLed(const CriteriaValue& c);
    int addQuotation(int row, double rno, const QString& suppNo, const QString& price, const QString& bestBuy,
                     bool priced = true, const QString& remark = QString(),
                     const QVariant& poNum = QVariant());
    // The supplier and winner columns.
    bool setColumns();
    void fill();
    // "顯示所有的廠商": shows or hides the quoted columns after the entered suppliers.
    void showOtherSuppliers(bool show);

    // The last build placed quotations in the grid: there is something to decide and to save.
    bool built() const { return built_; }

    // ---- the decision ----
    // The row number (RNo) of the quotation a cell shows and a decision marks, -1 for a cell without one.
    double rowNumber(int row, int col) const;
    // The supplier column the decision of a row names, 0 for none (or a supplier outside the grid).
    int chosenCol(int row) const;
    void setBestBuy(int row, int chosenCol);
    // Head click on column `col` for the rows `selected` answers true for. False: not a supplier column.
    bool chooseColumn(int col, const std::function<bool(int row)>& selected);
    // Lowest price per shown row, leftmost column on ties, hidden columns included; a missing price
    // takes no part. `keepDecided`: rows that already have a winner keep it.
    void autoSelect(bool keepDecided = false);
    // Whether the row's winner stands at the row's lowest real price (hidden columns included); false
    // without a winner among the columns.
    bool chosenAtLowest(int row) const;
    // The shown rows that have a winner which the lowest price would replace: a winner tied at the
    // lowest stays.
    int decisionsAutoWouldReplace() const;
    // Takes the decision off the selected shown rows.
    void clearRows(const std::function<bool(int row)>& selected);
    // Some decision differs from what the database holds (read at the build or written by a save).
    bool hasUnsavedDecisions() const { return changedQuotations() > 0; }
    // The quotations (and winners outside the grid) a save would write.
    int changedQuotations() const;
    // Puts every decision and winner cell back to what the database holds.
    void discardDecisions();

    // ---- who decides, and why ----
    // The user the award log names.
    void setUser(const QString& userId) { user_ = userId; }
    // Every change the saves write is logged as made this way (spcq31-decide: Tool) instead of the way
    // each row was decided (by hand, 自動決價, 清除設定).
    void setLoggedAs(std::optional<awardlog::How> how) { loggedAs_ = how; }
    // Off only to measure what the log costs (bench/): the program and its tools always log.
    void setLogAwards(bool on) { logAwards_ = on; }
    // The row's decision names a supplier whose price is not the row's lowest real price (a price the
    // database holds, 0 included; the supplier columns, hidden ones included), while the row has one.
    bool notLowestReal(int row) const;
    // The rows a save would write with such a winner, in grid order; `withoutReason`: only those that
    // have no reason yet.
    std::vector<int> rowsNeedingReason(bool withoutReason = false) const;
    // The reason (a text of the site's list) and the free note the log keeps with a row's next save.
    void setReason(int row, const QString& reason, const QString& note = QString());
    // Several at once, one change to the listener.
    struct RowReason {
        int row;
        QString reason, note;
    };
    void setReasons(const std::vector<RowReason>& reasons);
    QString reason(int row) const;
    QString note(int row) const;

    // ---- undo ----
    // The decisions made since the last build or save (head clicks, keys, 自動決價, 清除設定) can be
    // taken back and made again, one action at a time. An action that changed nothing is no step.
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    // Steps back (forward) one action; answers the first grid row it changed, 0 when there was none.
    int undo();
    int redo();

    // ---- find and copy ----
    // The first shown row after `after` (going round, `after` itself last) whose code or name
    // contains `part`, letter case aside; `forward` false looks upwards. 0 when no row matches.
    int findItem(const QString& part, int after, bool forward = true) const;
    // The grid rows `rows` under the heads, shown columns only, as tab-separated lines that a
    // spreadsheet pastes as a table; a cell holding a tab, a line break or a quote is quoted.
    QString tabSeparated(const std::vector<int>& rows) const;

    // ---- the save ----
    struct SaveResult {
        int items = 0;   // rows whose decision was written
        int rows = 0;    // quotation rows whose flag changed
        int logged = 0;  // award log records appended
    };
    // Writes the decision of every changed row in one transaction, for the period and department the
    // grid was built from, leaving one winner per item and department there: the chosen supplier's
    // quotation (without a department, its latest in each department) is "Y", every other quotation
    // of the item that holds a flag becomes "". Refuses with SaveConflict (writing nothing) when
    // another user changed a decision of those items since the grid was read; a deadlock is tried
    // once more; any other failure throws and changes nothing. Afterwards the grid holds what the
    // database holds for every quotation of those items. Each change of a winner in a department is
    // appended to the award log in the same transaction. Refuses with ReasonMissing (writing nothing)
    // when the site requires reasons and a row of rowsNeedingReason has none. `waiting` is told while
    // another user's lock is waited for.
    SaveResult save(DbConnection& db, const locking::Waiting& waiting = {});

    // ---- another buyer's changes ----
    // After a refused save (SaveConflict::rows): those rows take what the database holds now, their
    // unsaved decisions dropped, each marked with who last changed its award and when (the award
    // log); every other row keeps its decision. False, changing nothing, when the database holds a
    // quotation of those items the grid does not know, or lacks one it shows: the grid must be built
    // again.
    bool reloadRows(DbConnection& db, const std::vector<int>& rows);
    // "U02 2026/12/13 17:40:01" for a row reloadRows took from another user; "" otherwise.
    QString changedBy(int row) const;
    // Marks the rows whose award another user changed since the build (or the last look), from the
    // award log, without reloading them; their next save is refused until they are. Answers the
    // status line's words ("U02 已變更 3 項決標資料"), "" when nothing new.
    QString markChangedElsewhere(DbConnection& db);
    // Other users' imports of suppliers' answers into the grid's period (and department) since the
    // build or the last look: the status line's words ("U02 已匯入 3 項報價,重新查詢後顯示"), "" when
    // none. The grid shows the new prices after a new build.
    QString importedElsewhere(DbConnection& db);
    // "U02 2026/12/13 17:40:01" for a row another user changed and this grid has not reloaded.
    QString pendingChange(int row) const;
    // The rows so marked, in grid order; `exceptUnsaved`: without those holding a decision of this
    // grid not saved yet (a reload would drop it).
    std::vector<int> rowsChangedElsewhere(bool exceptUnsaved = false) const;

    // A cell that holds a price.
    // Of several quotations of one supplier and item the cell shows the one that counts, as the
    // reports do: a decided one over an undecided one, then the greater row number.
    struct Cell {
        int col;
        int quote;     // the quotation the cell shows and a decision marks
        bool blank;    // no price to compare: the shown text is blank or the price is missing
        double value;  // the numeric value of the shown text
    };
    // The priced cells of grid row `row` (1 and on), in column order.
    const std::vector<Cell>& cellsOf(int row) const { return items_.at(row - 1).cells; }

    // ---- the terms of a quotation ----
    // The remark (trimmed, "" for none) and PONum of the quotation a cell shows; PONum is invalid
    // when not given or for a cell without a quotation.
    QString remark(int row, int col) const;
    QVariant poNum(int row, int col) const;
    // The cell's remark is not the one the row's other priced cells mostly have: a tax-included price
    // beside tax-excluded ones. When no remark is the most common, every cell of a row whose remarks
    // differ counts.
    bool remarkDiffers(int row, int col) const;
    // The terms as a price cell's tooltip tells them ("" when the quotation has none).
    QString termsText(int row, int col) const;

  private:
    struct Item {
        QString code, name, unit, spec;
        std::vector<Cell> cells;      // ordered by column
        bool hidden = false;          // no quotation placed in the row
        int outside = -1;             // the first of the row's winners outside the grid (outside_), or -1
        bool outsideCleared = false;  // the decision takes those winners off
        awardlog::How how = awardlog::How::Hand;  // how the decision was last made
        QString reason, note;                     // why, for the log
        QString changedBy;                        // who changed it from elsewhere, and when
        QString pendingBy;                        // the same, not reloaded yet
    };
    // A decided quotation of a supplier the grid does not show.
    struct OutsideWinner {
        int row;
        qint64 rno;
        QString suppNo, name;
    };
    struct Column {
        QString head;
        bool hidden = false;
        bool quoted = false;
    };

    const Cell* cell(int row, int col) const;
    // The column the automatic decision takes in a row, 0 when no price can be compared.
    int lowestCol(int row) const;
    void placePrice(int row, int col, int quote);
    void clearRowsToHead();
    void clearQuotations();
    // The quotations of grid row `row` (1 and on), as indexes into quotes_.
    std::pair<const int*, const int*> quotesOf(int row) const {
        if (size_t(row) + 1 >= rowStart_.size()) return {nullptr, nullptr};  // not filled
        return {rowQuotes_.data() + rowStart_[size_t(row)], rowQuotes_.data() + rowStart_[size_t(row) + 1]};
    }
    bool rowChanged(int row) const;
    // The changed rows as the save plans them.
    std::vector<saveplan::Row> planRows(const std::vector<int>& changedRows) const;
    // The decision of one row as an undo step keeps it.
    struct RowDecision {
        int row = 0;
        std::vector<QString> edits;  // bestBuyEdit of the row's quotations, in quotesOf order
        bool outsideCleared = false;
        // How the row's decision was made: the log of the next save says it. A step that changes only
        // this changes nothing the buyer sees, so it is no step of its own.
        awardlog::How how = awardlog::How::Hand;
        bool sameDecision(const RowDecision& o) const {
            return row == o.row && edits == o.edits && outsideCleared == o.outsideCleared;
        }
    };
    struct DecisionStep {
        std::vector<RowDecision> before, after;
    };
    RowDecision decisionOf(int row) const;
    void restore(const RowDecision& d);
    // Closes an action: `before` holds the rows it may have changed as they were.
    void record(std::vector<RowDecision>&& before);
    int replay(std::vector<DecisionStep>& from, std::vector<DecisionStep>& to, bool back);
    void forgetHistory();
    // The winner cell's text as the decision stands: the chosen column's head, or the winner outside
    // the grid with outsideMark; derived, never kept.
    QString winnerText(int row) const;
    // The row has a winner, in the grid or outside it.
    bool decided(int row) const;
    void readOutsideWinners(const CriteriaValue& c);
    void forgetSuppliers();
    void pulse(qint64 done, qint64 total = 0);
    void say(const QString& msg) const;
    // Notes the exception being handled (or `e`) as a failure of step `proc`.
    void noteFailure(const QString& proc, std::exception_ptr e = std::current_exception());
    // The rows of an item-led grid, in code order, the row of each code key, and every supplier's
    // short name by code key.
    struct ItemList {
        BigArray<Item> items;
        QHash<QString, int> rowOf;
        std::optional<QHash<QString, QString>> suppNames;  // none when they could not be read
    };
    // `tick` is told of each item read.
    static ItemList readItemList(DbConnection& db, const DataContext& ctx, const CriteriaValue& c,
                                 const std::function<void(qint64 done)>& tick);
    // Item fields for the codes of the new rows, read with one query per batch of codes.
    void fillItemFields(std::vector<int>& rowsToFill);

    // Tells the listener of `rows` (any order, repeats allowed).
    void announce(std::vector<int> rows) const;

    DataContext& ctx_;
    CriteriaValue criteria_;
    Progress progress_;
    Status status_;
    DecisionsChanged decisionsChanged_;

    BigArray<Item> items_;
    QHash<QString, int> itemRow_;  // item code key -> grid row
    std::vector<Column> cols_;
    std::vector<SupplierColumn> supp_;
    QHash<QString, int> suppIndex_;  // supplier code key -> supplierColumns index
    QString lastSuppText_;           // the supplier code of the last quotation added, as read
    int lastSuppIdx_ = -1;
    // Supplier code key -> short name of every supplier, read ahead of an item-led build's quotations.
    std::optional<QHash<QString, QString>> suppNamesRead_;
    BigArray<Quotation> quotes_;
    std::vector<int> rowStart_, rowQuotes_;  // the quotations of each row, by row (built by fill)
    std::vector<OutsideWinner> outside_;     // by row
    bool built_ = false;
    // The failures_ entry of the read that failed, or -1.
    int readFailed_ = -1;
    QHash<int, QString> unplacedSupp_;  // quotes_ index -> supplier code, for those in no column
    // Every remark text once: the quotations hold an index (a period repeats a few terms many times).
    std::vector<QString> remarks_;
    QHash<QString, int> remarkIndex_;
    std::vector<StepFailure> failures_;
    QString user_;
    std::optional<awardlog::How> loggedAs_;
    bool logAwards_ = true;
    qint64 logSeen_ = -1;     // the award log's last record the grid knows of; -1 unknown
    qint64 importSeen_ = -1;  // the import record's last record the grid knows of; -1 unknown
    std::vector<DecisionStep> undo_, redo_;
    int enteredSuppliers_ = 0;
    int lastSupplierCol_ = 0;
    int winnerCol_ = 0;
};
