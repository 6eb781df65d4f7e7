#pragma once
#include <QDate>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "dialogs/statusline.h"
#include "platform/twips.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTableView;
class ClickLabel;
class ElasticPanel;
class SwitchTabWidget;
class WrapButton;
struct Globals;
namespace quotes {
struct Columns;
class QuoteIntake;
}  // namespace quotes

// The whole next month after `today`: its first and its last day.
std::pair<QDate, QDate> defaultPeriod(const QDate& today);

// The program moves the grid's current cell to `to`: that row alone selected, and the anchor of
// shift-selection with it (a find, a new grid, a jump to the rows not at the lowest price).
void placeCurrent(QTableView* view, const class QModelIndex& to);

// The back colour of the buttons on both pages; the window's parts share it.
inline const QColor kButtonBack = bgr(0x00C0FFE0);

// The program's working window "供應商比價作業": criteria (page 0), the comparison grid (page 1)
// and the hidden working tables (page 2). Object names are the control names.
class fmSPCQ31 : public QWidget {
    Q_OBJECT
  public:
    explicit fmSPCQ31(Globals& g, QWidget* parent = nullptr);
    ~fmSPCQ31() override;

    // Shows `msg` on the status line (flood, two beeps, short pause).
    void showStatus(const QString& msg);
    // Shows a message about a state that `holds` tests; reviewStatus takes it away once the state ended.
    void showStatusWhile(const QString& msg, std::function<bool()> holds);
    // Called where a state may have ended: a field accepted, a decision made.
    void reviewStatus();
    Globals& globals() const { return g_; }

    // Where "today" comes from (the header date and the default period) and how the program ends
    // after the exit question; both replaceable so the window can be driven on its own.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    std::function<void()> endProgram;
    // The file 匯出Excel writes to (empty: cancelled); a save dialog when not set.
    std::function<QString(const QString& defaultName)> chooseXlsxFile;
    // Before a save, the reasons for the awards that are not the lowest price (false: the save does
    // not go on); the 決標原因 window when not set.
    std::function<bool(class ReasonSheet& sheet)> askReasons;
    // Quotations in (fmspcq31_quotes.cpp): the folder of the request sheets, the answers to read, the
    // columns of an answer that is not a request sheet (false: cancelled) and the rows shown before
    // they are written (true: 確定匯入); dialogs when not set.
    std::function<QString()> chooseRequestFolder;
    std::function<QStringList()> chooseAnswerFiles;
    std::function<bool(const QString& suppNo, quotes::Columns& columns)> askColumns;
    std::function<bool(const quotes::QuoteIntake& intake)> confirmImport;

    // Header strip.
    ElasticPanel* elaHead = nullptr;
    std::array<QLabel*, 3> lblHead{};

    // Status strip.
    ElasticPanel* elaSBar = nullptr;
    QLabel* lblMode = nullptr;
    ElasticPanel* elaMsg = nullptr;
    QLabel* lblStatus = nullptr;
    WrapButton* cmdExit = nullptr;

    // Pages.
    SwitchTabWidget* tabPage = nullptr;
    std::array<QWidget*, 3> pages{};

    // Page 0: criteria.
    QWidget* vsElastic4 = nullptr;
    QLineEdit* txtPODateB = nullptr;
    QLineEdit* txtPODateE = nullptr;
    QLineEdit* txtDeptNo = nullptr;
    QLineEdit* txtDeptName = nullptr;
    QLineEdit* txtSTKNoB = nullptr;
    QLineEdit* txtStkNameB = nullptr;
    QLineEdit* txtSTKNoE = nullptr;
    QLineEdit* txtStkNameE = nullptr;
    QLineEdit* txtLType = nullptr;
    ClickLabel* lblLType = nullptr;
    std::array<QLabel*, 5> lblSupp{};
    std::array<QLineEdit*, 5> txtSuppNo{};
    std::array<QLineEdit*, 5> txtSuppName{};
    QLineEdit* txtStockNo = nullptr;
    WrapButton* cmdPrintE = nullptr;
    WrapButton* cmdPrintD = nullptr;
    WrapButton* cmdPrintC = nullptr;
    WrapButton* cmdPrintB = nullptr;
    WrapButton* cmdPrintF = nullptr;
    WrapButton* cmdExportByStock = nullptr;
    WrapButton* cmdRequestSheets = nullptr;  // 詢價單
    WrapButton* cmdImportQuotes = nullptr;   // 匯入報價

