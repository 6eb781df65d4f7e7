#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>

#include "compare/lastcriteria.h"
#include "dialogs/frmcode.h"
#include "dialogs/frmfgdate.h"
#include "dialogs/frmpickf1.h"
#include "dialogs/frmpickf2.h"
#include "mainwindow/criteriaentry.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

namespace {
void sendTab(QWidget* field) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(field, &tab);
}
}  // namespace

void CriteriaEntry::logError(const QString& proc) {
    ShowErrLog(w_->globals(), proc);
}

frmCode& CriteriaEntry::codePicker() {
    return code_ ? *code_ : *(code_ = new frmCode(w_->globals(), w_));
}
frmPickF1& CriteriaEntry::listOne() {
    return one_ ? *one_ : *(one_ = new frmPickF1(w_->globals(), w_));
}
frmPickF2& CriteriaEntry::listTwo() {
    return two_ ? *two_ : *(two_ = new frmPickF2(w_->globals(), w_));
}
frmFgDate& CriteriaEntry::calendar() {
    return cal_ ? *cal_ : *(cal_ = new frmFgDate(w_->globals(), w_));
}

void CriteriaEntry::openList(QLineEdit* field, const Role& r, bool prefix) {
    switch (r.kind) {
        case Kind::Date:
            pickDate(field);
            break;
        case Kind::Dept:
            pickDept();
            break;
        case Kind::Item:
            pickItem(field);
            break;
        case Kind::Class:
            pickClass();
            break;
        case Kind::Supp:
            pickSupp(r.index, prefix);
            break;
        case Kind::Stock:
            break;
    }
}

void CriteriaEntry::pickDate(QLineEdit* field) {
    try {
        frmFgDate& cal = calendar();
        // At the field's date; an empty field opens the month last shown.
        const QString text = field->text().trimmed();
        if (!(text.isEmpty() ? cal.PickDate() : cal.PickDate(QVariant(text)))) return;
        field->setText(cal.DATEPICKED);
        sendTab(field);
    } catch (...) {
        logError(field->objectName() + "_DblClick");
    }
}

void CriteriaEntry::pickDept() {
    try {
        Globals& g = w_->globals();
        Recordset rs = g.conn().query(criteriasql::deptList());
        if (rs.eof()) return;
        frmPickF2& list = listTwo();
        if (!list.PickRST(rs, QString("代號"), QString("部門別"))) return;
        w_->txtDeptNo->setText(list.PickCode);
        w_->txtDeptName->setText(list.PickDscp);
        sendTab(w_->txtDeptNo);
    } catch (...) {
        logError("txtDeptNo_DblClick");
    }
}

void CriteriaEntry::pickItem(QLineEdit* field) {
    // The item list ignores its errors: the picker shows its own.
    try {
        QLineEdit* name = field == w_->txtSTKNoB ? w_->txtStkNameB : w_->txtStkNameE;
        codePicker().ShowPick(criteriasql::stkList(), field, name);
    } catch (...) {
    }
}

void CriteriaEntry::pickClass() {
    try {
        const QString picked = CriteriaChecks(w_->globals()).GetLTYPE([this](Recordset& rs, QString& item) {
            return listOne().PickItem(rs, item);
        });
        w_->txtLType->setText(picked);
        sendTab(w_->txtLType);
    } catch (...) {
        logError("txtLType_DblClick");
    }
}

void CriteriaEntry::pickSupp(int index, bool prefix) {
    try {
        CriteriaChecks checks(w_->globals());
        QString code = prefix ? w_->txtSuppNo[index]->text() : QString();
        QString name;
        const bool found = checks.GetSupp(
            code, name, [this](Recordset& rs, const QString& h1, const QString& h2, QString& c, QString& n) {
                frmPickF2& list = listTwo();
                if (!list.PickRST(rs, h1, h2)) return false;
                c = list.PickCode;
                n = list.PickDscp;
                return true;
            });
        if (!found) return;
        std::array<QString, 5> codes;
        for (int j = 0; j < 5; ++j) codes[j] = w_->txtSuppNo[j]->text();
        const CheckOutcome unique = checks.CheckSupp(index, code, codes);
        if (!unique.pass) {
            w_->showStatus(unique.message);
            return;
        }
        w_->txtSuppNo[index]->setText(code);
        w_->txtSuppName[index]->setText(name);
        sendTab(w_->txtSuppNo[index]);
    } catch (...) {
        logError("txtSuppNo_KeyDown");
    }
}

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

void CriteriaEntry::apply(const CriteriaFields& t) {
    const auto set = [](QLineEdit* e, const QString& text) {
        if (e->text() != text) e->setText(text);
    };
    // The warehouse first: its change sets the department, which the check may have set further.
    set(w_->txtStockNo, t.stockNo);
    set(w_->txtPODateB, t.poDateB);
    set(w_->txtPODateE, t.poDateE);
    set(w_->txtDeptNo, t.deptNo);
    set(w_->txtDeptName, t.deptName);
    set(w_->txtSTKNoB, t.stkNoB);
    set(w_->txtStkNameB, t.stkNameB);
    set(w_->txtSTKNoE, t.stkNoE);
    set(w_->txtStkNameE, t.stkNameE);
    for (int i = 0; i < 5; ++i) {
        set(w_->txtSuppNo[i], t.suppNo[i]);
        set(w_->txtSuppName[i], t.suppName[i]);
    }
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

QLineEdit* fmSPCQ31::criteriaCanMatch() {
    const CriteriaValue c = criteria();
    const RangeOutcome out = CriteriaChecks(g_).checkRanges(c);
    if (out.pass) return nullptr;
    QLineEdit* field = out.field == CriteriaField::PODateE ? txtPODateE : txtSTKNoE;
    if (out.field == CriteriaField::PODateE) {
        showStatusWhile(out.message, [this] { return periodReversed(criteria()); });
    } else {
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
