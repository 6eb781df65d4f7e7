// The connection-string reader and the password masking: a masked string reads as the string with
// every password value "****" and every other value unchanged, and never holds the password.
#include "fuzzinput.h"
#include "platform/db.h"

namespace {
bool isPasswordKey(const QString& key) {
    for (const QLatin1String name : {QLatin1String("password"), QLatin1String("pwd")}) {
        if (key == name) return true;
        if (key.endsWith(name) && key.size() > name.size() && key.at(key.size() - name.size() - 1).isSpace())
            return true;
    }
    return false;
}

void checkMasked(const QString& original, int depth) {
    const QString masked = maskPassword(original);
    const auto before = parseOleDb(original);
    const auto after = parseOleDb(masked);
    const QString trace = original + "\n  -> " + masked;
    if (before.keys() != after.keys()) fuzzFail("masking changes the keys", trace);
    for (const OleDbSegment& seg : oleDbSegments(masked))
        if (isPasswordKey(seg.key) && seg.value != "****") fuzzFail("a password is not masked", trace);
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (isPasswordKey(it.key())) continue;
        if (it.key() == "extended properties") {
            if (after.value(it.key()) != maskPassword(it.value()))
                fuzzFail("an inner string is masked otherwise", trace);
            if (depth < 3) checkMasked(it.value(), depth + 1);
        } else if (after.value(it.key()) != it.value()) {
            fuzzFail("masking changes another value", trace + "\n  key " + it.key());
        }
    }
    // The password text itself, unless the rest of the string holds the same text anyway.
    if (before.contains("extended properties")) return;
    QString rest = original;
    const auto segs = oleDbSegments(original);
    for (auto s = segs.rbegin(); s != segs.rend(); ++s)
        if (isPasswordKey(s->key)) rest.remove(s->valueFrom, s->valueTo - s->valueFrom);
    for (const OleDbSegment& seg : segs) {
        const QString& pw = seg.value;
        if (!isPasswordKey(seg.key) || pw.isEmpty() || pw.contains(u'*') || rest.contains(pw)) continue;
        if (masked.contains(pw))
            fuzzFail("the masked string holds the password", trace + "\n  password " + pw);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const QString cs = in.restUtf8();
    try {
        translateOleDb(cs);
    } catch (const AppError&) {
    }
    // A value quoted for the string reads back whole.
    const auto segs = oleDbSegments(cs);
    if (!segs.isEmpty()) {
        const QString v = segs.first().value;
        const QString built = "Provider=X;Password=" + quoteOleDbValue(v) + ";User ID=u";
        if (parseOleDb(built).value("password") != v) fuzzFail("a quoted value reads back otherwise", v);
        checkMasked(built, 0);
    }
    checkMasked(cs, 0);
    return 0;
}
