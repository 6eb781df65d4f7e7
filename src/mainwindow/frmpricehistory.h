#pragma once
#include <QColor>
#include <QDialog>
#include <QImage>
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

// How the line of the `index`th supplier looks: a colour and a marker of its own for every supplier
// of the largest grids (colours and markers repeat together only after 84 lines; the 13th line on
// is dashed).
struct SeriesLook {
    QColor color;
    int marker = 0;  // circle, square, triangle, diamond, triangle down, plus, cross
    Qt::PenStyle pen = Qt::SolidLine;
};
SeriesLook seriesLook(int index);
// The period axis's label of the `i`th period, from the periods' begins as shown ("2025/03/01"):
// the year (its last two digits) and the month where the year begins or changes ("25/03"), else the
// month alone, so that thirteen of them fit under the chart at its first size.
QString periodLabel(const std::vector<QString>& begins, int i);
// The marker drawn at each point of a line, `size` pixels square.
QImage markerImage(const SeriesLook& look, int size);

// "價格走勢": one item's quoted price per period, a line per supplier, the decided quotations
// marked with a star; a point's figures show on hover, and every quotation with its terms in the
// list under the chart. Esc closes; "存圖" saves the chart as PNG, in the folder last used for it
// (Documents the first time). The second tab, "決標紀錄", lists the item's award log records,
// newest first; "列印決標紀錄" prints the log of the grid's period and department.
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

    // The item's award log records, and the criteria whose period and department the print covers;
    // `guarded` when the database keeps the log itself, else the tab says it does not.
    void setAwardLog(std::vector<awardlog::Entry> entries, const CriteriaValue& c, bool guarded = true);
    const std::vector<awardlog::Entry>& awardLog() const { return log_; }
    void cmdPrintLog_Click();

    QLabel* lblTitle = nullptr;
    QTabWidget* tabs = nullptr;
    QTableWidget* fgLog = nullptr;
    QLabel* lblLogGuard = nullptr;
    QPushButton* cmdPrintLog = nullptr;
    // Every quotation of the chart: period, supplier, price, PONum, remark, decided.
    QTableWidget* lstQuotes = nullptr;
    QPushButton* cmdSavePicture = nullptr;
    QPushButton* cmdExit = nullptr;

    // The text shown for the point of series `s` nearest to `at` (x = period index).
    QString hoverText(int s, const QPointF& at) const;
    QString lastHoverText() const { return lastHover_; }

    void cmdSavePicture_Click();
    // Where the user's settings keep the folder of the last picture saved.
    static constexpr const char* kPictureFolder = "PictureFolder";

  protected:
    // The PNG file to write, proposed as `defaultName` (a path); "" cancels. Tests answer without a dialog.
    virtual QString chooseSaveFileName(const QString& defaultName);

  private:
    void fillQuotes();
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
