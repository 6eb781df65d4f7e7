/*
 * Charts one item's quoted prices over the quotation periods: a line per supplier, a gold star
 * series for decided quotations, and a table of every quotation under the chart. Each point's x is
 * its period's position in history_.periods, found by periodIndex; the axis labels, the table's
 * sort order and the hover lookups use the same index. A second tab lists the award log entries
 * given to setAwardLog, which also enables printing them through frmPrintSign. Saving the chart
 * writes the view as PNG and stores the chosen folder in the user's settings.
 */
#include "mainwindow/frmpricehistory.h"

#include <QBoxLayout>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QPainter>
#include <QPainterPath>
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
#include "platform/settingsstore.h"
#include "platform/twips.h"
#include "platform/widgets/msgbox.h"
#include "preview/frmprintsign.h"
#include "startup/globals.h"

// Colours cycle every 12 indexes and markers every 7; since 12 and 7 share no factor, a
// colour–marker pair returns only at 84. The pen style steps every 12: index 13 is colour 1,
// marker 6 (cross) and a dashed line. Negative indexes are treated as 0.
SeriesLook seriesLook(int index) {
    // Twelve colours that stay apart on white and from the decided marks' gold.
    static const QColor colors[] = {
        QColor(0x1f, 0x77, 0xb4), QColor(0xff, 0x7f, 0x0e), QColor(0x2c, 0xa0, 0x2c),
        QColor(0xd6, 0x27, 0x28), QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
        QColor(0xe3, 0x77, 0xc2), QColor(0x59, 0x59, 0x59), QColor(0xa0, 0xa0, 0x10),
        QColor(0x17, 0xbe, 0xcf), QColor(0x00, 0x00, 0x80), QColor(0x00, 0x00, 0x00)};
    constexpr int nColors = int(std::size(colors));
    constexpr int nMarkers = 7;
    const int i = std::max(0, index);
    static const Qt::PenStyle pens[] = {Qt::SolidLine, Qt::DashLine, Qt::DotLine, Qt::DashDotLine};
    return {colors[i % nColors], i % nMarkers, pens[(i / nColors) % 4]};
}

QImage markerImage(const SeriesLook& look, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(look.color.darker(150), 1));
    p.setBrush(look.color);
    // Inset by 1.5 pixels so the 1-pixel outline stays inside the image, not clipped at its edges.
    const QRectF r(1.5, 1.5, size - 3.0, size - 3.0);
    const QPointF c = r.center();
    QPainterPath path;
    // Marker 5, 6 and any higher value fall to the default case.
    switch (look.marker) {
        case 0:
            path.addEllipse(r);
            break;
        case 1:
            path.addRect(r.adjusted(1, 1, -1, -1));
            break;
        case 2:
            path.moveTo(c.x(), r.top());
            path.lineTo(r.right(), r.bottom());
            path.lineTo(r.left(), r.bottom());
            break;
        case 3:
            path.moveTo(c.x(), r.top());
            path.lineTo(r.right(), c.y());
            path.lineTo(c.x(), r.bottom());
            path.lineTo(r.left(), c.y());
            break;
        case 4:
            path.moveTo(r.left(), r.top());
            path.lineTo(r.right(), r.top());
            path.lineTo(c.x(), r.bottom());
            break;
        default: {
            // A plus or a cross of thick strokes.
            const double t = size / 5.0;
            QPainterPath bar;
            bar.addRect(QRectF(r.left(), c.y() - t / 2, r.width(), t));
            bar.addRect(QRectF(c.x() - t / 2, r.top(), t, r.height()));
            // Merges the two overlapping bars into one outline; with the path's default odd-even
            // fill the shared centre would otherwise be left unfilled.
            path = bar.simplified();
            // The cross is the plus turned 45 degrees about the centre.
            if (look.marker == 6)
                path = QTransform().translate(c.x(), c.y()).rotate(45).translate(-c.x(), -c.y()).map(path);
            break;
        }
    }
    // Closes the open triangle and diamond outlines so their last edge is stroked.
    path.closeSubpath();
    p.drawPath(path);
    return image;
}

QString periodLabel(const std::vector<QString>& begins, int i) {
    // The year is the text before the first '/'.
    const auto yearOf = [](const QString& d) { return d.section('/', 0, 0); };
    const QString& d = begins[size_t(i)];
    const QString year = yearOf(d);
    const bool newYear = i == 0 || year != yearOf(begins[size_t(i) - 1]);
    // For begins "2025/03/01", "2025/04/01" and "2026/01/01" the labels are "25/03", "04" and
    // "26/01"; a year not four characters long is kept whole.
    QString label = newYear ? (year.size() == 4 ? year.right(2) : year) + "/" + d.section('/', 1, 1)
                            : d.section('/', 1, 1);
    // The axis keeps one label per text: a second period begun in the same month gets its own.
    for (int j = 0; j < i; ++j)
        if (periodLabel(begins, j) == label) label += ' ';
    return label;
}

