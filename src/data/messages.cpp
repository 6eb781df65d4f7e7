/*
 * Looks up message text by id through one statement prepared at construction and reused on each
 * call.
 */
#include "data/messages.h"

MessageCatalogue::MessageCatalogue(DbConnection& conn)
    : cmd_(conn, "Select * From Msg Where MsgID = ?", 30) {}

std::optional<QString> MessageCatalogue::text(const QString& msgId) {
    Recordset rs = cmd_.execute(msgId);
    if (rs.eof()) return std::nullopt;
    return rs.text("MsgText");
}
