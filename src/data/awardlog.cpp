/*
 * Records and reads the award log. A caller reads the winners before and after a change with
 * readWinners, and changesBetween turns the two lists into Change records. append then either
 * hands those records to awardaudit when the database keeps the log itself, or runs the batched
 * inserts from appendSql inside the caller's transaction. The readers build their SQL with itemSql
 * or periodSql and turn each row into an Entry through entryOf, which relies on the column order
 * of kColumns. notifyChange lets other PostgreSQL clients know that a period's awards changed.
 */
#include "data/awardlog.h"

#include <QHash>
#include <QStringList>
#include <algorithm>
#include <tuple>

#include "data/awardaudit.h"
#include "data/codecase.h"
#include "data/conversions.h"
#include "data/quotationqueries.h"

namespace {
// Records per insert statement: rows of values on SQLite, arrays on PostgreSQL (whose parse and plan
// of many rows of values take most of an insert's time).
constexpr size_t kPerStatement = 400;
// For example, 12000 changes on PostgreSQL make three statements of 5000, 5000 and 2000 records.
constexpr size_t kPerPgStatement = 5000;

// A null or invalid price becomes SQL NULL; any other price is written into the statement as an
// unquoted plain number.
QString priceLiteral(const QVariant& v) {
    return v.isNull() || !v.isValid() ? QStringLiteral("NULL") : plainNumber(numericValue(v));
}

// Cutting to maxChars keeps the value within the column's width: a 25-character supplier number is
// stored as its first 20 characters.
Sql textOrNull(const QString& s, qsizetype maxChars) {
    return s.isEmpty() ? Sql(QStringLiteral("NULL")) : textValue(s.left(maxChars));
}

// The same text as an element of a PostgreSQL array literal: NULL, or quoted with its quotes and
// backslashes escaped, so that no character of it can end the element or the array.
QString arrayElement(const QString& s, qsizetype maxChars) {
    // An unquoted NULL is an array literal's null element. Other text is cut to maxChars and then
    // passed through trimBlanks before quoting.
    if (s.isEmpty()) return QStringLiteral("NULL");
    QString e = trimBlanks(s.left(maxChars));
    // Backslashes are escaped before quotes. Escaping quotes first would double the backslash
    // added in front of each quote. In this order, a"b becomes "a\"b".
    e.replace('\\', QLatin1String("\\\\"));
    e.replace('"', QLatin1String("\\\""));
    return '"' + e + '"';
}

// A column's values as an array literal of `type`, bound.
Sql arrayOf(const QStringList& elements, const char* type) {
    // The whole literal is bound as one text value and then cast, for example {"A1",NULL}::text[].
    return textValue("{" + elements.join(',') + "}") + "::" + QLatin1String(type) + "[]";
}

// PostgreSQL: one statement per kPerPgStatement records, each column an array that unnest spreads
// into rows.
std::vector<Sql> appendPgSql(const Sql& common, const std::vector<awardlog::Change>& changes) {
    std::vector<Sql> out;
    // unnest over several arrays pairs their elements by position into rows. Every column list
    // must therefore get exactly one element per change, in the same order. The shared time, user
    // and period in `common` are repeated on every row as constants.
    for (size_t from = 0; from < changes.size(); from += kPerPgStatement) {
        QStringList dept, item, oldSupp, oldPrice, newSupp, newPrice, how, reason, note;
        for (size_t i = from; i < changes.size() && i < from + kPerPgStatement; ++i) {
            const awardlog::Change& c = changes[i];
            dept << arrayElement(c.deptNo, 10);
            item << arrayElement(c.stkNo, 30);
            oldSupp << arrayElement(c.before.suppNo, 20);
            oldPrice << priceLiteral(c.before.price);
            newSupp << arrayElement(c.after.suppNo, 20);
            newPrice << priceLiteral(c.after.price);
            how << arrayElement(awardlog::howCode(c.how), 10);
            reason << arrayElement(c.reason, 60);
            note << arrayElement(c.note, 255);
        }
        out.push_back(
            "INSERT INTO SUPP_PO_LOG ( LogTime , UserID , PODateB , PODateE , DeptNo , STKNo , OldSuppNo , "
            "OldPrice , NewSuppNo , NewPrice , How , Reason , Note ) select " +
            common + "d , s , os , op , ns , np , h , r , n from unnest ( " + arrayOf(dept, "text") + " , " +
            arrayOf(item, "text") + " , " + arrayOf(oldSupp, "text") + " , " + arrayOf(oldPrice, "numeric") +
            " , " + arrayOf(newSupp, "text") + " , " + arrayOf(newPrice, "numeric") + " , " +
            arrayOf(how, "text") + " , " + arrayOf(reason, "text") + " , " + arrayOf(note, "text") +
            " ) as t ( d , s , os , op , ns , np , h , r , n )");
    }
    return out;
}

// entryOf reads the columns by position, 0 to 13, in exactly this order, so the two must change
// together.
const char* const kColumns =
    "LogNo , LogTime , UserID , PODateB , PODateE , DeptNo , STKNo , OldSuppNo , OldPrice , NewSuppNo , "
    "NewPrice , How , Reason , Note";

awardlog::Entry entryOf(const DataContext& ctx, const Recordset& rs) {
    awardlog::Entry e;
    e.logNo = qint64(numericValue(rs.value(0)));
    // A time that reads as a date is shown as the display date plus HH:mm:ss; otherwise the stored
    // text is shown as it is.
    const QDateTime t = readDate(rs.value(1), ctx.gvDateSep);
    e.time =
        t.isValid() ? DBDateDisp(ctx, t) + " " + t.time().toString(QStringLiteral("HH:mm:ss")) : rs.text(1);
    e.userId = rs.text(2);
    e.dateB = DBDateDisp(ctx, rs.value(3));
    e.dateE = DBDateDisp(ctx, rs.value(4));
    e.deptNo = rs.text(5);
    e.stkNo = rs.text(6);
    // A NULL price stays an empty QVariant rather than becoming a number, so "no price" stays
    // distinct from a price of zero.
    e.before = {rs.text(7), rs.value(8).isNull() ? QVariant() : QVariant(numericValue(rs.value(8)))};
    e.after = {rs.text(9), rs.value(10).isNull() ? QVariant() : QVariant(numericValue(rs.value(10)))};
    e.how = rs.text(11);
    e.reason = rs.text(12);
    e.note = rs.text(13);
    return e;
}

std::vector<awardlog::Entry> readAll(const DataContext& ctx, DbConnection& db, const Sql& sql) {
    std::vector<awardlog::Entry> out;
    for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) out.push_back(entryOf(ctx, rs));
    return out;
}
}  // namespace

