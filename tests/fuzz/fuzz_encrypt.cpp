// Encrypt applied twice gives back any text, with any key; a character that came back under the
// cipher the stored passwords were made with keeps its enciphered form.
#include "data/connection.h"
#include "fuzzinput.h"
#include "oldcipher.h"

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
        const QChar was = oldcipher::step(text.at(i), k);
        if (oldcipher::step(was, k) == text.at(i) && once.at(i) != was)
            fuzzFail("a character that came back is enciphered otherwise",
                     QString::number(text.at(i).unicode(), 16));
    }
    return 0;
}
