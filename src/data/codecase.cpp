#include "data/codecase.h"

#include <algorithm>

#include "data/conversions.h"

namespace codecase {
namespace {
bool isSqlite(const DataContext& ctx) {
    return ctx.gvDBType == QLatin1String("SQLITE");
}
}  // namespace

QString compareForm(const DataContext& ctx, const QString& code) {
    const QString t = trimBlanks(code);
    return ctx.isPg() ? t.toUpper() : t;
}

QString column(const DataContext& ctx, const QString& expr) {
    return ctx.isPg() ? "UPPER(" + expr + ")" : expr;
}

QString literal(const DataContext& ctx, const QString& code, bool clean) {
    const QString v = compareForm(ctx, code);
    return clean ? QuotStrClean(ctx, v) : QuotStr(ctx, v);
}

QString compare(const DataContext& ctx, const QString& expr, const QString& op, const QString& code) {
    return column(ctx, expr) + " " + op + " " + literal(ctx, code);
}

QString in(const DataContext& ctx, const QString& expr, const QStringList& codes) {
    QStringList values;
    values.reserve(codes.size());
    for (const QString& c : codes) values << literal(ctx, c);
    return column(ctx, expr) + " in ( " + values.join(" , ") + " )";
}

QString startsWith(const DataContext& ctx, const QString& expr, const QString& start) {
    const QString s = compareForm(ctx, start);
    // A computed value has no column collation on SQLite: give it the columns' one.
    return column(ctx, "left ( " + expr + " , " + QString::number(s.size()) + ")") + " = " +
           QuotStrClean(ctx, s) + (isSqlite(ctx) ? QStringLiteral(" COLLATE NOCASE") : QString());
}

QString join(const DataContext& ctx, const QString& a, const QString& b) {
    return column(ctx, a) + " = " + column(ctx, b);
}

QString key(const DataContext& ctx, const QString& code) {
    const QString t = trimBlanks(code);
    if (ctx.isPg()) return t.toUpper();
    // NOCASE folds ASCII letters only. Most codes are stored in upper case: copy only when one is not.
    const auto lower = [](QChar ch) { return ch >= 'a' && ch <= 'z'; };
    if (std::none_of(t.begin(), t.end(), lower)) return t;
    QString up = t;
    for (QChar& ch : up)
        if (lower(ch)) ch = QChar(ch.unicode() - 32);
    return up;
}
}  // namespace codecase
