#pragma once
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <exception>
#include <memory>
#include <optional>

#include "report/pagedecoration.h"
#include "report/report.h"
#include "report/reportdocument.h"
#include "report/reportoutput.h"
#include "report/rowbuffer.h"
#include "startup/globals.h"

class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class QScrollArea;
class WindowPlaceKeeper;

// Where the CSV save dialog opens: the last folder used while it exists, else the user's documents
// folder while it exists, else the home folder.
QString csvStartFolder(const QString& lastFolder, const QString& documents, const QString& home);
QString csvStartFolder(const QString& lastFolder);
// The file the print dialog offers for printing to a file: `docName` as a PDF where csvStartFolder
// would start with `lastFolder` (the folder last printed to); characters a file name cannot hold
// become "_", and a report without a name is "報表輸出.pdf".
QString printFileProposal(const QString& lastFolder, const QString& documents, const QString& home,
                          const QString& docName);
// Where the user's settings keep the folder last printed to.
inline constexpr const char* kPrintFolder = "PrintFolder";
// A chosen file name without a suffix gets ".csv".
QString withCsvSuffix(const QString& path);
// The save dialog's file types: CSV, then the spreadsheet and PDF when `allTypes`.
QStringList saveFilters(bool allTypes);
// The suffix of a save dialog's file type ("csv" for an unknown one).
QString suffixOfFilter(const QString& filter);

// The zoom percentage one step in (`direction` > 0) or out from `percent`, within 25 % and 400 %.
int zoomStep(double percent, int direction);
// What the button bar says of the page shown: "第 n 頁 / 共 m 頁", empty without pages.
QString pageOfText(int page, int pages);

// The report preview window "報表預覽畫面". It views a report value (report/report.h): it pages,
// prints and saves it as CSV, spreadsheet or PDF by the chosen file type.
//
//   Report report;
//   frmPrintSign frm;
//   frm.view(report);   // follows the report as it is made
//   reports::printF(ctx, criteria, report);
//   frm.exec();         // modal, maximised
//
// Its older interface writes a document directly: a caller sets fvHeader, calls ResetPage,
// writes its document through vsp() and copies every printed line with AddFGLine, ends the document
// (every page is then decorated) and shows it with exec(). The user pages, prints, or saves the row
// buffer as CSV.
//
//   frmPrintSign frm;
//   frm.fvHeader = "廠商決價表";
//   frm.ResetPage(7);
//   ReportDocument& d = frm.vsp();
//   d.setOrientation(Orientation::Portrait);
//   d.setSeparators("|", ";");
//   d.startDoc();
//   d.setFontSize(12);
//   d.addLine(line);  frm.AddFGLine(line);
//   ...
//   d.endDoc();       // page decoration
//   frm.exec();       // modal, maximised
class frmPrintSign : public QDialog {
    Q_OBJECT
  public:
    // `ctx` gives the connection (ReportHeader parameter), customer name, logo file and error log.
    explicit frmPrintSign(DataContext& ctx = gv(), QWidget* parent = nullptr);
    ~frmPrintSign() override;

    QString fvHeader;        // report title: on every page, and the default name of the saved CSV
    QString fvSignLine;      // sign-off line at the foot of every page
    QString gvReportHeader;  // the ReportHeader parameter in upper case, or empty, after decoration

    // The report document; its endDoc() lays the frame over every page and shows page 1.
    ReportDocument& vsp() { return doc_; }
    const RowBuffer& fgList() const { return rows_; }

    // Views `report`, which must outlive the window's use of it: the document follows the report
    // as it is made (with setLiveView the window shows at its first page) and is framed and ended
    // with it; 存檔 writes the report itself. fvHeader follows the report's title.
    void view(Report& report);
    const Report* report() const { return report_; }

    // Document defaults (separators "#" ";", margins, 標楷體 10 pt, left, zoom 80 % fitted, page 1)
    // and an empty row buffer of pvFGCols columns (100 and no "存檔" button when not given).
    void ResetPage(std::optional<int> pvFGCols = std::nullopt);
    // One printed line or table row into the row buffer, split at the document's separators.
    void AddFGLine(const QString& pvLine);
    // Writes the row buffer to pvPath/name.CSV (name: pvFileName, else fvHeader); nothing when the
    // folder is missing or the name empty.
    void SaveCSV(const QString& pvPath, const std::optional<QString>& pvFileName = std::nullopt);
    // Prints a text as a document of its own ("Landscape" or portrait) and shows the window, not modally.
    void PrintTXT(const QString& text, const QString& pvPaperType = QString());
    void PrintTXT(const QPlainTextEdit* pTxtCtrl, const QString& pvPaperType = QString());