namespace {
// The position of the point's period by matching both begin and end, or -1 when no period matches.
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
    // Beside the chart, one supplier a line in the window's own font, with his line's colour and marker.
    chart_->legend()->setAlignment(Qt::AlignRight);
    chart_->legend()->setFont(font());
    chart_->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
    chart_->setMargins(QMargins(4, 4, 4, 4));

    auto* x = new QCategoryAxis;
    x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    std::vector<QString> months;
    for (const auto& period : history_.periods)
        months.push_back(DBDateDisp(ctx_, QDateTime(period.first, QTime())));
    for (int i = 0; i < int(months.size()); ++i) x->append(periodLabel(months, i), i);
    // Each period sits at a whole number with half a step to spare on both sides: twelve periods
    // give -0.5 to 11.5; with no periods the range is -0.5 to 0.5.
    x->setRange(-0.5, std::max(0.5, double(history_.periods.size()) - 0.5));
    x->setTitleText(QStringLiteral("報價期間(年/月)"));
    x->setLabelsFont(font());
    auto* y = new QValueAxis;
    // The margin is the largest of a tenth of the spread, 5% of the highest price, and 1; lowest
    // 90 and highest 110 give max(2, 5.5, 1) = 5.5, so 84.5 to 115.5 before nice numbers, and
    // never below 0.
    const double pad =
        std::max((history_.highest - history_.lowest) * 0.1, std::max(history_.highest * 0.05, 1.0));
    y->setRange(std::max(0.0, history_.lowest - pad), history_.highest + pad);
    y->applyNiceNumbers();
    y->setTitleText(QStringLiteral("單價"));
    y->setLabelsFont(font());
    chart_->addAxis(x, Qt::AlignBottom);
    chart_->addAxis(y, Qt::AlignLeft);

