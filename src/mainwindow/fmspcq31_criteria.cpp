/*
 * Reads the window's criteria widgets into a CriteriaFields, parses them into a CriteriaValue,
 * checks them, and stores or restores them for each program and user. fields() is the one place
 * the widgets are read, and both criteria() and rememberCriteria() go through it. DataCheck() and
 * criteriaCanMatch() show a status message that stays while a predicate still finds the problem.
 */
#include <QCheckBox>
#include <QLineEdit>

#include "compare/lastcriteria.h"
#include "mainwindow/criteriaentry.h"
#include "mainwindow/fmspcq31.h"
#include "startup/globals.h"

// A widget not copied here is neither parsed nor remembered; supplier indexes 0 to 4 are read, so
// both supplier arrays need at least five entries.
CriteriaFields fmSPCQ31::fields() const {
    CriteriaFields t;
    t.poDateB = txtPODateB->text();
    t.poDateE = txtPODateE->text();
    t.deptNo = txtDeptNo->text();
    t.deptName = txtDeptName->text();
    t.stkNoB = txtSTKNoB->text();
    t.stkNameB = txtStkNameB->text();
    t.stkNoE = txtSTKNoE->text();
    t.stkNameE = txtStkNameE->text();
    t.lType = txtLType->text();
    for (int i = 0; i < 5; ++i) {
        t.suppNo[i] = txtSuppNo[i]->text();
        t.suppName[i] = txtSuppName[i]->text();
    }
    t.stockNo = txtStockNo->text();
    t.includeWinner = chkIncludeSupp->isChecked();
    return t;
}

CriteriaValue fmSPCQ31::criteria() const {
    return parseCriteria(g_, fields());
}

void fmSPCQ31::setupCriteria() {
    criteria_ = new CriteriaEntry(this);
}

bool fmSPCQ31::DataCheck() {
    try {
        const CheckOutcome out = CriteriaChecks(g_).DataCheck(txtPODateB->text(), txtPODateE->text());
        if (!out.pass) {
            // Said until the missing date is given.
            QLineEdit* missing = txtPODateB->text().trimmed().isEmpty() ? txtPODateB : txtPODateE;
            showStatusWhile(out.message, [missing] { return missing->text().trimmed().isEmpty(); });
        }
        return out.pass;
    } catch (...) {
        WriteErrLog("DataCheck");
        return false;
    }
}

// Returns null when the ranges can match; otherwise it shows the message and returns the field to
// correct: the end date for a reversed period, else the end stock number.
QLineEdit* fmSPCQ31::criteriaCanMatch() {
    const CriteriaValue c = criteria();
    const RangeOutcome out = CriteriaChecks(g_).checkRanges(c);
    if (out.pass) return nullptr;
    QLineEdit* field = out.field == CriteriaField::PODateE ? txtPODateE : txtSTKNoE;
    if (out.field == CriteriaField::PODateE) {
        // The message stays while freshly parsed criteria still have the period reversed.
        showStatusWhile(out.message, [this] { return periodReversed(criteria()); });
    } else {
        // The message stays until either stock number differs from the text captured here.
        showStatusWhile(out.message, [this, b = txtSTKNoB->text(), e = txtSTKNoE->text()] {
            return txtSTKNoB->text() == b && txtSTKNoE->text() == e;
        });
    }
    return field;
}

void fmSPCQ31::rememberCriteria() {
    try {
        lastcriteria::remember(g_.programName, g_.gvUserID, fields());
    } catch (...) {
        WriteErrLog("rememberCriteria");
    }
}

void fmSPCQ31::offerLastCriteria() {
    // The PO dates and the include-winner box are left as they are.
    const CriteriaFields f = lastcriteria::recall(g_.programName, g_.gvUserID);
    // The warehouse first: its change sets the department, which comes next as it was kept.
    txtStockNo->setText(f.stockNo);
    txtDeptNo->setText(f.deptNo);
    txtDeptName->setText(f.deptName);
    txtSTKNoB->setText(f.stkNoB);
    txtStkNameB->setText(f.stkNameB);
    txtSTKNoE->setText(f.stkNoE);
    txtStkNameE->setText(f.stkNameE);
    txtLType->setText(f.lType);
    for (size_t i = 0; i < 5; ++i) {
        txtSuppNo[i]->setText(f.suppNo[i]);
        txtSuppName[i]->setText(f.suppName[i]);
    }
}
