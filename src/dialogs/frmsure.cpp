/*
 * The program-wide message dialog. SHOWMSG sets the message, can rebuild the list from records
 * through PickRST, and hides an empty message or list. It then places one or two buttons, sizes
 * the window and lays out the panels before running modally; the buttons store answer_ and hide
 * the dialog. AddLine, SetList and ClearMsgFrom change the list between calls, and only
 * ClearMsgFrom empties it, so a list built before SHOWMSG is what it shows. Layout numbers are in
 * the units tw converts.
 */
#include "dialogs/frmsure.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableWidget>

#include "platform/twips.h"
#include "platform/widgets/elasticpanel.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

namespace {
// Window width, height of the button strip at the bottom, and width of each button.
constexpr int kWidth = 6195;
constexpr int kStripHeight = 795;
constexpr int kButtonWidth = 1875;
// Title bar and frame of the window: its outer height minus its client height.
constexpr int kFrameHeight = 510;
const QColor kFixedBack = bgr(0x00E0E0E0);
}  // namespace

// Empty rows give no field names and no records. Otherwise the field names are copied, and each
// record becomes a list of its cells read through rows.at.
TransposedRecords TransposedRecords::read(const TextRows& rows) {
    TransposedRecords t;
    if (rows.empty()) return t;
    t.fieldNames = rows.fields;
    for (int r = 0; r < rows.rows(); ++r) {
        QStringList values;
        for (int i = 0; i < rows.columns(); ++i) values << rows.at(r, i);
        t.records << values;
    }
    return t;
}

frmSure& frmSure::instance() {
    // Loaded on first use and only hidden afterwards, for the life of the program.
    static frmSure* dialog = new frmSure;
    return *dialog;
}

// Fixed size, with a title bar and a close button only.
frmSure::frmSure(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint) {
    setObjectName("frmSure");
    setModal(true);

    vsElastic2 = new QWidget(this);
    vsElastic2->setObjectName("vsElastic2");

    ela1 = new ElasticPanel(vsElastic2);
    ela1->setObjectName("ela1");
    ela1->setBackColor(bgr(0x00C00000));
    elaMsg = new ElasticPanel(ela1);
    elaMsg->setObjectName("elaMsg");
    elaMsg->setFont(layoutFont("Times New Roman", 15.75, true));
    elaMsg->setForeColor(bgr(0x000000C0));
    elaMsg->setBackColor(bgr(0x00C0FFFF));

    elaList = new QWidget(vsElastic2);
    elaList->setObjectName("elaList");
    fgList = new QTableWidget(elaList);
    fgList->setObjectName("fgList");
    fgList->setFont(layoutFont("新細明體", 12));
    fgList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgList->horizontalHeader()->hide();
    fgList->verticalHeader()->hide();
    fgList->horizontalHeader()->setStretchLastSection(true);

    elaSure = new ElasticPanel(this);
    elaSure->setObjectName("elaSure");
    const QFont buttonFont = layoutFont("新細明體", 14.25, true);
    cmdOK = new QPushButton("確定", elaSure);
    cmdOK->setObjectName("cmdOK");
    cmdCancel = new QPushButton("取消", elaSure);
    cmdCancel->setObjectName("cmdCancel");
    for (QPushButton* b : {cmdOK, cmdCancel}) {
        b->setFont(buttonFont);
        b->setAutoDefault(true);  // Enter presses the focused button
    }
    cmdOK->setGeometry(twRect(1320, 90, kButtonWidth, 615));
    cmdCancel->setGeometry(twRect(4080, 90, kButtonWidth, 615));
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        answer_ = true;
        hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        answer_ = false;
        hide();
    });

    // Starts at the full 5400 outer height with an empty message and list, and the list hidden.
    setFixedSize(tw(kWidth), tw(5400 - kFrameHeight));
    elaMsg->setCaption(QString());
    fgList->setRowCount(0);
    fgList->setColumnCount(0);
    elaList->hide();
    relayout();
}

