#include "preview/frmprintsign.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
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
#include "report/reportrender.h"

namespace {
// The button bar: a click outside its buttons toggles the zoom.
class ButtonBar : public QWidget {
  public:
    std::function<void()> onClick;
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
    b->setAutoDefault(false);
    return b;
}

}  // namespace

QString csvStartFolder(const QString& lastFolder, const QString& documents, const QString& home) {
    for (const QString& f : {lastFolder, documents})
        if (!f.isEmpty() && QFileInfo(f).isDir()) return f;
    return home;
}

QString csvStartFolder(const QString& lastFolder) {
    return csvStartFolder(lastFolder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                          QDir::homePath());
}

QString printFileProposal(const QString& lastFolder, const QString& documents, const QString& home,
                          const QString& docName) {
    QString name = docName.trimmed();
    for (QChar& c : name)
        if (c == u'/' || c == u'\\' || c.category() == QChar::Other_Control) c = u'_';
    if (name.isEmpty() || name == "." || name == "..") name = QStringLiteral("報表輸出");
    return QDir(csvStartFolder(lastFolder, documents, home)).filePath(name + ".pdf");
}

QString withCsvSuffix(const QString& path) {
    return QFileInfo(path).suffix().isEmpty() ? path + ".csv" : path;
}

QStringList saveFilters(bool allTypes) {
    QStringList f{QStringLiteral("csv檔案(*.csv)")};
    if (allTypes) f << QStringLiteral("Excel檔案(*.xlsx)") << QStringLiteral("PDF檔案(*.pdf)");
    f << QStringLiteral("所有檔案(*)");
    return f;
}

QString suffixOfFilter(const QString& filter) {
    if (filter.contains(QLatin1String("*.xlsx"))) return QStringLiteral("xlsx");
    if (filter.contains(QLatin1String("*.pdf"))) return QStringLiteral("pdf");
    return QStringLiteral("csv");
}

int zoomStep(double percent, int direction) {
    static constexpr int kSteps[] = {25, 33, 50, 67, 75, 80, 90, 100, 110, 125, 150, 175, 200, 250, 300, 400};
    if (direction > 0) {
        for (int z : kSteps)
            if (z > percent + 0.5) return z;
        return kSteps[std::size(kSteps) - 1];
    }
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it)
        if (*it < percent - 0.5) return *it;
    return kSteps[0];
}

QString pageOfText(int page, int pages) {
    return pages > 0 ? QStringLiteral("第 %1 頁 / 共 %2 頁").arg(page).arg(pages) : QString();
}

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
        const int width =
            lblPage_->fontMetrics().horizontalAdvance(pageOfText(9999, 9999)) + lblPage_->margin() * 2 + 4;
        const int left = exit.right() + 1 + tw(240);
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

    setWindowState(Qt::WindowMaximized);
    // Maximised until the user leaves it otherwise; then as he left it.
    place_ = new WindowPlaceKeeper(this, "LUMA", ctx_.programName, "Place.frmPrintSign");
    place_->restore();
    formLoad();
}

frmPrintSign::~frmPrintSign() {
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
        fvSignLine = defaultSignLine();
        // A missing or unreadable logo file silently keeps the built-in picture.
        logo_ = loadLogo(ctx_.gvLogoFile);
        doc_.setPaperSize(defaultPaperTwips());
        doc_.setEndDocHandler([this] { vsp_EndDoc(); });
        doc_.setPageDoneHandler([this](int page) { vsp_PageDone(page); });
        applyDefaults();
    } catch (...) {
        showErr("Form_Load");
    }
}

void frmPrintSign::applyDefaults() {
    doc_.reset();
    framed_ = liveShown_ = closedEarly_ = false;
    page_ = 0;
    zoom_ = 80;
    zoomView_ = false;
    refreshView();
}

