#include "platform/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

// The files are INI text in the form QSettings reads and writes ([section], key="value", the same
// escapes), so either can read what the other wrote. The store reads and writes them itself:
// QSettings cuts a hand-written value at ";" and cannot keep every text (a lone surrogate half of
// an enciphered password is lost on the way to UTF-8).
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

// "/" and "\" would make more levels in an INI file; the store has exactly two.
QString flat(QString s) {
    return s.replace('/', QChar(0x2215)).replace('\\', QChar(0x2216));
}

// Section and key names as the file spells them: %XX and %UXXXX stand for other characters,
// "\" for "/".
QString unescapedName(QStringView raw) {
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        const bool wide = c == u'%' && i + 1 < raw.size() && raw.at(i + 1) == u'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype from = i + (wide ? 2 : 1);
        bool ok = false;
        const uint code =
            c == u'%' && from + digits <= raw.size() ? raw.mid(from, digits).toUInt(&ok, 16) : 0;
        if (ok) {
            out += QChar(char16_t(code));
            i = from + digits - 1;
        } else {
            out += c == u'\\' ? QChar(u'/') : c;
        }
    }
    return out;
}

QString escapedName(const QString& name) {
    QString out;
    for (QChar c : name) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' ||
            u == '-' || u == '.')
            out += c;
        else if (u <= 0xFF)
            out += QString("%%1").arg(uint(u), 2, 16, QChar('0')).toUpper();
        else
            out += "%U" + QString("%1").arg(uint(u), 4, 16, QChar('0')).toUpper();
    }
    return out;
}

bool isHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Backslash escapes as the store writes them ("\\", "\"", "\t", "\x1f", "\0", ...); a backslash that
// starts no escape (a hand-written path) stays.
QString unescapedValue(QStringView raw) {
    static const char16_t simple[][2] = {{u'a', u'\a'}, {u'b', u'\b'},  {u'f', u'\f'}, {u'n', u'\n'},
                                         {u'r', u'\r'}, {u't', u'\t'},  {u'v', u'\v'}, {u'"', u'"'},
                                         {u'?', u'?'},  {u'\'', u'\''}, {u'\\', u'\\'}};
    QString out;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != u'\\' || i + 1 == raw.size()) {
            out += c;
            continue;
        }
        const char16_t e = raw.at(i + 1).unicode();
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
        qsizetype j = i + (hex ? 2 : 1);
        const qsizetype start = j;
        uint code = 0;
        for (; j < raw.size(); ++j) {
            const QChar d = raw.at(j);
            if (hex ? !isHexDigit(d) : (d < u'0' || d > u'7')) break;
            code = (code * (hex ? 16 : 8) + uint(QString(d).toUInt(nullptr, 16))) & 0xFFFF;
        }
        if (j > start) {
            out += QChar(char16_t(code));
            i = j - 1;
        } else {
            out += c;
        }
    }
    return out;
}

// The value of a line as the file holds it (after "=", blanks trimmed). A value in double quotes is
// the store's own form; one without quotes is read whole, ";" and "," included: a registry value has
// no comments or lists. A leading "@" marks the store's typed values, "@@" a text that begins with "@".
QString decodedValue(QStringView raw) {
    QString text;
    qsizetype close = -1;
    if (raw.startsWith(u'"')) {
        for (qsizetype i = 1; i < raw.size(); ++i) {
            if (raw.at(i) == u'\\') {
                ++i;
            } else if (raw.at(i) == u'"') {
                close = i;
                break;
            }
        }
    }
    const QStringView after = close > 0 ? raw.mid(close + 1).trimmed() : QStringView();
    if (close > 0 && (after.isEmpty() || after.startsWith(u';')))
        text = unescapedValue(raw.mid(1, close - 1));
    else
        text = unescapedValue(raw);
    if (!text.startsWith('@')) return text;
    if (text.startsWith("@@")) return text.mid(1);
    if (text == "@Invalid()") return {};
    for (const char* typed : {"@String(", "@ByteArray("})
        if (text.startsWith(QLatin1String(typed)) && text.endsWith(')'))
            return text.mid(qsizetype(qstrlen(typed)), text.size() - qsizetype(qstrlen(typed)) - 1);
    return text;
}

