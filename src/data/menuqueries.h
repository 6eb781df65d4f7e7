#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "data/context.h"

// The menu database's user and right records, as the suite's menu program keeps them.
namespace menusql {
// `menu` gives the dialect of the menu database: user ids compare by the code-case rule there.
Sql user(const DataContext& menu, const QString& userId);
Sql right(const QString& grpId, const QString& progId);
}  // namespace menusql

struct MenuUser {
    QString userId, grpId;
};
// A group's right to one program: "N" in rFlag refuses it; the others name the buttons it may use.
struct MenuRight {
    QString rFlag, aFlag, dFlag, uFlag, qFlag, pFlag;
};

namespace menureads {
// Every user record that matches `userId`, in the order read.
std::vector<MenuUser> users(DbConnection& menu, const DataContext& dialect, const QString& userId);
// The group's row for the program; none when there is no such row.
std::optional<MenuRight> right(DbConnection& menu, const QString& grpId, const QString& progId);
}  // namespace menureads
