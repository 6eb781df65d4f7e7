/*
 * A modal calendar dialog for picking one day. All display state comes from the MonthGrid in
 * month_. DoCalendar builds it for a date and copies its cell texts, heading and selection into
 * the table. The arrow buttons and PageUp/PageDown go through navigate, which rebuilds it some
 * months away. A click, Enter or Space sends the cell to pickCell, which stores the cell's text in
 * picked_ and accepts. PickDate optionally seeds the calendar, runs the dialog and turns picked_
 * into DATEPICKED.
 */
#include "dialogs/frmfgdate.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include "data/conversions.h"
#include "platform/twips.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

namespace {

// Fills the %1 and %2 placeholders of a style rule with the colour names made by bgr from the two
// values.
QString css(const char* rule, unsigned int foreBgr, unsigned int backBgr) {
    return QString(rule).arg(bgr(foreBgr).name(), bgr(backBgr).name());
}
}  // namespace

frmFgDate::frmFgDate(const DataContext& ctx, QWidget* parent) : QDialog(parent), ctx_(ctx) {
    setObjectName("frmFgDate");
    // Title bar and close button only, no minimize or maximize, and a fixed size.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(true);
    setWindowTitle("選取日期");
    setFixedSize(tw(7050), tw(5145));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, bgr(0x00FF0000));
    setPalette(pal);

    imgPrev = new QToolButton(this);
    imgPrev->setObjectName("imgPrev");
    imgPrev->setArrowType(Qt::LeftArrow);
    imgPrev->setGeometry(twRect(60, 0, 600, 570));
    // The arrows take no focus, so keys stay with the calendar, whose event filter handles them.
    imgPrev->setFocusPolicy(Qt::NoFocus);
    imgNext = new QToolButton(this);
    imgNext->setObjectName("imgNext");
    imgNext->setArrowType(Qt::RightArrow);
    imgNext->setGeometry(twRect(3420, 0, 600, 570));
    imgNext->setFocusPolicy(Qt::NoFocus);

    Label1 = new QLabel(this);
    Label1->setObjectName("Label1");
    Label1->setGeometry(twRect(690, 30, 2730, 465));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setFont(layoutFont("Tahoma", 18, true));
    Label1->setStyleSheet(css("color: %1; background-color: %2;", 0x0000FFFF, 0x00FF0000));

    lblDate = new QLabel(this);
    lblDate->setObjectName("lblDate");
    lblDate->setGeometry(twRect(4050, 210, 2100, 345));
    lblDate->setAlignment(Qt::AlignCenter);
    lblDate->setFont(layoutFont("Tahoma", 12));
    lblDate->setStyleSheet(css("color: %1; background-color: %2;", 0x00FF00FF, 0x00FFFF80));

    cmdExit = new QPushButton("離開", this);
    cmdExit->setObjectName("cmdExit");
    cmdExit->setGeometry(twRect(6150, 60, 885, 525));
    // Not auto-default, so Enter in the calendar is not turned into a press of cmdExit.
    cmdExit->setAutoDefault(false);
    cmdExit->setFocusPolicy(Qt::NoFocus);
    cmdExit->setFont(layoutFont("Times New Roman", 15.75));

    fgCal = new QTableWidget(MonthGrid::weeks, MonthGrid::days, this);
    fgCal->setObjectName("fgCal");
    fgCal->setGeometry(twRect(60, 570, 6975, 4455));
    fgCal->setFont(layoutFont("Times New Roman", 15.75));
    // The head keeps the application's font unless given its own.
    fgCal->horizontalHeader()->setFont(fgCal->font());
    // The filter lets the dialog see the table's key presses before the table's own navigation
    // does.
    fgCal->installEventFilter(this);
    fgCal->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgCal->setSelectionMode(QAbstractItemView::SingleSelection);
    fgCal->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fgCal->verticalHeader()->hide();
    fgCal->horizontalHeader()->setSectionsClickable(false);
    fgCal->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fgCal->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    fgCal->setStyleSheet(QString("QTableWidget { background-color: %1; }").arg(bgr(0x00FFFFC0).name()));
    // weekdayHeads is one '|'-separated string, and each head has its '^' characters removed.
    QStringList heads = MonthGrid::weekdayHeads().split('|');
    for (QString& h : heads) h.remove('^');
    fgCal->setHorizontalHeaderLabels(heads);
    for (int r = 0; r < MonthGrid::weeks; ++r)
        for (int c = 0; c < MonthGrid::days; ++c) {
            auto* item = new QTableWidgetItem;
            item->setTextAlignment(Qt::AlignCenter);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            fgCal->setItem(r, c, item);
        }

    connect(fgCal, &QTableWidget::cellClicked, this, &frmFgDate::pickCell);
    connect(imgNext, &QToolButton::clicked, this, [this] { navigate(1); });
    connect(imgPrev, &QToolButton::clicked, this, [this] { navigate(-1); });
    connect(cmdExit, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog opens on today's month; PickDate may move it before showing.
    DoCalendar(QDate::currentDate());
}

