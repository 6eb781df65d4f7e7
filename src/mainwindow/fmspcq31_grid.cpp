#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QSqlDriver>
#include <QTimer>
#include <map>
#include <memory>

#include "compare/columnsizing.h"
#include "compare/comparison.h"
#include "compare/reasonsheet.h"
#include "data/awardlog.h"
#include "data/awardreasons.h"
#include "data/conversions.h"
#include "dialogs/choicebox.h"
#include "mainwindow/busy.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/frmawardreason.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/frozentableview.h"
#include "platform/widgets/msgbox.h"
#include "platform/widgets/switchtab.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

namespace {
constexpr unsigned kGridBack = 0x00FFCFF0;
constexpr unsigned kFixedBack = 0x00E0E0E0;
constexpr unsigned kSelectedBack = 0x0000FF00;
constexpr unsigned kSelectedText = 0x00800000;
constexpr unsigned kGridLines = 0x00FF0000;
}  // namespace

// Everything the grid page keeps besides its widgets.
class GridParts : public QObject {
  public:
    GridParts(fmSPCQ31& w, Globals& g)
        : QObject(&w),
          cmp(g),
          model(new ComparisonGridModel(cmp, this)),
          widths(layoutFont(QStringLiteral("新細明體"), 12)) {
        // Whoever changes a decision, the grid says which rows changed and the view follows.
        cmp.setDecisionsListener([m = model](const std::vector<int>& rows) { m->decisionsChanged(rows); });
    }

    Comparison cmp;
    ComparisonGridModel* model;
    FrozenTableView* view = nullptr;
    TextWidthCache widths;
    // Each column's width in twips: sized to its head and the texts of the rows shown whenever a build
    // lays out a grid; a column that stays keeps its width otherwise.
    std::vector<int> widthTwips;
    // The step under way, where the model's progress shows.
    BusyWindow* busy = nullptr;
    // The connection that listens for other buyers' saves (PostgreSQL).
    std::unique_ptr<DbConnection> watch;
    // Where nothing listens, the award log is looked at every few seconds while the grid is shown.
    QTimer* poll = nullptr;
    // Other buyers' changes were marked and their reload not offered yet; an offer is on the screen.
    bool offerDue = false, offering = false;
};

namespace {
// A long step of the grid page: the window busy, the model's progress on its status line.
class GridBusy : public BusyWindow {
  public:
    GridBusy(fmSPCQ31& w, GridParts& parts) : BusyWindow(w, *w.elaMsg), parts_(parts) { parts_.busy = this; }
    ~GridBusy() { parts_.busy = nullptr; }

  private:
    GridParts& parts_;
};

// Shown columns and their widths as the model has them now.
void applyColumns(GridParts& p) {
    const Comparison& cmp = p.cmp;
    for (int c = 0; c < cmp.cols(); ++c) {
        p.view->setColumnWidthBoth(c, tw(p.widthTwips[size_t(c)]));
        p.view->setColumnHiddenBoth(c, cmp.colHidden(c));
    }
}

void sizeColumns(GridParts& p) {
    if (p.cmp.built())
        p.widthTwips = contentWidths(p.cmp, [&p](const QString& s) { return p.widths.cellTwips(s); });
    p.widthTwips.resize(size_t(p.cmp.cols()), 0);
}

void showBuild(GridParts& p) {
    p.model->reload();
    sizeColumns(p);
    applyColumns(p);
}

// What the status line says after a build: items shown and supplier columns.
QString gridResultText(const Comparison& cmp, int items) {
    const int suppliers = std::max(0, cmp.lastSupplierCol() - Comparison::FirstSuppCol + 1);
    return QString("比價資料: %1 項物料, %2 家廠商").arg(items).arg(suppliers);
}

// Per grid row: whether the view has it selected.
std::vector<char> selectedRows(const GridParts& p) {
    std::vector<char> sel(size_t(p.cmp.rows()), 0);
    for (const QItemSelectionRange& r : p.view->selectionModel()->selection())
        for (int v = r.top(); v <= r.bottom(); ++v) {
            const int row = p.model->gridRow(v);
            if (row > 0 && row < int(sel.size())) sel[size_t(row)] = 1;
        }
    return sel;
}

// The selected rows, or the current row when none is selected: what a key acts on.
std::vector<char> selectedOrCurrent(const GridParts& p) {
    std::vector<char> sel = selectedRows(p);
    if (std::find(sel.begin(), sel.end(), 1) != sel.end()) return sel;
    const int row = p.model->gridRow(p.view->currentIndex().row());
    if (row > 0 && row < int(sel.size())) sel[size_t(row)] = 1;
    return sel;
}
}  // namespace

