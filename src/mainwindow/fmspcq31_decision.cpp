/*
 * Builds and runs the decision support of page 1: three buttons placed after cmdSave, a two-line
 * summary strip under the grid, and handlers for report G, price history and selecting rows not
 * awarded at the lowest price. DecisionParts holds the DecisionSupport cues, the grid's model and
 * an optional reader of the previous period's prices. readCuesBeside() starts that reader before a
 * build. The model's reset then reaches gridReset(), which loads the cues, and a change to its
 * data reaches decisionsChanged(), which refreshes them. Both end in showSummary().
 */
#include <QApplication>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QShortcut>
#include <QTableView>

#include "compare/comparison.h"
#include "compare/decisionsupport.h"
#include "compare/pricehistory.h"
#include "compare/reportg.h"
#include "compare/savings.h"
#include "data/awardaudit.h"
#include "data/awardlog.h"
#include "mainwindow/comparisongridmodel.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/frmpricehistory.h"
#include "mainwindow/reportspreview.h"
#include "mainwindow/trenddelegate.h"
#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/frozentableview.h"
#include "platform/widgets/waitcursor.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/globals.h"

// What the decision support of page 1 keeps besides its widgets.
class DecisionParts : public QObject {
  public:
    // Parented to the window, so it is deleted with it.
    DecisionParts(QObject* parent, DataContext& ctx) : QObject(parent), cues(ctx) {}
    DecisionSupport cues;
    // Not owned. It is null when fgList's model is not a ComparisonGridModel, and then no cue
    // signal is ever connected.
    ComparisonGridModel* model = nullptr;
    // The previous period's prices of the grid being built, read beside the build.
    std::unique_ptr<PreviousPricesReader> previous;
};

namespace {

// Puts the button on left's row, tw(240) to its right, with left's height and the given width in
// twips. r.right() is left's last pixel column, hence the +1.
WrapButton* buttonAfter(QWidget* page, QWidget* left, const QString& name, const QString& text,
                        int widthTwips) {
    auto* b = new WrapButton(text, page);
    b->setObjectName(name);
    const QRect r = left->geometry();
    b->setGeometry(r.right() + 1 + tw(240), r.top(), tw(widthTwips), r.height());
    b->setBackColor(kButtonBack);
    b->setFont(layoutFont(QStringLiteral("新細明體"), 12));
    return b;
}
}  // namespace

const DecisionSupport& fmSPCQ31::decisionSupport() const {
    return decision_->cues;
}

void fmSPCQ31::setupDecisionSupport() {
    decision_ = new DecisionParts(this, g_);
    DecisionParts& d = *decision_;
    d.model = qobject_cast<ComparisonGridModel*>(fgList->model());
    if (d.model) d.model->setCues(&d.cues);
    fgList->setItemDelegate(new TrendDelegate(fgList));
    // The item columns draw their selection the same way.
    if (auto* frozen = qobject_cast<FrozenTableView*>(fgList))
        frozen->frozenView()->setItemDelegate(new TrendDelegate(frozen->frozenView()));

    QWidget* page = pages[1];
    // Each button goes after the one before, so this order gives save, report G, price history,
    // export from left to right.
    cmdPrintG = buttonAfter(page, cmdSave, "cmdPrintG", QStringLiteral("決標效益分析表"), 1920);
    cmdPriceHistory = buttonAfter(page, cmdPrintG, "cmdPriceHistory", QStringLiteral("價格走勢(F9)"), 1620);
    connect(cmdPrintG, &QPushButton::clicked, this, &fmSPCQ31::cmdPrintG_Click);
    connect(cmdPriceHistory, &QPushButton::clicked, this, &fmSPCQ31::cmdPriceHistory_Click);
    cmdExportXlsx = buttonAfter(page, cmdPriceHistory, "cmdExportXlsx", QStringLiteral("&X匯出Excel"), 1500);
    connect(cmdExportXlsx, &QPushButton::clicked, this, &fmSPCQ31::cmdExportXlsx_Click);
    // F9 fires wherever the focus is inside page 1, not only on the grid.
    auto* f9 = new QShortcut(QKeySequence(Qt::Key_F9), page);
    f9->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f9, &QShortcut::activated, this, &fmSPCQ31::cmdPriceHistory_Click);

    // The summary line, under the buttons below the grid.
    auto* strip = new QFrame(page);
    strip->setObjectName("elaDecision");
    strip->setFrameShape(QFrame::StyledPanel);
    const QRect grid = fgList->geometry();
    // The strip sits tw(90) below the auto-select button and takes the grid's left edge and width.
    const int top = cmdAutoSelect->geometry().bottom() + 1 + tw(90);
    // Two lines: the counts and shares, then report G's totals.
    strip->setGeometry(grid.left(), top, grid.width(), tw(660));
    elaDecision = strip;
    auto* lines = new QVBoxLayout(strip);
    lines->setContentsMargins(tw(120), tw(30), tw(120), tw(30));
    lines->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(tw(480));
    lines->addLayout(row);
    lblDecided = new QLabel(strip);
    lblDecided->setObjectName("lblDecided");
    lblNotLowest = new ClickLabel(strip);
    lblNotLowest->setObjectName("lblNotLowest");
    lblNotLowest->setToolTip(QStringLiteral("按一下選取這些物料"));
    lblOfMean = new QLabel(strip);
    lblOfMean->setObjectName("lblOfMean");
    lblChange = new QLabel(strip);
    lblChange->setObjectName("lblChange");
    lblSavings = new ClickLabel(strip);
    lblSavings->setObjectName("lblSavings");
    lblSavings->setCursor(Qt::PointingHandCursor);
    // The cast gives the initializer list a single element type.
    for (QLabel* l : {lblDecided, static_cast<QLabel*>(lblNotLowest), lblOfMean, lblChange})
        row->addWidget(l);
    row->addStretch(1);
    auto* second = new QHBoxLayout;
    second->addWidget(lblSavings);
    second->addStretch(1);
    lines->addLayout(second);
    connect(lblNotLowest, &ClickLabel::clicked, this, &fmSPCQ31::lblNotLowest_Click);
    connect(lblSavings, &ClickLabel::clicked, this, &fmSPCQ31::cmdPrintG_Click);

    // The cues follow the grid: a build resets the model, a decision changes its data.
    if (d.model) {
        connect(d.model, &QAbstractItemModel::modelReset, this, &fmSPCQ31::gridReset);
        connect(d.model, &QAbstractItemModel::dataChanged, this, &fmSPCQ31::decisionsChanged);
    }
    // Hides or fills the strip to match the cues as they are at setup.
    showSummary();
}

