/*
 * A print preview dialog that shows a report's pages while it is being written, turns pages,
 * zooms, prints, and saves the report as a CSV file. view() ties a report to doc_ through a
 * ReportDocumentWriter and sets followReport as the report's follower, which copies the titles and
 * lets the writer catch up. doc_ calls vsp_PageDone for each finished page and vsp_EndDoc at the
 * end. With liveView_ set, page 1 shows the dialog application-modal with the output buttons off
 * until the end. refreshView renders the current page into a label in a scroll area, either fitted
 * to the viewport or at zoom_ percent.
 */
#include "preview/frmprintsign.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStandardPaths>
#include <QStyle>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "platform/errorlog.h"
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/waitcursor.h"
#include "platform/widgets/windowplace.h"
#include "report/reportoutput.h"
#include "report/reportrender.h"

namespace {
// The button bar: a click outside its buttons toggles the zoom.
class ButtonBar : public QWidget {
  public:
    // Runs on a left press on the bar itself; presses on its child buttons go to those buttons.
    std::function<void()> onClick;
    // Runs after the base handling, when the bar's new width is known; the dialog places the page
    // label there.
    std::function<void()> onResize;
    using QWidget::QWidget;

  protected:
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onClick) onClick();
    }
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        if (onResize) onResize();
    }
};

QPushButton* makeButton(QWidget* bar, const char* name, const QString& text, const QRect& geometry,
                        const QFont& font) {
    auto* b = new QPushButton(text, bar);
    b->setObjectName(QLatin1String(name));
    b->setGeometry(geometry);
    b->setFont(font);
    // Auto default off, so a button that gets the focus does not become the dialog's default and
    // Enter does not press it.
    b->setAutoDefault(false);
    return b;
}

}  // namespace

