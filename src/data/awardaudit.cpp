/*
 * Keeps the award log SUPP_PO_LOG as a hash chain and checks it against SUPP_PO's current winners.
 * Each record's hash is SHA-256 over the previous hash and the record's fields joined by kSep
 * (link), so altering any record breaks the link of every later one. On the non-PostgreSQL path,
 * hand and sealOutside first seal unhashed tail records (sealTail). Then fold turns the trigger
 * notes in SUPP_PO_LOG_ROWS into one record per item and department whose winner changed, appends
 * them, and deletes the notes it read. On PostgreSQL, hand only passes the save's context to
 * spcq31_log_context. verify reseals, replays the log per item, and lists items the records do not
 * explain.
 */
#include "data/awardaudit.h"

#include <QCryptographicHash>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>
#include <tuple>

#include "data/codecase.h"
#include "data/conversions.h"
#include "platform/sysinfo.h"

namespace awardaudit {
namespace {
using awardlog::Winner;

// The unit separator joins the parts of keys and of the text that link hashes.
const QChar kSep(0x1f);

// A time or a period as the hash and the keys read it. Texts already in that form (as both databases
// give them) are taken as they are: a year of records has millions of them.
QString canonTime(const QVariant& v) {
    // A null or invalid value becomes "", so a missing time hashes and keys as empty.
    if (v.isNull() || !v.isValid()) return {};
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString();
        // Fast path: a 19-character text with '/' at 4 and 7, ' ' at 10 and ':' at 13 and 16 is
        // taken as already canonical.
        if (s.size() == 19 && s[4] == '/' && s[7] == '/' && s[10] == ' ' && s[13] == ':' && s[16] == ':')
            return s;
    }
    const QDateTime t = readDate(v);
    // Anything else is parsed by readDate. Text that does not parse falls back to fieldText, so it
    // still takes part in keys and hashes.
    return t.isValid() ? t.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")) : fieldText(v);
}

QString priceText(const QVariant& v) {
    // Four fixed decimals (12.5 becomes "12.5000") keep the hashed text the same however the
    // database returns the number; null stays "".
    return v.isNull() || !v.isValid() ? QString() : QString::number(numericValue(v), 'f', 4);
}

QVariant priceOf(const QVariant& v) {
    // Keeps a missing price null rather than 0, so a record with no price stays distinguishable
    // from one priced at zero.
    return v.isNull() || !v.isValid() ? QVariant() : QVariant(numericValue(v));
}

QString priceLiteral(const QVariant& v) {
    return v.isNull() || !v.isValid() ? QStringLiteral("NULL") : plainNumber(numericValue(v));
}

QString textOrNull(const DataContext& ctx, const QString& s) {
    return s.isEmpty() ? QStringLiteral("NULL") : QuotStr(ctx, s);
}

bool isTrue(const QString& s) {
    const QString t = s.trimmed().toLower();
    // Accepts "1", "t" or "true" in any case, which covers PostgreSQL's boolean text "t".
    return t == "1" || t == "t" || t == "true";
}

// The column order matches the indices recordOf reads, 0 to 15; kPlainColumns keeps that order
// with NULL for login and hash.
const char* const kRecordColumns =
    "LogNo , LogTime , UserID , LoginName , PODateB , PODateE , DeptNo , STKNo , OldSuppNo , OldPrice , "
    "NewSuppNo , NewPrice , How , Reason , Note , Hash";
// A log the database does not keep has neither the login nor the hash.
const char* const kPlainColumns =
    "LogNo , LogTime , UserID , NULL , PODateB , PODateE , DeptNo , STKNo , OldSuppNo , OldPrice , "
    "NewSuppNo , NewPrice , How , Reason , Note , NULL";

Record recordOf(const Recordset& rs) {
    Record r;
    r.logNo = qint64(numericValue(rs.value(0)));
    r.time = canonTime(rs.value(1));
    r.userId = rs.text(2);
    r.login = rs.text(3);
    r.dateB = canonTime(rs.value(4));
    r.dateE = canonTime(rs.value(5));
    r.deptNo = rs.text(6);
    r.stkNo = rs.text(7);
    r.before = {rs.text(8), priceOf(rs.value(9))};
    r.after = {rs.text(10), priceOf(rs.value(11))};
    r.how = rs.text(12);
    r.reason = rs.text(13);
    r.note = rs.text(14);
    // Only the hash is trimmed, since it is compared whole against link's output.
    r.hash = rs.text(15).trimmed();
    return r;
}

// An item and department of a period, as the log and the table are compared.
QString keyOf(const DataContext& ctx, const QString& b, const QString& e, const QString& dept,
              const QString& item) {
    // The period texts are used as given, while department and item go through codecase::key so
    // codes differing only in case share a key.
    return b + kSep + e + kSep + codecase::key(ctx, dept) + kSep + codecase::key(ctx, item);
}

// The last record in the chain: its number and hash (0 and "" when none is).
std::pair<qint64, QString> lastSealed(DbConnection& db) {
    Recordset rs = db.query(
        QStringLiteral("select LogNo , Hash from SUPP_PO_LOG where Hash is not null order by LogNo desc"
                       " limit 1"));
    // An empty or unhashed log starts the chain from 0 and "".
    if (rs.eof()) return {0, QString()};
    return {qint64(numericValue(rs.value(0))), rs.text(1).trimmed()};
}

// SQLite: records after the chain's end that have no hash yet (a log made before, the installation's
// records) sealed into it. Answers the chain's last hash.
QString sealTail(DbConnection& db) {
    // Every record numbered above the last hashed one is linked in LogNo order, starting from that
    // record's hash, and gets its hash written back.
    auto [no, prev] = lastSealed(db);
    std::vector<Record> open;
    for (Recordset rs = db.query(QString("select ") + kRecordColumns + " from SUPP_PO_LOG where LogNo > " +
                                 QString::number(no) + " order by LogNo");
         !rs.eof(); rs.moveNext())
        open.push_back(recordOf(rs));
    for (const Record& r : open) {
        prev = link(prev, r);
        db.execute("update SUPP_PO_LOG set Hash = '" + prev + "' where LogNo = " + QString::number(r.logNo));
    }
    return prev;
}

// SQLite: appends sealed records, numbered on from the log's last number.
void writeRecords(const DataContext& ctx, DbConnection& db, std::vector<Record>& records, QString prev) {
    if (records.empty()) return;
    Recordset rs =
        db.query(QStringLiteral("select max ( coalesce ( ( select seq from sqlite_sequence where upper ( "
                                "name ) = 'SUPP_PO_LOG' ) , 0 ) , "
                                "coalesce ( ( select max ( LogNo ) from SUPP_PO_LOG ) , 0 ) )"));
    // The next number is one above the larger of the table's autoincrement counter and its highest
    // LogNo. For example, seq 40 and max 37 give 41.
    qint64 next = (rs.eof() ? 0 : qint64(numericValue(rs.value(0)))) + 1;
    QStringList rows;
    const auto flush = [&] {
        if (rows.isEmpty()) return;
        db.execute(
            "INSERT INTO SUPP_PO_LOG ( LogNo , LogTime , UserID , LoginName , PODateB , PODateE , DeptNo , "
            "STKNo , "
            "OldSuppNo , OldPrice , NewSuppNo , NewPrice , How , Reason , Note , Hash ) VALUES " +
            rows.join(QStringLiteral(" , ")));
        rows.clear();
    };
    for (Record& r : records) {
        r.logNo = next++;
        // The records are numbered and hashed in place, in their given order, so each links to the
        // one before it.
        r.hash = prev = link(prev, r);
        rows << "( " + QString::number(r.logNo) + " , " + QuotStr(ctx, r.time) + " , " +
                    textOrNull(ctx, r.userId) + " , " + textOrNull(ctx, r.login) + " , " +
                    QuotDate(ctx, r.dateB) + " , " + QuotDate(ctx, r.dateE) + " , " +
                    textOrNull(ctx, r.deptNo) + " , " + textOrNull(ctx, r.stkNo) + " , " +
                    textOrNull(ctx, r.before.suppNo) + " , " + priceLiteral(r.before.price) + " , " +
                    textOrNull(ctx, r.after.suppNo) + " , " + priceLiteral(r.after.price) + " , " +
                    QuotStr(ctx, r.how) + " , " + textOrNull(ctx, r.reason) + " , " +
                    textOrNull(ctx, r.note) + " , '" + r.hash + "' )";
        // Rows are inserted in batches of at most 400 per statement, and the final flush writes
        // the remainder.
        if (rows.size() == 400) flush();
    }
    flush();
}

// One side of a noted row change.
struct Side {
    QString b, e, dept, item, supp;
    QVariant price;
    // A side counts as decided only when its BestBuy is Y and its period bounds and item are all
    // present.
    bool decided = false;
};
struct Note {
    qint64 seq = 0, rno = 0;
    QString time;
    Side was, now;
};
struct Touched {
    QString b, e;        // stored forms
    QString dept, item;  // as written
    QString time;        // the last note's
};
struct Held {
    QString key;
    Winner winner;
};

// The latest decided row of each item and department in `state`.
QHash<QString, std::pair<qint64, Winner>> winnersOf(const QHash<qint64, Held>& state) {
    QHash<QString, std::pair<qint64, Winner>> out;
    for (auto i = state.constBegin(); i != state.constEnd(); ++i) {
        auto& w = out[i.value().key];
        // The highest row number per key wins; for example, rows 7 and 9 of one item give row 9.
        // The default entry starts at 0.
        if (i.key() > w.first) w = {i.key(), i.value().winner};
    }
    return out;
}

// SQLite: the triggers' notes become one record per item and department whose winner they changed.
// With `scope`, they are the program's own writes of this transaction and take its words; without,
// another client's, recorded as 'outside' at the time of their last note.
int fold(const DataContext& ctx, DbConnection& db, const QString& prev, const awardlog::Scope* scope,
         const std::vector<awardlog::Change>* changes) {
    std::vector<Note> notes;
    const auto sideOf = [](const Recordset& rs, int at) {
        Side s;
        s.b = rs.text(at);
        s.e = rs.text(at + 1);
        s.dept = rs.text(at + 2);
        s.item = rs.text(at + 3);
        s.supp = rs.text(at + 4);
        s.price = priceOf(rs.value(at + 5));
        // Sides lacking a period or item are treated as undecided, so they neither create keys nor
        // enter the undone state.
        s.decided = rs.text(at + 6).trimmed().toUpper() == QLatin1String("Y") && !s.b.isEmpty() &&
                    !s.e.isEmpty() && !s.item.isEmpty();
        return s;
    };
    for (Recordset rs = db.query(QStringLiteral(
             "select Seq , LogTime , RNo , OldDateB , OldDateE , OldDeptNo , OldSTKNo , OldSuppNo , OldPrice "
             ", "
             "OldBestBuy , NewDateB , NewDateE , NewDeptNo , NewSTKNo , NewSuppNo , NewPrice , NewBestBuy "
             "from SUPP_PO_LOG_ROWS order by Seq"));
         !rs.eof(); rs.moveNext())
        notes.push_back({qint64(numericValue(rs.value(0))), qint64(numericValue(rs.value(2))), rs.text(1),
                         sideOf(rs, 3), sideOf(rs, 10)});
    // No pending notes means nothing to record, and the result is 0.
    if (notes.empty()) return 0;

    const auto sideKey = [&](const Side& s) {
        return keyOf(ctx, canonTime(s.b), canonTime(s.e), s.dept, s.item);
    };
    QHash<QString, Touched> touched;
    QMap<std::pair<QString, QString>, QSet<QString>> itemsByPeriod;  // stored period -> item keys
    QMap<std::pair<QString, QString>, QStringList> codesByPeriod;
    for (const Note& n : notes)
        for (const Side* s : {&n.was, &n.now}) {
            if (!s->decided) continue;
            // The first note to touch a key fixes its period, department and item as written;
            // every later note only moves the time forward.
            Touched& t = touched[sideKey(*s)];
            if (t.item.isEmpty()) {
                t = {s->b, s->e, s->dept, s->item, n.time};
                QSet<QString>& items = itemsByPeriod[{s->b, s->e}];
                const QString ik = codecase::key(ctx, s->item);
                // Item codes are collected once per stored period by case-folded key, so each code
                // enters the query lists once.
                if (!items.contains(ik)) {
                    items.insert(ik);
                    codesByPeriod[{s->b, s->e}] << s->item;
                }
            }
            t.time = n.time;
        }

    // The decided rows of those items as they stand now.
    QHash<qint64, Held> state;
    for (auto p = codesByPeriod.constBegin(); p != codesByPeriod.constEnd(); ++p) {
        const QString head =
            "select RNo , PODateB , PODateE , DeptNo , STKNo , SuppNo , POPrice from SUPP_PO "
            "where PODateB = " +
            QuotDate(ctx, p.key().first) + " and PODateE = " + QuotDate(ctx, p.key().second) +
            " and upper ( BestBuy ) = 'Y'";
        QList<Sql> parts;
        // More than 2000 items read the whole period in one query; otherwise the codes go in IN
        // lists of 500. Either way, the touched check keeps only the touched keys.
        if (p.value().size() > 2000) {
            parts << head;
        } else {
            for (qsizetype from = 0; from < p.value().size(); from += 500)
                parts << head + " and " + codecase::in(ctx, "STKNo", p.value().mid(from, 500));
        }
        for (const Sql& sql : parts)
            for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) {
                const QString key =
                    keyOf(ctx, canonTime(rs.value(1)), canonTime(rs.value(2)), rs.text(3), rs.text(4));
                if (touched.contains(key))
                    state.insert(qint64(numericValue(rs.value(0))),
                                 {key, {rs.text(5), priceOf(rs.value(6))}});
            }
    }
    // `after` holds the current winners of each touched key.
    const auto after = winnersOf(state);
    // Undone note by note, newest first, they give the rows as they stood before.
    for (auto n = notes.crbegin(); n != notes.crend(); ++n) {
        state.remove(n->rno);
        if (n->was.decided) state.insert(n->rno, {sideKey(n->was), {n->was.supp, n->was.price}});
    }
    const auto before = winnersOf(state);

