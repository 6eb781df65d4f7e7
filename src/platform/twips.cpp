/*
 * Builds fonts for the layouts and registers font substitutions, so that the family names the
 * layouts use resolve to installed families. installFontSubstitutions has to run before such fonts
 * are shown for the substitutions to take effect.
 */
#include "platform/twips.h"

QFont layoutFont(const QString& family, double points, bool bold, bool underline) {
    QFont f(family);
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setUnderline(underline);
    return f;
}

void installFontSubstitutions() {
    // Each name gets an ordered list of families, which Qt tries in turn when the named family is
    // missing.
    QFont::insertSubstitutions(QStringLiteral("標楷體"),
                               {QStringLiteral("AR PL UKai TW"), QStringLiteral("AR PL UMing TW")});
    QFont::insertSubstitutions(QStringLiteral("新細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UKai TW")});
    QFont::insertSubstitutions(QStringLiteral("細明體"),
                               {QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UKai TW")});
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("AR PL UMing TW")});
    QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                               {QStringLiteral("DejaVu Serif"), QStringLiteral("AR PL UMing TW")});
}