frmPrintSign::frmPrintSign(DataContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmPrintSign");
    // A maximise button, so that a window made smaller can fill the screen again.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::WindowMaximizeButtonHint);
    resize(tw(10335), tw(8460));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgr(0x00800000));
    setPalette(pal);

    auto* bar = new ButtonBar(this);
    bar->setObjectName("vsFrame");
    bar->setFixedHeight(tw(600));
    bar->onClick = [this] { vsFrame_Click(); };
    vsFrame_ = bar;
    const QFont textFont = layoutFont("Times New Roman", 11.25);
    cmdSetupPrinter_ = makeButton(bar, "cmdSetupPrinter", "指定印表機", twRect(90, 90, 1335, 465), textFont);
    cmdFirst_ = makeButton(bar, "cmdFirst", QString(), twRect(1950, 90, 570, 420), textFont);
    cmdPrevious_ = makeButton(bar, "cmdPrevious", QString(), twRect(2520, 90, 570, 420), textFont);
    cmdNext_ = makeButton(bar, "cmdNext", QString(), twRect(3180, 90, 570, 420), textFont);
    cmdLast_ = makeButton(bar, "cmdLast", QString(), twRect(3750, 90, 570, 420), textFont);
    cmdSaveDoc_ = makeButton(bar, "cmdSaveDoc", "存檔", twRect(5070, 90, 960, 465), textFont);
    cmdPrintPage_ = makeButton(bar, "cmdPrintPage", "列印本頁", twRect(6030, 90, 1140, 465), textFont);
    cmdPrint_ = makeButton(bar, "cmdPrint", "列印", twRect(7170, 90, 1140, 465), textFont);
    cmdExit_ = makeButton(bar, "cmdExit", "離開", twRect(9150, 90, 1110, 450), layoutFont("細明體", 12));
    cmdFirst_->setToolTip("第一頁");
    cmdPrevious_->setToolTip("上一頁");
    cmdNext_->setToolTip("下一頁");
    cmdLast_->setToolTip("最後一頁");
    cmdFirst_->setIcon(style()->standardIcon(QStyle::SP_MediaSkipBackward));
    cmdPrevious_->setIcon(style()->standardIcon(QStyle::SP_MediaSeekBackward));
    cmdNext_->setIcon(style()->standardIcon(QStyle::SP_MediaSeekForward));
    cmdLast_->setIcon(style()->standardIcon(QStyle::SP_MediaSkipForward));
    // Save shows only once a viewed report has ended with CSV columns (followReport).
    cmdSaveDoc_->hide();
    lblPage_ = new QLabel(bar);
    lblPage_->setObjectName("lblPage");
    lblPage_->setFont(textFont);
    lblPage_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QPalette lp = lblPage_->palette();
    lp.setColor(QPalette::WindowText, Qt::white);
    lblPage_->setPalette(lp);
    // After the buttons while the bar has the room (a maximised window), else on a row of its own.
    bar->onResize = [this] {
        const QRect exit = cmdExit_->geometry();
        // Sized for the text at 9999 of 9999, so the label keeps its size while pages turn.
        const int width =
            lblPage_->fontMetrics().horizontalAdvance(pageOfText(9999, 9999)) + lblPage_->margin() * 2 + 4;
        const int left = exit.right() + 1 + tw(240);
        // Otherwise the label goes on a row below the buttons and the bar grows taller to hold it.
        if (vsFrame_->width() >= left + width) {
            lblPage_->setGeometry(left, exit.top(), width, exit.height());
            vsFrame_->setFixedHeight(tw(600));
        } else {
            lblPage_->setGeometry(cmdSetupPrinter_->x(), tw(600), width, tw(360));
            vsFrame_->setFixedHeight(tw(1000));
        }
    };

    elaMin_ = new QScrollArea(this);
    elaMin_->setObjectName("elaMin");
    elaMin_->setAlignment(Qt::AlignCenter);
    elaMin_->setFrameShape(QFrame::NoFrame);
    elaMin_->setPalette(pal);
    // The fitted view follows the preview area's real size, which is only known once shown.
    elaMin_->viewport()->installEventFilter(this);
    vspView_ = new QLabel;
    vspView_->setObjectName("vsp");
    elaMin_->setWidget(vspView_);
    // Not resizable: the label keeps the rendered page's size, and the area scrolls when the page
    // is larger than the viewport.
    elaMin_->setWidgetResizable(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(bar);
    layout->addWidget(elaMin_, 1);

    connect(cmdFirst_, &QPushButton::clicked, this, &frmPrintSign::cmdFirst_Click);
    connect(cmdPrevious_, &QPushButton::clicked, this, &frmPrintSign::cmdPrevious_Click);
    connect(cmdNext_, &QPushButton::clicked, this, &frmPrintSign::cmdNext_Click);
    connect(cmdLast_, &QPushButton::clicked, this, &frmPrintSign::cmdLast_Click);
    connect(cmdPrint_, &QPushButton::clicked, this, &frmPrintSign::cmdPrint_Click);
    connect(cmdPrintPage_, &QPushButton::clicked, this, &frmPrintSign::cmdPrintPage_Click);
    connect(cmdSetupPrinter_, &QPushButton::clicked, this, &frmPrintSign::cmdSetupPrinter_Click);
    connect(cmdSaveDoc_, &QPushButton::clicked, this, &frmPrintSign::cmdSaveDoc_Click);
    connect(cmdExit_, &QPushButton::clicked, this, &frmPrintSign::cmdExit_Click);

    // Pages turn and the view zooms from the keyboard, wherever the focus is in the window.
    const auto key = [this](std::initializer_list<QKeySequence> keys, auto slot) {
        // Parented to the dialog with the default window context, so a key works whichever child
        // has the focus.
        auto* s = new QShortcut(this);
        s->setKeys(QList<QKeySequence>(keys));
        connect(s, &QShortcut::activated, this, slot);
    };
    key({Qt::Key_PageUp, Qt::Key_Left}, [this] { cmdPrevious_Click(); });
    key({Qt::Key_PageDown, Qt::Key_Right}, [this] { cmdNext_Click(); });
    key({Qt::Key_Home, QKeySequence(Qt::CTRL | Qt::Key_Home)}, [this] { cmdFirst_Click(); });
    key({Qt::Key_End, QKeySequence(Qt::CTRL | Qt::Key_End)}, [this] { cmdLast_Click(); });
    key({Qt::Key_Up}, [this] { lineKey(false); });
    key({Qt::Key_Down}, [this] { lineKey(true); });
    // Plus also where it shares its key with "=" (one key must not be listed twice: that is ambiguous).
    key({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)},
        [this] { zoomBy(1); });
    key({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] { zoomBy(-1); });
    key({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { zoomBy(0); });
    // Alt+P asks where and which pages, as 指定印表機 does: a key pressed by mistake prints nothing.
    key({QKeySequence(Qt::ALT | Qt::Key_P)}, [this] { cmdSetupPrinter_Click(); });
    cmdSetupPrinter_->setToolTip(QStringLiteral("指定印表機與列印範圍 (Alt+P)"));
    cmdPrint_->setToolTip(QStringLiteral("全部頁次送到預設印表機"));

    // Maximised first; a stored place without ",max" clears the bit again, and no stored place
    // leaves it maximised.
    setWindowState(Qt::WindowMaximized);
    // Maximised until the user leaves it otherwise; then as he left it.
    place_ = new WindowPlaceKeeper(this, "LUMA", ctx_.programName, "Place.frmPrintSign");
    place_->restore();
    formLoad();
}

