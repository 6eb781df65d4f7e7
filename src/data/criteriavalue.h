#pragma once
#include <QDate>
#include <QString>
#include <array>

#include "data/context.h"

// The criteria of a comparison, parsed once when the fields are accepted: the grid is built from it
// and keeps it, and the save, the reports and the export read it instead of the fields.
struct CriteriaValue {
    // The validity period; invalid when the field is empty. The texts are the fields as shown.
    QDate dateB, dateE;
    QString dateBText, dateEText;
    // Codes with their blanks trimmed, as typed; the code-case rule (data/codecase.h) compares them.
    QString deptNo, deptName;  // "" = every department
    QString stkNoB, stkNoE;
    QString lType;
    std::array<QString, 5> suppNo, suppName;  // in field order; "" where a field is empty
    QString stockNo;                          // the warehouse of the export
    bool includeWinner = false;               // "含決標廠商"

    // Suppliers given and no item criterion: only the entered suppliers are compared.
    bool supplierLed() const;
    bool anySupplier() const;
    // The dates in the stored form "YYYY/MM/DD" ("" when not given).
    QString storedB() const;
    QString storedE() const;

    bool operator==(const CriteriaValue&) const = default;
};

// The texts of the criteria fields, as the window holds them.
struct CriteriaFields {
    QString poDateB, poDateE;
    QString deptNo, deptName;
    QString stkNoB, stkNameB, stkNoE, stkNameE;
    QString lType;
    std::array<QString, 5> suppNo, suppName;
    QString stockNo;
    bool includeWinner = false;
};

// Parses the fields. A date text that does not convert (the field check refuses it) gives an invalid
// date, so it can never reach SQL as something other than what was shown.
CriteriaValue parseCriteria(const DataContext& ctx, const CriteriaFields& f);
