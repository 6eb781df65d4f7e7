/*
 * Guards the main window's criteria fields with one application-wide event filter. The constructor
 * maps each field to a Role and ties each name field to its code. eventFilter first hands events
 * to gate, which runs a field's check before Tab, a tab-bar press, a shortcut or a focus-taking
 * click lets the focus leave. It then hands them to fieldEvent, which turns Enter, arrows, F8, F4
 * and double-clicks into moves or pick lists. A successful pick writes code and name and sends a
 * Tab through the same gate.
 */
#include "mainwindow/criteriaentry.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>

#include "dialogs/frmcode.h"
#include "dialogs/frmfgdate.h"
#include "dialogs/frmpickf1.h"
#include "dialogs/frmpickf2.h"
#include "mainwindow/fmspcq31.h"
#include "platform/widgets/wrapbutton.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

CriteriaEntry::CriteriaEntry(fmSPCQ31* w) : QObject(w), w_(w) {
    roles_[w->txtPODateB] = {Kind::Date, CriteriaField::PODateB, 0};
    roles_[w->txtPODateE] = {Kind::Date, CriteriaField::PODateE, 0};
    roles_[w->txtDeptNo] = {Kind::Dept, CriteriaField::DeptNo, 0};
    roles_[w->txtSTKNoB] = {Kind::Item, CriteriaField::STKNoB, 0};
    roles_[w->txtSTKNoE] = {Kind::Item, CriteriaField::STKNoE, 0};
    roles_[w->txtLType] = {Kind::Class, CriteriaField::PODateB, 0};
    // The five supplier fields share one criterion and differ only in index, the slot the check
    // and the list work on.
    for (int i = 0; i < 5; ++i) roles_[w->txtSuppNo[i]] = {Kind::Supp, CriteriaField::SuppNo, i};
    roles_[w->txtStockNo] = {Kind::Stock, CriteriaField::StockNo, 0};
    // A name belongs to the code it was found for: any change of the code takes it away (a check or a
    // list that accepts the new code writes the code first, then its name).
    const auto nameFollows = [this](QLineEdit* code, QLineEdit* name) {
        // Every textChanged of the code, whether typed or from setText, empties the name field.
        connect(code, &QLineEdit::textChanged, name, &QLineEdit::clear);
    };
    nameFollows(w->txtDeptNo, w->txtDeptName);
    nameFollows(w->txtSTKNoB, w->txtStkNameB);
    nameFollows(w->txtSTKNoE, w->txtStkNameE);
    for (int i = 0; i < 5; ++i) nameFollows(w->txtSuppNo[i], w->txtSuppName[i]);
    // The filter sees every window's events, and gate lets those of other windows pass; the
    // destructor removes it.
    qApp->installEventFilter(this);
}
CriteriaEntry::~CriteriaEntry() {
    qApp->removeEventFilter(this);
}

bool CriteriaEntry::eventFilter(QObject* obj, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::Shortcut:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            break;
        default:
            return false;
    }
    if (gate(obj, e)) return true;
    if (auto* field = qobject_cast<QLineEdit*>(obj))
        if (const Role* r = roleOf(field)) return fieldEvent(field, *r, e);
    return false;
}