frmPrintSign::~frmPrintSign() {
    // Cleared before the dialog's children go, so the hide during destruction stores no place.
    place_->forget();
}

void frmPrintSign::showErr(const QString& proc) {
    ShowErrLog(ctx_, proc);
}

bool frmPrintSign::askErr(const QString& proc) {
    return AskErrLog(ctx_, proc) == msgbox::Answer::Yes;
}

void frmPrintSign::formLoad() {
    try {
        setWindowTitle("報表預覽畫面");
        doc_.setPaperSize(defaultPaperTwips());
        doc_.setEndDocHandler([this] { vsp_EndDoc(); });
        doc_.setPageDoneHandler([this](int page) { vsp_PageDone(page); });
        applyDefaults();
    } catch (...) {
        showErr("Form_Load");
    }
}

void frmPrintSign::applyDefaults() {
    // Pages and flags cleared, so a new report starts with no live window shown and not closed
    // early.
    doc_.reset();
    liveShown_ = closedEarly_ = false;
    page_ = 0;
    // Percent used when zoomView_ is set, or when the fit cannot be computed.
    zoom_ = 80;
    zoomView_ = false;
    refreshView();
}

void frmPrintSign::view(Report& report) {
    report_ = &report;
    // The report lays itself out on the paper of the window's printer.
    report.setPaperSize(doc_.paperSize());
    // A new writer replaces the previous one at each view() call.
    writer_ = std::make_unique<ReportDocumentWriter>(report, doc_);
    try {
        applyDefaults();
        cmdSaveDoc_->setVisible(false);
    } catch (...) {
        showErr("ResetPage");
    }
    // The report may outlive the window: then it follows nothing.
    report.setFollower([this, alive = std::weak_ptr<bool>(alive_), viewed = &report] {
        if (!alive.expired() && report_ == viewed) followReport();
    });
    followReport();
}

void frmPrintSign::followReport() {
    // Before view() there is nothing to follow.
    if (!report_ || !writer_) return;
    try {
        fvHeader = report_->title();
        gvReportHeader = report_->reportHeader();
        const bool ended = report_->ended();
        writer_->catchUp();
        // The file is written from the report itself when asked for.
        if (ended) cmdSaveDoc_->setVisible(report_->csvColumns() > 0);
    } catch (...) {
        showErr("vsp_EndDoc");
    }
}

void frmPrintSign::enableOutput(bool on) {
    for (QPushButton* b : {cmdPrint_, cmdPrintPage_, cmdSetupPrinter_, cmdSaveDoc_}) b->setEnabled(on);
}

