/*
 * Gives the criteria line edits of the fmSPCQ31 window their keys, pick lists and leave checks,
 * and supplies the window's methods that read those edits. A table maps each edit to a role: the
 * kind of field, the criteria field its check covers, and which supplier slot it is. An
 * application event filter uses that table to gate focus moves through CriteriaChecks::checkField
 * and to route Enter, arrows, F4, F8 and double-clicks to the fields. Each check runs on a
 * snapshot taken by fmSPCQ31::fields(), and apply() writes back whatever the check changed. Pick
 * windows are created on first use and kept.
 */
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTabBar>

#include "compare/criteria.h"
#include "compare/fmspcq31.h"
#include "dialogs/frmcode.h"
#include "dialogs/frmfgdate.h"
#include "dialogs/frmpickf1.h"
#include "dialogs/frmpickf2.h"
#include "platform/wrapbutton.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

// The criteria fields' keys and pick lists, and the check a field runs when the focus would leave it.
// One application-wide filter sees every key, click and shortcut before its target: when the focus is
// in a checked field and the event would move it to another control (the exit button excepted), the
// field's check runs first, and a failed check swallows the event.
class CriteriaEntry : public QObject {
  public:
    explicit CriteriaEntry(fmSPCQ31* w) : QObject(w), w_(w) {
        roles_[w->txtPODateB] = {Kind::Date, CriteriaField::PODateB, 0};
        roles_[w->txtPODateE] = {Kind::Date, CriteriaField::PODateE, 0};
        roles_[w->txtDeptNo] = {Kind::Dept, CriteriaField::DeptNo, 0};
        roles_[w->txtSTKNoB] = {Kind::Item, CriteriaField::STKNoB, 0};
        roles_[w->txtSTKNoE] = {Kind::Item, CriteriaField::STKNoE, 0};
        roles_[w->txtLType] = {Kind::Class, CriteriaField::PODateB, 0};
        // All five supplier edits share CriteriaField::SuppNo; index (0 to 4) tells the check and
        // pickSupp which slot is meant.
        for (int i = 0; i < 5; ++i) roles_[w->txtSuppNo[i]] = {Kind::Supp, CriteriaField::SuppNo, i};
        // Installed on qApp, the filter sees events for every object in the application, so gate()
        // must drop the ones from other windows; the destructor removes it again.
        qApp->installEventFilter(this);
    }
    ~CriteriaEntry() override { qApp->removeEventFilter(this); }

    bool eventFilter(QObject* obj, QEvent* e) override;

  private:
    enum class Kind { Date, Dept, Item, Class, Supp };
    // index is the supplier slot and is 0 for every other kind.
    struct Role {
        Kind kind;
        CriteriaField field;
        int index;
    };

    // Returns null for any object that is not a registered criteria edit, null included, so
    // callers can pass any event receiver.
    const Role* roleOf(QObject* obj) const {
        auto it = roles_.find(obj);
        return it == roles_.end() ? nullptr : &it->second;
    }
    // Only the class field may lose the focus without a check.
    static bool checked(const Role& r) { return r.kind != Kind::Class; }

    bool gate(QObject* obj, QEvent* e);
    bool leavesFor(QWidget* target) const;
    QWidget* tabTarget(QLineEdit* field, bool forward) const;
    bool passesCheck(QLineEdit* field, const Role& r);
    bool fieldEvent(QLineEdit* field, const Role& r, QEvent* e);
    void openList(QLineEdit* field, const Role& r, bool prefix);

    void pickDate(QLineEdit* field);
    void pickDept();
    void pickItem(QLineEdit* field);
    void pickClass();
    void pickSupp(int index, bool prefix);

    void apply(const CriteriaFields& t);
    // The lists' handlers: a failure is shown, or the double-click would just do nothing.
    void logError(const QString& proc) {
        const Globals& g = w_->globals();
        errorlog::show(g.gvErrFile, g.programTitle, proc, errorlog::fromException(std::current_exception()));
    }

    frmCode& codePicker() { return code_ ? *code_ : *(code_ = new frmCode(w_->globals(), w_)); }
    frmPickF1& listOne() { return one_ ? *one_ : *(one_ = new frmPickF1(w_->globals(), w_)); }
    frmPickF2& listTwo() { return two_ ? *two_ : *(two_ = new frmPickF2(w_->globals(), w_)); }
    frmFgDate& calendar() { return cal_ ? *cal_ : *(cal_ = new frmFgDate(w_->globals(), w_)); }

