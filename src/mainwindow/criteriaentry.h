#pragma once
#include <QObject>
#include <map>

#include "compare/criteria.h"

class QEvent;
class QLineEdit;
class QWidget;
class fmSPCQ31;
class frmCode;
class frmPickF1;
class frmPickF2;
class frmFgDate;

// The criteria fields' keys and pick lists, and the check a field runs when the focus would leave it.
// One application-wide filter sees every key, click and shortcut before its target: when the focus is
// in a checked field and the event would move it to another control (the exit button excepted), the
// field's check runs first, and a failed check swallows the event.
class CriteriaEntry : public QObject {
  public:
    explicit CriteriaEntry(fmSPCQ31* w);
    ~CriteriaEntry() override;

    bool eventFilter(QObject* obj, QEvent* e) override;

  private:
    // Stock: the warehouse field, checked when left but without keys or lists of its own.
    enum class Kind { Date, Dept, Item, Class, Supp, Stock };
    struct Role {
        Kind kind;
        CriteriaField field;
        int index;
    };

    const Role* roleOf(QObject* obj) const {
        auto it = roles_.find(obj);
        return it == roles_.end() ? nullptr : &it->second;
    }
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
    void logError(const QString& proc);

    frmCode& codePicker();
    frmPickF1& listOne();
    frmPickF2& listTwo();
    frmFgDate& calendar();

    fmSPCQ31* w_;
    std::map<QObject*, Role> roles_;
    // Pick windows: made on first use, then only hidden.
    frmCode* code_ = nullptr;
    frmPickF1* one_ = nullptr;
    frmPickF2* two_ = nullptr;
    frmFgDate* cal_ = nullptr;
    bool checking_ = false;
    bool swallowRelease_ = false;
    QLineEdit* left_ = nullptr;  // the checked field a click just took the focus from
};
