/*
 * Sends request-for-quote sheets to a folder for one department and period, and reads suppliers'
 * replies back in as quotes. Each imported file is read, checked against the database, and
 * confirmed, either by a hook or by the frmQuoteImport dialog, before it is written. When a reply
 * is not a request sheet, the buyer names the columns of the supplier's own layout. Those columns
 * are stored per supplier as zero-based indexes, so the next file from that supplier opens the
 * dialog already filled in.
 */
#include <QDate>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>

#include "data/criteriavalue.h"
#include "mainwindow/busy.h"
#include "mainwindow/fmspcq31.h"
#include "mainwindow/frmquoteimport.h"
#include "platform/settingsstore.h"
#include "platform/widgets/elasticpanel.h"
#include "platform/widgets/msgbox.h"
#include "quotes/quoteintake.h"
#include "quotes/requestsheet.h"
#include "startup/globals.h"

namespace {
// The columns a buyer named for a supplier's own layout, remembered per supplier: "A,C,D,2".
QString columnsKey(const QString& suppNo) {
    // Trimming and upper-casing make " s01" and "S01" share one stored layout.
    return QStringLiteral("QuoteColumns_") + suppNo.trimmed().toUpper();
}

// Turns spreadsheet letters into a zero-based column: empty gives -1 (no column), a non-letter or
// anything past the 256th column gives -2. Example: "AA" builds 1*26+1 = 27 and returns 26.
int columnFrom(const QString& letters) {
    const QString t = letters.trimmed().toUpper();
    if (t.isEmpty()) return -1;
    int col = 0;
    for (const QChar c : t) {
        if (c < 'A' || c > 'Z') return -2;
        col = col * 26 + (c.unicode() - 'A' + 1);
    }
    return col <= 256 ? col - 1 : -2;
}

// The inverse of columnFrom, in bijective base 26: 26 becomes 27, whose last digit is (27-1)%26 =
// 0 ('A'), and then (27-1)/26 = 1 gives another 'A', so the result is "AA".
QString lettersOf(int col) {
    QString s;
    for (++col; col > 0; col = (col - 1) / 26) s.prepend(QChar('A' + (col - 1) % 26));
    return s;
}

// Asks which columns hold the code, the price and the remark, and the first row.
bool askColumnsDialog(QWidget* parent, const QString& title, const QString& suppNo, quotes::Columns& c) {
    // Unset columns show as code A and price B with an empty remark. The first row is shown
    // 1-based and stored zero-based, and unreadable text is stored as row 0.
    QDialog dlg(parent);
    dlg.setWindowTitle(title + QStringLiteral(" - 指定欄位 ") + suppNo);
    auto* form = new QFormLayout(&dlg);
    auto* code = new QLineEdit(c.code >= 0 ? lettersOf(c.code) : QStringLiteral("A"), &dlg);
    auto* price = new QLineEdit(c.price >= 0 ? lettersOf(c.price) : QStringLiteral("B"), &dlg);
    auto* remark = new QLineEdit(c.remark >= 0 ? lettersOf(c.remark) : QString(), &dlg);
    auto* first = new QLineEdit(QString::number(c.firstRow + 1), &dlg);
    form->addRow(QStringLiteral("物料代號欄(&C)"), code);
    form->addRow(QStringLiteral("單價欄(&P)"), price);
    form->addRow(QStringLiteral("備註欄(&R)"), remark);
    form->addRow(QStringLiteral("資料起始列(&F)"), first);
    auto* ok = new QPushButton(QStringLiteral("確定"), &dlg);
    form->addRow(ok);
    QObject::connect(ok, &QPushButton::clicked, &dlg, &QDialog::accept);
    if (dlg.exec() != QDialog::Accepted) return false;
    c.code = columnFrom(code->text());
    c.price = columnFrom(price->text());
    c.remark = columnFrom(remark->text());
    c.firstRow = std::max(0, first->text().toInt() - 1);
    // The remark may be left empty (-1), but code and price must be columns. Bad letters (-2) in
    // any field, or closing the dialog, return false.
    return c.code >= 0 && c.price >= 0 && c.remark >= -1;
}
}  // namespace

void fmSPCQ31::cmdRequestSheets_Click() {
    // The busy state starts only after the checks and the folder choice, so the dialog and any
    // message appear while the window is still usable.
    BusyWindow busy(*this, *elaMsg, BusyWindow::Start::Later);
    try {
        const CriteriaValue c = criteria();
        if (!c.dateB.isValid() || !c.dateE.isValid() || c.deptNo.isEmpty()) {
            acknowledge(QStringLiteral("請先輸入報價期間與部門別,詢價單是給一個部門的"));
            return;
        }
        QString folder;
        if (chooseRequestFolder) {
            folder = chooseRequestFolder();
        } else {
            QFileDialog dlg(this, QStringLiteral("詢價單存放的資料夾"), QDir::homePath());
            dlg.setOption(QFileDialog::DontUseNativeDialog);
            dlg.setFileMode(QFileDialog::Directory);
            dlg.setOption(QFileDialog::ShowDirsOnly);
            if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
                folder = dlg.selectedFiles().front();
        }
        // A cancelled folder choice, or a connection that is not ready, ends the click without a
        // message.
        if (folder.isEmpty() || !connectionReady()) return;
        busy.begin();
        // The reply date sent on the sheets is a week from today.
        const QString reply = today().addDays(7).toString(QStringLiteral("yyyy/MM/dd"));
        const requestsheet::RequestRun r =
            requestsheet::makeRequests(g_, g_.conn(), c, folder, reply, [&](int done, int total) {
                busy.say(QStringLiteral("寄送詢價單 %1/%2").arg(done).arg(total));
                // Returns true on every progress call.
                return true;
            });
        busy.normalCursor();
        // The per-sheet figure is an integer average: 3 sheets holding 10 items show 3. With zero
        // sheets it shows 0 instead of dividing by zero.
        acknowledge(QStringLiteral("已寫入 %1 張詢價單 (每張 %2 項物料) 至 %3")
                        .arg(r.sheets)
                        .arg(r.sheets ? r.items / r.sheets : 0)
                        .arg(folder));
    } catch (...) {
        busy.normalCursor();
        showDbFailure("cmdRequestSheets_Click");
    }
}