// Any earlier reader is dropped first, so a constructor that throws leaves no reader rather than a
// stale one. A failure here only means gridReset loads the cues without it.
void fmSPCQ31::readCuesBeside(const CriteriaValue& c) {
    if (!decision_) return;
    DecisionParts& d = *decision_;
    d.previous.reset();
    try {
        d.previous = std::make_unique<PreviousPricesReader>(g_, c);
    } catch (...) {
        // The cues read the prices after the build instead.
    }
}

void fmSPCQ31::gridReset() {
    DecisionParts& d = *decision_;
    try {
        // Moving the reader out means at most one reset uses it; a later reset without a new
        // readCuesBeside loads the cues without it.
        const std::unique_ptr<PreviousPricesReader> previous = std::move(d.previous);
        if (!d.model || d.model->rowCount() == 0)
            d.cues.clear();
        else if (previous && previous->serves(comparison().criteria()))
            d.cues.load(comparison(), previous->take());
        else
            d.cues.load(comparison());
    } catch (...) {
        // The cues are cleared so the summary hides instead of showing figures from before.
        d.cues.clear();
        ShowErrLog(g_, "DecisionSupport_Load");
    }
    showSummary();
}

void fmSPCQ31::decisionsChanged() {
    // A decision changes data but not rows, so the cues are refreshed rather than loaded.
    decision_->cues.refresh(comparison());
    showSummary();
    reviewStatus();
}