void frmPrintSign::vsp_PageDone(int page) {
    // Nothing to do without live view, after the end, or once the user closed the live window.
    if (!liveView_ || doc_.ended() || closedEarly_) return;
    if (!liveShown_) {
        // Only page 1 opens the window; when it is missed, the pages wait for vsp_EndDoc.
        if (page != 1) return;
        enableOutput(false);
        // Application-modal, so the rest of the program takes no input while events are processed
        // during writing.
        setWindowModality(Qt::ApplicationModal);
        liveShown_ = true;
        show();
        page_ = 0;
        showPage(1);
        sinceEvents_.start();
        // Lets the window paint before writing goes on.
        QCoreApplication::processEvents();
        return;
    }
    // The user turns pages while the rest is written.
    if (sinceEvents_.elapsed() >= 40) {
        QCoreApplication::processEvents();
        sinceEvents_.restart();
    }
}

void frmPrintSign::vsp_EndDoc() {
    // Live: keeps the page the user turned to, or page 1 when page_ is 0.
    if (liveShown_) {
        enableOutput(true);
        // The page count is known now.
        showPage(std::max(1, page_));
        return;
    }
    // Not live: always starts on page 1.
    page_ = 0;
    showPage(1);
}

void frmPrintSign::hideEvent(QHideEvent* e) {
    // A hide during live writing, outside exec, means the user closed the window; exec then
    // returns at once and vsp_PageDone stops.
    if (liveShown_ && !inExec_) closedEarly_ = true;
    QDialog::hideEvent(e);
}

int frmPrintSign::exec() {
    // Closed early: rejected without showing again.
    if (closedEarly_) return QDialog::Rejected;
    inExec_ = true;
    const int r = QDialog::exec();
    inExec_ = false;
    return r;
}

void frmPrintSign::showPage(int number) {
    // With no pages page_ is 0, which refreshView treats as nothing to show.
    if (doc_.pageCount() == 0) {
        page_ = 0;
    } else {
        // showPage(12) with 9 pages shows page 9; showPage(0) shows page 1.
        page_ = std::clamp(number, 1, doc_.pageCount());
    }
    refreshView();
}

void frmPrintSign::refreshView() {
    // Empty view: text and image cleared, and the label sized 0 x 0 so no scrollbars remain.
    if (page_ < 1 || page_ > doc_.pageCount()) {
        shown_ = QImage();
        lblPage_->setText(QString());
        vspView_->clear();
        vspView_->resize(0, 0);
        return;
    }
    const double dpr = devicePixelRatioF();
    // zoom_ 100 gives 1/15, about 0.0667; shownPercent_ below reverses the arithmetic, 0.0667
    // giving back 100.
    double scale = zoom_ / 100.0 / 15.0;
    if (!zoomView_) {
        const QSize area = elaMin_->viewport()->size() - QSize(tw(120), tw(60));
        // The smaller of the width and height ratios, so the whole page fits the viewport less a
        // margin.
        scale = std::min(area.width() / doc_.pageWidth(), area.height() / doc_.pageHeight());
        // A viewport no larger than the margin gives zero or less and falls back to zoom_.
        if (scale <= 0) scale = zoom_ / 100.0 / 15.0;
    }
    // Rendered at the device pixel ratio and tagged with it: on a 2x screen the image has twice
    // the pixels at the same logical size.
    shown_ = renderReportPage(doc_, page_, scale * dpr);
    shown_.setDevicePixelRatio(dpr);
    // The percent actually on screen, also when fitted, so zoomBy steps from what the user sees.
    shownPercent_ = scale * 15 * 100;
    vspView_->setPixmap(QPixmap::fromImage(shown_));
    vspView_->resize(vspView_->sizeHint());
    lblPage_->setText(pageOfText(page_, doc_.pageCount()));
    // Emitted on every refresh, also when the same page is rendered again after a zoom or resize.
    Q_EMIT pageShown(page_);
}

