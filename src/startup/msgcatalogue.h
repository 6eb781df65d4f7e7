#pragma once
#include <QString>
#include <optional>

struct Globals;

// The suite's message catalogue: a database file beside the program, table Msg (MsgID, MsgText).
// Opens it into g.gvMsgConn / g.gvMsgCmd; a missing file is reported in a box and answers false.
bool InitMsgDB(Globals& g);
// The text of message `msgId` with %%1, %%2, %%3 replaced by the values given (a value counts
// only when every earlier one is given too). An unknown id comes back as itself; a failed look-up
// is logged silently and gives "".
QString LocalMsg(Globals& g, const QString& msgId, const std::optional<QString>& v1 = std::nullopt,
                 const std::optional<QString>& v2 = std::nullopt,
                 const std::optional<QString>& v3 = std::nullopt);
// The same look-up, logged under its own name.
QString VXMSG(Globals& g, const QString& msgId, const std::optional<QString>& v1 = std::nullopt,
              const std::optional<QString>& v2 = std::nullopt,
              const std::optional<QString>& v3 = std::nullopt);
// Where the catalogue is looked for: program folder + "/" + the VXMSG parameter (default "VXMSG.MDB").
QString msgCatalogueFile(const Globals& g);
