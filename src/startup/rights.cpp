#include "startup/rights.h"

#include <QWidget>

#include "data/codecase.h"
#include "data/connection.h"
#include "data/conversions.h"
#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"

QString userQuery(const DataContext& menu, const QString& userId) {
    QString where = codecase::column(menu, "UserID") + " = " + codecase::literal(menu, userId, false);
    // Menu files made before their UserID column was declared NOCASE still find the user.
    if (menu.gvDBType == QLatin1String("SQLITE")) where += " COLLATE NOCASE";
    return "Select * from VX_User " + QString(" Where ") + where;
}

QString rightQuery(const QString& grpId, const QString& progId) {
    return "Select * from VX_Right " + QString(" Where GrpID = ") + QuotStr(grpId) +
           " And ProgID = " + QuotStr(progId);
}

RunRight checkRunRight(Globals& g, DbConnection& menu, const QString& userId, const QString& progId) {
    RunRight r;
    r.menuReached = true;
    DataContext dialect;
    SetDBType(dialect, &menu);
    {
        // Two ids that differ only in case (a server that kept both) resolve to the one typed exactly.
        bool found = false;
        for (Recordset user = menu.query(userQuery(dialect, userId)); !user.eof(); user.moveNext()) {
            const QString id = user.text("UserID");
            if (!found || id == trimBlanks(userId)) {
                r.userId = id;
                r.grpId = user.text("GrpID");
            }
            found = true;
        }
        if (!found) {
            r.reason = LocalMsg(g, "ErrorNoUserRec");
            return r;
        }
    }
    const QString sql = rightQuery(r.grpId, progId);
    Recordset right = menu.query(sql);
    if (right.eof()) {
        r.reason = sql;
        return r;
    }
    if (right.text("RFlag") == "N") {
        r.reason = LocalMsg(g, "ErrorNoRunRight");
        return r;
    }
    r.aFlag = right.text("AFlag");
    r.dFlag = right.text("DFlag");
    r.uFlag = right.text("UFlag");
    r.qFlag = right.text("QFlag");
    r.pFlag = right.text("PFlag");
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

bool SetRight(Globals& g, const QString& progId, QVariant& reason, QWidget* form) {
    reason = QString();
    RunRight right;
    try {
        g.gvMenuCntStr = settings::get("SYS", "VX", "VXMENUCNTSTR");
        // The handed-over group is only emptied: the user's record names his group.
        g.gvGrpID.clear();
        g.gvUserID = settings::get("SYS", "VX", "UserID");
        // The hand-over serves one start only.
        settings::set("SYS", "VX", "VXMENUCNTSTR", QString());
        settings::set("SYS", "VX", "GrpID", QString());
        settings::set("SYS", "VX", "UserID", QString());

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