    fmSPCQ31* w_;
    std::map<QObject*, Role> roles_;
    // Pick windows: made on first use, then only hidden.
    frmCode* code_ = nullptr;
    frmPickF1* one_ = nullptr;
    frmPickF2* two_ = nullptr;
    frmFgDate* cal_ = nullptr;
    // Set while passesCheck runs, so gate swallows input that arrives meanwhile, for example while
    // the status message is shown, instead of starting a second check.
    bool checking_ = false;
    // After a press is swallowed, its release is swallowed too, so the control never sees half a
    // click.
    bool swallowRelease_ = false;
    // Cleared on every FocusOut and taken by the next gated event, so a deferred check runs at
    // most once.
    QLineEdit* left_ = nullptr;  // the checked field a click just took the focus from
};

namespace {
// Sent with sendEvent, the Tab passes through this filter like a typed one, so gate checks the
// field before the focus moves on.
void sendTab(QWidget* field) {
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(field, &tab);
}
}  // namespace

bool CriteriaEntry::eventFilter(QObject* obj, QEvent* e) {
    // Only input and focus events matter; every other event passes at once.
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
    // The gate comes first: a swallowed event never reaches fieldEvent, so a failed check also
    // blocks pick lists and Enter-to-Tab.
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
    // Events for other windows, such as pick dialogs and message boxes, are never gated.
    if (!target || target->window() != w_) return false;
    if (e->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(e)->reason();
        const Role* r = roleOf(target);
        QWidget* now = QApplication::focusWidget();
        left_ = nullptr;
        // A click has already moved the focus by now, so the field is only remembered here; the
        // press that follows runs its check.
        if (r && checked(*r) && reason == Qt::MouseFocusReason && now && now->window() == w_ &&
            leavesFor(now))
            left_ = static_cast<QLineEdit*>(target);
        return false;
    }
    if (e->type() == QEvent::MouseButtonRelease) {
        // Read and reset together, so only the one release after a swallowed press is dropped.
        const bool swallow = swallowRelease_;
        swallowRelease_ = false;
        return swallow;
    }
    if (e->type() == QEvent::FocusIn) return false;
    if (checking_) return true;  // a check is showing its message: input waits for it
    const bool press = e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick;
    // std::exchange empties left_ even when this event is not a press, so a stale field is never
    // checked later.
    if (QLineEdit* field = std::exchange(left_, nullptr); field && press) {
        // roleOf cannot be null here, because left_ is set only for a registered field.
        if (passesCheck(field, *roleOf(field))) return false;
        // On failure the field takes the focus back with its text selected, and the press and its
        // release are both dropped.
        field->setFocus(Qt::OtherFocusReason);
        SelAllText(field);
        swallowRelease_ = true;
        return true;
    }

    // Every remaining event is judged against the edit that holds this window's focus; a null or
    // unregistered focus widget passes everything.
    auto* field = qobject_cast<QLineEdit*>(w_->focusWidget());
    const Role* r = roleOf(field);
    if (!r || !checked(*r) || !field->isVisible()) return false;
    QWidget* next = nullptr;
    if (e->type() == QEvent::KeyPress) {
        // Only Tab keys pressed in the field itself are judged; typing passes straight through.
        if (target != field) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
        // Shift+Tab arrives as Key_Backtab or as Tab with Shift; both move backward.
        next = tabTarget(field, k->key() == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier));
    } else if (press) {
        // Only controls that act on the press without taking the focus.
        if (!qobject_cast<QTabBar*>(target)) return false;
        next = target;
    } else {
        // What remains is a Shortcut: one aimed at the field or a child of it does not leave the
        // field.
        if (field->isAncestorOf(target) || target == field) return false;
        next = target;
    }
    // leavesFor(nullptr) is false, so a Tab with nowhere to go is not checked.
    if (!leavesFor(next)) return false;
    if (passesCheck(field, *r)) return false;
    if (press) swallowRelease_ = true;
    return true;
}

