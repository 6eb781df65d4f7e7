#include "startup/rights.h"

#include <QWidget>

#include "data/connection.h"
#include "data/conversions.h"
#include "platform/msgbox.h"
#include "platform/settingsstore.h"
#include "startup/globals.h"
#include "startup/msgcatalogue.h"

QString userQuery(const QString& userId) {
    return "Select * from VX_User " + QString(" Where UserID = ") + QuotStr(userId);
}

QString rightQuery(const QString& grpId, const QString& progId) {
    return "Select * from VX_Right " + QString(" Where GrpID = ") + QuotStr(grpId) +
           " And ProgID = " + QuotStr(progId);
}

bool SetRight(Globals& g, const QString& progId, QVariant& reason, QWidget* form) {
    bool result = false;
    reason = QString();
    QString flags[5];
    try {
        g.gvMenuCntStr = settings::get("SYS", "VX", "VXMENUCNTSTR");
        g.gvGrpID = settings::get("SYS", "VX", "GrpID");
        g.gvUserID = settings::get("SYS", "VX", "UserID");
        // The hand-over serves one start only.
        settings::set("SYS", "VX", "VXMENUCNTSTR", QString());
        settings::set("SYS", "VX", "GrpID", QString());
        settings::set("SYS", "VX", "UserID", QString());

        std::unique_ptr<DbConnection> menu;
        if (!ConnectADO(g, g.gvMenuCntStr, menu)) {
            // The menu connection string is shown without its password.
            g.gvMsg = QString(VXMSG(g, "Connect_VXMENU_Fail") + "\r\n" + maskPassword(g.gvMenuCntStr));
            reason = g.gvMsg;
            msgbox::show(g.programTitle, g.gvMsg.toString(), msgbox::Icon::Error);
            return false;
        }
        {
            Recordset user = menu->query(userQuery(g.gvUserID));
            if (user.eof()) {
                reason = LocalMsg(g, "ErrorNoUserRec");
                return false;
            }
        }
        const QString sql = rightQuery(g.gvGrpID, progId);
        Recordset right = menu->query(sql);
        if (right.eof()) {
            reason = sql;
            return false;
        }
        if (right.text("RFlag") == "N") {
            reason = LocalMsg(g, "ErrorNoRunRight");
            return false;
        }
        const char* names[5] = {"AFlag", "DFlag", "UFlag", "QFlag", "PFlag"};
        for (int i = 0; i < 5; ++i) flags[i] = right.text(names[i]);
        result = true;
    } catch (...) {
        ShowErrLog(g, "SetRight");
        return false;
    }
    try {
        if (!form) return result;
        const QString& a = flags[0];
        const QString& d = flags[1];
        const QString& u = flags[2];
        const QString& q = flags[3];
        const QString& p = flags[4];
        const std::pair<const char*, const QString*> buttons[] = {{"cmdAddnew", &a}, {"cmdQuery", &q},
                                                                  {"cmdBrowse", &q}, {"cmdUpdate", &u},
                                                                  {"cmdDelete", &d}, {"cmdPrint", &p}};
        for (const auto& [name, flag] : buttons) {
            if (auto* b = form->findChild<QWidget*>(name); b && *flag != "Y") b->setVisible(false);
        }
    } catch (...) {
    }
    return result;
}
