/*
 * Reads the site's award reasons from xxCODE and falls back to five built-in reasons when there
 * are none. It also reads whether the xxPARAM setting makes a reason mandatory, finds a reason by
 * its code or text, and checks a reason and a note against the log's column lengths.
 */
#include "data/awardreasons.h"

#include "data/connection.h"
#include "platform/db.h"
#include "platform/errorlog.h"

namespace awardreasons {

std::vector<Reason> defaults() {
    return {{QStringLiteral("01"), QStringLiteral("交期")},
            {QStringLiteral("02"), QStringLiteral("品質")},
            {QStringLiteral("03"), QStringLiteral("付款條件")},
            {QStringLiteral("04"), QStringLiteral("原供應商/相容性")},
            {QStringLiteral("99"), QStringLiteral("其他")}};
}

std::vector<Reason> read(const DataContext& ctx) {
    std::vector<Reason> out;
    for (Recordset rs = ctx.conn().query("select Code , Dscp from xxCODE where CodeType = '" + codeType() +
                                         "' order by Code");
         !rs.eof(); rs.moveNext()) {
        const QString text = rs.text(1).trimmed();
        // Rows with a blank description are skipped. If every row is blank, the defaults are used.
        if (!text.isEmpty()) out.push_back({rs.text(0).trimmed(), text});
    }
    return out.empty() ? defaults() : out;
}

bool required(const DataContext& ctx) {
    QString value;
    // A parameter that cannot be read counts as not required. "y" or " Y " counts as required.
    return getParamValue(ctx, requiredParam(), value) &&
           value.trimmed().compare("Y", Qt::CaseInsensitive) == 0;
}

const Reason* find(const std::vector<Reason>& list, const QString& codeOrText) {
    const QString t = codeOrText.trimmed();
    if (t.isEmpty()) return nullptr;
    // Each entry is tried by code and by text without regard to case, so "01" and "交期" both find
    // the same default reason. The first match wins.
    for (const Reason& r : list)
        if (r.code.compare(t, Qt::CaseInsensitive) == 0 || r.text.compare(t, Qt::CaseInsensitive) == 0)
            return &r;
    return nullptr;
}

QString tooLong(const QString& reason, const QString& note) {
    // The reason is checked first, so when both are too long only the reason is named. The count
    // is in QString units: a 61-unit reason gives the message with 60 and 61.
    if (reason.size() > kReasonLength)
        return QStringLiteral("決標原因不可超過 %1 個字(目前 %2 個字)").arg(kReasonLength).arg(reason.size());
    if (note.size() > kNoteLength)
        return QStringLiteral("說明不可超過 %1 個字(目前 %2 個字)").arg(kNoteLength).arg(note.size());
    return {};
}

}  // namespace awardreasons
