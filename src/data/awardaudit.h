#pragma once
#include <QString>
#include <vector>

#include "data/awardlog.h"
#include "data/context.h"

// The award log kept by the database (schema/audit.*.sql, run once by a site's administrator): every
// change of a decision is recorded whoever makes it, with the login and the database's time, and each
// record carries a SHA-256 over its fields and the previous record's hash. The program only hands
// over what it alone knows (how, reason, note, its user id). Where the site has not installed it, the
// program writes its records itself, as awardlog::append does without it.
namespace awardaudit {

// Whether the database keeps the log itself.
bool guarded(DbConnection& db);

// The login a record names when the program writes it: the operating system's login name (on
// PostgreSQL the database's trigger takes session_user instead).
QString osLogin();

// The program's changes of the transaction in progress, handed to the guarded log: on PostgreSQL its
// words for the records the database writes at commit; on SQLite the notes the triggers took of this
// transaction's writes become sealed records, with those words.
void hand(const DataContext& ctx, DbConnection& db, const awardlog::Scope& scope,
          const std::vector<awardlog::Change>& changes);

// SQLite, inside a write transaction: what other clients changed since the program last wrote (the
// triggers' notes) becomes sealed records of how 'outside', and records not yet in the chain are
// sealed into it. Nothing elsewhere. Answers the records written.
int sealOutside(const DataContext& ctx, DbConnection& db);

// A record as the chain reads it. Times and periods "YYYY/MM/DD HH:MM:SS".
struct Record {
    qint64 logNo = 0;
    QString time, userId, login, dateB, dateE, deptNo, stkNo;
    awardlog::Winner before, after;
    QString how, reason, note;
    QString hash;
};
// The record's fields as the hash reads them, and its link: SHA-256 (hex) over the previous record's
// hash and those fields. The database's own functions build the same text.
QString fieldsText(const Record& r);
QString link(const QString& prevHash, const Record& r);

// An item and department whose winner in SUPP_PO the log does not explain.
struct Unexplained {
    QString dateB, dateE, deptNo, stkNo;  // the period as "YYYY/MM/DD"
    awardlog::Winner logged, standing;    // what the log's last record says, and what the table holds
    qint64 logNo = 0;                     // the record that breaks the item's history, else 0
};
struct Verdict {
    bool guarded = false;
    qint64 records = 0;
    qint64 brokenAt = 0;  // the first record whose hash does not follow the chain, 0 when it holds
    QString brokenHash;   // that record's hash as stored
    std::vector<Unexplained> unexplained;
    bool agrees() const { return guarded && brokenAt == 0 && unexplained.empty(); }
};
// Recomputes the chain of the whole log and replays the records of a period (every period when
// `dateB` is empty; one department when `deptNo` is given) against the winners in SUPP_PO. On SQLite
// the triggers' notes are sealed first.
Verdict verify(const DataContext& ctx, DbConnection& db, const QString& dateB, const QString& dateE,
               const QString& deptNo);

}  // namespace awardaudit