bool frmPrintSign::eventFilter(QObject* watched, QEvent* e) {
    // Ctrl and the wheel zoom, as in other viewers.
    if (watched == elaMin_->viewport() && e->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(e);
        if (we->modifiers() & Qt::ControlModifier) {
            // One step per wheel event, whatever its size; Ctrl with a purely horizontal wheel is
            // still consumed.
            if (const int dy = we->angleDelta().y(); dy != 0) zoomBy(dy > 0 ? 1 : -1);
            return true;
        }
    }
    // The fitted view renders again on each viewport resize; a zoomed view keeps its size.
    if (watched == elaMin_->viewport() && e->type() == QEvent::Resize && !zoomView_ && page_ > 0)
        refreshView();
    return QDialog::eventFilter(watched, e);
}

QPrinter& frmPrintSign::printer() {
    // Made on first use and kept, so choices made in the print dialog hold for later prints from
    // this window.
    if (!printer_) printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *printer_;
}

void frmPrintSign::cmdFirst_Click() {
    try {
        showPage(1);
    } catch (...) {
        askErr("cmdFirst_Click");
    }
}

void frmPrintSign::cmdPrevious_Click() {
    try {
        if (page_ > 1) showPage(page_ - 1);
    } catch (...) {
        askErr("cmdPrevious_Click");
    }
}

void frmPrintSign::cmdNext_Click() {
    try {
        if (page_ < doc_.pageCount()) showPage(page_ + 1);
    } catch (...) {
        askErr("cmdNext_Click");
    }
}

void frmPrintSign::cmdLast_Click() {
    try {
        showPage(doc_.pageCount());
    } catch (...) {
        askErr("cmdLast_Click");
    }
}

void frmPrintSign::cmdPrint_Click() {
    // Off while printing, and on again whatever the outcome.
    cmdPrint_->setEnabled(false);
    {
        WaitCursor wait;
        try {
            printer().setDocName(fvHeader);
            printReport(doc_, printer(), 1, doc_.pageCount());
        } catch (...) {
            // Yes or No, what is left is giving the button and the pointer back.
            askErr("cmdPrint_Click");
        }
    }
    cmdPrint_->setEnabled(true);
    // Pops every override cursor still set, not only the one WaitCursor pushed.
    restoreNormalCursor();
}

void frmPrintSign::cmdPrintPage_Click() {
    try {
        // No page shown, nothing printed.
        if (page_ < 1) return;
        printer().setDocName(fvHeader);
        printReport(doc_, printer(), page_, page_);
    } catch (...) {
        showErr("cmdPrintPage_Click");
    }
}

// On entry from and to are the allowed range; on return the chosen pages, or unchanged for all
// pages; false when cancelled.
bool frmPrintSign::choosePrinter(QPrinter& printer, int& from, int& to) {
    QPrintDialog dlg(&printer, this);
    // Printing to a file starts in the folder last printed to, else in Documents: Qt's own proposal
    // is the working folder, the read-only program folder when installed. Only the field changes, so
    // the printer chosen stays the default.
    if (auto* file = dlg.findChild<QLineEdit*>(QStringLiteral("filename"));
        file && printer.outputFileName().isEmpty())
        file->setText(printFileProposal(settings::get("LUMA", ctx_.programName, kPrintFolder),
                                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                                        QDir::homePath(), printer.docName()));
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    // The whole document is both the allowed range and the initial choice.
    dlg.setMinMax(from, to);
    dlg.setFromTo(from, to);
    if (dlg.exec() != QDialog::Accepted) return false;
    // The folder is remembered only for output to a named PDF file.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        settings::set("LUMA", ctx_.programName, kPrintFolder,
                      QFileInfo(printer.outputFileName()).absolutePath());
    if (dlg.printRange() == QAbstractPrintDialog::PageRange) {
        from = dlg.fromPage();
        to = dlg.toPage();
    } else if (dlg.printRange() == QAbstractPrintDialog::CurrentPage) {
        // Current page prints page_ alone.
        from = to = page_;
    }
    return true;
}

