#pragma once
#include <QDialog>
#include <QPointF>
#include <vector>

#include "compare/pricehistory.h"
#include "data/awardlog.h"
#include "data/criteriavalue.h"

class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QPushButton;
class QScatterSeries;
class QTabWidget;
class QTableWidget;

// "價格走勢": one item's quoted price per period, a line per supplier, the decided quotations
// marked with a star; a point's figures show on hover. Esc closes; "存圖" saves the chart as PNG.
// The second tab, "決標紀錄", lists the item's award log records, newest first; "列印決標紀錄" prints
// the log of the grid's period and department.
class frmPriceHistory : public QDialog {
    Q_OBJECT
  public:
    frmPriceHistory(DataContext& ctx, PriceHistory history, const QString& itemName,
                    QWidget* parent = nullptr);

    const PriceHistory& history() const { return history_; }
    QChart* chart() const { return chart_; }
    QChartView* chartView() const { return view_; }
    // One line per supplier in the order of history().series, and the decided marks.
    const std::vector<QLineSeries*>& lines() const { return lines_; }
    QScatterSeries* decidedMarks() const { return decided_; }

    // The item's award log records, and the criteria whose period and department the print covers.
    void setAwardLog(std::vector<awardlog::Entry> entries, const CriteriaValue& c);
    const std::vector<awardlog::Entry>& awardLog() const { return log_; }
    void cmdPrintLog_Click();

    QLabel* lblTitle = nullptr;
    QTabWidget* tabs = nullptr;
    QTableWidget* fgLog = nullptr;
    QPushButton* cmdPrintLog = nullptr;
    QPushButton* cmdSavePicture = nullptr;
    QPushButton* cmdExit = nullptr;

    // The text shown for the point of series `s` nearest to `at` (x = period index).
    QString hoverText(int s, const QPointF& at) const;
    QString lastHoverText() const { return lastHover_; }

    void cmdSavePicture_Click();

  protected:
    // The PNG file to write; "" cancels. Tests answer without a dialog.
    virtual QString chooseSaveFileName(const QString& defaultName);

  private:
    void showHover(int s, const QPointF& at, bool state);
    void showHoverDecided(const QPointF& at, bool state);

    DataContext& ctx_;
    PriceHistory history_;
    QChart* chart_ = nullptr;
    QChartView* view_ = nullptr;
    std::vector<QLineSeries*> lines_;
    QScatterSeries* decided_ = nullptr;
    QString lastHover_;
    std::vector<awardlog::Entry> log_;
    CriteriaValue criteria_;
};
