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
        NoWarehouse,    // 倉庫別 is empty
        Nothing,        // no quotation of the warehouse's department in the period is chosen
        NoDepartments,  // the warehouse has no other department with a three-character code
        Ready,          // (plan) there is something to copy: ask, then run
        Done,           // earlier copies deleted and the new ones inserted (some may have been skipped)
        Failed,         // rolled back: the database is as it was before the run
    };
    Outcome outcome = Outcome::Nothing;
    QString warehouse;
    QStringList departments;      // the departments copied to, in code order
    QStringList departmentNames;  // their short names, beside them
    int items = 0;                // chosen items of the warehouse's department: copies per department
    int inserted = 0;
    int departmentsWritten = 0;  // departments that received at least one copy
    int cleared = 0;             // other decisions of the copied items in the departments, now undone
    int skipped = 0;             // copies the database refused; the run went on without them
    int logged = 0;              // award log records: the departments' winners that changed
    QString reason;              // why the first copy was skipped, or why the run failed
    bool connectionLost = false;
    DbFault fault = DbFault::None;  // the kind of database fault that failed the run

    // The question before a run (Ready): which departments it will write.
    QString question() const;
    // The text the window shows for this outcome ("" for none).
    QString message() const;
};

class ExportByStock {
  public:
    // progress(done, total) is called after the copies are written, and between departments and
    // copies when they are written one by one, so the window can repaint.
    using Progress = std::function<void(int done, int total)>;

    explicit ExportByStock(DataContext& ctx) : ctx_(ctx) {}

    // The user the award log names for the departments' winners a run replaces.
    void setUser(const QString& userId) { user_ = userId; }

    // What a run would do now, read without locks: Ready with the departments and the number of
    // items, or the outcome that stops it (NoWarehouse, Nothing, NoDepartments, Failed).
    ExportByStockResult plan(const CriteriaValue& c, const QString& procName = kProc);

    // The warehouse and the period of the criteria. Everything runs in one transaction, which first
    // takes the period for itself (saves of the period wait) and the lock of the warehouse and
    // period, and only then reads what it copies. The copies are written by one statement; when the
    // database refuses it, department by department, and a department refused is copied row by row,
    // a refused copy undone alone (a savepoint) and skipped. When every copy is refused for one cause the
    // run fails whole. Failures are logged under `procName` (silently), a refused copy's cause under
    // ADD_SUPP_PO, once per cause. `waiting` is told while another user's lock is waited for.
    ExportByStockResult run(const CriteriaValue& c, const Progress& progress = {},
                            const locking::Waiting& waiting = {}, const QString& procName = kProc);

    // The mark every copy carries in USERID.
    static QString exportMark(const QString& warehouse) { return "STK-" + warehouse; }

    // After the user said yes, a run found nothing to copy any more.
    static QString nothingLeftText();

  private:
    static inline const QString kProc = QStringLiteral("cmdExportByStock_Click");
    DataContext& ctx_;
    QString user_;
};