void frmFgDate::DoCalendar(const QDate& date) {
    try {
        month_ = MonthGrid(date);
        // lblDate shows the grid's date in display form, and the table's tag property carries the
        // month key.
        lblDate->setText(DBDateDisp(ctx_, month_.date()));
        fgCal->setProperty("tag", month_.monthKey());
        for (int r = 0; r < MonthGrid::weeks; ++r)
            for (int c = 0; c < MonthGrid::days; ++c) fgCal->item(r, c)->setText(month_.cellText(r, c));
        Label1->setText(month_.heading());
        // Sizes are recomputed on each call from the inner area inside the frame. Columns share
        // the width by integer division: an inner width of 700 gives columns of 100.
        const int gridHeight = fgCal->height() - 2 * fgCal->frameWidth();
        const int gridWidth = fgCal->width() - 2 * fgCal->frameWidth();
        const int head = fgCal->horizontalHeader()->sizeHint().height();
        for (int c = 0; c < MonthGrid::days; ++c) fgCal->setColumnWidth(c, gridWidth / MonthGrid::days);
        for (int r = 0; r < MonthGrid::weeks; ++r) fgCal->setRowHeight(r, month_.rowHeight(gridHeight, head));
        // A month of five weeks or fewer has no sixth row: the arrows cannot go below what is seen.
        fgCal->setRowHidden(MonthGrid::weeks - 1, month_.weeksUsed() < MonthGrid::weeks);
        // After each rebuild, the cursor goes to the cell the grid marks as selected.
        fgCal->setCurrentCell(month_.selectedWeek(), month_.selectedColumn());
    } catch (...) {
        ShowErrLog(ctx_, "DoCalendar");
    }
}

void frmFgDate::pickCell(int row, int column) {
    try {
        // A cell for which the grid gives no text is ignored, and the dialog stays open.
        const QString text = month_.pickedText(row, column);
        if (text.isEmpty()) return;
        lblDate->setText(DBDateDisp(ctx_, text));
        // month_ is rebuilt on the picked day, so later navigation starts from it.
        month_ = MonthGrid(readDate(text).date());
        picked_ = text;
        accept();
    } catch (...) {
        ShowErrLog(ctx_, "fgCal_Click");
    }
}

bool frmFgDate::eventFilter(QObject* watched, QEvent* e) {
    // Enter and Space pick the highlighted day, as a click on it does.
    if (watched == fgCal && e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            pickCell(fgCal->currentRow(), fgCal->currentColumn());
            // Returning true stops the table from also acting on the key, such as moving its
            // cursor on PageDown.
            return true;
        }
        // PageUp and PageDown turn the month, as the two arrow buttons do.
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            navigate(key == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
    // Other keys and other objects go on to the default handling.
    return QDialog::eventFilter(watched, e);
}

void frmFgDate::navigate(int months) {
    try {
        // From the day the arrow keys moved to, when they did.
        QDate from = month_.date();
        // When dayAt gives no positive day for the cursor's cell, the grid's own date is used.
        if (const int day = month_.dayAt(fgCal->currentRow(), fgCal->currentColumn()); day > 0)
            from = QDate(from.year(), from.month(), day);
        // addMonths clamps to the last day of the month, so 31 January plus one month gives 28 or
        // 29 February.
        DoCalendar(from.addMonths(months));
    } catch (...) {
        ShowErrLog(ctx_, months > 0 ? "imgNext_Click" : "imgPrev_Click");
    }
}

bool frmFgDate::PickDate(const std::optional<QVariant>& pvDate) {
    try {
        // Cleared first, so a close without a pick answers false.
        picked_.clear();
        if (pvDate) {
            // The value is first read with the configured date separator. Failing that, it is
            // converted by DBDateSave and read again. A value neither reading accepts falls back
            // to today.
            QDateTime d = readDate(*pvDate, ctx_.gvDateSep);
            if (!d.isValid()) d = readDate(DBDateSave(ctx_, pvDate->toString()));
            DoCalendar(d.isValid() ? d.date() : QDate::currentDate());
        }
        CenterForm(this);
        exec();
        if (picked_.isEmpty()) return false;
        // The pick is handed back in DATEPICKED in display form, while picked_ keeps the grid's
        // text.
        DATEPICKED = DBDateDisp(ctx_, readDate(picked_).date());
        return true;
    } catch (...) {
        ShowErrLog(ctx_, "PickDate");
        return false;
    }
}
