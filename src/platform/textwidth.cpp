/*
 * Sums pixel advances per UTF-16 code unit from one font's metrics, caching each advance in a
 * 65536-entry table the first time it is measured. cellTwips adds an 8-pixel margin and converts
 * to twips.
 */
#include "platform/textwidth.h"

#include "platform/twips.h"

TextWidthCache::TextWidthCache(const QFont& font) : fm_(font), bmp_(0x10000, qint16(-1)) {}

int TextWidthCache::pixels(const QString& text) {
    int w = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text.at(i);
        // A surrogate pair is measured as a whole on every call and is never cached; a lone high
        // surrogate at the end goes through the table.
        if (ch.isHighSurrogate() && i + 1 < n) {
            w += fm_.horizontalAdvance(text.mid(i, 2));
            ++i;
            continue;
        }
        qint16& a = bmp_[ch.unicode()];
        if (a < 0) a = qint16(fm_.horizontalAdvance(ch));
        w += a;
    }
    return w;
}

int TextWidthCache::cellTwips(const QString& text) {
    constexpr int kMarginPixels = 8;
    return text.isEmpty() ? toTwips(kMarginPixels) : toTwips(pixels(text) + kMarginPixels);
}
