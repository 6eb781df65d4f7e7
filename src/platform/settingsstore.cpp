#include "platform/settingsstore.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace settings {
namespace {
QString fileOf(const QString& app) { return folder() + "/" + app + ".ini"; }

// QSettings treats "/" and "\" in keys as group separators; the store has exactly two levels.
QString flat(QString s) { return s.replace('/', QChar(0x2215)).replace('\\', QChar(0x2216)); }
}  // namespace

QString folder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/vexor";
}

QString get(const QString& app, const QString& section, const QString& key) {
    QSettings s(fileOf(app), QSettings::IniFormat);
    return s.value(flat(section) + "/" + flat(key)).toString();
}

void set(const QString& app, const QString& section, const QString& key, const QString& value) {
    QDir().mkpath(folder());
    QSettings s(fileOf(app), QSettings::IniFormat);
    s.setValue(flat(section) + "/" + flat(key), value);
    s.sync();
}
}  // namespace settings