// True when the event is swallowed because a field's check failed. Tab keys, shortcuts and clicks on the
// tab bar are judged before they act. A click on a control that takes the focus has already moved it
// when the click arrives, so the field that lost it is checked then, and on failure gets it back.
bool CriteriaEntry::gate(QObject* obj, QEvent* e) {
    auto* target = qobject_cast<QWidget*>(obj);
    if (!target || target->window() != w_) return false;
    // A focus loss is only noted, never stopped. left_ records the field when a click moved the
    // focus from a checked field to a control here that asks for the check, and the following
    // press runs it.
    if (e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        const Role* r = roleOf(target);
        QWidget* now = QApplication::focusWidget();
        left_ = nullptr;
        if (r && checked(*r) && reason == Qt::MouseFocusReason && now && now->window() == w_ &&
            leavesFor(now))
            left_ = static_cast<QLineEdit*>(target);
        return false;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        // The release of a swallowed press is swallowed too, so the target never sees half a
        // click; the flag serves one release only.
        const bool swallow = swallowRelease_;
        swallowRelease_ = false;
        return swallow;
    }
    if (e->type() == QEvent::FocusIn) return false;
    // While passesCheck runs, every key, click and shortcut reaching this window is swallowed;
    // other windows' events returned above.
    if (checking_) return true;  // a check is showing its message: input waits for it
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // The first event reaching here clears left_, so it serves only the click that set it. On
    // failure the focus goes back with the text selected and the rest of the click is swallowed.
    if (QLineEdit* field = std::exchange(left_, nullptr); field && press) {
        if (passesCheck(field, *roleOf(field))) return false;
        field->setFocus(Qt::OtherFocusReason);
        SelAllText(field);
        swallowRelease_ = true;
        return true;
    }

    auto* field = qobject_cast<QLineEdit*>(w_->focusWidget());
    const Role* r = roleOf(field);
    // Nothing to guard unless the focus is in a visible, checked field; the class field is never
    // checked, so it never blocks.
    if (!r || !checked(*r) || !field->isVisible()) return false;
    QWidget* next = nullptr;
    if (e->type() == QEvent::KeyPress) {
        if (target != field) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
        // Tab without Shift moves forward, and Backtab or Shift+Tab backward; the check runs only
        // if leavesFor accepts that neighbour.
        next = tabTarget(field, k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
    } else if (press) {
        // Only controls that act on the press without taking the focus.
        if (!qobject_cast<QTabBar*>(target)) return false;
        next = target;
    } else {
        // Left here are shortcuts; one aimed at the field or inside it keeps the focus where it
        // is.
        if (field->isAncestorOf(target) || target == field) return false;
        next = target;
    }
    if (!leavesFor(next)) return false;
    if (passesCheck(field, *r)) return false;
    // A failed check swallows the event, and for a press its release as well.
    if (press) swallowRelease_ = true;
    return true;
}

// Whether moving to `target` takes the focus from the field to a control that asks for the check.
bool CriteriaEntry::leavesFor(QWidget* target) const {
    // Walks from the target up to the window. The exit button or a disabled widget on the way
    // means no check, and the first tab bar or click-focus widget means a check. A click on a
    // label in a group box, neither taking focus, reaches the window and gives false, as does a
    // null target.
    for (QWidget* w = target; w && w != w_; w = w->parentWidget()) {
        if (w == w_->cmdExit) return false;
        if (!w->isEnabled()) return false;
        if (qobject_cast<QTabBar*>(w) || (w->focusPolicy() & Qt::ClickFocus)) return true;
    }
    return false;
}

// The control Tab (or Shift+Tab) would move to from `field`.
QWidget* CriteriaEntry::tabTarget(QLineEdit* field, bool forward) const {
    QWidget* w = field;
    // The guard bounds the walk should the focus chain never lead back; a null link or the field
    // itself means there is no other candidate.
    for (int guard = 0; guard < 1000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == field) return nullptr;
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w_) && w->window() == w_ &&
            !w->focusProxy())
            return w;
    }
    return nullptr;
}

bool CriteriaEntry::passesCheck(QLineEdit* field, const Role& r) {
    // checking_ stays set for the whole check, so gate swallows input arriving meanwhile.
    checking_ = true;
    // The check works on a copy of all fields and may change any of them; apply writes the copy
    // back whether it passed or not.
    CriteriaFields t = w_->fields();
    const CheckOutcome out = CriteriaChecks(w_->globals()).checkField(r.field, r.index, t);
    apply(t);
    if (out.pass) {
        // A message about what this field (or the criteria) held before may be out of date now.
        w_->reviewStatus();
    } else {
        SelAllText(field);
        // The message is about the text as it stands: it goes once the text was changed and accepted.
        w_->showStatusWhile(out.message, [field, text = field->text()] { return field->text() == text; });
    }
    checking_ = false;
    return out.pass;
}

