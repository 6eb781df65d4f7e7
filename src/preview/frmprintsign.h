#pragma once
#include <QDialog>
#include <QElapsedTimer>
#include <QImage>
#include <memory>

#include "preview/previewhelpers.h"
#include "report/report.h"
#include "report/reportdocument.h"
#include "report/reportoutput.h"
#include "startup/globals.h"

class QLabel;
class QPrinter;
class QPushButton;
class QScrollArea;
class WindowPlaceKeeper;

// The report preview window "報表預覽畫面". It views a report value (report/report.h): it pages,
// prints and saves it as CSV, spreadsheet or PDF by the chosen file type.
//
//   Report report;
//   frmPrintSign frm;
//   frm.view(report);   // follows the report as it is made
//   reports::printF(ctx, criteria, report);
//   frm.exec();         // modal, maximised
class frmPrintSign : public QDialog {
    Q_OBJECT
  public:
    // `ctx` gives the error log and the settings' program name.
    explicit frmPrintSign(DataContext& ctx = gv(), QWidget* parent = nullptr);
    ~frmPrintSign() override;

    QString fvHeader;        // the report's title: the default name of the saved file
    QString gvReportHeader;  // the ReportHeader parameter in upper case, or empty

    // The paged document of the report viewed, as the window shows and prints it.
    const ReportDocument& document() const { return doc_; }

    // Views `report`, which must outlive the window's use of it: the document follows the report
    // as it is made (with setLiveView the window shows at its first page) and is framed and ended
    // with it; 存檔 writes the report itself. fvHeader follows the report's title.
    void view(Report& report);
    const Report* report() const { return report_; }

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
