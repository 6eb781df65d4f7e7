/*
 * Builds the menu database's user and right lookups as SQL text and reads their rows into MenuUser
 * and MenuRight values. The menusql functions only make statements, and the menureads functions
 * run them on the caller's connection and map each row by column name. A column renamed in a query
 * must therefore be renamed in its reader too.
 */
#include "data/menuqueries.h"

#include "data/codecase.h"
#include "data/conversions.h"

namespace menusql {
Sql user(const DataContext& menu, const QString& userId) {
    // Menu files made before their UserID column was declared NOCASE still find the user.
    const Sql where = codecase::column(menu, "UserID") + " = " + codecase::literal(menu, userId, false) +
                      menu.dialect.nocase();
    return "Select * from VX_User " + QString(" Where ") + where;
}

Sql right(const QString& grpId, const QString& progId) {
    // Group and program ids are pasted in through textValue, not bound.
    return "Select * from VX_Right " + QString(" Where GrpID = ") + textValue(grpId) +
           " And ProgID = " + textValue(progId);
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
    // No row gives nullopt; when several rows match, only the first is read.
    if (rs.eof()) return std::nullopt;
    return MenuRight{rs.text("RFlag"), rs.text("AFlag"), rs.text("DFlag"),
                     rs.text("UFlag"), rs.text("QFlag"), rs.text("PFlag")};
}
}  // namespace menureads
