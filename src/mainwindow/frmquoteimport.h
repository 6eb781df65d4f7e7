#pragma once
#include <QDialog>
#include <functional>

#include "quotes/quoteintake.h"

class QLabel;
class QPushButton;
class QTableWidget;

// 匯入報價: a checked answer's rows with their status and reason, and the counts, before
// 確定匯入 writes them; 匯出錯誤 writes the refused rows to send back to the supplier.
class frmQuoteImport : public QDialog {
  public:
    frmQuoteImport(const quotes::QuoteIntake& intake, const QString& title, QWidget* parent = nullptr);
    QTableWidget* table() const { return table_; }
    QPushButton* importButton() const { return import_; }
    QPushButton* refusedButton() const { return refused_; }
    QLabel* countsLabel() const { return counts_; }
    // The file 匯出錯誤 writes to (empty: cancelled); a save dialog when not set.
    std::function<QString(const QString& proposal)> chooseRefusedFile;

  private:
    void saveRefused();

    const quotes::QuoteIntake& intake_;
    QTableWidget* table_ = nullptr;
    QLabel* counts_ = nullptr;
    QPushButton* import_ = nullptr;
    QPushButton* refused_ = nullptr;
};

// The counts as the window and the tool say them.
QString intakeCountsText(const quotes::IntakeCounts& n);