void frmPrintSign::cmdSetupPrinter_Click() {
    try {
        // No pages, no dialog.
        if (doc_.pageCount() == 0) return;
        int from = 1, to = doc_.pageCount();
        // Named first: the print dialog proposes the name for a file.
        printer().setDocName(fvHeader);
        if (!choosePrinter(printer(), from, to)) return;
        printReport(doc_, printer(), from, to);
    } catch (...) {
        showErr("cmdSetupPrinter_Click");
    }
}

QString frmPrintSign::chooseSaveFileName(const QString& defaultName) {
    // Qt's own dialog, so that it speaks the program's language whatever the desktop's is.
    QFileDialog dlg(this, QString(), csvStartFolder(settings::csvFolder(ctx_.programName)),
                    saveFilters(report_ != nullptr).join(";;"));
    dlg.setObjectName("dlgFile");
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    // Names only: the detail view writes dates in the system's locale, which may not be Chinese.
    dlg.setViewMode(QFileDialog::List);
    // The dialog adds the suffix itself, so its question before replacing a file names the real file.
    dlg.setDefaultSuffix("csv");
    dlg.selectFile(defaultName + ".csv");
    // The chosen type gives the name its suffix.
    connect(&dlg, &QFileDialog::filterSelected, &dlg, [&dlg, defaultName](const QString& filter) {
        const QString suffix = suffixOfFilter(filter);
        dlg.setDefaultSuffix(suffix);
        // Each filter change resets the name to defaultName with the new suffix, replacing any
        // name the user typed.
        dlg.selectFile(defaultName + "." + suffix);
    });
    // Cancelled, or no file chosen, gives an empty name, which the caller takes as cancel.
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

void frmPrintSign::cmdSaveDoc_Click() {
    try {
        // Without a report title the name is built from the program name.
        const QString name = fvHeader.isEmpty() ? "報表輸出" + ctx_.programName : fvHeader;
        const QString chosen = chooseSaveFileName(name);
        if (chosen.isEmpty()) return;
        const QString path = withCsvSuffix(chosen);
        WaitCursor wait;
        // The file is written only while a report is viewed; the folder is remembered in either
        // case.
        if (report_) saveReport(*report_, path);
        settings::setCsvFolder(ctx_.programName, QFileInfo(path).absolutePath());
    } catch (...) {
        showErr("cmdSaveDoc_Click");
    }
}

void frmPrintSign::cmdExit_Click() {
    // Hiding ends a running exec(); during live writing outside exec, hideEvent marks the window
    // closed early.
    hide();
}

void frmPrintSign::zoomBy(int direction) {
    try {
        if (page_ < 1) return;
        // Zero returns to the fitted view and keeps zoom_ for the next toggle.
        if (direction == 0) {
            zoomView_ = false;
        } else {
            // Steps from the percent on screen, so the first Ctrl+Plus after a fitted view starts
            // at the fitted size rather than the old zoom_.
            zoom_ = zoomStep(shownPercent_ > 0 ? shownPercent_ : zoom_, direction);
            zoomView_ = true;
        }
        refreshView();
    } catch (...) {
    }
}

void frmPrintSign::lineKey(bool down) {
    QScrollBar* bar = elaMin_->verticalScrollBar();
    // Arrow keys scroll inside the page first; only at its top or foot do they turn the page.
    if (down ? bar->value() < bar->maximum() : bar->value() > bar->minimum()) {
        bar->triggerAction(down ? QAbstractSlider::SliderSingleStepAdd
                                : QAbstractSlider::SliderSingleStepSub);
        return;
    }
    const int before = page_;
    down ? cmdNext_Click() : cmdPrevious_Click();
    // The next page from its top, the previous from its foot.
    if (page_ != before) bar->setValue(down ? bar->minimum() : bar->maximum());
}

void frmPrintSign::vsFrame_Click() {
    try {
        // A click on the bar toggles between the fitted view and zoom_ percent.
        zoomView_ = !zoomView_;
        refreshView();
    } catch (...) {
    }
}