    for (int s = 0; s < int(history_.series.size()); ++s) {
        const PriceSeries& ps = history_.series[size_t(s)];
        auto* line = new QLineSeries;
        line->setName(ps.suppName);
        const SeriesLook look = seriesLook(s);
        QPen pen(look.color, 2, look.pen);
        line->setPen(pen);
        line->setColor(look.color);
        line->setMarkerSize(11);
        line->setLightMarker(markerImage(look, 11));
        line->setPointsVisible(true);
        // Points are placed at their period's index, so a supplier without a quotation in some
        // period simply skips that x.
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
    decided_->setColor(QColor(255, 200, 0));
    decided_->setBorderColor(QColor(110, 70, 0));
    for (const PriceSeries& ps : history_.series)
        for (const PricePoint& p : ps.points)
            if (p.decided) decided_->append(periodIndex(history_, p), p.price);
    // Added after the supplier lines, so the stars are drawn over the points they mark.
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
    // Stays off until setAwardLog supplies criteria with a valid start date.
    cmdPrintLog->setEnabled(false);
    // No button answers Enter by default; Esc still closes through QDialog's reject.
    for (QPushButton* b : {cmdSavePicture, cmdPrintLog, cmdExit}) b->setAutoDefault(false);
    connect(cmdPrintLog, &QPushButton::clicked, this, &frmPriceHistory::cmdPrintLog_Click);
    connect(cmdSavePicture, &QPushButton::clicked, this, &frmPriceHistory::cmdSavePicture_Click);
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    lstQuotes = new QTableWidget(this);
    lstQuotes->setObjectName("lstQuotes");
    fillQuotes();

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
    // The chart over the list of its quotations with their terms.
    auto* chartPage = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartPage);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(view_, 3);
    chartLayout->addWidget(lstQuotes, 1);
    tabs = new QTabWidget(this);
    tabs->setObjectName("tabs");
    tabs->addTab(chartPage, QStringLiteral("價格走勢"));
    // Whether the database itself keeps the log, said above the records.
    lblLogGuard = new QLabel(this);
    lblLogGuard->setObjectName("lblLogGuard");
    lblLogGuard->setWordWrap(true);
    auto* logPage = new QWidget(this);
    auto* logLayout = new QVBoxLayout(logPage);
    logLayout->setContentsMargins(0, 0, 0, 0);
    logLayout->addWidget(lblLogGuard);
    logLayout->addWidget(fgLog, 1);
    tabs->addTab(logPage, QStringLiteral("決標紀錄"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(buttons);
    layout->addWidget(tabs, 1);
}

void frmPriceHistory::setAwardLog(std::vector<awardlog::Entry> entries, const CriteriaValue& c,
                                  bool guarded) {
    lblLogGuard->setText(
        guarded ? QStringLiteral("決標紀錄由資料庫記錄: 每筆變更皆記下登入帳號與時間, 並以雜湊鏈串連")
                : QStringLiteral("決標紀錄未受資料庫保護: 紀錄由程式自行寫入, 程式以外的變更不會留下紀錄"));
    // The unguarded note is shown in dark red; the guarded one uses the normal style.
    lblLogGuard->setStyleSheet(guarded ? QString() : QStringLiteral("color: #b00000;"));
    log_ = std::move(entries);
    criteria_ = c;
    fgLog->setRowCount(int(log_.size()));
    for (int r = 0; r < int(log_.size()); ++r) {
        const QStringList cells = reports::awardLogCells(log_[size_t(r)]);
        for (int col = 0; col < cells.size(); ++col) fgLog->setItem(r, col, new QTableWidgetItem(cells[col]));
    }
    fgLog->resizeColumnsToContents();
    tabs->setTabText(1, QStringLiteral("決標紀錄(%1)").arg(log_.size()));
    // Only criteria with a valid dateB give a period to print.
    cmdPrintLog->setEnabled(criteria_.dateB.isValid());
}

void frmPriceHistory::cmdPrintLog_Click() {
    try {
        Report report;
        frmPrintSign frm(ctx_);
        // The preview is attached to the report before it is built, and shown only when
        // printAwardLog reports that it built something.
        frm.view(report);
        if (reports::printAwardLog(ctx_, criteria_, report).built) frm.exec();
    } catch (...) {
        // Any exception from building or showing the report is logged instead of escaping the
        // click.
        ShowErrLog(ctx_, "cmdPrintLog_Click");
    }
}

// Latest period first: the terms of the quotations being compared now head the list.
void frmPriceHistory::fillQuotes() {
    struct Line {
        int period;
        const PriceSeries* series;
        const PricePoint* point;
    };
    std::vector<Line> lines;
    for (const PriceSeries& ps : history_.series)
        for (const PricePoint& p : ps.points) lines.push_back({periodIndex(history_, p), &ps, &p});
    // Stable sort on descending period keeps the suppliers in series order within each period.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.period > b.period; });
    const QStringList heads = {QStringLiteral("報價期間"), QStringLiteral("廠商"), QStringLiteral("單價"),
                               QStringLiteral("數量"),     QStringLiteral("決標"), QStringLiteral("備註")};
    lstQuotes->setColumnCount(int(heads.size()));
    lstQuotes->setHorizontalHeaderLabels(heads);
    lstQuotes->setRowCount(int(lines.size()));
    lstQuotes->verticalHeader()->hide();
    lstQuotes->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lstQuotes->setSelectionBehavior(QAbstractItemView::SelectRows);
    lstQuotes->setWordWrap(false);
    for (int r = 0; r < int(lines.size()); ++r) {
        const PricePoint& p = *lines[size_t(r)].point;
        const QString texts[] = {DBDateDisp(ctx_, QDateTime(p.begin, QTime())) + "～" +
                                     DBDateDisp(ctx_, QDateTime(p.end, QTime())),
                                 lines[size_t(r)].series->suppName,
                                 plainNumber(p.price),
                                 p.poNum.isValid() ? plainNumber(p.poNum.toDouble()) : QString(),
                                 p.decided ? QStringLiteral("★") : QString(),
                                 p.remark};
        for (int c = 0; c < int(heads.size()); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            // Price and quantity are right-aligned, the decided star centred.
            if (c == 2 || c == 3) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (c == 4) item->setTextAlignment(Qt::AlignCenter);
            lstQuotes->setItem(r, c, item);
        }
    }
    lstQuotes->resizeColumnsToContents();
    lstQuotes->horizontalHeader()->setStretchLastSection(true);
}

QString frmPriceHistory::hoverText(int s, const QPointF& at) const {
    if (s < 0 || s >= int(history_.series.size())) return {};
    const PriceSeries& ps = history_.series[size_t(s)];
    const PricePoint* best = nullptr;
    double dist = 0;
    for (const PricePoint& p : ps.points) {
        // A period apart counts a million times more than a unit of price, so the nearest period
        // wins and the price only chooses among points in the same period.
        const double d = std::abs(periodIndex(history_, p) - at.x()) * 1e6 + std::abs(p.price - at.y());
        if (!best || d < dist) {
            best = &p;
            dist = d;
        }
    }
    // Empty when the series has no points or `s` is out of range.
    return best ? pricePointText(ctx_, ps, *best) : QString();
}

void frmPriceHistory::showHover(int s, const QPointF& at, bool state) {
    if (!state) {
        QToolTip::hideText();
        return;
    }
    // The text is kept so lastHoverText can report what was last shown.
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
    // Several suppliers may be decided at the same period and price; every match is listed,
    // separated by a blank line.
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
    // The folder used for the last saved picture, read from the user's settings.
    const QString folder = csvStartFolder(settings::get("LUMA", ctx_.programName, kPictureFolder));
    const QString file =
        chooseSaveFileName(QDir(folder).filePath(QStringLiteral("價格走勢_%1.png").arg(history_.stkNo)));
    // An empty name means the dialog was cancelled; nothing is written.
    if (file.isEmpty()) return;
    // grab renders the chart view as it now appears on screen, legend included.
    if (!view_->grab().save(file, "PNG")) {
        msgbox::show(ctx_.programTitle, QStringLiteral("圖檔無法存入 %1").arg(file), msgbox::Icon::Warning,
                     msgbox::Buttons::Ok, this);
        return;
    }
    // The folder is remembered only after a successful write.
    settings::set("LUMA", ctx_.programName, kPictureFolder, QFileInfo(file).absolutePath());
}
