// Encrypt applied twice gives back any text, with any key; a character that came back under the
// cipher the stored passwords were made with keeps its enciphered form.
#include <QStringDecoder>
#include <QStringEncoder>

#include "data/connection.h"
#include "fuzzinput.h"

namespace {
// The earlier cipher of one character: the XOR of the Big5 (or UTF-16) codes, read back as Big5.
uint oldCode(QChar c) {
    if (c.unicode() < 0x80) return c.unicode();
    QStringEncoder enc("Big5");
    const QByteArray b = enc.encode(QString(c));
    return !enc.hasError() && b.size() == 2 ? (uchar(b[0]) << 8) | uchar(b[1]) : c.unicode();
}
QChar oldChar(uint code) {
    if (code >= 0x8140 && code <= 0xFEFE) {
        QStringDecoder dec("Big5");
        const char b[2] = {char(code >> 8), char(code & 0xFF)};
        const QString s = dec.decode(QByteArrayView(b, 2));
        if (!dec.hasError() && s.size() == 1 && s.at(0) != QChar::ReplacementCharacter) return s.at(0);
    }
    return QChar(char16_t(code & 0xFFFF));
}
QChar oldStep(QChar c, QChar k) {
    return oldChar(oldCode(c) ^ oldCode(k));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int keyLength = 1 + in.byte() % 8;
    QString key;
    for (int i = 0; i < keyLength; ++i) key += QChar(char16_t(in.byte() | (in.byte() << 8)));
    const QString text = in.restUtf16();
    const QString once = Encrypt(text, key);
    if (once.size() != text.size()) fuzzFail("the enciphered text has another length", text);
    if (Encrypt(once, key) != text) fuzzFail("the text does not come back", text);
    for (qsizetype i = 0; i < qMin<qsizetype>(text.size(), 64); ++i) {
        const QChar k = key.at(i % key.size());
        const QChar was = oldStep(text.at(i), k);
        if (oldStep(was, k) == text.at(i) && once.at(i) != was)
            fuzzFail("a character that came back is enciphered otherwise",
                     QString::number(text.at(i).unicode(), 16));
    }
    return 0;
}