// The button strip takes the bottom tw(795) of the client area and the body takes the rest. The
// message starts at tw(90); when the list shows, the message is tw(2760) tall and the list begins
// at tw(2940), otherwise the message fills the body. With the message hidden the list moves up to
// tw(90). For a 5910 outer height the client is tw(5400), and the list gets body minus tw(2940)
// minus tw(75).
void frmSure::relayout() {
    const int clientHeight = height();
    const int strip = tw(kStripHeight);
    vsElastic2->setGeometry(0, 0, width(), clientHeight - strip);
    elaSure->setGeometry(0, clientHeight - strip, width(), strip);
    const int body = vsElastic2->height();
    const bool list = !elaList->isHidden();
    const bool msg = !ela1->isHidden();
    // The message above the list when both show.
    const int msgHeight = list ? tw(2940 - 180) : body - tw(180);
    ela1->setGeometry(tw(90), tw(90), tw(6015), msgHeight);
    // qMax keeps inner sizes from going negative in the short window.
    elaMsg->setGeometry(tw(60), tw(135), tw(5850), qMax(0, msgHeight - tw(135 + 210)));
    const int listTop = msg ? tw(2940) : tw(90);
    const int listHeight = qMax(0, body - listTop - tw(75));
    elaList->setGeometry(tw(90), listTop, tw(6015), listHeight);
    fgList->setGeometry(tw(120), tw(90), tw(5790), qMax(0, listHeight - tw(180)));
}

bool frmSure::SHOWMSG(const QString& pvMsg, const QString& pvTitle, const QString& pvReturn,
                      const TextRows* pRST, const QString& pvButtonOKTitle,
                      const QString& pvButtonCancelTitle, bool pbShortSize) {
    try {
        QCoreApplication::processEvents();
        elaMsg->setCaption(pvMsg);
        if (pRST) PickRST(*pRST);
        // Hidden with no rows or with exactly one column. PickRST on empty records leaves one
        // column and no rows, and an AddLine without a tab gives one column, so both hide the
        // list.
        elaList->setHidden(fgList->rowCount() == 0 || fgList->columnCount() == 1);
        // A message of only whitespace hides the message frame.
        ela1->setHidden(pvMsg.trimmed().isEmpty());
        cmdOK->setText(pvButtonOKTitle);
        cmdCancel->setText(pvButtonCancelTitle);
        setWindowTitle(pvTitle);
        const int stripWidth = kWidth;
        // With "N" the first button is centred: (6195 - 1875) / 2 = 2160. Otherwise the strip gets
        // three equal gaps of (6195 - 3750) / 3 = 815, with the first button at 815 and the second
        // at 2*815 + 1875 = 3505.
        if (pvReturn.toUpper() == "N") {
            cmdCancel->hide();
            cmdOK->move(tw((stripWidth - kButtonWidth) / 2), tw(90));
        } else {
            cmdCancel->show();
            const int first = (stripWidth - kButtonWidth - kButtonWidth) / 3;
            cmdOK->move(tw(first), tw(90));
            cmdCancel->move(tw(2 * first + kButtonWidth), tw(90));
        }
        // The short window needs both no rows and pbShortSize. This counts rows, not visibility,
        // so a hidden one-column list with rows still gets the tall window.
        const int outer = (fgList->rowCount() == 0 && pbShortSize) ? 4200 : 5910;
        setFixedSize(tw(kWidth), tw(outer - kFrameHeight));
        relayout();
        CenterForm(this);
        // Preset to false so that any close other than the first button returns false.
        answer_ = false;
        exec();
        return answer_;
    } catch (...) {
        ShowErrLog("SHOWMSG");
        return false;
    }
}

