#include "startup/rights.h"

#include <QWidget>

#include "data/codecase.h"
#include "data/connection.h"
#include "data/conversions.h"
#include "data/menuqueries.h"
#include "platform/settingsstore.h"
#include "platform/widgets/msgbox.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"

RunRight checkRunRight(Globals& g, DbConnection& menu, const QString& userId, const QString& progId) {
    RunRight r;
    r.menuReached = true;
    DataContext dialect;
    SetDBType(dialect, &menu);
    {
        // Two ids that differ only in case (a server that kept both) resolve to the one typed exactly.
        bool found = false;
        for (const MenuUser& user : menureads::users(menu, dialect, userId)) {
            if (!found || user.userId == trimBlanks(userId)) {
                r.userId = user.userId;
                r.grpId = user.grpId;
            }
            found = true;
        }
        if (!found) {
            r.reason = LocalMsg(g, "ErrorNoUserRec");
            return r;
        }
    }
    const std::optional<MenuRight> right = menureads::right(menu, r.grpId, progId);
    if (!right) {
        // As the menu program does: the statement that found no row.
        r.reason = menusql::right(r.grpId, progId).shown();
        return r;
    }
    if (right->rFlag == "N") {
        r.reason = LocalMsg(g, "ErrorNoRunRight");
        return r;
    }
    r.aFlag = right->aFlag;
    r.dFlag = right->dFlag;
    r.uFlag = right->uFlag;
    r.qFlag = right->qFlag;
    r.pFlag = right->pFlag;
    r.allowed = true;
    return r;
}

RunRight checkRunRight(Globals& g, const QString& menuCntStr, const QString& userId, const QString& progId) {
    std::unique_ptr<DbConnection> menu;
    if (!ConnectADO(g, menuCntStr, menu)) {
        RunRight r;
        // The menu connection string is shown without its password.
        r.reason = VXMSG(g, "Connect_VXMENU_Fail") + "\r\n" + maskPassword(menuCntStr);
        return r;
    }
    return checkRunRight(g, *menu, userId, progId);
}

QString noHandOverText() {
    return QStringLiteral(
        "主選單沒有交付使用者給本程式!\r\n請由主選單(供應商比價作業的登入視窗)登入後再啟動程式");
}

bool SetRight(Globals& g, const QString& progId, QVariant& reason, QWidget* form) {
    reason = QString();
    RunRight right;
    try {
        settings::HandOver h = settings::handOver();
        g.gvMenuCntStr = h.menuCntStr;
        // The handed-over group is only emptied: the user's record names his group.
        g.gvGrpID.clear();
        g.gvUserID = h.userId;
        // The hand-over serves one start only; the installation stays.
        h.menuCntStr.clear();
        h.grpId.clear();
        h.userId.clear();
        settings::setHandOver(h);

        // A start that nobody handed a user to (a second start, or the program started by hand): said
        // so, rather than as a menu database that cannot be reached with no connection string.
        if (g.gvMenuCntStr.trimmed().isEmpty() || g.gvUserID.trimmed().isEmpty()) {
            g.gvMsg = noHandOverText();
            reason = g.gvMsg;
            return false;
        }
        right = checkRunRight(g, g.gvMenuCntStr, g.gvUserID, progId);
        if (!right.menuReached) {
            g.gvMsg = right.reason;
            reason = g.gvMsg;
            msgbox::show(g.programTitle, right.reason, msgbox::Icon::Error);
            return false;
        }
        if (!right.userId.isEmpty()) g.gvUserID = right.userId;
        g.gvGrpID = right.grpId;
        if (!right.allowed) {
            reason = right.reason;
            return false;
        }
    } catch (...) {
        ShowErrLog(g, "SetRight");
        return false;
    }
    try {
        if (!form) return true;
        const std::pair<const char*, const QString*> buttons[] = {
            {"cmdAddnew", &right.aFlag}, {"cmdQuery", &right.qFlag},  {"cmdBrowse", &right.qFlag},
            {"cmdUpdate", &right.uFlag}, {"cmdDelete", &right.dFlag}, {"cmdPrint", &right.pFlag}};
        for (const auto& [name, flag] : buttons) {
            if (auto* b = form->findChild<QWidget*>(name); b && *flag != "Y") b->setVisible(false);
        }
    } catch (...) {
    }
    return true;
}