void frmPrintSign::view(Report& report) {
    report_ = &report;
    // The report lays itself out on the paper of the window's printer.
    report.setPaperSize(doc_.paperSize());
    writer_ = std::make_unique<ReportDocumentWriter>(report, doc_);
    try {
        applyDefaults();
        rows_.reset(0, report.cells());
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
    if (!report_ || !writer_) return;
    try {
        fvHeader = report_->title();
        gvReportHeader = report_->reportHeader();
        const bool ended = report_->ended();
        writer_->catchUp();
        if (ended && rows_.columns() != report_->csvColumns()) {
            rows_ = csvRows(*report_);
            cmdSaveDoc_->setVisible(report_->csvColumns() > 0);
        }
    } catch (...) {
        showErr("vsp_EndDoc");
    }
}

void frmPrintSign::ResetPage(std::optional<int> pvFGCols) {
    report_ = nullptr;
    writer_.reset();
    readHeader();
    try {
        applyDefaults();
        rows_.reset(pvFGCols.value_or(100), doc_.cells());
        cmdSaveDoc_->setVisible(pvFGCols.has_value());
    } catch (...) {
        errorlog::write(ctx_.gvErrFile, "ResetPage", errorlog::fromException(std::current_exception()));
    }
}

void frmPrintSign::AddFGLine(const QString& pvLine) {
    try {
        // A table row the document has just taken is split and pooled once for both.
        int count = 0;
        const std::uint32_t* cells =
            rows_.pool() == doc_.cells() ? doc_.lastRowCells(pvLine, count) : nullptr;
        if (cells)
            rows_.addCells(cells, count);
        else
            rows_.addLine(pvLine, doc_.colSeparator(), doc_.rowTerminator());
    } catch (...) {
        showErr("AddFGLine");
    }
}

// The ReportHeader parameter is read once for the whole document, before its rows are read: a
// statement run while a PostgreSQL report still streams would first take in all its rows. A failure
// shows where the header is used.
void frmPrintSign::readHeader() {
    header_.reset();
    headerError_ = nullptr;
    try {
        header_ = pageHeaderLine(ctx_, gvReportHeader);
    } catch (...) {
        headerError_ = std::current_exception();
    }
}

void frmPrintSign::frameDocument() {
    // A report's document is framed as it is written.
    if (report_) return;
    // The clock is read once for the whole document too.
    try {
        if (!header_ && !headerError_) readHeader();
        if (headerError_) std::rethrow_exception(headerError_);
        PageFrame frame;
        frame.logo = logo_;
        frame.header = *header_;
        frame.title = fvHeader;
        frame.signLine = fvSignLine;
        if (!framed_) printTime_ = QDateTime::currentDateTime();
        ::frameDocument(doc_, frame, printTime_);
        framed_ = true;
    } catch (...) {
        showErr("vsp_EndDoc");
    }
}

void frmPrintSign::enableOutput(bool on) {
    for (QPushButton* b : {cmdPrint_, cmdPrintPage_, cmdSetupPrinter_, cmdSaveDoc_}) b->setEnabled(on);
}

void frmPrintSign::vsp_PageDone(int page) {
    if (!liveView_ || doc_.ended() || closedEarly_) return;
    if (!liveShown_) {
        if (page != 1) return;
        frameDocument();
        enableOutput(false);
        setWindowModality(Qt::ApplicationModal);
        liveShown_ = true;
        show();
        page_ = 0;
        showPage(1);
        sinceEvents_.start();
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
    frameDocument();
    if (liveShown_) {
        enableOutput(true);
        // The page count is known now.
        showPage(std::max(1, page_));
        return;
    }
    page_ = 0;
    showPage(1);
}

void frmPrintSign::hideEvent(QHideEvent* e) {
    if (liveShown_ && !inExec_) closedEarly_ = true;
    QDialog::hideEvent(e);
}

int frmPrintSign::exec() {
    if (closedEarly_) return QDialog::Rejected;
    inExec_ = true;
    const int r = QDialog::exec();
    inExec_ = false;
    return r;
}

void frmPrintSign::showPage(int number) {
    if (doc_.pageCount() == 0) {
        page_ = 0;
    } else {
        page_ = std::clamp(number, 1, doc_.pageCount());
    }
    refreshView();
}

void frmPrintSign::refreshView() {
    if (page_ < 1 || page_ > doc_.pageCount()) {
        shown_ = QImage();
        lblPage_->setText(QString());
        vspView_->clear();
        vspView_->resize(0, 0);
        return;
    }
    const double dpr = devicePixelRatioF();
    double scale = zoom_ / 100.0 / 15.0;
    if (!zoomView_) {
        const QSize area = elaMin_->viewport()->size() - QSize(tw(120), tw(60));
        scale = std::min(area.width() / doc_.pageWidth(), area.height() / doc_.pageHeight());
        if (scale <= 0) scale = zoom_ / 100.0 / 15.0;
    }
    shown_ = renderReportPage(doc_, page_, scale * dpr);
    shown_.setDevicePixelRatio(dpr);
    shownPercent_ = scale * 15 * 100;
    vspView_->setPixmap(QPixmap::fromImage(shown_));
    vspView_->resize(vspView_->sizeHint());
    lblPage_->setText(pageOfText(page_, doc_.pageCount()));
    Q_EMIT pageShown(page_);
}

bool frmPrintSign::eventFilter(QObject* watched, QEvent* e) {
    // Ctrl and the wheel zoom, as in other viewers.
    if (watched == elaMin_->viewport() && e->type() == QEvent::Wheel) {
        auto* we = static_cast<QWheelEvent*>(e);
        if (we->modifiers() & Qt::ControlModifier) {
            if (const int dy = we->angleDelta().y(); dy != 0) zoomBy(dy > 0 ? 1 : -1);
            return true;
        }
    }
    if (watched == elaMin_->viewport() && e->type() == QEvent::Resize && !zoomView_ && page_ > 0)
        refreshView();
    return QDialog::eventFilter(watched, e);
}

QPrinter& frmPrintSign::printer() {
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
    restoreNormalCursor();
}

void frmPrintSign::cmdPrintPage_Click() {
    try {
        if (page_ < 1) return;
        printer().setDocName(fvHeader);
        printReport(doc_, printer(), page_, page_);
    } catch (...) {
        showErr("cmdPrintPage_Click");
    }
}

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
    dlg.setMinMax(from, to);
    dlg.setFromTo(from, to);
    if (dlg.exec() != QDialog::Accepted) return false;
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty())
        settings::set("LUMA", ctx_.programName, kPrintFolder,
                      QFileInfo(printer.outputFileName()).absolutePath());
    if (dlg.printRange() == QAbstractPrintDialog::PageRange) {
        from = dlg.fromPage();
        to = dlg.toPage();
    } else if (dlg.printRange() == QAbstractPrintDialog::CurrentPage) {
        from = to = page_;
    }
    return true;
}

