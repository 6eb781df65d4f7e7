/*
 * Shows a checked quote intake in a read-only table, one row per intake line, under a label of the
 * sheet's identity and above its counts and three buttons. The dialog keeps only a reference to
 * the intake, so the intake must outlive it. 確定匯入 merely accepts the dialog, leaving the import to
 * whoever opened it, while 匯出錯誤 asks for a file, through chooseRefusedFile when set, and has the
 * intake write its refused rows there. Both action buttons are enabled once, in the constructor,
 * from the intake's counts.
 */
#include "mainwindow/frmquoteimport.h"

#include <QColor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/widgets/msgbox.h"

// Formats the five counts in a fixed order: added, changed, unchanged, empty, refused.
QString intakeCountsText(const quotes::IntakeCounts& n) {
    return QStringLiteral("新增 %1 筆, 變更 %2 筆, 未變更 %3 筆, 空白 %4 筆, 拒絕 %5 筆")
        .arg(n.added)
        .arg(n.changed)
        .arg(n.unchanged)
        .arg(n.empty)
        .arg(n.refused);
}

frmQuoteImport::frmQuoteImport(const quotes::QuoteIntake& intake, const QString& title, QWidget* parent)
    : QDialog(parent), intake_(intake) {
    setObjectName("frmQuoteImport");
    const quotes::Identity& id = intake.identity();
    setWindowTitle(title + QStringLiteral(" - 匯入報價 ") + intake.fileName());
    auto* layout = new QVBoxLayout(this);
    auto* head = new QLabel(QStringLiteral("詢價單號 %1  廠商 %2  期間 %3 ~ %4  部門 %5")
                                .arg(id.sheetNo, id.suppNo, id.dateB, id.dateE, id.deptNo),
                            this);
    layout->addWidget(head);
    const QStringList heads{"列", "代號", "物料名稱", "單價", "備註", "原單價", "狀態", "原因"};
    // The table is sized to the line count up front, so the loop below can fill each row by its
    // index r.
    table_ = new QTableWidget(int(intake.lines().size()), int(heads.size()), this);
    table_->setObjectName("tblLines");
    table_->setHorizontalHeaderLabels(heads);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->verticalHeader()->hide();
    int r = 0;
    for (const quotes::IntakeLine& l : intake.lines()) {
        // A null old price leaves the cell blank rather than showing zero; any other value shows
        // four decimals, so 12.5 becomes "12.5000".
        const QString old = l.oldPrice.isNull() ? QString() : QString::number(l.oldPrice.toDouble(), 'f', 4);
        const QStringList cells{QString::number(l.fileRow),   l.code,  l.name, l.priceText, l.remark, old,
                                quotes::statusText(l.status), l.reason};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Every cell of a refused line is drawn in dark red, not only its status cell.
            if (l.status == quotes::LineStatus::Refused) item->setForeground(QColor(0xC0, 0, 0));
            table_->setItem(r, c, item);
        }
        ++r;
    }
    table_->resizeColumnsToContents();
    layout->addWidget(table_, 1);
    const quotes::IntakeCounts n = intake.counts();
    counts_ = new QLabel(intakeCountsText(n), this);
    counts_->setObjectName("lblCounts");
    layout->addWidget(counts_);
    auto* buttons = new QHBoxLayout;
    import_ = new QPushButton(QStringLiteral("確定匯入(&Y)"), this);
    import_->setObjectName("cmdImport");
    // Importing needs at least one added or changed line; an intake with only unchanged, empty or
    // refused lines leaves the button disabled.
    import_->setEnabled(n.added + n.changed > 0);
    refused_ = new QPushButton(QStringLiteral("匯出錯誤(&E)"), this);
    refused_->setObjectName("cmdRefused");
    refused_->setEnabled(n.refused > 0);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    buttons->addStretch(1);
    buttons->addWidget(import_);
    buttons->addWidget(refused_);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(import_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(refused_, &QPushButton::clicked, this, &frmQuoteImport::saveRefused);
    resize(900, 520);
}

void frmQuoteImport::saveRefused() {
    // completeBaseName drops only the last suffix, so "quote.v2.xlsx" proposes "quote.v2_錯誤.xlsx".
    const QString proposal = QFileInfo(intake_.fileName()).completeBaseName() + QStringLiteral("_錯誤.xlsx");
    QString path;
    if (chooseRefusedFile) {
        path = chooseRefusedFile(proposal);
    } else {
        // The save dialog starts in the home folder with the proposed name and offers Excel or
        // CSV.
        QFileDialog dlg(this, QString(), QDir::home().filePath(proposal),
                        QStringLiteral("Excel (*.xlsx);;CSV (*.csv)"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            path = dlg.selectedFiles().front();
    }
    // An empty path means the choice was cancelled: nothing is written and no message is shown.
    if (path.isEmpty()) return;
    try {
        intake_.writeRefused(path);
        msgbox::show(windowTitle(), QStringLiteral("已寫入 ") + path, msgbox::Icon::Information,
                     msgbox::Buttons::Ok, this);
    } catch (const AppError&) {
        msgbox::show(windowTitle(), QStringLiteral("無法寫入檔案: ") + path, msgbox::Icon::Error,
                     msgbox::Buttons::Ok, this);
    }
}