namespace awardlog {

// These codes are what the How column stores; the PostgreSQL path cuts them to 10 characters. A
// value outside the enum gives an empty code.
QString howCode(How how) {
    switch (how) {
        case How::Hand:
            return QStringLiteral("hand");
        case How::Auto:
            return QStringLiteral("auto");
        case How::Clear:
            return QStringLiteral("clear");
        case How::Export:
            return QStringLiteral("export");
        case How::Tool:
            return QStringLiteral("tool");
    }
    return {};
}

// This maps a stored code back to its label. Codes this program does not write, such as the
// audit's 'outside', are shown as stored.
QString howLabel(const QString& code) {
    if (code == QLatin1String("hand")) return QStringLiteral("手動");
    if (code == QLatin1String("auto")) return QStringLiteral("自動決價");
    if (code == QLatin1String("clear")) return QStringLiteral("清除設定");
    if (code == QLatin1String("export")) return QStringLiteral("展開");
    if (code == QLatin1String("tool")) return QStringLiteral("命令列");
    return code;
}

std::vector<Sql> appendSql(const DataContext& ctx, const Scope& scope, const std::vector<Change>& changes) {
    std::vector<Sql> out;
    const QString head =
        "INSERT INTO SUPP_PO_LOG ( LogTime , UserID , PODateB , PODateE , DeptNo , STKNo , OldSuppNo , "
        "OldPrice , NewSuppNo , NewPrice , How , Reason , Note ) VALUES ";
    // What every record of the transaction shares.
    // Without a user id of the program's, the login: the database's (PostgreSQL) or the system's.
    const Sql user = !scope.userId.isEmpty() ? textOrNull(scope.userId, 20)
                     : ctx.dialect.pg()      ? Sql(QStringLiteral("left ( session_user , 20 )"))
                                             : textValue(awardaudit::osLogin().left(20));
    // Every record takes the database's clock, dbNow, not the client's. All records of one call
    // share the user and the period.
    const Sql common = ctx.dialect.dbNow + " , " + user + " , " + dateValue(ctx, scope.dateB) + " , " +
                       dateValue(ctx, scope.dateE) + " , ";
    // PostgreSQL builds array statements. SQLite collects rows of VALUES, at most kPerStatement
    // per INSERT.
    if (ctx.dialect.pg()) return appendPgSql(common, changes);
    QList<Sql> rows;
    // The empty check keeps a bare "VALUES " from being emitted. With no changes at all, the
    // result is an empty list and nothing is executed.
    const auto flush = [&] {
        if (rows.isEmpty()) return;
        out.push_back(head + Sql::join(rows, QStringLiteral(" , ")));
        rows.clear();
    };
    for (const Change& c : changes) {
        rows << "( " + common + textOrNull(c.deptNo, 10) + " , " + textOrNull(c.stkNo, 30) + " , " +
                    textOrNull(c.before.suppNo, 20) + " , " + priceLiteral(c.before.price) + " , " +
                    textOrNull(c.after.suppNo, 20) + " , " + priceLiteral(c.after.price) + " , " +
                    textValue(howCode(c.how)) + " , " + textOrNull(c.reason, 60) + " , " +
                    textOrNull(c.note, 255) + " )";
        // For example, 1000 changes give inserts of 400 and 400 here, and the final flush adds the
        // remaining 200.
        if (size_t(rows.size()) == kPerStatement) flush();
    }
    flush();
    return out;
}

void append(const DataContext& ctx, DbConnection& db, const Scope& scope,
            const std::vector<Change>& changes) {
    // When the database keeps the log, the program inserts nothing itself. awardaudit::hand passes
    // on only the program's own words for the changes.
    if (awardaudit::guarded(db)) {
        awardaudit::hand(ctx, db, scope, changes);
        return;
    }
    for (const Sql& sql : appendSql(ctx, scope, changes)) db.execute(sql);
}

bool sameAward(const DataContext& ctx, const Winner& a, const Winner& b) {
    // An exact match of the supplier numbers skips the code-case keys. Only numbers that differ
    // both exactly and by key count as different suppliers.
    if (a.suppNo != b.suppNo && codecase::key(ctx, a.suppNo) != codecase::key(ctx, b.suppNo)) return false;
    // Two missing prices are the same award, but a missing price and a present one are not. Prices
    // compare as numbers, so 10 and 10.00 are the same.
    if (a.price.isNull() != b.price.isNull()) return false;
    return a.price.isNull() || numericValue(a.price) == numericValue(b.price);
}

Sql winnersSql(const DataContext& ctx, const QString& dateB, const QString& dateE, const QStringList& deptNos,
               const WinnerRows& rows) {
    // Rows written since `after` are found by their numbers; on SQLite the unary plus keeps the
    // period index out, which would visit every row of the departments first.
    const QString plus = rows.after >= 0 ? ctx.dialect.noIndex() : QString();
    Sql sql = "select DeptNo , STKNo , SuppNo , POPrice , RNo";
    // The marked column is added as a sixth column only when markedBy is given; readWinners reads
    // value(5) only in that case.
    if (!rows.markedBy.isEmpty())
        sql += " , case when " + codecase::equals(ctx, "USERID", rows.markedBy) + " then 1 else 0 end";
    sql += " from SUPP_PO where " + plus + "PODateB = " + dateValue(ctx, dateB) +
           " and PODateE = " + dateValue(ctx, dateE) + " and " + quotationsql::decided();
    if (!deptNos.isEmpty()) sql += " and " + plus + codecase::in(ctx, "DeptNo", deptNos);
    // alsoRows is inserted into the SQL as query text, so it must be a subquery that returns row
    // numbers.
    if (rows.after >= 0)
        sql += rows.alsoRows.isEmpty()
                   ? " and RNo > " + QString::number(rows.after)
                   : " and ( RNo > " + QString::number(rows.after) + " or RNo in ( " + rows.alsoRows + " ) )";
    return sql;
}

std::vector<Standing> readWinners(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QStringList& deptNos, const WinnerRows& rows) {
    std::vector<Standing> out;
    const bool marks = !rows.markedBy.isEmpty();
    for (Recordset rs = db.query(winnersSql(ctx, dateB, dateE, deptNos, rows)); !rs.eof(); rs.moveNext()) {
        const QVariant price = rs.value(3);
        out.push_back({rs.text(0),
                       rs.text(1),
                       {rs.text(2), price.isNull() ? QVariant() : QVariant(numericValue(price))},
                       qint64(numericValue(rs.value(4))),
                       marks && numericValue(rs.value(5)) != 0});
    }
    return out;
}

// Taking this before a write and passing it as WinnerRows::after limits a later read to the rows
// written since.
qint64 lastRowNumber(DbConnection& db) {
    Recordset rs = db.query(QStringLiteral("select max ( RNo ) from SUPP_PO"));
    return rs.eof() ? 0 : qint64(numericValue(rs.value(0)));
}

// Returns only items whose award differs. An item missing from `before` gets an empty Winner as
// its before value; an item missing from `after` gets an empty Winner as its after value. The Slot
// pointers refer into the caller's vectors and into the hash. No entries are inserted into the
// hash after placing, and the result copies the winners, so nothing returned points into either.
std::vector<Change> changesBetween(const DataContext& ctx, const std::vector<Standing>& before,
                                   const std::vector<Standing>& after, How how) {
    // Department and item keys -> the latest winner before and after (a hash: an export compares
    // tens of thousands of winners, nearly all of them unchanged).
    struct Slot {
        const Standing *was = nullptr, *now = nullptr;
    };
    QHash<QString, Slot> byItem;
    byItem.reserve(qsizetype(before.size() + after.size()));
    const auto place = [&](const std::vector<Standing>& list, bool isAfter) {
        QString key;
        for (const Standing& s : list) {
            key = codecase::key(ctx, s.deptNo);
            // The 0x1f separator keeps department "A" with item "BC" apart from department "AB"
            // with item "C".
            key += QChar(0x1f);
            key += codecase::key(ctx, s.stkNo);
            // byItem[key] inserts an empty slot the first time a key is seen; the reference then
            // sets that side's pointer in place.
            const Standing*& p = isAfter ? byItem[key].now : byItem[key].was;
            // When a list holds several rows for one key, the row with the highest rno is kept as
            // the latest written.
            if (!p || s.rno > p->rno) p = &s;
        }
    };
    place(before, false);
    place(after, true);
    struct Changed {
        QString dept, item;
        const Slot* slot;
    };
    std::vector<Changed> changed;
    // QHash iterates in no fixed order, so the changes are sorted by their keys afterwards.
    // std::as_const avoids a detach during the loop.
    for (const Slot& slot : std::as_const(byItem)) {
        const Winner b = slot.was ? slot.was->winner : Winner{}, a = slot.now ? slot.now->winner : Winner{};
        if (sameAward(ctx, b, a)) continue;
        // The stored department and item spelling comes from the after side when it exists,
        // otherwise from the before side.
        const Standing* s = slot.now ? slot.now : slot.was;
        changed.push_back({codecase::key(ctx, s->deptNo), codecase::key(ctx, s->stkNo), &slot});
    }
    std::sort(changed.begin(), changed.end(), [](const Changed& x, const Changed& y) {
        return std::tie(x.dept, x.item) < std::tie(y.dept, y.item);
    });
    std::vector<Change> out;
    out.reserve(changed.size());
    for (const Changed& c : changed) {
        const Slot* slot = c.slot;
        const Standing* s = slot->now ? slot->now : slot->was;
        out.push_back({s->deptNo,
                       s->stkNo,
                       slot->was ? slot->was->winner : Winner{},
                       slot->now ? slot->now->winner : Winner{},
                       how,
                       {},
                       {}});
    }
    return out;
}

// The item index leads with the period (a save's records stay together there): the periods are
// found one seek each, and the item is sought in each.
Sql itemSql(const DataContext& ctx, const QString& stkNo) {
    // The recursive part walks the distinct PODateB values, each step taking the next larger one.
    // It stops once the step yields NULL. For example, with three periods, p holds those three
    // plus a final NULL, which matches nothing in the IN. Records with a NULL PODateB are picked
    // up by the second branch.
    const Sql item = codecase::equals(ctx, "STKNo", stkNo);
    return QString(
               "with recursive p ( d ) as ( select min ( PODateB ) from SUPP_PO_LOG union all "
               "select ( select min ( PODateB ) from SUPP_PO_LOG where PODateB > p.d ) from p "
               "where p.d is not null ) select ") +
           kColumns + " from SUPP_PO_LOG where PODateB in ( select d from p ) and " + item +
           " union all select " + kColumns + " from SUPP_PO_LOG where PODateB is null and " + item +
           " order by LogNo desc";
}

std::vector<Entry> readItem(const DataContext& ctx, DbConnection& db, const QString& stkNo) {
    return readAll(ctx, db, itemSql(ctx, stkNo));
}

Sql periodSql(const DataContext& ctx, const QString& dateB, const QString& dateE, const QString& deptNo,
              const QStringList& codes) {
    // Records come out by item and then by record number, so each item's history is contiguous and
    // in order.
    Sql sql = QString("select ") + kColumns + " from SUPP_PO_LOG where PODateB = " + dateValue(ctx, dateB) +
              " and PODateE = " + dateValue(ctx, dateE);
    if (!deptNo.isEmpty()) sql += " and " + codecase::equals(ctx, "DeptNo", deptNo);
    if (!codes.isEmpty()) sql += " and " + codecase::in(ctx, "STKNo", codes);
    return sql + " order by STKNo , LogNo";
}

// Each date is cut to its first 10 characters and the two are joined with "|".
QString notifyPayload(const QString& dateB, const QString& dateE) {
    return dateB.left(10) + "|" + dateE.left(10);
}

void notifyChange(const DataContext& ctx, DbConnection& db, const QString& dateB, const QString& dateE) {
    // SQLite clients get no notification.
    if (!ctx.dialect.pg()) return;
    // NOTIFY takes no parameters; pg_notify does.
    db.query("select pg_notify ( " + textValue(notifyChannel()) + " , " +
             textValue(notifyPayload(dateB, dateE)) + " )");
}

qint64 lastLogNo(DbConnection& db) {
    Recordset rs = db.query(QStringLiteral("select max(LogNo) from SUPP_PO_LOG"));
    return rs.eof() ? 0 : qint64(numericValue(rs.value(0)));
}

std::vector<Entry> readSince(const DataContext& ctx, DbConnection& db, const QString& dateB,
                             const QString& dateE, const QString& deptNo, qint64 after) {
    // The few records after `after` by record number, not the period's many by the period's index
    // (SQLite's "+" keeps it off that index).
    Sql sql = QString("select ") + kColumns + " from SUPP_PO_LOG where LogNo > " + QString::number(after) +
              " and " + ctx.dialect.noIndex() + "PODateB = " + dateValue(ctx, dateB) +
              " and PODateE = " + dateValue(ctx, dateE);
    if (!deptNo.isEmpty()) sql += " and " + codecase::equals(ctx, "DeptNo", deptNo);
    return readAll(ctx, db, sql + " order by LogNo");
}

std::vector<Entry> readItems(const DataContext& ctx, DbConnection& db, const QString& dateB,
                             const QString& dateE, const QString& deptNo, const QStringList& codes) {
    std::vector<Entry> out;
    // The codes go out 500 at a time; for example, 1200 codes make three queries of 500, 500 and
    // 200. With no codes, no query runs and the result is empty, never the whole period.
    constexpr qsizetype kCodes = 500;
    for (qsizetype from = 0; from < codes.size(); from += kCodes) {
        const Sql sql = periodSql(ctx, dateB, dateE, deptNo, codes.mid(from, kCodes));
        for (Recordset rs = db.query(sql); !rs.eof(); rs.moveNext()) out.push_back(entryOf(ctx, rs));
    }
    // Each chunk comes back in item order, so the merged result is re-sorted by record number
    // alone. The stable sort keeps the order of equal numbers.
    std::stable_sort(out.begin(), out.end(),
                     [](const Entry& a, const Entry& b) { return a.logNo < b.logNo; });
    return out;
}

std::vector<Entry> readPeriod(const DataContext& ctx, DbConnection& db, const QString& dateB,
                              const QString& dateE, const QString& deptNo) {
    // Without codes, periodSql applies no item filter, so this reads every record of the period.
    return readAll(ctx, db, periodSql(ctx, dateB, dateE, deptNo));
}

}  // namespace awardlog
