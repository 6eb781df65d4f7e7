#include "mainwindow/frmpricehistory.h"

#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolTip>
#include <QValueAxis>
#include <cmath>

#include "compare/awardlogreport.h"
#include "data/conversions.h"
#include "mainwindow/reportspreview.h"
#include "platform/twips.h"
#include "platform/widgets/msgbox.h"
#include "startup/globals.h"

namespace {
int periodIndex(const PriceHistory& h, const PricePoint& p) {
    for (int i = 0; i < int(h.periods.size()); ++i)
        if (h.periods[size_t(i)].first == p.begin && h.periods[size_t(i)].second == p.end) return i;
    return -1;
}
}  // namespace

frmPriceHistory::frmPriceHistory(DataContext& ctx, PriceHistory history, const QString& itemName,
                                 QWidget* parent)
    : QDialog(parent), ctx_(ctx), history_(std::move(history)) {
    setObjectName("frmPriceHistory");
    setWindowTitle(QStringLiteral("價格走勢 - %1 %2").arg(history_.stkNo, itemName));
    setFont(layoutFont(QStringLiteral("新細明體"), 11));
    resize(960, 600);

    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    lblTitle->setText(
        history_.empty()
            ? QStringLiteral("%1 %2:近十二個月沒有報價資料").arg(history_.stkNo, itemName)
            : QStringLiteral("%1 %2:近十二個月各廠商報價(★為決標)").arg(history_.stkNo, itemName));

    chart_ = new QChart;
    chart_->setFont(font());
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->setMargins(QMargins(4, 4, 4, 4));

    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    for (int i = 0; i < int(history_.periods.size()); ++i)
        x->append(DBDateDisp(ctx_, QDateTime(history_.periods[size_t(i)].first, QTime())).left(7), i);
    x->setRange(-0.5, std::max(0.5, double(history_.periods.size()) - 0.5));
    x->setTitleText(QStringLiteral("報價期間"));
    auto* y = new QValueAxis;
    const double pad =
        std::max((history_.highest - history_.lowest) * 0.1, std::max(history_.highest * 0.05, 1.0));
    y->setRange(std::max(0.0, history_.lowest - pad), history_.highest + pad);
    y->applyNiceNumbers();
    y->setTitleText(QStringLiteral("單價"));
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);

    for (int s = 0; s < int(history_.series.size()); ++s) {
        const PriceSeries& ps = history_.series[size_t(s)];
        auto* line = new QLineSeries;
        line->setName(ps.suppName);
        line->setPointsVisible(true);
        for (const PricePoint& p : ps.points) line->append(periodIndex(history_, p), p.price);
        chart_->addSeries(line);
        line->attachAxis(x);
        line->attachAxis(y);
        connect(line, &QLineSeries::hovered, this,
                [this, s](const QPointF& at, bool state) { showHover(s, at, state); });
        lines_.push_back(line);
    }
    decided_ = new QScatterSeries;
    decided_->setName(QStringLiteral("決標"));
    decided_->setMarkerShape(QScatterSeries::MarkerShapeStar);
    decided_->setMarkerSize(18);
    decided_->setColor(QColor(220, 0, 0));
    decided_->setBorderColor(QColor(120, 0, 0));
    for (const PriceSeries& ps : history_.series)
        for (const PricePoint& p : ps.points)
            if (p.decided) decided_->append(periodIndex(history_, p), p.price);
    chart_->addSeries(decided_);
    decided_->attachAxis(x);
    decided_->attachAxis(y);
    connect(decided_, &QScatterSeries::hovered, this,
            [this](const QPointF& at, bool state) { showHoverDecided(at, state); });

    view_ = new QChartView(chart_, this);
    view_->setObjectName("chartView");
    view_->setRenderHint(QPainter::Antialiasing);

    cmdSavePicture = new QPushButton(QStringLiteral("存圖"), this);
    cmdSavePicture->setObjectName("cmdSavePicture");
    cmdExit = new QPushButton(QStringLiteral("結束"), this);
    cmdExit->setObjectName("cmdExit");
    cmdPrintLog = new QPushButton(QStringLiteral("列印決標紀錄"), this);
    cmdPrintLog->setObjectName("cmdPrintLog");
    cmdPrintLog->setEnabled(false);
    for (QPushButton* b : {cmdSavePicture, cmdPrintLog, cmdExit}) b->setAutoDefault(false);
    connect(cmdPrintLog, &QPushButton::clicked, this, &frmPriceHistory::cmdPrintLog_Click);
    connect(cmdSavePicture, &QPushButton::clicked, this, &frmPriceHistory::cmdSavePicture_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblTitle, 1);
    buttons->addWidget(cmdSavePicture);
    buttons->addWidget(cmdPrintLog);
    buttons->addWidget(cmdExit);

    fgLog = new QTableWidget(0, int(reports::awardLogTitles().size()), this);
    fgLog->setObjectName("fgLog");
    fgLog->setHorizontalHeaderLabels(reports::awardLogTitles());
    fgLog->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgLog->setSelectionBehavior(QAbstractItemView::SelectRows);
    fgLog->horizontalHeader()->setStretchLastSection(true);
    fgLog->verticalHeader()->setVisible(false);
    tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    tabs->addTab(view_, QStringLiteral("價格走勢"));
    tabs->addTab(fgLog, QStringLiteral("決標紀錄"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(tabs, 1);
}

void frmPriceHistory::setAwardLog(std::vector<awardlog::Entry> entries, const CriteriaValue& c) {
    log_ = std::move(entries);
    criteria_ = c;
    fgLog->setRowCount(int(log_.size()));
    for (int r = 0; r < int(log_.size()); ++r) {
        const QStringList cells = reports::awardLogCells(log_[size_t(r)]);
        for (int col = 0; col < cells.size(); ++col) fgLog->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    fgLog->resizeColumnsToContents();
    tabs->setTabText(1, QStringLiteral("決標紀錄(%1)").arg(log_.size()));
    cmdPrintLog->setEnabled(criteria_.dateB.isValid());
}

void frmPriceHistory::cmdPrintLog_Click() {
    try {
        Report report;
        frmPrintSign frm(ctx_);
        frm.view(report);
        if (reports::printAwardLog(ctx_, criteria_, report).built) frm.exec();
    } catch (...) {
        ShowErrLog(ctx_, "cmdPrintLog_Click");
    }
}

QString frmPriceHistory::hoverText(int s, const QPointF& at) const {
    if (s < 0 || s >= int(history_.series.size())) return {};
    const PriceSeries& ps = history_.series[size_t(s)];
    const PricePoint* best = nullptr;
    double dist = 0;
    for (const PricePoint& p : ps.points) {
        const double d = std::abs(periodIndex(history_, p) - at.x()) * 1e6 + std::abs(p.price - at.y());
        if (!best || d < dist) {
            best = &p;
            dist = d;
        }
    }
    return best ? pricePointText(ctx_, ps, *best) : QString();
}

void frmPriceHistory::showHover(int s, const QPointF& at, bool state) {
    if (!state) {
        QToolTip::hideText();
        return;
    }
    lastHover_ = hoverText(s, at);
    QToolTip::showText(QCursor::pos(), lastHover_, view_);
}

// A decided mark covers its supplier's point: the texts of every decided point there.
void frmPriceHistory::showHoverDecided(const QPointF& at, bool state) {
    if (!state) {
        QToolTip::hideText();
        return;
    }
    QStringList texts;
    for (const PriceSeries& ps : history_.series)
        for (const PricePoint& p : ps.points)
            if (p.decided && periodIndex(history_, p) == std::lround(at.x()) &&
                std::abs(p.price - at.y()) < 1e-9)
                texts << pricePointText(ctx_, ps, p);
    lastHover_ = texts.join("\n\n");
    QToolTip::showText(QCursor::pos(), lastHover_, view_);
}

QString frmPriceHistory::chooseSaveFileName(const QString& defaultName) {
    return QFileDialog::getSaveFileName(this, QStringLiteral("存圖"), defaultName,
                                        QStringLiteral("PNG 圖檔 (*.png)"));
}

void frmPriceHistory::cmdSavePicture_Click() {
    const QString file = chooseSaveFileName(QStringLiteral("價格走勢_%1.png").arg(history_.stkNo));
    if (file.isEmpty()) return;
    if (!view_->grab().save(file, "PNG"))
        msgbox::show(ctx_.programTitle, QStringLiteral("圖檔無法存入 %1").arg(file), msgbox::Icon::Warning,
                     msgbox::Buttons::Ok, this);
}
