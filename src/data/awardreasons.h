#pragma once
#include <QString>
#include <vector>

#include "data/context.h"

// The reasons a buyer gives for awarding an item to a supplier who is not its lowest real price:
// the site's list in xxCODE (code type AWDRSN), and whether the site requires one.
namespace awardreasons {

struct Reason {
    QString code, text;
};
// The list kept in the business database, by code; the five usual reasons when the site keeps none.
std::vector<Reason> read(const DataContext& ctx);
// The reasons when a site keeps none.
std::vector<Reason> defaults();
// The code type of the list in xxCODE.
inline QString codeType() {
    return QStringLiteral("AWDRSN");
}

// The xxPARAM row that decides whether a reason is required ("Y") or only asked for (anything else).
inline QString requiredParam() {
    return QStringLiteral("AwardReasonRequired");
}
bool required(const DataContext& ctx);

// The award log's columns: a reason of at most kReasonLength characters, a note of at most kNoteLength.
constexpr int kReasonLength = 60;
constexpr int kNoteLength = 255;
// Why a reason or a note is refused rather than cut, naming the limit; "" when both fit.
QString tooLong(const QString& reason, const QString& note);

// The reason of `list` that a text names, by code or by text (without regard to case); null when none.
const Reason* find(const std::vector<Reason>& list, const QString& codeOrText);

}  // namespace awardreasons