    // Page 1: comparison grid and decision.
    QTableView* fgList = nullptr;
    WrapButton* cmdAutoSelect = nullptr;
    QCheckBox* chkDispSupp = nullptr;
    WrapButton* cmdPrintA = nullptr;
    QCheckBox* chkIncludeSupp = nullptr;
    WrapButton* cmdClear = nullptr;
    WrapButton* cmdSave = nullptr;

    // Page 1: decision support (fmspcq31_decision.cpp): the summary line under the grid, report G
    // and the price history of the current row (also F9).
    QWidget* elaDecision = nullptr;
    QLabel* lblDecided = nullptr;
    ClickLabel* lblNotLowest = nullptr;
    QLabel* lblOfMean = nullptr;
    QLabel* lblChange = nullptr;
    // Report G's totals for the decisions as they stand; a click opens report G.
    ClickLabel* lblSavings = nullptr;
    WrapButton* cmdPrintG = nullptr;
    WrapButton* cmdPriceHistory = nullptr;
    WrapButton* cmdExportXlsx = nullptr;
    const class DecisionSupport& decisionSupport() const;
    // The grid's data as built and decided.
    const class Comparison& comparison() const;
    // The grid's column widths in twips as last sized to their contents.
    const std::vector<int>& columnWidths() const;
    // Selects the rows whose decision is not the lowest price.
    void lblNotLowest_Click();
    void cmdPrintG_Click();
    void cmdPriceHistory_Click();
    // The grid with its cues as a spreadsheet.
    void cmdExportXlsx_Click();

    // Event handlers of the window itself.
    void cmdExit_Click();
    void chkIncludeSupp_Click();
    void elaMsg_Click();
    void lblLType_Click();
    void txtStockNo_Change();

    // ---- criteria (fmspcq31_criteria.cpp) ----
    // Field keys, pick lists and the checks run when a field is left; called at the end of construction.
    void setupCriteria();
    // Both dates given; otherwise the status line says which is missing.
    bool DataCheck();
    // Before the grid is read: when the period or the item range is reversed, says so and answers the
    // field to correct; nullptr when the criteria can match.
    QLineEdit* criteriaCanMatch();
    // The criteria used last (a grid built, a report made) are kept for this user; the next start
    // fills them in, with the coming month as the period.
    void rememberCriteria();
    void offerLastCriteria();

    // ---- grid (fmspcq31_grid.cpp) ----
    void setupGrid();
    // Initialisation step 3: the working tables with their heads.
    void initWorkingTables();
    // Runs before another page comes to the front; returns true to stay on the old page.
    bool tabPage_Switch(int oldPage, int newPage);
    void chkDispSupp_Click();
    void cmdAutoSelect_Click();
    void cmdClear_Click();
    void cmdSave_Click();
    // Before a save: the reasons for awards that are not the lowest price, asked in one window. False
    // when the save must not go on.
    bool giveReasons();
    // On PostgreSQL, a connection of its own that hears of other saves and exports as they commit.
    void watchOtherBuyers();

    // ---- keys (fmspcq31_keys.cpp; the decision by key in fmspcq31_grid.cpp) ----
    // Enter or Space on a supplier's price cell: that supplier for the selected rows (the current row
    // when none is selected), as a click on its head.
    void fgList_ChooseCurrent();
    // Delete: 清除設定 for the selected rows, or the current row.
    void fgList_ClearCurrent();
    // Ctrl+Z (back) and Ctrl+Y: one decision back or forward; false when there was none.
    bool undoDecision(bool back = true);
    bool redoDecision() { return undoDecision(false); }
    // Ctrl+F: the find box over the grid; Enter in it moves to the next matching item.
    void fgList_Find();
    QLineEdit* txtFind = nullptr;
    // Makes the next (previous) item matching the find box's text the current row; false when none.
    bool findNext(bool forward = true);
    // Ctrl+C: the selected rows (the current row when none) with their heads, tab-separated.
    void fgList_Copy();

    // The criteria fields as typed, and parsed: what the grid build, the reports and the export use.
    struct CriteriaFields fields() const;
    struct CriteriaValue criteria() const;

