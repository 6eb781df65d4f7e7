#include "platform/settingsstore.h"

#include <QDir>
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
}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vexor";
}

QString get(const QString& app, const QString& section, const QString& key) {
    QSettings s(fileOf(app), QSettings::IniFormat);
    const QVariant v = s.value(pathIn(s, section, key));
    // A value someone wrote by hand with commas reads back as a list; join it again.
    if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(", ");
    return v.toString();
}

void set(const QString& app, const QString& section, const QString& key, const QString& value) {
    QDir().mkpath(folder());
    QSettings s(fileOf(app), QSettings::IniFormat);
    s.setValue(pathIn(s, section, key), value);
    s.sync();
}
}  // namespace settings