// Whether moving to `target` takes the focus from the field to a control that asks for the check.
bool CriteriaEntry::leavesFor(QWidget* target) const {
    // Walks up from the target to the window. The first enabled widget that is a tab bar or takes
    // click focus asks for the check; reaching the exit button or a disabled widget first lets the
    // focus go unchecked. For example, a click on a NoFocus label climbs through parents that take
    // no focus, reaches the window and returns false.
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
    // The guard bounds the walk to 1000 steps in case the focus chain never leads back to the
    // field.
    for (int guard = 0; guard < 1000; ++guard) {
        w = forward ? w->nextInFocusChain() : w->previousInFocusChain();
        if (!w || w == field) return nullptr;
        // The first widget that Tab focus would actually land on: enabled, visible in this window,
        // and without a focus proxy.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(w_) && w->window() == w_ &&
            !w->focusProxy())
            return w;
    }
    return nullptr;
}

bool CriteriaEntry::passesCheck(QLineEdit* field, const Role& r) {
    checking_ = true;
    // The check gets a copy of the fields, and apply writes its changes back even when the check
    // fails, so the window shows what the check left.
    CriteriaFields t = w_->fields();
    const CheckOutcome out = CriteriaChecks(w_->globals()).checkField(r.field, r.index, t);
    apply(t);
    if (!out.pass) {
        SelAllText(field);
        w_->showStatus(out.message);
    }
    checking_ = false;
    return out.pass;
}

bool CriteriaEntry::fieldEvent(QLineEdit* field, const Role& r, QEvent* e) {
    // Selecting all on focus means typing replaces the old value.
    if (e->type() == QEvent::FocusIn) {
        SelAllText(field);
        return false;
    }
    if (e->type() == QEvent::MouseButtonDblClick) {
        // The double-click is swallowed after opening the list, so the edit does not also select a
        // word.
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
            // In non-supplier fields the arrows are turned into focus moves, but the key still
            // reaches the field; in supplier fields it reaches the field only.
            if (r.kind != Kind::Supp) KeyDownToTab(field, k->key());
            return false;
        case Qt::Key_F8:
            // F8 opens the list for every kind except items; F4 opens it only for suppliers,
            // starting from the typed text.
            if (r.kind == Kind::Item) return false;
            openList(field, r, false);
            return true;
        case Qt::Key_F4:
            if (r.kind != Kind::Supp) return false;
            openList(field, r, true);
            return true;
        default:
            return false;
    }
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
    }
}

void CriteriaEntry::pickDate(QLineEdit* field) {
    try {
        frmFgDate& cal = calendar();
        // Nothing picked leaves the field unchanged and the focus where it is.
        if (!cal.PickDate()) return;
        field->setText(cal.DATEPICKED);
        sendTab(field);
    } catch (...) {
        logError(field->objectName() + "_DblClick");
    }
}

void CriteriaEntry::pickDept() {
    try {
        Globals& g = w_->globals();
        // The query is kept in gvSQL before it runs.
        g.gvSQL = criteriasql::deptList();
        Recordset rs = g.conn().query(g.gvSQL.toString());
        // With no departments the list is not shown at all.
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
        // The start item's name goes beside txtSTKNoB; any other field uses the end item's name.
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
        // F4 searches from the slot's current text; a double-click or F8 starts empty.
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
        // The picked code is checked against all five current supplier codes before anything is
        // written; a duplicate only shows the message.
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
    // A snapshot of every criteria edit and the winner checkbox, used by the leave checks and by
    // criteria().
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
    // setText runs only on a changed text, so a field the check left alone keeps its cursor and
    // selection. The class, warehouse and checkbox values are not written back.
    const auto set = [](QLineEdit* e, const QString& text) {
        if (e->text() != text) e->setText(text);
    };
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
    // Parented to the window, the filter lives and is removed with it.
    criteria_ = new CriteriaEntry(this);
}

bool fmSPCQ31::DataCheck() {
    try {
        // Only the two period dates are checked here; an exception is logged and counts as a
        // failed check.
        const CheckOutcome out = CriteriaChecks(g_).DataCheck(txtPODateB->text(), txtPODateE->text());
        if (!out.pass) showStatus(out.message);
        return out.pass;
    } catch (...) {
        WriteErrLog("DataCheck");
        return false;
    }
}