    // With `on`, the window shows itself (modal) as soon as the first page is complete and stays
    // usable while the report goes on writing: pages can be turned, printing and saving wait for the
    // end. Closed before exec(), it stays closed: exec() then returns at once.
    void setLiveView(bool on) { liveView_ = on; }
    int exec() override;

    // The page shown (1-based; 0 without pages).
    int currentPage() const { return page_; }
    void showPage(int number);
    // True while the view follows the zoom percentage, false in the fitted (whole page) view.
    bool zoomView() const { return zoomView_; }
    int zoomPercent() const { return zoom_; }
    // The scale of the page shown, in percent of its paper size, in either view.
    double shownPercent() const { return shownPercent_; }
    // Keys: a step in (> 0) or out (< 0) from the scale shown; 0 goes back to the fitted view.
    void zoomBy(int direction);
    // The printer the print buttons use: the default queue unless set up otherwise.
    QPrinter& printer();
    // The logo drawn on every page.
    const PageLogo& logo() const { return logo_; }
    // The image of the page shown, as on screen.
    QImage shownImage() const { return shown_; }

  public Q_SLOTS:
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void cmdPrint_Click();
    void cmdPrintPage_Click();
    void cmdSetupPrinter_Click();
    void cmdSaveDoc_Click();
    void cmdExit_Click();
    void vsFrame_Click();

  Q_SIGNALS:
    // A page was drawn into the view (its number).
    void pageShown(int number);

  protected:
    // The save dialog: the chosen path, or empty when cancelled.
    virtual QString chooseSaveFileName(const QString& defaultName);
    // The print dialog: printer and page range; false when cancelled.
    virtual bool choosePrinter(QPrinter& printer, int& from, int& to);
    bool eventFilter(QObject* watched, QEvent* e) override;
    void hideEvent(QHideEvent* e) override;

  private:
    void formLoad();
    void vsp_EndDoc();
    void vsp_PageDone(int page);
    void frameDocument();
    void enableOutput(bool on);
    void refreshView();
    void applyDefaults();
    void showErr(const QString& proc);
    bool askErr(const QString& proc);

    void followReport();

    DataContext& ctx_;
    Report* report_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::unique_ptr<ReportDocumentWriter> writer_;
    ReportDocument doc_;
    RowBuffer rows_;
    PageLogo logo_;
    int page_ = 0;
    int zoom_ = 80;
    bool zoomView_ = false;
    double shownPercent_ = 0;
    // Up and Down: the page scrolls while it can, then the next or previous page comes.
    void lineKey(bool down);
    QLabel* lblPage_ = nullptr;
    QImage shown_;
    std::unique_ptr<QPrinter> printer_;
    WindowPlaceKeeper* place_ = nullptr;
    bool liveView_ = false;
    bool liveShown_ = false;    // shown while the report is still being written
    bool closedEarly_ = false;  // and closed before exec()
    bool inExec_ = false;
    bool framed_ = false;
    QDateTime printTime_;
    void readHeader();
    std::optional<QString> header_;  // the page header line, once read
    std::exception_ptr headerError_;
    QElapsedTimer sinceEvents_;

    QWidget* vsFrame_ = nullptr;
    QPushButton* cmdSetupPrinter_ = nullptr;
    QPushButton* cmdFirst_ = nullptr;
    QPushButton* cmdPrevious_ = nullptr;
    QPushButton* cmdNext_ = nullptr;
    QPushButton* cmdLast_ = nullptr;
    QPushButton* cmdSaveDoc_ = nullptr;
    QPushButton* cmdPrintPage_ = nullptr;
    QPushButton* cmdPrint_ = nullptr;
    QPushButton* cmdExit_ = nullptr;
    QScrollArea* elaMin_ = nullptr;
    QLabel* vspView_ = nullptr;
};