    QHash<QString, const awardlog::Change*> words;
    if (scope && changes)
        for (const awardlog::Change& c : *changes)
            words.insert(keyOf(ctx, canonTime(scope->dateB), canonTime(scope->dateE), c.deptNo, c.stkNo), &c);
    // With a scope, the record time is the database's current time and the login is the OS user's;
    // without one, both stay empty here.
    QString now, login = scope ? osLogin() : QString();
    if (scope) {
        Recordset rs = db.query("select " + ctx.dialect.dbNow);
        now = canonTime(rs.value(0));
    }
    std::vector<std::pair<std::tuple<QString, QString, QString, QString>, Record>> out;
    for (auto t = touched.constBegin(); t != touched.constEnd(); ++t) {
        // A key missing from either map yields an empty Winner. Keys whose award is unchanged get
        // no record.
        const Winner was = before.value(t.key()).second, is = after.value(t.key()).second;
        if (awardlog::sameAward(ctx, was, is)) continue;
        Record r;
        r.dateB = canonTime(t->b);
        r.dateE = canonTime(t->e);
        // The texts are cut to 10, 30, 20, 63, 60 and 255 characters before they are stored and
        // hashed.
        r.deptNo = t->dept.left(10);
        r.stkNo = t->item.left(30);
        r.before = {was.suppNo.left(20), was.price};
        r.after = {is.suppNo.left(20), is.price};
        if (scope) {
            r.time = now;
            r.userId = scope->userId.left(20);
            r.login = login.left(63);
            const awardlog::Change* c = words.value(t.key());
            // The record's how comes from the change for this item and department; failing that,
            // the first change's how; failing both, 'outside'.
            r.how = c                              ? awardlog::howCode(c->how)
                    : changes && !changes->empty() ? awardlog::howCode(changes->front().how)
                                                   : QStringLiteral("outside");
            // Reason and note are copied only when a matching change exists and the item still has
            // a winner afterwards.
            if (c && !is.suppNo.isEmpty()) {
                r.reason = c->reason.left(60);
                r.note = c->note.left(255);
            }
        } else {
            r.time = canonTime(t->time);
            r.how = QStringLiteral("outside");
        }
        out.push_back({{codecase::key(ctx, r.deptNo), codecase::key(ctx, r.stkNo), r.dateB, r.dateE}, r});
    }
    // Sorting by department key, item key and period fixes the numbering and chain order
    // regardless of hash iteration order.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Record> records;
    records.reserve(out.size());
    for (auto& o : out) records.push_back(std::move(o.second));
    writeRecords(ctx, db, records, prev);
    // Only the notes up to the last one read are deleted.
    db.execute("delete from SUPP_PO_LOG_ROWS where Seq <= " + QString::number(notes.back().seq));
    return int(records.size());
}