void fmSPCQ31::cmdImportQuotes_Click() {
    QStringList files;
    // The hook, when set, replaces the file dialog.
    if (chooseAnswerFiles) {
        files = chooseAnswerFiles();
    } else {
        QFileDialog dlg(this, QStringLiteral("廠商回覆的報價檔"), QDir::homePath(),
                        QStringLiteral("報價檔 (*.xlsx *.csv);;所有檔案 (*)"));
        dlg.setOption(QFileDialog::DontUseNativeDialog);
        dlg.setFileMode(QFileDialog::ExistingFiles);
        if (dlg.exec() == QDialog::Accepted) files = dlg.selectedFiles();
    }
    if (files.isEmpty() || !connectionReady()) return;
    const CriteriaValue c = criteria();
    quotes::Identity given;
    given.dateB = c.storedB();
    given.dateE = c.storedE();
    given.deptNo = c.deptNo;
    // Only the first supplier field names the supplier whose layout is looked up.
    given.suppNo = c.suppNo[0];
    for (const QString& file : files) {
        // Each file gets its own busy state and its own try block, so a refused or failing file is
        // reported and the loop goes on to the next one.
        BusyWindow busy(*this, *elaMsg, BusyWindow::Start::Later);
        try {
            quotes::QuoteIntake intake(g_);
            try {
                intake.read(file, given);
            } catch (const quotes::FileRefused& e) {
                // Not a request sheet: the columns the buyer names, remembered per supplier.
                quotes::Columns cols;
                const QStringList saved =
                    settings::get(g_.programName, QStringLiteral("Quotes"), columnsKey(given.suppNo))
                        .split(',');
                // A stored layout is used only when it has exactly four parts.
                if (saved.size() == 4) {
                    cols.code = saved[0].toInt();
                    cols.price = saved[1].toInt();
                    cols.remark = saved[2].toInt();
                    cols.firstRow = saved[3].toInt();
                }
                // Only a refusal about the item code column leads to naming columns, and only when
                // a supplier is given.
                if (e.description().contains(QStringLiteral("代號")) && !given.suppNo.isEmpty()) {
                    const bool named = askColumns
                                           ? askColumns(given.suppNo, cols)
                                           : askColumnsDialog(this, g_.programTitle, given.suppNo, cols);
                    // Cancelling skips this file alone.
                    if (!named) continue;
                    // The layout is stored before the second read. A refusal from that read then
                    // goes to the outer catch, yet the layout stays remembered.
                    settings::set(g_.programName, QStringLiteral("Quotes"), columnsKey(given.suppNo),
                                  QStringLiteral("%1,%2,%3,%4")
                                      .arg(cols.code)
                                      .arg(cols.price)
                                      .arg(cols.remark)
                                      .arg(cols.firstRow));
                    intake.read(file, given, cols);
                } else if (e.description().contains(QStringLiteral("代號"))) {
                    acknowledge(file + "\n" + e.description() +
                                QStringLiteral(";請在廠商代號1輸入此檔的廠商"));
                    continue;
                } else {
                    // Any other refusal goes on to the outer catch, which shows it with the file
                    // name.
                    throw;
                }
            }
            busy.begin();
            intake.check(g_.conn());
            // The cursor is made normal again before the confirmation dialog.
            busy.normalCursor();
            bool go = false;
            if (confirmImport) {
                go = confirmImport(intake);
            } else {
                frmQuoteImport dlg(intake, g_.programTitle, this);
                go = dlg.exec() == QDialog::Accepted;
            }
            // The counts are taken after confirmation. Nothing is written when the import is
            // declined or adds and changes no quote.
            const quotes::IntakeCounts n = intake.counts();
            if (!go || n.added + n.changed == 0) {
                showStatus(QStringLiteral("未匯入"));
                continue;
            }
            busy.say(QStringLiteral("匯入報價 %1").arg(intake.fileName()));
            intake.write(g_.conn(), g_.gvUserID, lockWaiting());
            busy.normalCursor();
            showStatus(QStringLiteral("已匯入 %1: ").arg(intake.fileName()) + intakeCountsText(n));
        } catch (const quotes::FileRefused& e) {
            // The busy cursor is cleared before any message box.
            busy.normalCursor();
            acknowledge(file + "\n" + e.description());
        } catch (...) {
            busy.normalCursor();
            showDbFailure("cmdImportQuotes_Click");
        }
    }
}