QString encodedValue(const QString& value) {
    const QString text = value.startsWith('@') ? "@" + value : value;
    QString out = "\"";
    bool escapeHexDigit = false;  // a hex digit right after a \x or \0 escape would join it
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.mid(i++, 2);  // a pair is text; a lone half is escaped below
            escapeHexDigit = false;
            continue;
        }
        if (escapeHexDigit && isHexDigit(c)) {
            out += QString("\\x%1").arg(uint(u), 0, 16);
            continue;
        }
        escapeHexDigit = false;
        const char* simple = nullptr;
        switch (u) {
            case u'\a':
                simple = "\\a";
                break;
            case u'\b':
                simple = "\\b";
                break;
            case u'\f':
                simple = "\\f";
                break;
            case u'\n':
                simple = "\\n";
                break;
            case u'\r':
                simple = "\\r";
                break;
            case u'\t':
                simple = "\\t";
                break;
            case u'\v':
                simple = "\\v";
                break;
            case u'"':
                simple = "\\\"";
                break;
            case u'\\':
                simple = "\\\\";
                break;
            default:
                break;
        }
        if (simple) {
            out += QLatin1String(simple);
        } else if (u < 0x20 || u == 0x7F || c.isSurrogate()) {
            out += QString("\\x%1").arg(uint(u), 0, 16);
            escapeHexDigit = true;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The file as lines, and where the sections and keys stand in it.
struct IniText {
    QStringList lines;
    QString newline = "\n";

    explicit IniText(const QString& file) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return;
        const QString text = QString::fromUtf8(f.readAll());
        if (text.contains("\r\n")) newline = "\r\n";
        lines = text.split('\n');
        for (QString& l : lines)
            if (l.endsWith('\r')) l.chop(1);
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    }

    static bool isSection(const QString& line) { return line.trimmed().startsWith('['); }
    static QString sectionName(const QString& line) {
        const QString t = line.trimmed();
        const qsizetype close = t.lastIndexOf(']');
        return close > 0 ? unescapedName(QStringView(t).mid(1, close - 1)) : QString();
    }
    // The key of a "key=value" line; empty for comments and other lines.
    static QString keyOf(const QString& line) {
        const QString t = line.trimmed();
        const qsizetype eq = t.indexOf('=');
        if (t.isEmpty() || t.startsWith(';') || isSection(t) || eq <= 0) return {};
        return unescapedName(QStringView(t).left(eq).trimmed());
    }
    static QStringView rawValueOf(const QString& line) {
        const QStringView t = QStringView(line).trimmed();
        return t.mid(t.indexOf('=') + 1).trimmed();
    }

    // Calls f(line index, key) for every key line of the sections named `section`.
    template <typename F>
    void forKeysOf(const QString& section, F f) const {
        bool in = false;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (isSection(lines[i])) {
                in = sectionName(lines[i]).compare(section, Qt::CaseInsensitive) == 0;
                continue;
            }
            if (!in) continue;
            const QString k = keyOf(lines[i]);
            if (!k.isEmpty()) f(i, k);
        }
    }
};
}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vexor";
}

QString get(const QString& app, const QString& section, const QString& key) {
    const IniText ini(fileOf(app));
    QString value;
    ini.forKeysOf(flat(section), [&](qsizetype i, const QString& k) {
        if (k.compare(flat(key), Qt::CaseInsensitive) == 0)
            value = decodedValue(IniText::rawValueOf(ini.lines[i]));
    });
    return value;
}

