/*
 * Collects a reason and an optional note for each line of a ReasonSheet in a modal dialog before a
 * save goes on. The table shows the sheet's lines, the list shows its reasons, and applying writes
 * the picked reason and the note into every selected line through the sheet. showLines then
 * redraws the table from the sheet. The sheet also decides whether 確定存檔 is enabled. Key presses in
 * the list go through eventFilter to reasonKey for type-ahead, and keyPressEvent routes Enter by
 * focus. The sheet is held by reference and must outlive the dialog.
 */
#include "mainwindow/frmawardreason.h"

#include <QApplication>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <set>

#include "data/awardreasons.h"
#include "platform/widgets/msgbox.h"

namespace {
// Column positions of the table; Cols is their count, used as the column count and the size of the
// cell array in showLines, so the order must match both the header labels and that array.
enum Col { Code, Name, Supp, Price, Lowest, Reason, Note, Cols };

// A label whose mnemonic (the & in its text) moves focus to `buddy`.
QLabel* buddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}
}  // namespace

frmAwardReason::frmAwardReason(ReasonSheet& sheet, const QString& title, QWidget* parent)
    : QDialog(parent), sheet_(sheet) {
    setObjectName("frmAwardReason");
    setWindowTitle(title + QStringLiteral(" - 決標原因"));
    auto* layout = new QVBoxLayout(this);

    fgReasons = new QTableWidget(0, Cols, this);
    fgReasons->setObjectName("fgReasons");
    fgReasons->setHorizontalHeaderLabels(
        {QStringLiteral("代號"), QStringLiteral("物料名稱"), QStringLiteral("決標廠商"),
         QStringLiteral("決標價"), QStringLiteral("最低價"), QStringLiteral("原因"), QStringLiteral("說明")});
    fgReasons->setSelectionBehavior(QAbstractItemView::SelectRows);
    fgReasons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fgReasons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab leaves the lines for the reason list.
    fgReasons->setTabKeyNavigation(false);
    fgReasons->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(buddyLabel(
        QStringLiteral("以下物料(&T)的決標廠商不是最低價,請說明原因(可選取多項一次套用):"), fgReasons, this));
    layout->addWidget(fgReasons, 1);

    lstReason = new QListWidget(this);
    lstReason->setObjectName("lstReason");
    lstReason->setAccessibleName(QStringLiteral("原因"));
    int n = 0;
    // Only the first nine reasons get a number prefix, matching the digit keys 1 to 9 that
    // reasonKey accepts; the bare text is kept under Qt::UserRole so pickedReason never returns
    // the prefix.
    for (const awardreasons::Reason& r : sheet_.reasons()) {
        ++n;
        auto* item =
            new QListWidgetItem(n <= 9 ? QStringLiteral("%1 %2").arg(n).arg(r.text) : r.text, lstReason);
        item->setData(Qt::UserRole, r.text);
    }
    lstReason->setCurrentRow(-1);  // nothing picked until the buyer picks
    // Shows at most five rows before scrolling: with three reasons the height is three row heights
    // plus both frames plus 2 pixels.
    lstReason->setMaximumHeight(lstReason->sizeHintForRow(0) * std::min(n, 5) + 2 * lstReason->frameWidth() +
                                2);
    // Lets reasonKey see the list's key presses before the list's own keyboard search does.
    lstReason->installEventFilter(this);
    txtNote = new QLineEdit(this);
    txtNote->setObjectName("txtNote");
    // Not cut at the column's length: a longer note is refused, with the limit said.
    cmdApply = new QPushButton(QStringLiteral("套用至選取項目(&A)"), this);
    cmdApply->setObjectName("cmdApply");

    auto* pick = new QHBoxLayout;
    pick->addWidget(buddyLabel(QStringLiteral("原因(&R)"), lstReason, this), 0, Qt::AlignTop);
    pick->addWidget(lstReason);
    auto* noteColumn = new QVBoxLayout;
    auto* noteRow = new QHBoxLayout;
    noteRow->addWidget(buddyLabel(QStringLiteral("說明(&N)"), txtNote, this));
    noteRow->addWidget(txtNote, 1);
    noteRow->addWidget(cmdApply);
    noteColumn->addLayout(noteRow);
    auto* hint = new QLabel(QStringLiteral("選擇原因:數字鍵或原因的第一個字;Enter 套用至選取項目"), this);
    hint->setObjectName("lblHint");
    noteColumn->addWidget(hint);
    noteColumn->addStretch(1);
    pick->addLayout(noteColumn, 1);
    layout->addLayout(pick);

    auto* buttons = new QHBoxLayout;
    lblMissing = new QLabel(this);
    lblMissing->setObjectName("lblMissing");
    buttons->addWidget(lblMissing, 1);
    cmdOK = new QPushButton(QStringLiteral("確定存檔(&S)"), this);
    cmdOK->setObjectName("cmdOK");
    cmdSkip = new QPushButton(QStringLiteral("略過(&K)"), this);
    cmdSkip->setObjectName("cmdSkip");
    // 略過 exists only where the sheet does not require reasons.
    cmdSkip->setVisible(!sheet_.required());
    cmdCancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    cmdCancel->setObjectName("cmdCancel");
    for (QPushButton* b : {cmdOK, cmdSkip, cmdCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);

    // No button is the dialog's default: Enter presses only the button that has the focus, and in the
    // list or the note applies what the buyer picked (keyPressEvent).
    for (QPushButton* b : {cmdApply, cmdOK, cmdSkip, cmdCancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    QWidget* order[] = {fgReasons, lstReason, txtNote, cmdApply, cmdOK, cmdSkip, cmdCancel};
    // Chains each widget to the next, so Tab runs table, list, note, apply and then the three
    // buttons.
    for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

    connect(cmdApply, &QPushButton::clicked, this, &frmAwardReason::cmdApply_Click);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    // Unlike cmdOK, this button is never disabled by showLines, so it accepts even while lines
    // still lack reasons.
    connect(cmdSkip, &QPushButton::clicked, this, [this] {
        // The save goes on; the reasons given so far go with it.
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    showLines();
    // With every line selected at the start, a first apply gives the reason to all lines.
    if (!sheet_.lines().empty()) fgReasons->selectAll();
    fgReasons->setFocus(Qt::OtherFocusReason);
    resize(820, 440);
}

QString frmAwardReason::pickedReason() const {
    const QListWidgetItem* item = lstReason->currentItem();
    // The current item must also be selected: setCurrentRow(-1) in the constructor leaves none, so
    // the result stays empty until a pick.
    return item && item->isSelected() ? item->data(Qt::UserRole).toString() : QString();
}

// Checks run in order (reason picked, lines chosen, note length) and each failure moves focus to
// the field to fix and changes nothing in the sheet.
void frmAwardReason::cmdApply_Click() {
    const QString reason = pickedReason();
    if (reason.isEmpty()) {
        lblMissing->setText(QStringLiteral("請先選擇原因"));
        lstReason->setFocus(Qt::OtherFocusReason);
        return;
    }
    std::set<int> rows;
    // selectedIndexes yields one index per selected cell, seven per row; the set keeps each row
    // once and in ascending order.
    for (const QModelIndex& i : fgReasons->selectionModel()->selectedIndexes()) rows.insert(i.row());
    // With no selection, the line under the cursor alone is used.
    if (rows.empty() && fgReasons->currentRow() >= 0) rows.insert(fgReasons->currentRow());
    if (rows.empty()) {
        lblMissing->setText(QStringLiteral("請先選取物料"));
        fgReasons->setFocus(Qt::OtherFocusReason);
        return;
    }
    // tooLong returns a non-empty message when the reason and note would not fit; the note is kept
    // in the field for editing.
    if (const QString refused = awardreasons::tooLong(reason, txtNote->text()); !refused.isEmpty()) {
        msgbox::show(windowTitle(), refused, msgbox::Icon::Warning, msgbox::Buttons::Ok, this);
        txtNote->setFocus();
        return;
    }
    sheet_.apply(std::vector<int>(rows.begin(), rows.end()), reason, txtNote->text());
    // Redraws from the sheet and resets lblMissing, which also clears any earlier prompt.
    showLines();
    // Every line done: the keys go on to 確定存檔.
    if (sheet_.missing() == 0) cmdOK->setFocus(Qt::OtherFocusReason);
}

void frmAwardReason::keyPressEvent(QKeyEvent* e) {
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) &&
        (e->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        QWidget* f = focusWidget();
        if (auto* b = qobject_cast<QPushButton*>(f)) {
            // Buttons are not default buttons, so Enter is forwarded as a click on the focused
            // one, and only while it is enabled.
            if (b->isEnabled()) b->click();
        } else if (f == lstReason || f == txtNote) {
            cmdApply_Click();
        } else if (f == fgReasons) {
            // Enter in the table moves on to choosing a reason rather than applying.
            lstReason->setFocus(Qt::TabFocusReason);
        }
        // Enter is consumed in every focus case so QDialog never treats it as accept.
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

bool frmAwardReason::eventFilter(QObject* watched, QEvent* e) {
    // A true result from reasonKey swallows the key so the list's own search does not also move
    // the current row.
    if (watched == lstReason && e->type() == QEvent::KeyPress && reasonKey(static_cast<QKeyEvent*>(e)))
        return true;
    return QDialog::eventFilter(watched, e);
}

bool frmAwardReason::reasonKey(QKeyEvent* k) {
    // Shortcuts with Ctrl, Alt or Meta are left alone so Alt mnemonics still work inside the list.
    if (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    const QString t = k->text();
    // Arrows, Home, space and other keys without printable text go back to the list for normal
    // navigation.
    if (t.isEmpty() || !t.at(0).isPrint() || t.at(0).isSpace()) return false;
    const auto& reasons = sheet_.reasons();
    int pick = -1;
    if (t.size() == 1 && t.at(0) >= QLatin1Char('1') && t.at(0) <= QLatin1Char('9')) {
        // A digit picks by position: '3' gives index 2, and it resets the typed prefix so letters
        // start over.
        pick = t.at(0).digitValue() - 1;
        typed_.clear();
    } else {
        // Letters build a prefix while keys come faster than the platform's keyboard input
        // interval; a pause starts a new prefix, so "a" then "b" quickly searches "ab".
        if (!typedAt_.isValid() || typedAt_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
        typed_ += t;
        typedAt_.start();
        // The first reason whose text or code starts with the prefix wins, ignoring case.
        for (int i = 0; i < int(reasons.size()) && pick < 0; ++i)
            if (reasons[size_t(i)].text.startsWith(typed_, Qt::CaseInsensitive) ||
                reasons[size_t(i)].code.startsWith(typed_, Qt::CaseInsensitive))
                pick = i;
    }
    // A digit past the number of reasons fails this range check, e.g. '7' with five reasons.
    if (pick >= 0 && pick < lstReason->count()) {
        lstReason->setCurrentRow(pick, QItemSelectionModel::ClearAndSelect);
        lblMissing->setText(QString());
    } else {
        // An empty typed_ here means a digit was pressed, so the message names the number;
        // otherwise it names the prefix.
        lblMissing->setText(typed_.isEmpty() ? QStringLiteral("沒有第 %1 個原因").arg(t)
                                             : QStringLiteral("沒有「%1」開頭的原因").arg(typed_));
    }
    // Every printable key is consumed, whether or not it matched.
    return true;
}

void frmAwardReason::showLines() {
    const auto& lines = sheet_.lines();
    // Rows are added or dropped to match the sheet; existing items are kept and only their text is
    // set.
    fgReasons->setRowCount(int(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        const ReasonSheet::Line& l = lines[size_t(i)];
        const QString cells[Cols] = {l.code,        l.name,   l.chosenSupp, l.chosenPrice,
                                     l.lowestPrice, l.reason, l.note};
        for (int c = 0; c < Cols; ++c) {
            auto* item = fgReasons->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                // Prices are right-aligned, set once when the cell item is created.
                if (c == Price || c == Lowest) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                fgReasons->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
    const int missing = sheet_.missing();
    lblMissing->setText(missing > 0 ? QStringLiteral("尚有 %1 項未填原因").arg(missing) : QString());
    // The sheet decides whether 確定存檔 may be pressed, e.g. only when required reasons are all
    // filled.
    cmdOK->setEnabled(sheet_.mayGoOn());
}
