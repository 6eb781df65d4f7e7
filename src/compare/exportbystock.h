#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "data/context.h"

// Copies the chosen quotations of a warehouse's own department ("S" + warehouse) for one period
// to every other department of that warehouse, replacing the copies of an earlier run.
struct ExportByStockResult {
    enum class Outcome {
        Nothing,        // no warehouse, no quotation of its department in the period, or none chosen
        NoDepartments,  // the warehouse has no department with a three-character code
        Done,           // earlier copies deleted and the new ones inserted
        Failed,         // rolled back: the database is as it was before the run
    };
    Outcome outcome = Outcome::Nothing;
    QStringList departments;  // the departments copied to, in code order
    int inserted = 0;
};

class ExportByStock {
  public:
    // progress(done, total) is called between inserts so the window can repaint.
    using Progress = std::function<void(int done, int total)>;

    explicit ExportByStock(DataContext& ctx) : ctx_(ctx) {}

    // warehouse and the two dates as typed in the criteria fields (display form).
    // A failure is logged under `procName` (silently) and answers Failed.
    ExportByStockResult run(const QString& warehouse, const QString& dateB, const QString& dateE,
                            const Progress& progress = {},
                            const QString& procName = QStringLiteral("cmdExportByStock_Click"));

    // The mark every copy carries in USERID.
    static QString exportMark(const QString& warehouse) { return "STK-" + warehouse; }

  private:
    DataContext& ctx_;
};