const Comparison& fmSPCQ31::comparison() const {
    return grid_->cmp;
}

const std::vector<int>& fmSPCQ31::columnWidths() const {
    return grid_->widthTwips;
}

void fmSPCQ31::setupGrid() {
    grid_ = new GridParts(*this, g_);
    GridParts& p = *grid_;

    // The grid keeps its first four columns in place while the suppliers scroll.
    QTableView* placeholder = fgList;
    auto* view = new FrozenTableView(placeholder ? placeholder->parentWidget() : pages[1]);
    view->setObjectName("fgList");
    view->setAccessibleName("比價表");
    if (placeholder) {
        view->setGeometry(placeholder->geometry());
        delete placeholder;
    } else {
        view->setGeometry(twRect(150, 120, 16440, 5505));
    }
    fgList = p.view = view;

    const QFont font = layoutFont(QStringLiteral("新細明體"), 12);
    view->setFontBoth(font);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSortingEnabled(false);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSectionsClickable(true);
    view->horizontalHeader()->setHighlightSections(false);
    view->setRowHeight(QFontMetrics(font).height() + 6);
    view->setStyleSheetBoth(
        QString("QTableView { background-color: %1; gridline-color: %2; selection-background-color: "
                "%3; selection-color: %4; } QHeaderView::section { background-color: %5; "
                "border: 1px solid %2; padding: 2px; }")
            .arg(bgr(kGridBack).name(), bgr(kGridLines).name(), bgr(kSelectedBack).name(),
                 bgr(kSelectedText).name(), bgr(kFixedBack).name()));
    view->setModel(p.model);
    view->setFrozenColumnCount(Comparison::FirstSuppCol);
    view->show();
    connect(view, &FrozenTableView::headClicked, this, &fmSPCQ31::fgList_BeforeSort);

    p.cmp.setStatus([this](const QString& m) { showStatus(m); });
    // Long loops let the window repaint now and then and show how far they got; without a total the
    // flood moves on a twentieth with every pulse.
    p.cmp.setProgress([this](qint64 done, qint64 total) {
        if (!grid_->busy) return;
        grid_->busy->flood(total > 0 ? int(done * 100 / total) : int((done / 2048) * 5 % 100));
    });
    showBuild(p);

    // One look by record number at the award log: a few seconds apart, the notice comes within five.
    p.poll = new QTimer(this);
    p.poll->setInterval(3000);
    connect(p.poll, &QTimer::timeout, this, [this] {
        if (!isVisible() || tabPage->currentIndex() != 1) return;
        if (!grid_->watch)
            checkOtherBuyers();
        else if (grid_->offerDue)
            offerReload();
    });
    p.poll->start();
}

void fmSPCQ31::initWorkingTables() {
    try {
        grid_->cmp.clearWorkingTables();
    } catch (...) {
        ShowErrLog(g_, "InitForm");
    }
}

bool fmSPCQ31::mayDropDecisions() {
    if (!grid_ || !grid_->cmp.hasUnsavedDecisions()) return true;
    enum { Save, Drop, Keep };
    switch (askChoice(this, g_.programTitle, "決標資料尚未存檔,確定要放棄嗎?", {"存檔", "是", "否"}, Keep,
                      Keep)) {
        case Save:
            cmdSave_Click();
            // A save that was refused or failed has said why; the decisions stay.
            return !grid_->cmp.hasUnsavedDecisions();
        case Drop:
            return true;
        default:
            return false;
    }
}