// PostgreSQL: an array literal of texts, each element quoted so that none can end it.
QString textArray(const DataContext& ctx, const QStringList& values) {
    QStringList elements;
    elements.reserve(values.size());
    for (const QString& v : values) {
        // An empty text becomes an unquoted NULL element. Others have backslashes and double
        // quotes escaped and are wrapped in quotes, and the whole literal is cast to text[].
        if (v.isEmpty()) {
            elements << QStringLiteral("NULL");
            continue;
        }
        QString e = v;
        e.replace('\\', QLatin1String("\\\\"));
        e.replace('"', QLatin1String("\\\""));
        elements << '"' + e + '"';
    }
    return QuotStr(ctx, "{" + elements.join(',') + "}") + "::text[]";
}
}  // namespace

bool guarded(DbConnection& db) {
    // On PostgreSQL the guard is the supp_po_log_head table; otherwise it is the SUPP_PO_LOG_ROWS
    // table the triggers fill.
    if (db.isPostgres())
        return isTrue(
            db.query(QStringLiteral("select to_regclass ( 'supp_po_log_head' ) is not null")).text(0));
    Recordset rs =
        db.query(QStringLiteral("select count ( * ) from sqlite_master where type = 'table' and upper ( name "
                                ") = 'SUPP_PO_LOG_ROWS'"));
    return !rs.eof() && numericValue(rs.value(0)) > 0;
}

