#include "mainwindow/frmawardreason.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <set>

#include "data/awardreasons.h"
#include "platform/widgets/msgbox.h"

namespace {
enum Col { Code, Name, Supp, Price, Lowest, Reason, Note, Cols };
}

frmAwardReason::frmAwardReason(ReasonSheet& sheet, const QString& title, QWidget* parent)
    : QDialog(parent), sheet_(sheet) {
    setObjectName("frmAwardReason");
    setWindowTitle(title + QStringLiteral(" - 決標原因"));
    auto* layout = new QVBoxLayout(this);
    auto* head =
        new QLabel(QStringLiteral("以下物料的決標廠商不是最低價,請說明原因(可選取多項一次套用):"), this);
    layout->addWidget(head);

    fgReasons = new QTableWidget(0, Cols, this);
    fgReasons->setObjectName("fgReasons");
    fgReasons->setHorizontalHeaderLabels(
        {QStringLiteral("代號"), QStringLiteral("物料名稱"), QStringLiteral("決標廠商"),
         QStringLiteral("決標價"), QStringLiteral("最低價"), QStringLiteral("原因"), QStringLiteral("說明")});
    fgReasons->setSelectionBehavior(QAbstractItemView::SelectRows);
    fgReasons->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fgReasons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fgReasons->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(fgReasons, 1);

    auto* pick = new QHBoxLayout;
    pick->addWidget(new QLabel(QStringLiteral("原因"), this));
    cboReason = new QComboBox(this);
    cboReason->setObjectName("cboReason");
    for (const awardreasons::Reason& r : sheet_.reasons()) cboReason->addItem(r.text, r.code);
    pick->addWidget(cboReason);
    pick->addWidget(new QLabel(QStringLiteral("說明"), this));
    txtNote = new QLineEdit(this);
    txtNote->setObjectName("txtNote");
    // Not cut at the column's length: a longer note is refused, with the limit said.
    pick->addWidget(txtNote, 1);
    cmdApply = new QPushButton(QStringLiteral("套用至選取項目"), this);
    cmdApply->setObjectName("cmdApply");
    pick->addWidget(cmdApply);
    layout->addLayout(pick);

    auto* buttons = new QHBoxLayout;
    lblMissing = new QLabel(this);
    lblMissing->setObjectName("lblMissing");
    buttons->addWidget(lblMissing, 1);
    cmdOK = new QPushButton(QStringLiteral("確定存檔"), this);
    cmdOK->setObjectName("cmdOK");
    cmdSkip = new QPushButton(QStringLiteral("略過"), this);
    cmdSkip->setObjectName("cmdSkip");
    cmdSkip->setVisible(!sheet_.required());
    cmdCancel = new QPushButton(QStringLiteral("取消"), this);
    cmdCancel->setObjectName("cmdCancel");
    for (QPushButton* b : {cmdOK, cmdSkip, cmdCancel}) buttons->addWidget(b);
    layout->addLayout(buttons);

    connect(cmdApply, &QPushButton::clicked, this, &frmAwardReason::cmdApply_Click);
    connect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdSkip, &QPushButton::clicked, this, [this] {
        // The save goes on; the reasons given so far go with it.
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    showLines();
    if (!sheet_.lines().empty()) fgReasons->selectAll();
    resize(820, 420);
}

void frmAwardReason::cmdApply_Click() {
    std::set<int> rows;
    for (const QModelIndex& i : fgReasons->selectionModel()->selectedIndexes()) rows.insert(i.row());
    if (rows.empty() && fgReasons->currentRow() >= 0) rows.insert(fgReasons->currentRow());
    if (const QString refused = awardreasons::tooLong(cboReason->currentText(), txtNote->text());
        !refused.isEmpty()) {
        msgbox::show(windowTitle(), refused, msgbox::Icon::Warning, msgbox::Buttons::Ok, this);
        txtNote->setFocus();
        return;
    }
    sheet_.apply(std::vector<int>(rows.begin(), rows.end()), cboReason->currentText(), txtNote->text());
    showLines();
}

void frmAwardReason::showLines() {
    const auto& lines = sheet_.lines();
    fgReasons->setRowCount(int(lines.size()));
    for (int i = 0; i < int(lines.size()); ++i) {
        const ReasonSheet::Line& l = lines[size_t(i)];
        const QString cells[Cols] = {l.code,        l.name,   l.chosenSupp, l.chosenPrice,
                                     l.lowestPrice, l.reason, l.note};
        for (int c = 0; c < Cols; ++c) {
            auto* item = fgReasons->item(i, c);
            if (!item) {
                item = new QTableWidgetItem;
                if (c == Price || c == Lowest) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                fgReasons->setItem(i, c, item);
            }
            item->setText(cells[c]);
        }
    }
    const int missing = sheet_.missing();
    lblMissing->setText(missing > 0 ? QStringLiteral("尚有 %1 項未填原因").arg(missing) : QString());
    cmdOK->setEnabled(sheet_.mayGoOn());
}