void fmSPCQ31::showEmptyResult() {
    GridParts& p = *grid_;
    // Nothing of an earlier grid stays under the new criteria: no rows, only the item heads.
    p.cmp.clearGrid();
    // A step that failed has been shown instead.
    const QString none = QStringLiteral("沒有報價資料");
    if (p.cmp.failures().empty() && elaMsg->caption() != none) showStatus(none);
}

bool fmSPCQ31::tabPage_Switch(int oldPage, int newPage) {
    // Page 1 is built anew on every entry, so leaving it is the end of its unsaved decisions.
    if (oldPage == 1 && newPage != 1) {
        if (!mayDropDecisions()) return true;
        grid_->cmp.discardDecisions();
    }
    if (newPage != 1) return false;
    bool cancel = false;
    QLineEdit* toCorrect = nullptr;
    GridParts& p = *grid_;
    {
        GridBusy busy(*this, p);
        try {
            if (!DataCheck() || !connectionReady() || (toCorrect = criteriaCanMatch())) {
                cancel = true;
            } else {
                for (int i = 0; i < 5; ++i)
                    if (txtSuppNo[i]->text().trimmed().isEmpty()) txtSuppName[i]->clear();
                p.model->clear();
                const CriteriaValue c = criteria();
                readCuesBeside(c);
                cancel = p.cmp.build(c, chkDispSupp->isChecked());
                for (const StepFailure& f : p.cmp.failures()) ShowErrLog(g_, f.proc, f.error);
                // Items listed but no quotation placed: the earlier grid's columns must not stay.
                if (!cancel && p.cmp.quotations().empty()) showEmptyResult();
            }
        } catch (...) {
            ShowErrLog(g_, "tabPage_Switch");
        }
        showBuild(p);
    }
    if (toCorrect) {
        // As after a failed field check: the field to correct has the focus, its text selected.
        toCorrect->setFocus(Qt::OtherFocusReason);
        SelAllText(toCorrect);
    }
    if (!cancel && p.cmp.built()) watchOtherBuyers();
    // A grid that was built replaces whatever an earlier step left on the status line.
    if (!cancel && p.model->rowCount() > 0) elaMsg->setCaption(gridResultText(p.cmp, p.model->rowCount()));
    if (!cancel && p.cmp.built()) rememberCriteria();
    return cancel;
}

void fmSPCQ31::chkDispSupp_Click() {
    if (!grid_) return;
    try {
        grid_->cmp.showOtherSuppliers(chkDispSupp->isChecked());
        applyColumns(*grid_);
    } catch (...) {
        ShowErrLog(g_, "chkDispSupp_Click");
    }
}

void fmSPCQ31::fgList_BeforeSort(int col) {
    try {
        const std::vector<char> sel = selectedRows(*grid_);
        grid_->cmp.chooseColumn(col, [&sel](int row) { return sel[size_t(row)] != 0; });
    } catch (...) {
        ShowErrLog(g_, "fgList_BeforeSort");
    }
}

void fmSPCQ31::cmdAutoSelect_Click() {
    try {
        // Choices that are not the lowest price were made on purpose, by hand or by an earlier save:
        // replaced only when the buyer says so.
        bool keepDecided = false;
        if (const int replaced = grid_->cmp.decisionsAutoWouldReplace(); replaced > 0) {
            keepDecided =
                msgbox::show(g_.programTitle,
                             QString("有 %1 項物料已選定的決標廠商不是最低價,要改為最低價嗎?\n"
                                     "(選「否」保留這些選擇,只為其他物料決價)")
                                 .arg(replaced),
                             msgbox::Icon::Question, msgbox::Buttons::YesNo, this) != msgbox::Answer::Yes;
        }
        GridBusy busy(*this, *grid_);
        grid_->cmp.autoSelect(keepDecided);
    } catch (...) {
        ShowErrLog(g_, "cmdAutoSelect_Click");
    }
}

void fmSPCQ31::cmdClear_Click() {
    clearDecisions(selectedRows(*grid_), "cmdClear_Click");
}

