#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "preview/frmprintsign.h"

// A preview window whose save and print dialogs answer from the test.
class TestPreview : public frmPrintSign {
  public:
    using frmPrintSign::frmPrintSign;
    std::function<QString(const QString&)> onSave = [](const QString&) { return QString(); };
    std::function<bool(QPrinter&, int&, int&)> onPrintDialog = [](QPrinter&, int&, int&) { return false; };
    QStringList proposedNames;
    int printDialogs = 0;

  protected:
    QString chooseSaveFileName(const QString& defaultName) override {
        proposedNames << defaultName;
        return onSave(defaultName);
    }
    bool choosePrinter(QPrinter& printer, int& from, int& to) override {
        ++printDialogs;
        return onPrintDialog(printer, from, to);
    }
};

// A report of `rows` table rows as the reports write it: heading, shaded title row, body rows, with
// `title` and the frame of `ctx`; `frm` views it as it is written. `report` outlives `frm`'s use.
void writeSampleReport(frmPrintSign& frm, Report& report, const DataContext& ctx, int rows,
                       Orientation o = Orientation::Portrait, const QString& title = QString());

// The text items of a page whose text starts with `prefix`.
std::vector<PageItem> itemsStartingWith(const Page& page, const QString& prefix);

// Output of a command (pdfinfo, pdftotext), empty when it cannot run.
QString runTool(const QString& program, const QStringList& args);
int pdfPageCount(const QString& pdf);
QString pdfText(const QString& pdf);
