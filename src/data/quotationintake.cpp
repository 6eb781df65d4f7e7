/*
 * Runs the quotation-intake statements with each value bound as a parameter. These are the lookups
 * of items, suppliers, departments and existing quotations, and the inserts, price changes and
 * import records written within the caller's transaction. Each statement goes through prepared,
 * which rewrites it for SQLite, and run, which binds by position and turns a failed prepare or
 * exec into a thrown database error. Code comparisons go through codecase, so columns and bound
 * values meet in the same case form. The writers ask goOn every 256 rows and once at the end,
 * throwing when it returns false.
 */
#include "data/quotationintake.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "data/codecase.h"
#include "platform/sqlitefunctions.h"

namespace intakesql {
namespace {
QSqlQuery prepared(DbConnection& db, const QString& sql) {
    QSqlQuery q(db.database());
    // Forward-only: each result is read once, in order, with next().
    q.setForwardOnly(true);
    // Only on the QSQLITE driver is the text passed through sqliteDialect; other drivers get it as
    // written.
    if (!q.prepare(db.driverName() == QLatin1String("QSQLITE") ? sqliteDialect(sql) : sql))
        throw dbError(q.lastError());
    return q;
}

void run(QSqlQuery& q, const QVariantList& values) {
    // Values bind to the "?" marks by position 0, 1, and so on, so their count and order must
    // match the statement's marks.
    for (int i = 0; i < values.size(); ++i) q.bindValue(i, values[i]);
    if (!q.exec()) throw dbError(q.lastError());
}

// A period's day as the period columns hold it.
QString day(const QString& stored) {
    // Keeps the first ten characters and appends midnight, so a stored value carrying a time of
    // day compares as its day at 00:00:00.
    return stored.left(10) + QStringLiteral(" 00:00:00");
}

QString codeIs(const DataContext& ctx, const QString& column) {
    return codecase::column(ctx, column) + QStringLiteral(" = ?");
}

void goingOn(const std::function<bool()>& goOn) {
    // An empty callback never stops anything; one returning false throws a ProviderError saying
    // the import was cancelled and nothing was written.
    if (goOn && !goOn()) throw AppError(errnum::ProviderError, QStringLiteral("匯入已取消,資料沒有寫入"));
}

QVariant textOrNull(const QString& s) {
    return s;
}
}  // namespace

int execBound(DbConnection& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q = prepared(db, sql);
    run(q, values);
    // Qt reports -1 here when the driver cannot tell how many rows changed.
    return q.numRowsAffected();
}

std::vector<QStringList> rowsBound(DbConnection& db, const QString& sql, const QVariantList& values) {
    QSqlQuery q = prepared(db, sql);
    run(q, values);
    std::vector<QStringList> out;
    // The column count is taken once from the result's record, before stepping through the rows.
    const int n = q.record().count();
    while (q.next()) {
        QStringList row;
        for (int i = 0; i < n; ++i) row << fieldText(q.value(i));
        out.push_back(row);
    }
    return out;
}

std::vector<RequestItem> requestItems(const DataContext& ctx, DbConnection& db, const CriteriaValue& c) {
    // "1 = 1" lets each optional filter begin with " and "; with no criteria every item is listed.
    QString where = QStringLiteral(" where 1 = 1");
    QVariantList values;
    if (!c.stkNoB.isEmpty()) {
        where += " and " + codecase::column(ctx, "s.STKNo") + " >= ?";
        // Bound values are put in compare form so they meet the column under the same code-case
        // rule.
        values << codecase::compareForm(ctx, c.stkNoB);
    }
    if (!c.stkNoE.isEmpty()) {
        where += " and " + codecase::column(ctx, "s.STKNo") + " <= ?";
        values << codecase::compareForm(ctx, c.stkNoE);
    }
    if (!c.lType.isEmpty()) {
        where += " and " + codecase::column(ctx, "s.LTYPE") + " = ?";
        values << codecase::compareForm(ctx, c.lType);
    }
    // The last quantity: PONum of the item's latest quotation that has one.
    const QString last = "(select p.PONum from SUPP_PO p where " + codecase::join(ctx, "p.STKNo", "s.STKNo") +
                         " and p.PONum is not null order by p.FileDate desc, p.RNo desc limit 1)";
    // The subquery is the fifth column, so r[4] is empty when the item has no quotation with a
    // PONum.
    const QString sql = "select s.STKNo, s.STKName, s.Unit, s.STKDscp, " + last + " from STK s" + where +
                        " order by " + codecase::column(ctx, "s.STKNo");
    std::vector<RequestItem> items;
    for (const QStringList& r : rowsBound(db, sql, values)) items.push_back({r[0], r[1], r[2], r[3], r[4]});
    return items;
}

std::vector<std::pair<QString, QString>> allSuppliers(const DataContext& ctx, DbConnection& db) {
    std::vector<std::pair<QString, QString>> out;
    for (const QStringList& r : rowsBound(db,
                                          "select SuppNo, SuppSName from Supp where SuppNo <> '' order by " +
                                              codecase::column(ctx, "SuppNo"),
                                          {}))
        out.emplace_back(r[0], r[1]);
    return out;
}

bool supplier(const DataContext& ctx, DbConnection& db, const QString& code, QString& stored, QString& name) {
    const auto rows = rowsBound(db, "select SuppNo, SuppSName from Supp where " + codeIs(ctx, "SuppNo"),
                                {codecase::compareForm(ctx, code)});
    // The query runs even for a blank code, but a blank code is refused afterwards; with several
    // matches the first row wins.
    if (rows.empty() || code.trimmed().isEmpty()) return false;
    stored = rows.front()[0];
    name = rows.front()[1];
    return true;
}

bool department(const DataContext& ctx, DbConnection& db, const QString& code, QString& stored,
                QString& name) {
    // Trimmed and upper-cased, so " s1 " becomes "S1". A two-character code starting with S is a
    // warehouse, looked up by its second character in Corp.StockNo; any other code must be three
    // characters long.
    const QString d = code.trimmed().toUpper();
    if (d.size() == 2 && d.at(0) == 'S') {
        const auto rows = rowsBound(db, "select StockNo from Corp where " + codeIs(ctx, "StockNo"),
                                    {codecase::compareForm(ctx, d.mid(1))});
        if (rows.empty()) return false;
        // The stored form is "S" plus the warehouse code as stored, and it also serves as the
        // name.
        stored = "S" + rows.front()[0];
        name = stored;
        return true;
    }
    if (d.size() != 3) return false;
    const auto rows = rowsBound(db, "select CompNo, CompSName from Corp where " + codeIs(ctx, "CompNo"),
                                {codecase::compareForm(ctx, d)});
    if (rows.empty()) return false;
    stored = rows.front()[0];
    name = rows.front()[1];
    return true;
}

QHash<QString, QString> itemCodes(const DataContext& ctx, DbConnection& db, const QStringList& codes) {
    QHash<QString, QString> out;
    // A few hundred codes a statement, each bound.
    constexpr qsizetype kChunk = 500;
    for (qsizetype at = 0; at < codes.size(); at += kChunk) {
        const QStringList part = codes.mid(at, kChunk);
        QStringList marks;
        QVariantList values;
        for (const QString& c : part) {
            marks << QStringLiteral("?");
            values << codecase::compareForm(ctx, c);
        }
        QSqlQuery q = prepared(db, "select STKNo from STK where " + codecase::column(ctx, "STKNo") + " in (" +
                                       marks.join(',') + ")");
        run(q, values);
        while (q.next()) {
            const QString code = q.value(0).toString();
            // Keyed by the code-case key so a typed code is found whatever its case; when codes
            // share a key, the last one read replaces the earlier.
            out.insert(codecase::key(ctx, code), code);
        }
    }
    return out;
}

std::vector<Quotation> quotations(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                  const QString& dateE, const QString& suppNo, const QString& deptNo,
                                  bool lock) {
    QString sql =
        "select RNo, STKNo, POPrice, Remark, BestBuy from SUPP_PO where PODateB = ? and PODateE = ? and " +
        codeIs(ctx, "SuppNo") + " and " + codeIs(ctx, "DeptNo") + " order by RNo";
    // Row locks are asked for only on PostgreSQL; elsewhere lock adds nothing.
    if (lock && ctx.dialect.pg()) sql += QStringLiteral(" for update");
    QSqlQuery q = prepared(db, sql);
    run(q, {day(dateB), day(dateE), codecase::compareForm(ctx, suppNo), codecase::compareForm(ctx, deptNo)});
    std::vector<Quotation> out;
    while (q.next()) {
        Quotation r;
        r.rno = q.value(0).toLongLong();
        r.stkNo = q.value(1).toString();
        const QVariant p = q.value(2);
        // A NULL or empty-text price leaves price NULL rather than 0.
        if (!p.isNull() && !fieldText(p).isEmpty()) r.price = p.toDouble();
        r.remark = q.value(3).toString();
        // Decided only when BestBuy is "Y" in either case, ignoring surrounding blanks.
        r.decided = q.value(4).toString().trimmed().toUpper() == QLatin1String("Y");
        out.push_back(std::move(r));
    }
    return out;
}

void insertRows(const DataContext& ctx, DbConnection& db, const std::vector<NewRow>& rows,
                const std::function<bool()>& goOn) {
    // With no rows no statement is prepared and goOn is not asked.
    if (rows.empty()) return;
    // BestBuy and POFlag are written as empty text and FileDate as the dialect's server-time
    // expression, so ten values are bound per row.
    QSqlQuery q = prepared(
        db,
        "INSERT INTO SUPP_PO ( PONo, PODateB, PODateE, SuppNo, STKNo, DeptNo, POPrice, PONum, "
        "BestBuy, POFlag, Remark, USERID, FileDate ) VALUES ( ?, ?, ?, ?, ?, ?, ?, ?, '', '', ?, ?, " +
            ctx.dialect.dbNow + " )");
    int n = 0;
    for (const NewRow& r : rows) {
        // With 1,000 rows goOn is asked at rows 256, 512 and 768, then once more after the loop.
        if (++n % 256 == 0) goingOn(goOn);
        // An absent quantity is bound as a Double-typed NULL so PONum stays empty.
        run(q, {r.poNo, day(r.dateB), day(r.dateE), r.suppNo, r.stkNo, r.deptNo, r.price,
                r.quantity.isNull() ? QVariant(QMetaType(QMetaType::Double)) : r.quantity,
                textOrNull(r.remark), r.userId});
    }
    goingOn(goOn);
}

void changeRows(const DataContext& ctx, DbConnection& db, const std::vector<PriceChange>& rows,
                const std::function<bool()>& goOn) {
    if (rows.empty()) return;
    // The winner's flag is looked at again in the statement itself.
    QSqlQuery q = prepared(db, "UPDATE SUPP_PO SET POPrice = ?, Remark = ?, UpdDate = " + ctx.dialect.dbNow +
                                   " WHERE RNo = ? AND upper(coalesce(BestBuy, '')) <> 'Y'");
    int n = 0;
    for (const PriceChange& r : rows) {
        if (++n % 256 == 0) goingOn(goOn);
        run(q, {r.price, r.remark, r.rno});
        // Exactly one row must change. A row that has since been decided, or is gone, fails the
        // WHERE clause, and the RNo is thrown so the whole import stops.
        if (q.numRowsAffected() != 1)
            throw AppError(
                errnum::ProviderError,
                QStringLiteral("報價已被決標或刪除,匯入不會變更得標報價,資料沒有寫入 (RNo %1)").arg(r.rno));
    }
    goingOn(goOn);
}

void appendRecords(const DataContext& ctx, DbConnection& db, const ImportScope& scope,
                   const std::vector<ImportRecord>& records, const std::function<bool()>& goOn) {
    if (records.empty()) return;
    QSqlQuery q =
        prepared(db,
                 "INSERT INTO SUPP_PO_IMP ( ImpTime, UserID, FileName, FileSha256, PODateB, PODateE, "
                 "DeptNo, SuppNo, STKNo, PONo, RNo, OldPrice, NewPrice, OldRemark, NewRemark ) VALUES ( " +
                     ctx.dialect.dbNow + ", ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ? )");
    // One Double-typed NULL serves both price columns when a price is absent.
    const QVariant noNumber{QMetaType(QMetaType::Double)};
    int n = 0;
    for (const ImportRecord& r : records) {
        if (++n % 256 == 0) goingOn(goOn);
        // The file name is cut to its last 255 characters; an RNo of 0 or less is bound as a
        // LongLong NULL, which marks a new row.
        run(q, {scope.userId, scope.fileName.right(255), scope.sha256, day(scope.dateB), day(scope.dateE),
                r.deptNo, r.suppNo, r.stkNo, r.poNo,
                r.rno > 0 ? QVariant(r.rno) : QVariant(QMetaType(QMetaType::LongLong)),
                r.oldPrice.isNull() ? noNumber : r.oldPrice, r.newPrice.isNull() ? noNumber : r.newPrice,
                r.oldRemark, r.newRemark});
    }
    goingOn(goOn);
}

qint64 lastImportNo(DbConnection& db) {
    const auto rows = rowsBound(db, QStringLiteral("select max(ImpNo) from SUPP_PO_IMP"), {});
    // On an empty table max gives one NULL row, which reads as "" and converts to 0; no row at all
    // also gives 0.
    return rows.empty() ? 0 : rows.front()[0].toLongLong();
}

std::vector<ImportSeen> importsSince(const DataContext& ctx, DbConnection& db, const QString& dateB,
                                     const QString& dateE, const QString& deptNo, qint64 after) {
    QString sql = QStringLiteral(
        "select ImpNo, UserID, ImpTime, DeptNo, STKNo from SUPP_PO_IMP where ImpNo > ? and PODateB = ? and "
        "PODateE = ?");
    QVariantList values{after, day(dateB), day(dateE)};
    // A blank department leaves the records of all departments in the period.
    if (!deptNo.trimmed().isEmpty()) {
        sql += " and " + codeIs(ctx, "DeptNo");
        values << codecase::compareForm(ctx, deptNo);
    }
    std::vector<ImportSeen> out;
    // Passing lastImportNo's earlier result as after yields only imports recorded since then,
    // oldest first.
    for (const QStringList& r : rowsBound(db, sql + " order by ImpNo", values))
        out.push_back({r[0].toLongLong(), r[1], r[2], r[3], r[4]});
    return out;
}

}  // namespace intakesql