void fmSPCQ31::clearDecisions(const std::vector<char>& sel, const char* proc) {
    try {
        const Comparison& cmp = grid_->cmp;
        int decided = 0;
        if (cmp.winnerCol() > 0)
            for (int row = 1; row < cmp.rows(); ++row)
                if (sel[size_t(row)] && !cmp.rowHidden(row) && !cmp.text(row, cmp.winnerCol()).isEmpty())
                    ++decided;
        // One row is what a click means; more are asked for, a whole selection is easily made by mistake.
        if (decided > 1 &&
            msgbox::show(g_.programTitle, QString("確定要清除 %1 項物料的決標設定嗎?").arg(decided),
                         msgbox::Icon::Question, msgbox::Buttons::YesNo, this) != msgbox::Answer::Yes)
            return;
        grid_->cmp.clearRows([&sel](int row) { return sel[size_t(row)] != 0; });
    } catch (...) {
        ShowErrLog(g_, proc);
    }
}

void fmSPCQ31::fgList_ChooseCurrent() {
    try {
        GridParts& p = *grid_;
        const Comparison& cmp = p.cmp;
        const int col = p.view->currentIndex().column();
        if (col < Comparison::FirstSuppCol || col > cmp.lastSupplierCol()) {
            showStatus(QStringLiteral("請移到廠商的報價欄,再按 Enter 或空白鍵決標"));
            return;
        }
        const std::vector<char> sel = selectedOrCurrent(p);
        bool quoted = false;
        for (int row = 1; row < cmp.rows() && !quoted; ++row)
            quoted = sel[size_t(row)] && cmp.rowNumber(row, col) > 0;
        if (!quoted) {
            showStatus(QStringLiteral("此廠商沒有所選物料的報價"));
            return;
        }
        p.cmp.chooseColumn(col, [&sel](int row) { return sel[size_t(row)] != 0; });
    } catch (...) {
        ShowErrLog(g_, "fgList_KeyDown");
    }
}

void fmSPCQ31::fgList_ClearCurrent() {
    clearDecisions(selectedOrCurrent(*grid_), "fgList_KeyDown");
}

bool fmSPCQ31::undoDecision(bool back) {
    try {
        GridParts& p = *grid_;
        const int row = back ? p.cmp.undo() : p.cmp.redo();
        if (row == 0) {
            showStatus(back ? QStringLiteral("沒有可以復原的決標") : QStringLiteral("沒有可以重做的決標"));
            return false;
        }
        // The rows that changed come into sight.
        if (const int v = p.model->viewRow(row); v >= 0)
            fgList->scrollTo(p.model->index(v, std::max(0, fgList->currentIndex().column())));
        return true;
    } catch (...) {
        ShowErrLog(g_, back ? "Undo" : "Redo");
        return false;
    }
}

void fmSPCQ31::checkOtherBuyers() {
    // Not in the middle of another step of the window (its connection may be in a transaction).
    if (!grid_ || !grid_->cmp.built() || grid_->busy || !isEnabled() || !g_.gvConn) return;
    try {
        grid_->cmp.setUser(g_.gvUserID);
        const QString text = grid_->cmp.markChangedElsewhere(g_.conn());
        const QString imported = grid_->cmp.importedElsewhere(g_.conn());
        if (text.isEmpty() && imported.isEmpty()) return;
        showStatus(text.isEmpty() ? imported : imported.isEmpty() ? text : text + "; " + imported);
        if (!text.isEmpty()) grid_->offerDue = true;
    } catch (...) {
        // The log could not be read: the save still finds the changes.
        return;
    }
    offerReload();
}

void fmSPCQ31::offerReload() {
    GridParts& p = *grid_;
    // Not over another window of the program (the reasons, a preview): the next look offers it.
    if (!p.offerDue || p.offering || p.busy || !isEnabled() || QApplication::activeModalWidget()) return;
    const std::vector<int> rows = p.cmp.rowsChangedElsewhere(true);
    p.offerDue = false;
    if (rows.empty()) return;
    p.offering = true;
    const bool reload =
        msgbox::show(g_.programTitle,
                     changesText(rows) +
                         QStringLiteral("\n要重新載入這 %1 項物料的決標資料嗎?(您尚未存檔的選擇會保留)")
                             .arg(rows.size()),
                     msgbox::Icon::Question, msgbox::Buttons::YesNo, this) == msgbox::Answer::Yes;
    p.offering = false;
    if (reload) reloadChangedRows({});
}