// Lays records on their side. Column 0 holds the field names and column j+1 holds record j; for
// example, 3 records of 4 fields give 4 rows and 4 columns. Column 0 is marked fixed, so the names
// are painted grey.
void frmSure::PickRST(const TextRows& pRST) {
    try {
        fgList->setColumnCount(1);
        fgList->setRowCount(0);
        // Empty records leave one column and no rows, which SHOWMSG treats as no list.
        if (pRST.empty()) return;
        const TransposedRecords t = TransposedRecords::read(pRST);
        fgList->setRowCount(int(t.fieldNames.size()));
        for (int i = 0; i < t.fieldNames.size(); ++i)
            fgList->setItem(i, 0, new QTableWidgetItem(t.fieldNames[i]));
        fixedCols_ = 1;
        fixedRows_ = 0;
        fgList->setColumnCount(int(1 + t.records.size()));
        for (int j = 0; j < t.records.size(); ++j) {
            for (int i = 0; i < t.fieldNames.size(); ++i) {
                // value(i) yields an empty string when a record has fewer values than there are
                // fields.
                auto* item = new QTableWidgetItem(t.records[j].value(i));
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                fgList->setItem(i, j + 1, item);
            }
        }
        markFixed();
        sizeColumns();
    } catch (...) {
        ShowErrLog("PickRST");
    }
}

// Appends one tab-separated line as a row. The column count becomes this line's piece count, so a
// line with fewer pieces than earlier ones removes the trailing columns of every row.
void frmSure::AddLine(const QString& pvLine) {
    try {
        const QStringList pieces = pvLine.split('\t');
        fgList->setColumnCount(int(pieces.size()));
        const int row = fgList->rowCount();
        fgList->setRowCount(row + 1);
        for (int c = 0; c < pieces.size(); ++c) fgList->setItem(row, c, new QTableWidgetItem(pieces[c]));
        markFixed();
        sizeColumns();
    } catch (...) {
        ShowErrLog("AddLine");
    }
}

// Empties the message and the list, clears the fixed rows and columns, and sets the list font back
// to 12 points.
void frmSure::ClearMsgFrom() {
    try {
        elaMsg->setCaption(QString());
        fgList->setRowCount(0);
        fgList->setColumnCount(0);
        fixedCols_ = fixedRows_ = 0;
        QFont f = fgList->font();
        f.setPointSizeF(12);
        fgList->setFont(f);
    } catch (...) {
        ShowErrLog("ClearMsgFrom");
    }
}

// Recolours the fixed area and sets the font size, but does not refit the column widths.
void frmSure::SetList(int pvFixedCols, int pvFixedRows, double pvFontSize) {
    try {
        fixedCols_ = pvFixedCols;
        fixedRows_ = pvFixedRows;
        QFont f = fgList->font();
        f.setPointSizeF(pvFontSize);
        fgList->setFont(f);
        markFixed();
    } catch (...) {
        ShowErrLog("SetList");
    }
}

// Cells inside the first fixedRows_ rows or the first fixedCols_ columns get the grey brush; all
// other cells get the default brush back. Empty cells without an item are skipped.
void frmSure::markFixed() {
    for (int r = 0; r < fgList->rowCount(); ++r)
        for (int c = 0; c < fgList->columnCount(); ++c)
            if (QTableWidgetItem* item = fgList->item(r, c))
                item->setBackground(r < fixedRows_ || c < fixedCols_ ? QBrush(kFixedBack) : QBrush());
}

void frmSure::sizeColumns() {
    fgList->resizeColumnsToContents();
}

// QDialog routes the window's close button here. Hiding ends the exec() in SHOWMSG with a false
// answer.
void frmSure::reject() {
    answer_ = false;
    hide();
}

// Esc goes to QWidget's handler instead of QDialog's, so it does not call reject and the dialog
// stays open.
void frmSure::keyPressEvent(QKeyEvent* e) {
    // Esc is not bound to a button here.
    if (e->key() == Qt::Key_Escape) {
        QWidget::keyPressEvent(e);
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmSure::event(QEvent* e) {
    const bool r = QDialog::event(e);
    // Runs pending events once the window has been activated.
    if (e->type() == QEvent::WindowActivate) QCoreApplication::processEvents();
    return r;
}
