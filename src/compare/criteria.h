#pragma once
#include <QString>
#include <array>
#include <functional>

#include "data/context.h"
#include "data/criteriavalue.h"
#include "data/lookupqueries.h"

// The fields that are checked when the user leaves them.
enum class CriteriaField { PODateB, PODateE, DeptNo, STKNoB, STKNoE, SuppNo, StockNo };

// A check's answer: whether the focus may move on, and the status-line message when it may not.
struct CheckOutcome {
    bool pass = true;
    QString message;
};

// Criteria that no quotation can meet: the message and the field to correct.
struct RangeOutcome {
    bool pass = true;
    QString message;
    CriteriaField field = CriteriaField::PODateE;
};

// The name a warehouse shows in the department name field: "倉庫別:1".
QString warehouseName(const QString& stockNo);
// The period ends before it starts.
bool periodReversed(const CriteriaValue& c);

// The checks of the criteria fields and the look-ups behind their pick lists. Errors are logged under
// the procedure's name; a check that fails by an error lets the focus move on. A check that accepts a
// code writes it back as stored (`v0008` becomes `V0008`) with its name beside it; a name field is
// emptied whenever its code is empty, refused or could not be checked, so a name always belongs to
// the code in its field.
class CriteriaChecks {
  public:
    // Shows rows in the one-column list; true with the chosen text.
    using PickOne = std::function<bool(const TextRows& rows, QString& item)>;
    // Shows rows in the two-column list under two heads; true with the chosen code and name.
    using PickTwo = std::function<bool(const TextRows& rows, const QString& head1, const QString& head2,
                                       QString& code, QString& name)>;

    explicit CriteriaChecks(DataContext& ctx) : ctx_(ctx) {}

    // The check of a field being left (`index` picks the supplier field); may rewrite the field's text
    // and fill the name field beside it.
    CheckOutcome checkField(CriteriaField field, int index, CriteriaFields& t);
    CheckOutcome checkDate(QString& text, const QString& proc);
    // A department, or "S" and a warehouse the company table has.
    CheckOutcome checkDept(QString& deptNo, QString& deptName);
    CheckOutcome checkStk(CriteriaField field, QString& stkNo, QString& stkName);
    CheckOutcome checkSupp(int index, CriteriaFields& t);
    // The warehouse of the export: one the company table has; its own department "S" + code becomes
    // the department criterion.
    CheckOutcome checkStock(CriteriaFields& t);

    // Before the grid is read: a period that ends before it starts, or an item range whose last code
    // sorts before its first, can match nothing. An error is logged and lets the build go on.
    RangeOutcome checkRanges(const CriteriaValue& c);

    // True when no supplier field other than `index` holds `code`.
    CheckOutcome CheckSupp(int index, const QString& code, const std::array<QString, 5>& suppNo);
    // Both validity dates given.
    CheckOutcome DataCheck(const QString& poDateB, const QString& poDateE);
    // The lists behind the pick windows throw their failures: the window shows them.
    // The picked item class description, or "".
    QString GetLTYPE(const PickOne& pick);
    // `code` in: start text; out: the supplier found or picked.
    bool GetSupp(QString& code, QString& name, const PickTwo& pick);

  private:
    void log(const QString& proc);
    // The warehouse code as stored; false when no company row belongs to warehouse `code`.
    bool findWarehouse(const QString& code, QString& stored);
    DataContext& ctx_;
};

// The supplier's full name; false (name unchanged) when there is no such supplier or on an error.
bool GetSuppName(DataContext& ctx, const QString& suppNo, QString& name);

// An item of the item master. Without a row the texts are empty and price, minBuy, inTax and dUnit 0.
using StkDscp = lookupreads::ItemDetails;
// False only on an error (logged); an unknown item answers true with empty texts.
bool GetSTKDscp(DataContext& ctx, const QString& stkNo, StkDscp& out);