QString osLogin() {
    return sysinfo::loginName();
}

QString fieldsText(const Record& r) {
    return QStringList{QString::number(r.logNo),
                       r.time,
                       r.userId,
                       r.login,
                       r.dateB,
                       r.dateE,
                       r.deptNo,
                       r.stkNo,
                       r.before.suppNo,
                       priceText(r.before.price),
                       r.after.suppNo,
                       priceText(r.after.price),
                       r.how,
                       r.reason,
                       r.note}
        .join(kSep);
}

QString link(const QString& prevHash, const Record& r) {
    return QString::fromLatin1(
        QCryptographicHash::hash((prevHash + kSep + fieldsText(r)).toUtf8(), QCryptographicHash::Sha256)
            .toHex());
}

void hand(const DataContext& ctx, DbConnection& db, const awardlog::Scope& scope,
          const std::vector<awardlog::Change>& changes) {
    // The local path seals the tail first, so the folded records link onto a complete chain.
    if (!db.isPostgres()) {
        fold(ctx, db, sealTail(db), &scope, &changes);
        return;
    }
    // How every item was made when they were all made alike and without words of their own; else one
    // line per item and department.
    const bool alike = std::all_of(changes.begin(), changes.end(), [&](const awardlog::Change& c) {
        return c.how == changes.front().how && c.reason.isEmpty() && c.note.isEmpty();
    });
    QStringList depts, items, hows, reasons, notes;
    if (!alike)
        for (const awardlog::Change& c : changes) {
            depts << c.deptNo;
            items << c.stkNo;
            hows << awardlog::howCode(c.how);
            reasons << c.reason;
            notes << c.note;
        }
    db.query(
        "select spcq31_log_context ( " + textOrNull(ctx, scope.userId.left(20)) + " , " +
        (changes.empty() ? QStringLiteral("NULL") : QuotStr(ctx, awardlog::howCode(changes.front().how))) +
        " , " + QuotDate(ctx, scope.dateB) + " , " + QuotDate(ctx, scope.dateE) + " , " +
        textArray(ctx, depts) + " , " + textArray(ctx, items) + " , " + textArray(ctx, hows) + " , " +
        textArray(ctx, reasons) + " , " + textArray(ctx, notes) + " )");
}

