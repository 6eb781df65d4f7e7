/*
 * Opens the message catalogue named in the parameter file and looks up texts in it, filling up to
 * three place-holders. InitMsgDB must succeed before LocalMsg and VXMSG can give texts. Without
 * the catalogue command, a look-up logs error 91 and answers "".
 */
#include "startup/msgcatalogue.h"

#include <QDir>

#include "platform/widgets/msgbox.h"
#include "startup/formhelpers.h"
#include "startup/globals.h"

QString msgCatalogueFile(const Globals& g) {
    QString name = ReadINI(g.gvParamFile, "PARAM", "VXMSG");
    if (name.isEmpty()) name = "VXMSG.MDB";
    return g.programFolder + "/" + name;
}

bool InitMsgDB(Globals& g) {
    try {
        const QString path = msgCatalogueFile(g);
        if (!ChkFileExist(path)) {
            g.gvMsg = QString("Error Open MSGDB" + QString(":") + path);
            msgbox::show(g.programTitle, g.gvMsg.toString(), msgbox::Icon::Information);
            return false;
        }
        // The old command is dropped before its connection is replaced, since it was built on that
        // connection.
        g.gvMsgCmd.reset();
        g.gvMsgConn = std::make_unique<DbConnection>();
        g.gvMsgConn->open("Provider=Microsoft.Jet.OLEDB.4.0;data source=" + path + ";");
        g.gvMsgCmd = std::make_unique<MessageCatalogue>(*g.gvMsgConn);
        return true;
    } catch (...) {
        // A failed open leaves no command, so later look-ups log and answer "" instead of using a
        // half-built catalogue.
        g.gvMsgCmd.reset();
        ShowErrLog(g, "InitMsgDB");
        return false;
    }
}

namespace {
// One pass over the text: an inserted value is never searched for place-holders itself.
QString fillPlaceHolders(const QString& text, const std::optional<QString>& v1,
                         const std::optional<QString>& v2, const std::optional<QString>& v3) {
    const QString* values[3] = {nullptr, nullptr, nullptr};
    // The chain stops at the first missing value: with v1 and v3 but no v2, "%%3" stays as
    // written.
    if (v1) {
        values[0] = &*v1;
        if (v2) {
            values[1] = &*v2;
            if (v3) values[2] = &*v3;
        }
    }
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // i+2 < size makes sure a digit follows; "%%4" or a "%%" at the end is copied unchanged.
        // For example, "A%%2B" with v2 = "x" gives "AxB".
        if (text.at(i) == '%' && i + 2 < text.size() && text.at(i + 1) == '%') {
            const int k = text.at(i + 2).unicode() - '1';
            if (k >= 0 && k < 3 && values[k]) {
                out += *values[k];
                // Together with the loop's ++, this skips all three characters; v1 = "%%2" is
                // inserted literally, never expanded.
                i += 2;
                continue;
            }
        }
        out += text.at(i);
    }
    return out;
}

QString lookUp(Globals& g, const QString& proc, const QString& msgId, const std::optional<QString>& v1,
               const std::optional<QString>& v2, const std::optional<QString>& v3) {
    try {
        // Thrown so that the catch below logs a missing catalogue like any other failure.
        if (!g.gvMsgCmd) throw AppError(91, "Object variable or With block variable not set");
        const std::optional<QString> text = g.gvMsgCmd->text(msgId);
        if (!text) return msgId;
        return fillPlaceHolders(*text, v1, v2, v3);
    } catch (...) {
        // Logged under the caller's name only; no box is shown.
        errorlog::write(g.gvErrFile, proc, errorlog::fromException(std::current_exception()));
        return QString();
    }
}
}  // namespace

QString LocalMsg(Globals& g, const QString& msgId, const std::optional<QString>& v1,
                 const std::optional<QString>& v2, const std::optional<QString>& v3) {
    return lookUp(g, "LocalMsg", msgId, v1, v2, v3);
}

QString VXMSG(Globals& g, const QString& msgId, const std::optional<QString>& v1,
              const std::optional<QString>& v2, const std::optional<QString>& v3) {
    return lookUp(g, "VXMSG", msgId, v1, v2, v3);
}
