#pragma once
#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

// Sizes in the original layouts are twips: 15 twips per pixel at 96 dpi.
constexpr int tw(int twips) {
    return (twips + 7) / 15;
}
inline QRect twRect(int left, int top, int width, int height) {
    return QRect(tw(left), tw(top), tw(width), tw(height));
}
constexpr int toTwips(int pixels) {
    return pixels * 15;
}

// Colours written as &H00BBGGRR& (blue, green, red).
inline QColor bgr(unsigned int value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// The Windows font names the layouts use map onto installed families (see installFontSubstitutions).
QFont layoutFont(const QString& family, double points, bool bold = false, bool underline = false);
// 標楷體 → AR PL UKai TW, 新細明體 and 細明體 → AR PL UMing TW, and the Latin faces to what fontconfig gives.
void installFontSubstitutions();
