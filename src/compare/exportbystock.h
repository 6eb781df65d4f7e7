#pragma once
#include <QString>
#include <QStringList>
#include <functional>

#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/locking.h"

// Copies the chosen quotations of a warehouse's own department ("S" + warehouse) for one period
// to every other department of that warehouse, replacing the copies of an earlier run.
struct ExportByStockResult {
    enum class Outcome {
        Nothing,        // no warehouse, no quotation of its department in the period, or none chosen
        NoDepartments,  // the warehouse has no department with a three-character code
        Done,           // earlier copies deleted and the new ones inserted (some may have been skipped)
        Failed,         // rolled back: the database is as it was before the run
    };
    Outcome outcome = Outcome::Nothing;
    QStringList departments;  // the departments copied to, in code order
    int inserted = 0;
    int skipped = 0;  // copies the database refused; the run went on without them
    QString reason;   // why the first copy was skipped, or why the run failed
    bool connectionLost = false;

    // The text the window shows for this outcome ("" for none).
    QString message() const;
};

class ExportByStock {
  public:
    // progress(done, total) is called between inserts so the window can repaint.
    using Progress = std::function<void(int done, int total)>;

    explicit ExportByStock(DataContext& ctx) : ctx_(ctx) {}

    // The warehouse and the period of the criteria. Everything runs in one transaction, which first
    // takes the lock of the warehouse and period, so a second export waits for the first and then
    // replaces its copies. A copy the database refuses is undone alone (a savepoint) and skipped, as
    // the export always skipped it. Any other failure is logged under `procName` (silently) and
    // answers Failed. `waiting` is told while another user's export is waited for.
    ExportByStockResult run(const CriteriaValue& c, const Progress& progress = {},
                            const locking::Waiting& waiting = {},
                            const QString& procName = QStringLiteral("cmdExportByStock_Click"));

    // The mark every copy carries in USERID.
    static QString exportMark(const QString& warehouse) { return "STK-" + warehouse; }

  private:
    DataContext& ctx_;
};
