#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSettings>
#include <QStandardPaths>

namespace settings {
namespace {
// The registry it replaces ignores case in application, section and key names; so does this store.
QString fileOf(const QString& app) {
    const QDir dir(folder());
    const QString wanted = app + ".ini";
    for (const QString& f : dir.entryList({"*.ini"}, QDir::Files))
        if (f.compare(wanted, Qt::CaseInsensitive) == 0) return dir.filePath(f);
    return dir.filePath(wanted);
}

// QSettings treats "/" and "\" in keys as group separators; the store has exactly two levels.
QString flat(QString s) {
    return s.replace('/', QChar(0x2215)).replace('\\', QChar(0x2216));
}

QString existing(const QStringList& names, const QString& wanted) {
    for (const QString& n : names)
        if (n.compare(wanted, Qt::CaseInsensitive) == 0) return n;
    return wanted;
}

// The stored spelling of section/key when one exists, else the given one.
QString pathIn(QSettings& s, const QString& section, const QString& key) {
    const QString group = existing(s.childGroups(), flat(section));
    s.beginGroup(group);
    const QString k = existing(s.childKeys(), flat(key));
    s.endGroup();
    return group + "/" + k;
}
// A section or key name as the INI file spells it: %XX and %UXXXX stand for other characters,
// "\\" for "/".
QString unescapedName(QStringView raw) {
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c == u'\\') {
            out += u'/';
        } else if (c == u'%' && i + 2 < raw.size() && raw.at(i + 1) != u'U') {
            bool ok = false;
            const uint code = raw.mid(i + 1, 2).toUInt(&ok, 16);
            out += ok ? QChar(char16_t(code)) : c;
            if (ok) i += 2;
        } else if (c == u'%' && i + 5 < raw.size() && raw.at(i + 1) == u'U') {
            bool ok = false;
            const uint code = raw.mid(i + 2, 4).toUInt(&ok, 16);
            out += ok ? QChar(char16_t(code)) : c;
            if (ok) i += 5;
        } else {
            out += c;
        }
    }
    return out;
}

// Every "group/key" of the file with the text after "=" as the file holds it (the last such line),
// blanks trimmed.
QMap<QString, QString> rawValues(const QString& file) {
    QMap<QString, QString> out;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return out;
    const QString text = QString::fromUtf8(f.readAll());
    QString group;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';')) continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.lastIndexOf(u']');
            group = close > 0 ? unescapedName(line.mid(1, close - 1)) : QString();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (group.isEmpty() || eq < 0) continue;
        out.insert(group + "/" + unescapedName(line.left(eq).trimmed()),
                   line.mid(eq + 1).trimmed().toString());
    }
    return out;
}

// A value an administrator wrote by hand without quotes is read whole; the quoted and typed forms
// the store writes itself are read the store's way.
bool handWritten(const QString& raw) {
    return !raw.startsWith('"') && !raw.startsWith('@');
}

// A value written without quotes: the whole text, ";" and "," included (a registry value has no
// comments or lists), with the backslash escapes the store writes ("\\\\", "\\t", "\\x1f", ...).
QString plainValue(QStringView raw) {
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char16_t e = raw.at(i + 1).unicode();
        static const char16_t simple[][2] = {{u'a', u'\a'}, {u'b', u'\b'},  {u'f', u'\f'}, {u'n', u'\n'},
                                             {u'r', u'\r'}, {u't', u'\t'},  {u'v', u'\v'}, {u'"', u'"'},
                                             {u'?', u'?'},  {u'\'', u'\''}, {u'\\', u'\\'}};
        bool done = false;
        for (const auto& [from, to] : simple) {
            if (e == from) {
                out += QChar(to);
                ++i;
                done = true;
                break;
            }
        }
        if (done) continue;
        const bool hex = e == u'x';
        const int base = hex ? 16 : 8;
        qsizetype j = i + (hex ? 2 : 1);
        uint code = 0;
        const qsizetype start = j;
        for (; j < raw.size(); ++j) {
            bool ok = false;
            const uint d = QString(raw.at(j)).toUInt(&ok, base);
            if (!ok) break;
            code = (code * base + d) & 0xFFFF;
        }
        if ((hex || (e >= u'0' && e <= u'7')) && j > start) {
            out += QChar(char16_t(code));
            i = j - 1;
        } else {
            out += c;  // not an escape: a backslash of a hand-written path stays
        }
    }
    return out;
}
}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vexor";
}

QString get(const QString& app, const QString& section, const QString& key) {
    const QString file = fileOf(app);
    QSettings s(file, QSettings::IniFormat);
    const QString path = pathIn(s, section, key);
    const auto raw = rawValues(file);
    if (const auto it = raw.find(path); it != raw.end() && handWritten(*it)) return plainValue(*it);
    const QVariant v = s.value(path);
    // A typed list value joins again.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ");
    return v.toString();
}

void set(const QString& app, const QString& section, const QString& key, const QString& value) {
    QDir().mkpath(folder());
    const QString file = fileOf(app);
    QSettings s(file, QSettings::IniFormat);
    // The file is written anew from the store's reading of it: hand-written values go back whole.
    const auto raw = rawValues(file);
    for (auto it = raw.begin(); it != raw.end(); ++it)
        if (handWritten(it.value()) && s.contains(it.key())) s.setValue(it.key(), plainValue(it.value()));
    s.setValue(pathIn(s, section, key), value);
    s.sync();
}
}  // namespace settings
