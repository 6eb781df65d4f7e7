#pragma once
#include <QString>
#include <optional>

#include "platform/db.h"

// The suite's message catalogue (table Msg of VXMSG.MDB), looked up by message id through one
// prepared statement on the catalogue's connection.
class MessageCatalogue {
  public:
    explicit MessageCatalogue(DbConnection& conn);
    // The text of message `msgId`; none when the catalogue has no such message. Throws AppError.
    std::optional<QString> text(const QString& msgId);

  private:
    PreparedCommand cmd_;
};