int sealOutside(const DataContext& ctx, DbConnection& db) {
    // Returns 0 on PostgreSQL and when no notes table exists.
    if (ctx.dialect.pg() || db.isPostgres() || !guarded(db)) return 0;
    return fold(ctx, db, sealTail(db), nullptr, nullptr);
}

Verdict verify(const DataContext& ctx, DbConnection& db, const QString& dateB, const QString& dateE,
               const QString& deptNo) {
    Verdict v;
    v.guarded = guarded(db);
    // Outside writes are folded in first, in their own committed transaction, so their records are
    // in the log that is checked below.
    if (v.guarded && !db.isPostgres()) {
        DbTransaction tx(db);
        sealOutside(ctx, db);
        tx.commit();
    }
    const QString b = canonTime(dateB), e = canonTime(dateE), dept = codecase::key(ctx, deptNo);
    const auto inScope = [&](const QString& rb, const QString& re, const QString& rd) {
        // An empty period or department on input means no filter on that part.
        return (b.isEmpty() || (rb == b && re == e)) && (dept.isEmpty() || codecase::key(ctx, rd) == dept);
    };
    struct Seen {
        QString b, e, dept, item;
        Winner after;
        qint64 breaks = 0;
    };
    QHash<QString, Seen> seen;
    QString prev;
    // Without the guard, login and hash are read as NULL and the chain is not checked.
    for (Recordset rs = db.query(QString("select ") + (v.guarded ? kRecordColumns : kPlainColumns) +
                                 " from SUPP_PO_LOG order by LogNo");
         !rs.eof(); rs.moveNext()) {
        const Record r = recordOf(rs);
        ++v.records;
        // Only the first break is kept. prev then follows the stored hash, so each later record is
        // checked only against its own predecessor.
        if (v.guarded && v.brokenAt == 0 && r.hash != link(prev, r)) {
            v.brokenAt = r.logNo;
            v.brokenHash = r.hash;
        }
        prev = r.hash;
        // The scope filter comes after the chain check, so the chain spans every record.
        if (!inScope(r.dateB, r.dateE, r.deptNo)) continue;
        const QString key = keyOf(ctx, r.dateB, r.dateE, r.deptNo, r.stkNo);
        auto s = seen.find(key);
        if (s == seen.end()) {
            seen.insert(key, {r.dateB, r.dateE, r.deptNo, r.stkNo, r.after, 0});
            continue;
        }
        // A change of the item that no record tells.
        if (s->breaks == 0 && !awardlog::sameAward(ctx, r.before, s->after)) s->breaks = r.logNo;
        s->after = r.after;
    }

    // The winners as SUPP_PO holds them: the latest decided row of each item and department.
    Sql sql = QStringLiteral(
        "select PODateB , PODateE , DeptNo , STKNo , SuppNo , POPrice , RNo from SUPP_PO where upper ( "
        "BestBuy ) = "
        "'Y'");
    if (!b.isEmpty())
        sql += " and PODateB = " + QuotDate(ctx, dateB) + " and PODateE = " + QuotDate(ctx, dateE);
    if (!dept.isEmpty()) sql += " and " + codecase::equals(ctx, "DeptNo", deptNo);
    struct Standing {
        QString b, e, dept, item;
        Winner winner;
        qint64 rno = 0;
    };
    QHash<QString, Standing> standing;
    for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) {
        const QString rb = canonTime(rs.value(0)), re = canonTime(rs.value(1));
        // Rows without period bounds or item are skipped; of the rest, the highest row number per
        // key is kept as the winner.
        if (rb.isEmpty() || re.isEmpty() || rs.text(3).isEmpty()) continue;
        const QString key = keyOf(ctx, rb, re, rs.text(2), rs.text(3));
        const qint64 rno = qint64(numericValue(rs.value(6)));
        Standing& st = standing[key];
        if (rno > st.rno) st = {rb, re, rs.text(2), rs.text(3), {rs.text(4), priceOf(rs.value(5))}, rno};
    }
    for (auto s = seen.constBegin(); s != seen.constEnd(); ++s) {
        const Standing st = standing.value(s.key());
        // An item is listed when its records break or when its last after differs from the
        // standing winner, which is empty when none stands.
        if (s->breaks != 0 || !awardlog::sameAward(ctx, s->after, st.winner))
            v.unexplained.push_back(
                {s->b.left(10), s->e.left(10), s->dept, s->item, s->after, st.winner, s->breaks});
    }
    // Winners that no record in scope mentions are listed with an empty after.
    for (auto st = standing.constBegin(); st != standing.constEnd(); ++st)
        if (!seen.contains(st.key()))
            v.unexplained.push_back({st->b.left(10), st->e.left(10), st->dept, st->item, {}, st->winner, 0});
    // Results are ordered by period, then by case-folded department and item.
    std::sort(v.unexplained.begin(), v.unexplained.end(), [&](const Unexplained& x, const Unexplained& y) {
        return std::make_tuple(x.dateB, x.dateE, codecase::key(ctx, x.deptNo), codecase::key(ctx, x.stkNo)) <
               std::make_tuple(y.dateB, y.dateE, codecase::key(ctx, y.deptNo), codecase::key(ctx, y.stkNo));
    });
    return v;
}

}  // namespace awardaudit