QString fmSPCQ31::changesText(const std::vector<int>& rows) const {
    const Comparison& cmp = grid_->cmp;
    // By who and when, in the order first met.
    std::vector<std::pair<QString, QStringList>> groups;
    for (int row : rows) {
        QString by = cmp.pendingChange(row);
        if (by.isEmpty()) by = QStringLiteral("其他使用者");
        auto it = std::find_if(groups.begin(), groups.end(), [&by](const auto& g) { return g.first == by; });
        if (it == groups.end()) it = groups.insert(groups.end(), {by, {}});
        it->second << cmp.text(row, Comparison::ColCode);
    }
    QStringList lines;
    for (const auto& [by, codes] : groups) {
        const int at = int(by.indexOf(' '));
        const QString who = at > 0 ? QStringLiteral("%1 於 %2").arg(by.left(at), by.mid(at + 1)) : by;
        constexpr int kShown = 8;
        const QString items = codes.size() > kShown
                                  ? QStringLiteral("%1 等 %2 項")
                                        .arg(codes.mid(0, kShown).join(QStringLiteral("、")))
                                        .arg(codes.size())
                                  : codes.join(QStringLiteral("、"));
        lines << QStringLiteral("%1 變更了 %2").arg(who, items);
    }
    return lines.join('\n');
}

bool fmSPCQ31::reloadChangedRows(std::vector<int> rows) {
    Comparison& cmp = grid_->cmp;
    for (int row : cmp.rowsChangedElsewhere(true)) rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty()) return true;
    try {
        if (!cmp.reloadRows(g_.conn(), rows)) {
            msgbox::show(g_.programTitle, QStringLiteral("其他使用者變更了這些物料的報價資料,請重新查詢"),
                         msgbox::Icon::Warning, msgbox::Buttons::Ok, this);
            return false;
        }
        showStatus(QStringLiteral("已重新載入其他使用者變更的 %1 項決標資料").arg(rows.size()));
        return true;
    } catch (...) {
        showDbFailure("ReloadRows");
        return false;
    }
}

std::optional<QString> fmSPCQ31::gridReportNotice() {
    Comparison& cmp = grid_->cmp;
    // What the log holds now, not what the last look found.
    grid_->offerDue = false;
    try {
        cmp.setUser(g_.gvUserID);
        cmp.markChangedElsewhere(g_.conn());
    } catch (...) {
        // Unread: the marks of the last look stand.
    }
    std::vector<int> changed = cmp.rowsChangedElsewhere();
    if (!changed.empty()) {
        enum { Reload, AsShown, Cancel };
        const int a = askChoice(
            this, g_.programTitle,
            changesText(changed) +
                QStringLiteral("\n本表依畫面列印,尚未含這 %1 項的變更。").arg(changed.size()),
            {QStringLiteral("重新載入後列印"), QStringLiteral("照畫面列印"), QStringLiteral("取消")}, Reload,
            Cancel);
        if (a == Cancel) return std::nullopt;
        if (a == Reload) {
            reloadChangedRows({});
            changed = cmp.rowsChangedElsewhere();
        }
    }
    if (changed.empty()) return QString();
    QStringList codes;
    for (int row : changed) codes << cmp.text(row, Comparison::ColCode);
    constexpr int kNamed = 10;
    return QStringLiteral("※ 其他使用者已變更 %1 項決標資料(%2),本表未含其變更,與資料庫不符")
        .arg(changed.size())
        .arg(codes.size() > kNamed ? codes.mid(0, kNamed).join(QStringLiteral("、")) + QStringLiteral("…")
                                   : codes.join(QStringLiteral("、")));
}

