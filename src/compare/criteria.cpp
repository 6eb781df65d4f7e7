/*
 * Checks each criteria field as the user leaves it, rewriting an accepted code as stored and
 * filling the name beside it, and also checks the ranges and feeds the pick lists. checkField
 * dispatches by field to one check per kind of field; each check clears or fills the name, asks
 * lookupreads, and answers a CheckOutcome. An error thrown inside a check is logged under the
 * procedure's name and answers a passing outcome. The supplier check first refuses a code that
 * another of the five supplier fields already holds, and only then asks the supplier table.
 */
#include "compare/criteria.h"

#include "data/codecase.h"
#include "data/conversions.h"
#include "data/lookupqueries.h"
#include "platform/errorlog.h"

namespace {
// Reports the exception currently being handled, so it is only meaningful when called from inside
// a catch handler.
void logError(const DataContext& ctx, const QString& proc) {
    errorlog::write(ctx.gvErrFile, proc, errorlog::fromException(std::current_exception()));
}
}  // namespace

void CriteriaChecks::log(const QString& proc) {
    logError(ctx_, proc);
}

QString warehouseName(const QString& stockNo) {
    return "倉庫別:" + stockNo;
}

bool periodReversed(const CriteriaValue& c) {
    return c.dateB.isValid() && c.dateE.isValid() && c.dateB > c.dateE;
}

CheckOutcome CriteriaChecks::checkField(CriteriaField field, int index, CriteriaFields& t) {
    switch (field) {
        case CriteriaField::PODateB:
            return checkDate(t.poDateB, "txtPODateB_Validate");
        case CriteriaField::PODateE:
            return checkDate(t.poDateE, "txtPODateE_Validate");
        case CriteriaField::DeptNo:
            return checkDept(t.deptNo, t.deptName);
        case CriteriaField::STKNoB:
            return checkStk(field, t.stkNoB, t.stkNameB);
        case CriteriaField::STKNoE:
            return checkStk(field, t.stkNoE, t.stkNameE);
        case CriteriaField::SuppNo:
            return checkSupp(index, t);
        case CriteriaField::StockNo:
            return checkStock(t);
    }
    // Reached only for a value outside the listed cases; such a field passes unchecked.
    return {};
}

CheckOutcome CriteriaChecks::checkDate(QString& text, const QString& proc) {
    try {
        // An empty date is accepted as it is; DataCheck is where empty validity dates are refused.
        if (text.trimmed().isEmpty()) return {};
        const QString withSep = dateAddSep(ctx_, text);
        // The separated text replaces the field only when DBDateSave turns it into a non-empty
        // stored form; otherwise the field keeps what the user typed and the check fails.
        if (!DBDateSave(ctx_, withSep).isEmpty()) {
            text = withSep;
            return {};
        }
        return {false, "日期格式錯誤"};
    } catch (...) {
        log(proc);
        return {};
    }
}

bool CriteriaChecks::findWarehouse(const QString& code, QString& stored) {
    return lookupreads::warehouse(ctx_, code, stored);
}

CheckOutcome CriteriaChecks::checkDept(QString& deptNo, QString& deptName) {
    // Whatever the check finds, the old name no longer belongs to the field.
    deptName.clear();
    try {
        if (deptNo.trimmed().isEmpty()) return {};
        deptNo = deptNo.toUpper();
        const QString d = deptNo.trimmed();
        // Two characters starting with S name a warehouse instead of a department: "s1" was
        // uppercased to "S1" above, warehouse "1" is looked up, and on success the field becomes
        // "S" plus the stored code, with the warehouse name beside it.
        if (d.size() == 2 && d.at(0) == 'S') {
            QString stock;
            if (!findWarehouse(d.mid(1), stock)) return {false, "無此倉庫別"};
            deptNo = "S" + stock;
            deptName = warehouseName(stock);
            return {};
        }
        // Any other code must be three characters long before the department table is asked.
        if (deptNo.size() != 3) return {false, "部門別代碼一定要三碼"};
        QString code, name;
        if (!lookupreads::department(ctx_, d, code, name)) return {false, "無此部門代號"};
        deptNo = code;
        deptName = name;
        return {};
    } catch (...) {
        log("txtDeptNo_Validate");
        return {};
    }
}

CheckOutcome CriteriaChecks::checkStk(CriteriaField field, QString& stkNo, QString& stkName) {
    // Only chooses which procedure name an error is logged under.
    const bool from = field == CriteriaField::STKNoB;
    stkName.clear();
    try {
        if (stkNo.trimmed().isEmpty()) return {};
        QString code, name;
        // The look-up gets the text as typed; the stored code it returns replaces it.
        if (!lookupreads::item(ctx_, stkNo, code, name)) return {false, "無此物料代號"};
        stkNo = code;
        stkName = name;
        return {};
    } catch (...) {
        log(from ? "txtSTKNoB_Validate" : "txtSTKNoE_Validate");
        return {};
    }
}