bool CriteriaEntry::fieldEvent(QLineEdit* field, const Role& r, QEvent* e) {
    // The warehouse field has no keys or lists; gate alone checks it.
    if (r.kind == Kind::Stock) return false;
    if (e->type() == QEvent::FocusIn) {
        SelAllText(field);
        return false;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        openList(field, r, false);
        return true;
    }
    if (e->type() != QEvent::KeyPress) return false;
    const auto* k = static_cast<QKeyEvent*>(e);
    switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            KeyDownToTab(field, k->key());
            return true;  // the Enter character itself never reaches the field
        case Qt::Key_Down:
        case Qt::Key_Up:
            // Up and Down go to KeyDownToTab for all kinds but suppliers, and the field still
            // receives them since the event is not swallowed.
            if (r.kind != Kind::Supp) KeyDownToTab(field, k->key());
            return false;
        case Qt::Key_F8:
            openList(field, r, false);
            return true;
        case Qt::Key_F4:
            // F4 exists only on supplier fields and searches from the typed text; F8 and a
            // double-click start from an empty code.
            if (r.kind != Kind::Supp) return false;
            openList(field, r, true);
            return true;
        default:
            return false;
    }
}

namespace {
void sendTab(QWidget* field) {
    // Through QApplication::sendEvent the Tab passes this application filter like a typed one, so
    // gate checks the field before the focus moves.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(field, &tab);
}
}  // namespace

void CriteriaEntry::logError(const QString& proc) {
    ShowErrLog(w_->globals(), proc);
}

frmCode& CriteriaEntry::codePicker() {
    // Made on first call with the main window as parent, then reused for every later pick.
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
        // When PickDate answers false the field keeps its text and the focus.
        if (!(text.isEmpty() ? cal.PickDate() : cal.PickDate(QVariant(text)))) return;
        field->setText(cal.DATEPICKED);
        sendTab(field);
    } catch (...) {
        logError(field->objectName() + "_DblClick");
    }
}

void CriteriaEntry::pickDept() {
    try {
        const TextRows rows = lookupreads::departments(w_->globals());
        if (rows.empty()) return;
        frmPickF2& list = listTwo();
        PlaceFormBeside(&list, w_->txtDeptNo);
        if (!list.PickRST(rows, QString("代號"), QString("部門別"))) return;
        // Code before name, since setting the code clears the name through the constructor's
        // connection.
        w_->txtDeptNo->setText(list.PickCode);
        w_->txtDeptName->setText(list.PickDscp);
        sendTab(w_->txtDeptNo);
    } catch (...) {
        logError("txtDeptNo_DblClick");
    }
}

void CriteriaEntry::pickItem(QLineEdit* field) {
    try {
        QLineEdit* name = field == w_->txtSTKNoB ? w_->txtStkNameB : w_->txtStkNameE;
        codePicker().ShowPick(lookupreads::items(w_->globals()), field, name);
    } catch (...) {
        logError(field->objectName() + "_DblClick");
    }
}

void CriteriaEntry::pickClass() {
    try {
        bool chosen = false;
        const QString picked =
            CriteriaChecks(w_->globals()).GetLTYPE([this, &chosen](const TextRows& rows, QString& item) {
                PlaceFormBeside(&listOne(), w_->txtLType);
                return chosen = listOne().PickItem(rows, item);
            });
        w_->txtLType->setText(picked);
        // Esc on the list leaves the focus in the field.
        if (chosen) sendTab(w_->txtLType);
    } catch (...) {
        logError("txtLType_DblClick");
    }
}

void CriteriaEntry::pickSupp(int index, bool prefix) {
    try {
        CriteriaChecks checks(w_->globals());
        QString code = prefix ? w_->txtSuppNo[index]->text() : QString();
        QString name;
        const bool found = checks.GetSupp(code, name,
                                          [this, index](const TextRows& rows, const QString& h1,
                                                        const QString& h2, QString& c, QString& n) {
                                              frmPickF2& list = listTwo();
                                              PlaceFormBeside(&list, w_->txtSuppNo[index]);
                                              if (!list.PickRST(rows, h1, h2)) return false;
                                              c = list.PickCode;
                                              n = list.PickDscp;
                                              return true;
                                          });
        if (!found) return;
        std::array<QString, 5> codes;
        for (int j = 0; j < 5; ++j) codes[j] = w_->txtSuppNo[j]->text();
        // CheckSupp judges the found code against all five slots' current codes; on failure only
        // the message is shown and no field changes.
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

void CriteriaEntry::apply(const CriteriaFields& t) {
    // Untouched fields are left alone, so only a changed code clears its name, and each name is
    // written after its code.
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
