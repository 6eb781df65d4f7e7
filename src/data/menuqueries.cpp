#include "data/menuqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"

namespace menusql {
QString user(const DataContext& menu, const QString& userId) {
    QString where = codecase::column(menu, "UserID") + " = " + codecase::literal(menu, userId, false);
    // Menu files made before their UserID column was declared NOCASE still find the user.
    if (menu.gvDBType == QLatin1String("SQLITE")) where += " COLLATE NOCASE";
    return "Select * from VX_User " + QString(" Where ") + where;
}

QString right(const QString& grpId, const QString& progId) {
    return "Select * from VX_Right " + QString(" Where GrpID = ") + QuotStr(grpId) +
           " And ProgID = " + QuotStr(progId);
}
}  // namespace menusql

namespace menureads {
std::vector<MenuUser> users(DbConnection& menu, const DataContext& dialect, const QString& userId) {
    std::vector<MenuUser> out;
    for (Recordset rs = menu.query(menusql::user(dialect, userId)); !rs.eof(); rs.moveNext())
        out.push_back({rs.text("UserID"), rs.text("GrpID")});
    return out;
}

std::optional<MenuRight> right(DbConnection& menu, const QString& grpId, const QString& progId) {
    Recordset rs = menu.query(menusql::right(grpId, progId));
    if (rs.eof()) return std::nullopt;
    return MenuRight{rs.text("RFlag"), rs.text("AFlag"), rs.text("DFlag"),
                     rs.text("UFlag"), rs.text("QFlag"), rs.text("PFlag")};
}
}  // namespace menureads
