// The parameter-file reader. Any bytes: a value is at most 127 characters on one line. A file
// written with one key: the value reads back as written, blanks at its ends and matching outer
// quotes taken off, cut at a NUL and at 127 characters.
#include <unistd.h>
#include <QDir>
#include <QFile>

#include "fuzzinput.h"
#include "platform/inifile.h"

namespace {
QString fileName() {
    static const QString f = QDir::tempPath() + QString("/spcq31-fuzz-%1.ini").arg(getpid());
    return f;
}

void write(const QByteArray& bytes) {
    QFile f(fileName());
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
}

bool lineSafe(const QString& s) {
    return !s.contains(u'\n') && !s.contains(u'\r');
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.byte() % 2 == 0) {
        const QString key = in.fieldUtf8(16);
        write(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
        const QString v = readIniValue(fileName(), "PARAM", key.isEmpty() ? QString("CustName") : key);
        if (v.size() > 127 || !lineSafe(v) || v.contains(QChar(0)))
            fuzzFail("a value beyond one line of 127", v);
        return 0;
    }
    const QString section = in.fieldUtf8(16).trimmed(), key = in.fieldUtf8(16).trimmed();
    const QString value = in.restUtf8();
    // A section and key a parameter file can name; a value on one line.
    if (section.isEmpty() || key.isEmpty() || section.contains(u']') || key.contains(u'=') ||
        key.startsWith(u';') || key.startsWith(u'[') || !lineSafe(section) || !lineSafe(key) ||
        !lineSafe(value) || section.contains(QChar(0)) || key.contains(QChar(0)) ||
        section.compare("Other", Qt::CaseInsensitive) == 0)
        return 0;
    write(
        ("; parameters\r\n[Other]\r\n" + key + "=other\r\n[" + section + "]\r\n" + key + "=" + value + "\r\n")
            .toUtf8());
    QString expected = value.trimmed();
    if (const qsizetype nul = expected.indexOf(QChar(0)); nul >= 0) expected.truncate(nul);
    if (expected.size() >= 2 && (expected.front() == u'"' || expected.front() == u'\'') &&
        expected.back() == expected.front())
        expected = expected.mid(1, expected.size() - 2);
    expected = expected.left(127);
    const QString got = readIniValue(fileName(), section, key);
    if (got != expected)
        fuzzFail("the value reads back otherwise", "[" + section + "] " + key + "=" + value + " -> " + got);
    if (readIniValue(fileName(), "Other", key) != "other")
        fuzzFail("another section's key reads otherwise", key);
    return 0;
}