void fmSPCQ31::showSummary() {
    const DecisionSupport& cues = decision_->cues;
    // The strip is shown only when the cues are loaded and the summary has rows shown. Otherwise
    // it is hidden, and the labels keep their old text.
    const bool any = cues.loaded() && cues.summary().shown > 0;
    elaDecision->setVisible(any);
    if (!any) return;
    const DecisionSummary& s = cues.summary();
    lblDecided->setText(decidedText(s));
    lblNotLowest->setText(notLowestText(s));
    // A count to click stands out like a link.
    QFont f = lblNotLowest->font();
    // For example, with notLowest = 3 the count is underlined, dark red and has a hand cursor. At
    // 0 it takes lblDecided's text colour and an arrow.
    f.setUnderline(s.notLowest > 0);
    lblNotLowest->setFont(f);
    QPalette p = lblNotLowest->palette();
    p.setColor(QPalette::WindowText,
               s.notLowest > 0 ? QColor(0xc0, 0, 0) : lblDecided->palette().color(QPalette::WindowText));
    lblNotLowest->setPalette(p);
    lblNotLowest->setCursor(s.notLowest > 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    lblOfMean->setText(ofMeanText(s));
    lblChange->setText(changeText(s));
    // The savings are worked out from the grid again every time the summary is shown.
    const SavingsTotals t = gridSavings(g_, comparison(), cues);
    lblSavings->setText(savingsText(t));
    // The tooltip and the underline appear only when at least one item has savings.
    lblSavings->setToolTip(t.items > 0 ? QStringLiteral("決標效益分析表的合計:(基準價 - 決標價) × 數量;按一下"
                                                        "開啟決標效益分析表(Alt+G)")
                                       : QString());
    QFont sf = lblSavings->font();
    sf.setUnderline(t.items > 0);
    lblSavings->setFont(sf);
}

void fmSPCQ31::lblNotLowest_Click() {
    const DecisionParts& d = *decision_;
    if (!d.model) return;
    QItemSelection sel;
    int first = -1;
    // The cues list grid rows. viewRow maps each one to a view row and gives a negative value for
    // a row not shown, which is skipped.
    for (int row : d.cues.notLowestRows()) {
        const int v = d.model->viewRow(row);
        if (v < 0) continue;
        if (first < 0) first = v;
        sel.select(d.model->index(v, 0), d.model->index(v, d.model->columnCount() - 1));
    }
    // first stays -1 when none of the listed rows is in the view.
    if (first < 0) {
        showStatus(QStringLiteral("沒有非最低價決標的物料"));
        return;
    }
    QItemSelectionModel* sm = fgList->selectionModel();
    // The current index moves to the first such row, then the whole selection is replaced by all
    // of them, as whole rows.
    placeCurrent(fgList, d.model->index(first, 0));
    sm->select(sel, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    fgList->scrollTo(d.model->index(first, 0));
    fgList->setFocus();
}

void fmSPCQ31::cmdPrintG_Click() {
    try {
        const Comparison& cmp = comparison();
        // Nothing happens when the grid has only its head row or the cues are not loaded.
        if (cmp.rows() <= 1 || !decision_->cues.loaded()) return;
        const std::optional<QString> notice = gridReportNotice();
        // No value means the buyer cancelled. An empty string means the report carries no notice.
        if (!notice) return;
        Report report;
        frmPrintSign frm(g_);
        frm.view(report);
        // The preview opens only when the report was built.
        if (reports::printG(g_, cmp.criteria(), cmp, decision_->cues, report, *notice).built) frm.exec();
    } catch (...) {
        ShowErrLog("cmdPrintG_Click");
    }
}

void fmSPCQ31::cmdPriceHistory_Click() {
    const DecisionParts& d = *decision_;
    if (!d.model) return;
    try {
        // The current row is used, or the first selected row when there is no current one.
        int view = fgList->currentIndex().row();
        if (view < 0 && fgList->selectionModel()->hasSelection())
            view = fgList->selectionModel()->selectedRows().value(0).row();
        const int row = d.model->gridRow(view);
        // A row of 0 or less is the head row or no item.
        if (row <= 0) {
            showStatus(QStringLiteral("請先在表格中選擇一項物料"));
            return;
        }
        const Comparison& cmp = comparison();
        PriceHistoryRequest r;
        r.stkNo = cmp.text(row, Comparison::ColCode);
        r.criteria = cmp.criteria();
        for (const SupplierColumn& s : cmp.supplierColumns()) r.suppliers.emplace_back(s.code, s.name);
        r.useCurrentDecision = true;
        // chosenCol is a grid column; taking away FirstSuppCol gives the supplier index. For
        // example, FirstSuppCol + 2 gives 2, the third supplier. An index out of range leaves
        // currentWinner unset.
        const int chosen = d.cues.chosenCol(row) - Comparison::FirstSuppCol;
        if (chosen >= 0 && chosen < int(cmp.supplierColumns().size()))
            r.currentWinner = cmp.supplierColumns()[size_t(chosen)].code;
        // Checked only after the request is built, just before the first database read.
        if (!connectionReady()) return;
        PriceHistory h;
        {
            WaitCursor wait;
            h = loadPriceHistory(g_, r);
        }
        std::vector<awardlog::Entry> log;
        bool guarded = false;
        {
            WaitCursor wait;
            log = awardlog::readItem(g_, g_.conn(), r.stkNo);
            guarded = awardaudit::guarded(g_.conn());
        }
        frmPriceHistory dlg(g_, std::move(h), cmp.text(row, Comparison::ColName), this);
        dlg.setAwardLog(std::move(log), cmp.criteria(), guarded);
        dlg.exec();
    } catch (...) {
        // Any failure in the reads or the dialog is reported as a database failure.
        showDbFailure("cmdPriceHistory_Click");
    }
}
