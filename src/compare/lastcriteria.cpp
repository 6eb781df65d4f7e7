/*
 * Keeps and reads a user's last criteria in the settings store under "LUMA", the program and keys
 * of the form LastCriteria.<user>.<field>. keysOf pairs each key with a pointer into a
 * CriteriaFields, so remember and recall go over the same fields. forget stores empty values for
 * all of them.
 */
#include "compare/lastcriteria.h"

#include <utility>
#include <vector>

#include "platform/settingsstore.h"

namespace {
// Every kept field by its key.
std::vector<std::pair<QString, QString*>> keysOf(CriteriaFields& f) {
    std::vector<std::pair<QString, QString*>> keys = {
        {"DeptNo", &f.deptNo}, {"DeptName", &f.deptName}, {"STKNoB", &f.stkNoB}, {"STKNameB", &f.stkNameB},
        {"STKNoE", &f.stkNoE}, {"STKNameE", &f.stkNameE}, {"LType", &f.lType},   {"StockNo", &f.stockNo}};
    // Adds five supplier slots, with keys SuppNo1 to SuppNo5 and SuppName1 to SuppName5.
    for (int i = 0; i < 5; ++i) {
        keys.emplace_back(QString("SuppNo%1").arg(i + 1), &f.suppNo[size_t(i)]);
        keys.emplace_back(QString("SuppName%1").arg(i + 1), &f.suppName[size_t(i)]);
    }
    return keys;
}

QString keyOf(const QString& userId, const QString& field) {
    return "LastCriteria." + userId.trimmed() + "." + field;
}
}  // namespace

namespace lastcriteria {
void remember(const QString& program, const QString& userId, const CriteriaFields& f) {
    // A user id that is blank after trimming writes nothing.
    if (userId.trimmed().isEmpty()) return;
    // A copy is taken because keysOf needs non-const pointers into the fields.
    CriteriaFields kept = f;
    for (const auto& [key, value] : keysOf(kept))
        settings::set("LUMA", program, keyOf(userId, key), value->trimmed());
}

CriteriaFields recall(const QString& program, const QString& userId) {
    CriteriaFields f;
    if (userId.trimmed().isEmpty()) return f;
    for (const auto& [key, value] : keysOf(f)) *value = settings::get("LUMA", program, keyOf(userId, key));
    return f;
}

void forget(const QString& program, const QString& userId) {
    // Writes every key with an empty value rather than leaving the old ones in place.
    remember(program, userId, CriteriaFields{});
}
}  // namespace lastcriteria
