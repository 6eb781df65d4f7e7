#pragma once
#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringEncoder>

// The cipher the stored passwords were made with: the XOR of the two characters' codes (Big5 for a
// Big5 character, else the UTF-16 value), read back as a Big5 character where it is one. Every
// character it gave back must keep its enciphered form.
namespace oldcipher {
inline uint code(QChar c) {
    if (c.unicode() < 0x80) return c.unicode();
    QStringEncoder enc("Big5");
    const QByteArray b = enc.encode(QString(c));
    return !enc.hasError() && b.size() == 2 ? (uchar(b[0]) << 8) | uchar(b[1]) : c.unicode();
}
inline QChar character(uint code) {
    if (code >= 0x8140 && code <= 0xFEFE) {
        QStringDecoder dec("Big5");
        const char b[2] = {char(code >> 8), char(code & 0xFF)};
        const QString s = dec.decode(QByteArrayView(b, 2));
        if (!dec.hasError() && s.size() == 1 && s.at(0) != QChar::ReplacementCharacter) return s.at(0);
    }
    return QChar(char16_t(code & 0xFFFF));
}
inline QChar step(QChar c, QChar key) {
    return character(code(c) ^ code(key));
}
}  // namespace oldcipher