void frmPrintSign::cmdSetupPrinter_Click() {
    try {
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
        dlg.selectFile(defaultName + "." + suffix);
    });
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return QString();
    return dlg.selectedFiles().constFirst();
}

void frmPrintSign::cmdSaveDoc_Click() {
    try {
        const QString name = fvHeader.isEmpty() ? "報表輸出" + ctx_.programName : fvHeader;
        const QString chosen = chooseSaveFileName(name);
        if (chosen.isEmpty()) return;
        const QString path = withCsvSuffix(chosen);
        WaitCursor wait;
        if (report_)
            saveReport(*report_, path);
        else
            rows_.writeCsv(path);
        settings::setCsvFolder(ctx_.programName, QFileInfo(path).absolutePath());
    } catch (...) {
        showErr("cmdSaveDoc_Click");
    }
}

void frmPrintSign::SaveCSV(const QString& pvPath, const std::optional<QString>& pvFileName) {
    try {
        if (!QFileInfo(pvPath).isDir()) return;
        const QString name = pvFileName.value_or(fvHeader);
        if (name.isEmpty()) return;
        const QString path = pvPath + (pvPath.endsWith('/') ? "" : "/") + name + ".CSV";
        rows_.writeCsv(path);
    } catch (...) {
        showErr("SaveCSV");
    }
}

void frmPrintSign::PrintTXT(const QString& text, const QString& pvPaperType) {
    try {
        report_ = nullptr;
        writer_.reset();
        doc_.reset();
        framed_ = false;
        doc_.setOrientation(pvPaperType == "Landscape" ? Orientation::Landscape : Orientation::Portrait);
        zoom_ = 45;
        doc_.setMarginLeft(1200);
        doc_.setMarginRight(1200);
        doc_.setFontSize(9);
        doc_.startDoc();
        doc_.addLine(text);
        doc_.endDoc();
        show();
    } catch (...) {
        showErr("PrintTXT");
    }
}

void frmPrintSign::PrintTXT(const QPlainTextEdit* pTxtCtrl, const QString& pvPaperType) {
    PrintTXT(pTxtCtrl ? pTxtCtrl->toPlainText() : QString(), pvPaperType);
}

void frmPrintSign::cmdExit_Click() {
    hide();
}

void frmPrintSign::zoomBy(int direction) {
    try {
        if (page_ < 1) return;
        if (direction == 0) {
            zoomView_ = false;
        } else {
            zoom_ = zoomStep(shownPercent_ > 0 ? shownPercent_ : zoom_, direction);
            zoomView_ = true;
        }
        refreshView();
    } catch (...) {
    }
}

void frmPrintSign::lineKey(bool down) {
    QScrollBar* bar = elaMin_->verticalScrollBar();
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
        zoomView_ = !zoomView_;
        refreshView();
    } catch (...) {
    }
}
