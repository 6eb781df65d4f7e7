#include "platform/inifile.h"

#include <QFile>
#include <QStringDecoder>

namespace {
QString decode(const QByteArray& bytes) {
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) return text;
    // Files written on the old workstations are Big5.
    QStringDecoder big5("Big5");
    if (big5.isValid()) {
        text = big5.decode(bytes);
        if (!big5.hasError()) return text;
    }
    return QString::fromLatin1(bytes);
}
}  // namespace

QString readIniValue(const QString& file, const QString& section, const QString& key, qsizetype maxChars) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QByteArray bytes = f.readAll();
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QString text = decode(bytes);
    // A lone CR ends a line as LF does, so no value can carry one.
    text.replace(u'\r', u'\n');

    bool inSection = false;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            if (close < 0) continue;
            inSection = line.mid(1, close - 1).trimmed().compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0) continue;
        if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        QString value = line.mid(eq + 1).trimmed().toString();
        const qsizetype nul = value.indexOf(QChar(0));
        if (nul >= 0) value.truncate(nul);
        // A value in matching quotes loses them, as the Windows profile reader's does.
        if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value.left(maxChars);
    }
    return {};
}