    // Before an action that reads or writes the database: true when the connection answers (opened
    // again once if it had gone away); otherwise the user is told and the action does not start.
    bool connectionReady();
    // Keeps the status line and the screen current while another user's lock is waited for.
    std::function<void(int seconds)> lockWaiting();
    // Shows a failure of a database action: the plain text for a lock time-out or a lost connection,
    // the error-log box for the rest.
    void showDbFailure(const QString& proc);

    // ---- export (fmspcq31_export.cpp) ----
    void cmdExportByStock_Click();
    void cmdRequestSheets_Click();
    void cmdImportQuotes_Click();

    // The message dialog "訊息視窗" with its one button.
    void acknowledge(const QString& msg);

    // ---- reports (fmspcq31_reports.cpp) ----
    void cmdPrintA_Click();
    void cmdPrintB_Click();
    void cmdPrintC_Click();
    void cmdPrintD_Click();
    void cmdPrintE_Click();
    void cmdPrintF_Click();

    // Other buyers' changes of the grid's awards since it was built, from the award log: the rows
    // marked and the status line told ("U02 已變更 3 項決標資料"); nothing is reloaded. Runs when the
    // window is activated and, on PostgreSQL, when another save or export of the period commits.
    void checkOtherBuyers();
    // Offers to reload the rows other buyers changed, once after they were marked, when no other
    // window of the program is in front.
    void offerReload();
    // "U01 於 2026/12/14 05:01:02 變更了 A00006、A00009": who changed which of `rows` and when.
    QString changesText(const std::vector<int>& rows) const;
    // Takes what the database holds into `rows` and into every row another buyer changed that holds
    // no unsaved choice of this buyer; every other choice stays. False when the grid must be built
    // again (the user is told).
    bool reloadChangedRows(std::vector<int> rows);
    // Before report A or G prints the grid: other buyers' changes looked for, their reload offered;
    // answers the notice the page carries ("" when the grid is what the database holds), nothing when
    // the buyer cancelled the report.
    std::optional<QString> gridReportNotice();

  protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

  private:
    void buildHeader();
    void buildStatusBar();
    void buildPages();
    void buildCriteriaPage(QWidget* page);
    void buildGridPage(QWidget* page);
    void connectHandlers();
    void formLoad();
    void initForm();
    void layOut();
    void layOutCriteriaPanel();

    Globals& g_;
    bool loaded_ = false;
    StatusMessage status_;
    class WindowPlaceKeeper* place_ = nullptr;

    // criteria: private members of fmspcq31_criteria.cpp
    // Key handling, pick windows and the checks run when a criteria field is left.
    class CriteriaEntry* criteria_ = nullptr;

    // grid: private members of fmspcq31_grid.cpp
    // The comparison model with its table for the view and the progress shown while it works.
    class GridParts* grid_ = nullptr;
    // The grid as last built (report A prints it).
    // A click on a column head of fgList: the decision, never a sort.
    void fgList_BeforeSort(int col);
    // 清除設定 for the rows `sel` answers for (by grid row); `proc` names a failure in the log.
    void clearDecisions(const std::vector<char>& sel, const char* proc);
    // Keys, shortcuts, access keys and the tab order.
    void setupKeys();
    // Before the window's parts go: the key filter must not see their last events.
    void dropKeys();
    friend class KeyParts;
    class KeyParts* keys_ = nullptr;
    // With decisions not saved yet, asks whether to give them up: true when there are none, on "是", and
    // on "存檔" once the save went through.
    bool mayDropDecisions();
    // After a build that placed no quotation: the head row alone and "沒有報價資料".
    void showEmptyResult();

    // decision support: private members of fmspcq31_decision.cpp
    void setupDecisionSupport();
    void gridReset();
    // Starts reading the cues' previous-period prices for a grid about to be built from `c`.
    void readCuesBeside(const CriteriaValue& c);
    void decisionsChanged();
    void showSummary();
    class DecisionParts* decision_ = nullptr;

    // export: private members of fmspcq31_export.cpp

    // reports: private members of fmspcq31_reports.cpp
    // Progress on the status line through `busy`; with `disableWindow` the window is made busy when the
    // long part begins.
    struct ReportHooks reportHooks(class BusyWindow& busy, bool disableWindow);
    // Reports C to F: status line, date check, the report, the preview, the window enabled again.
    void runListingReport(const QString& letter);
};