void set(const QString& app, const QString& section, const QString& key, const QString& value) {
    QDir().mkpath(folder());
    const QString file = fileOf(app);
    QLockFile lock(file + ".lock");
    lock.lock();
    IniText ini(file);
    const QString wantedSection = flat(section), wantedKey = flat(key);
    // The line of the key is replaced (every one, should it stand twice), keeping its spelling;
    // a new key goes after the last key of its section, a new section at the end of the file.
    bool replaced = false;
    qsizetype insertAt = -1;
    ini.forKeysOf(wantedSection, [&](qsizetype i, const QString& k) {
        insertAt = i + 1;
        if (k.compare(wantedKey, Qt::CaseInsensitive) != 0) return;
        ini.lines[i] = escapedName(k) + "=" + encodedValue(value);
        replaced = true;
    });
    if (!replaced) {
        const QString line = escapedName(wantedKey) + "=" + encodedValue(value);
        for (qsizetype i = 0; insertAt < 0 && i < ini.lines.size(); ++i)
            if (IniText::isSection(ini.lines[i]) &&
                IniText::sectionName(ini.lines[i]).compare(wantedSection, Qt::CaseInsensitive) == 0)
                insertAt = i + 1;
        if (insertAt < 0)
            ini.lines << "[" + escapedName(wantedSection) + "]" << line;
        else
            ini.lines.insert(insertAt, line);
    }
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) return;
    // The store holds connection strings and enciphered passwords: its owner alone may read it.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    out.write((ini.lines.join(ini.newline) + ini.newline).toUtf8());
    if (out.commit()) QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

namespace {
const QString kSuite = QStringLiteral("SYS");
const QString kSuiteSection = QStringLiteral("VX");
const QString kConnections = QStringLiteral("VEXOR");
const QString kPrograms = QStringLiteral("LUMA");
const QString kSignIn = QStringLiteral("VXMENU");
const QString kSignInSection = QStringLiteral("SignIn");
}  // namespace

HandOver handOver() {
    return {get(kSuite, kSuiteSection, "APID"), get(kSuite, kSuiteSection, "UserID"),
            get(kSuite, kSuiteSection, "GrpID"), get(kSuite, kSuiteSection, "VXMENUCNTSTR")};
}

void setHandOver(const HandOver& h) {
    set(kSuite, kSuiteSection, "APID", h.apid);
    set(kSuite, kSuiteSection, "VXMENUCNTSTR", h.menuCntStr);
    set(kSuite, kSuiteSection, "GrpID", h.grpId);
    set(kSuite, kSuiteSection, "UserID", h.userId);
}

QString connectionString(const QString& apid) {
    return get(kConnections, "ADOCntStr", apid);
}

QString cipheredPassword(const QString& apid) {
    return get(kConnections, "DBPWD", apid);
}

void setConnection(const QString& apid, const QString& cntStr, const QString& cipheredPassword) {
    set(kConnections, "ADOCntStr", apid, cntStr);
    set(kConnections, "DBPWD", apid, cipheredPassword);
}

QString connectionRoot(const QString& apid) {
    // Beside the sign-in's memory: the suite's own store of connections keeps only its keys.
    return get(kSignIn, "ConnectionRoot", apid);
}

void setConnectionRoot(const QString& apid, const QString& root) {
    set(kSignIn, "ConnectionRoot", apid, root);
}

QString csvFolder(const QString& program) {
    return get(kPrograms, program, "CsvFolder");
}

void setCsvFolder(const QString& program, const QString& folder) {
    set(kPrograms, program, "CsvFolder", folder);
}

bool includeWinner(const QString& program) {
    return get(kPrograms, program, "chkIncludeSupp").toUpper() == "Y";
}

void setIncludeWinner(const QString& program, bool on) {
    set(kPrograms, program, "chkIncludeSupp", on ? "Y" : "N");
}

QString signInUser() {
    return get(kSignIn, kSignInSection, "UserID");
}

void setSignInUser(const QString& userId) {
    set(kSignIn, kSignInSection, "UserID", userId);
}

QString signInRoot() {
    return get(kSignIn, kSignInSection, "Root");
}

void setSignInRoot(const QString& root) {
    set(kSignIn, kSignInSection, "Root", root);
}

QString signInRoots() {
    return get(kSignIn, kSignInSection, "Roots");
}

void setSignInRoots(const QString& roots) {
    set(kSignIn, kSignInSection, "Roots", roots);
}

QString signInConnection(const QString& rootKey) {
    return get(kSignIn, kSignInSection, rootKey);
}

void setSignInConnection(const QString& rootKey, const QString& cntStr) {
    set(kSignIn, kSignInSection, rootKey, cntStr);
}
}  // namespace settings