void fmSPCQ31::watchOtherBuyers() {
    GridParts& p = *grid_;
    if (p.watch || !g_.gvConn || !g_.dialect.notifications) return;
    try {
        auto watch = std::make_unique<DbConnection>();
        watch->open(g_.conn().connectionString());
        QSqlDriver* driver = watch->database().driver();
        if (!driver->subscribeToNotification(awardlog::notifyChannel())) return;
        connect(driver, &QSqlDriver::notification, this,
                [this](const QString&, QSqlDriver::NotificationSource, const QVariant& payload) {
                    const Comparison& cmp = grid_->cmp;
                    if (payload.toString() ==
                        awardlog::notifyPayload(cmp.criteria().storedB(), cmp.criteria().storedE()))
                        checkOtherBuyers();
                });
        p.watch = std::move(watch);
    } catch (...) {
        // Without it the changes are found when the window is activated, or by the save.
    }
}

bool fmSPCQ31::giveReasons() {
    Comparison& cmp = grid_->cmp;
    if (!cmp.built() || cmp.rowsNeedingReason(true).empty()) return true;
    try {
        if (!connectionReady()) return false;
        ReasonSheet sheet(cmp, awardreasons::read(g_), awardreasons::required(g_));
        const bool goOn = askReasons
                              ? askReasons(sheet)
                              : frmAwardReason(sheet, g_.programTitle, this).exec() == QDialog::Accepted;
        if (!goOn || !sheet.mayGoOn()) {
            showStatus(QStringLiteral("未存檔"));
            return false;
        }
        sheet.commit(cmp);
        return true;
    } catch (...) {
        showDbFailure("cmdSave_Click");
        return false;
    }
}

// One transaction: a save that fails changes nothing and can be repeated.
void fmSPCQ31::cmdSave_Click() {
    // The reasons first, with the window still the buyer's.
    if (!giveReasons()) return;
    GridBusy busy(*this, *grid_);
    if (!connectionReady()) return;
    // A build that placed nothing leaves nothing that could have been saved.
    if (!grid_->cmp.built()) {
        showStatus(QStringLiteral("沒有比價資料可供存檔"));
        return;
    }
    try {
        Comparison& cmp = grid_->cmp;
        cmp.setUser(g_.gvUserID);
        const Comparison::SaveResult saved = cmp.save(g_.conn(), lockWaiting());
        elaMsg->setFloodPercent(0);
        // True until the next decision that is not saved. The items decided, as spcq31-decide counts.
        showStatusWhile(QStringLiteral("存檔完成,%1 項").arg(saved.items),
                        [this] { return !grid_->cmp.hasUnsavedDecisions(); });
    } catch (const SaveConflict& c) {
        // Another buyer's decisions stand. The buyer is told who changed what and when, and may take
        // those rows, and every other row another buyer changed, from the database, keeping every
        // other choice of his.
        showStatus(c.description());
        if (c.rows().empty()) return;
        try {
            grid_->cmp.markChangedElsewhere(g_.conn());
        } catch (...) {
            // Unread: the box names no one.
        }
        grid_->offerDue = false;
        const int others = int(grid_->cmp.rowsChangedElsewhere(true).size());
        std::vector<int> conflicting = c.rows();
        QString text =
            QStringLiteral("其他使用者已變更 %1 項決標資料,這次存檔沒有寫入任何資料:\n").arg(c.items()) +
            changesText(conflicting) +
            QStringLiteral("\n\n要重新載入這些物料的決標資料嗎?這些物料您的選擇將由資料庫的決標取代");
        if (others > 0) text += QStringLiteral(",其他使用者變更的另 %1 項一併重新載入").arg(others);
        text += QStringLiteral("(其他物料尚未存檔的選擇會保留)");
        if (msgbox::show(g_.programTitle, text, msgbox::Icon::Question, msgbox::Buttons::YesNo, this) !=
            msgbox::Answer::Yes)
            return;
        reloadChangedRows(std::move(conflicting));
    } catch (const ReasonMissing& e) {
        showStatus(e.description());
        msgbox::show(g_.programTitle, e.description(), msgbox::Icon::Warning);
    } catch (...) {
        showDbFailure("cmdSave_Click");
    }
}