CheckOutcome CriteriaChecks::checkSupp(int index, CriteriaFields& t) {
    // at() throws std::out_of_range for an index outside the five supplier fields; that throw
    // comes before the try block, so it is not logged here.
    QString& code = t.suppNo.at(index);
    QString& name = t.suppName.at(index);
    name.clear();
    try {
        if (code.trimmed().isEmpty()) return {};
        // A duplicate is refused before the supplier table is asked, so a repeated code costs no
        // query.
        const CheckOutcome unique = CheckSupp(index, code, t.suppNo);
        if (!unique.pass) return unique;
        QString stored, found;
        if (!lookupreads::supplier(ctx_, code, stored, found)) return {false, "廠商代號錯誤"};
        code = stored;
        name = found;
        return {};
    } catch (...) {
        log("txtSuppNo_Validate");
        return {};
    }
}

CheckOutcome CriteriaChecks::checkStock(CriteriaFields& t) {
    try {
        const QString w = t.stockNo.trimmed();
        if (w.isEmpty()) return {};
        QString stock;
        if (!findWarehouse(w, stock)) {
            // A refused warehouse also empties the department name, which may still hold a
            // warehouse name written earlier; the department code is left as it was.
            t.deptName.clear();
            return {false, "無此倉庫別"};
        }
        t.stockNo = stock;
        // An accepted warehouse overwrites the department criterion with its own "S" department,
        // the same form checkDept gives an "S" code.
        t.deptNo = "S" + stock;
        t.deptName = warehouseName(stock);
        return {};
    } catch (...) {
        log("txtStockNo_Validate");
        return {};
    }
}

RangeOutcome CriteriaChecks::checkRanges(const CriteriaValue& c) {
    // The period test needs no query and runs first; the item range is tested only when both ends
    // are given, since an open end cannot be reversed.
    if (periodReversed(c)) return {false, "報價有效日期迄日不可以早於起日", CriteriaField::PODateE};
    if (c.stkNoB.isEmpty() || c.stkNoE.isEmpty()) return {};
    try {
        if (lookupreads::codesReversed(ctx_, c.stkNoB, c.stkNoE))
            return {false, "物料代號迄號不可以小於起號", CriteriaField::STKNoE};
    } catch (...) {
        // An error while comparing the codes is logged and the ranges pass.
        log("CheckRanges");
    }
    return {};
}

CheckOutcome CriteriaChecks::CheckSupp(int index, const QString& code, const std::array<QString, 5>& suppNo) {
    for (int j = 0; j < static_cast<int>(suppNo.size()); ++j) {
        if (j == index) continue;
        const QString other = suppNo[j].trimmed();
        // Codes are compared through codecase::key, so texts with equal keys count as the same
        // supplier; an empty field never clashes.
        if (!other.isEmpty() && codecase::key(ctx_, other) == codecase::key(ctx_, code))
            return {false, "此廠商已選擇,不可以重複選擇廠商"};
    }
    return {};
}

CheckOutcome CriteriaChecks::DataCheck(const QString& poDateB, const QString& poDateE) {
    if (poDateB.trimmed().isEmpty()) return {false, "請指定報價有效日期起日"};
    if (poDateE.trimmed().isEmpty()) return {false, "請指定報價有效日期迄日"};
    return {};
}

QString CriteriaChecks::GetLTYPE(const PickOne& pick) {
    const TextRows rows = lookupreads::itemClasses(ctx_);
    // Without any item class no pick window is shown.
    if (rows.empty()) return {};
    QString item;
    // A missing pick callback and a cancelled pick both answer an empty text.
    return pick && pick(rows, item) ? item : QString();
}

bool CriteriaChecks::GetSupp(QString& code, QString& name, const PickTwo& pick) {
    const TextRows rows = lookupreads::suppliers(ctx_, code);
    if (rows.empty()) return false;
    // A single match is taken without showing the list.
    if (rows.rows() == 1) {
        code = rows.at(0, 0);
        name = rows.at(0, 1);
        return true;
    }
    QString c, n;
    // code and name are written only when the pick succeeds, so a cancelled pick leaves the start
    // text in code.
    if (!pick || !pick(rows, "廠商代號", "廠商名稱", c, n)) return false;
    code = c;
    name = n;
    return true;
}

bool GetSuppName(DataContext& ctx, const QString& suppNo, QString& name) {
    try {
        return lookupreads::supplierName(ctx, suppNo, name);
    } catch (...) {
        logError(ctx, "GetSuppName");
        return false;
    }
}

// out is overwritten only when the look-up returns; on an error it keeps what it held.
bool GetSTKDscp(DataContext& ctx, const QString& stkNo, StkDscp& out) {
    try {
        out = lookupreads::itemDetails(ctx, stkNo);
        return true;
    } catch (...) {
        logError(ctx, "GetSTKDscp");
        return false;
    }
}
