/*
 * Turns the window's criteria texts into a CriteriaValue: every code is trimmed, the period dates
 * are parsed through the stored form, and the value then says which criteria were given and gives
 * its dates in stored form.
 */
#include "data/criteriavalue.h"

#include <algorithm>

#include "data/conversions.h"

namespace {
// A blank text gives an invalid date. Otherwise DBDateSave turns the typed display form into
// stored text, which readDate reads with the context's separator; a text that does not convert
// stays invalid.
QDate parseDate(const DataContext& ctx, const QString& text) {
    if (text.trimmed().isEmpty()) return {};
    return readDate(DBDateSave(ctx, text.trimmed()), ctx.gvDateSep).date();
}

QString stored(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("yyyy/MM/dd")) : QString();
}
}  // namespace

bool CriteriaValue::anySupplier() const {
    return std::any_of(suppNo.begin(), suppNo.end(), [](const QString& s) { return !s.isEmpty(); });
}

// A supplier with an item range or an item class set is not supplier-led.
bool CriteriaValue::supplierLed() const {
    return anySupplier() && stkNoB.isEmpty() && stkNoE.isEmpty() && lType.isEmpty();
}

QString CriteriaValue::storedB() const {
    return stored(dateB);
}
QString CriteriaValue::storedE() const {
    return stored(dateE);
}

CriteriaValue parseCriteria(const DataContext& ctx, const CriteriaFields& f) {
    CriteriaValue v;
    v.dateBText = f.poDateB.trimmed();
    v.dateEText = f.poDateE.trimmed();
    v.dateB = parseDate(ctx, f.poDateB);
    v.dateE = parseDate(ctx, f.poDateE);
    v.deptNo = f.deptNo.trimmed();
    v.deptName = f.deptName.trimmed();
    v.stkNoB = f.stkNoB.trimmed();
    v.stkNoE = f.stkNoE.trimmed();
    v.lType = f.lType.trimmed();
    for (size_t i = 0; i < v.suppNo.size(); ++i) {
        v.suppNo[i] = f.suppNo[i].trimmed();
        v.suppName[i] = f.suppName[i].trimmed();
    }
    v.stockNo = f.stockNo.trimmed();
    v.includeWinner = f.includeWinner;
    return v;
}
