#pragma once
#include <QString>

// Per-user settings store: application / section / key, text values; absent reads as empty.
// One INI file per application under the user's config folder ($XDG_CONFIG_HOME/vexor/).
namespace settings {
QString folder();
QString get(const QString& app, const QString& section, const QString& key);
void set(const QString& app, const QString& section, const QString& key, const QString& value);
}  // namespace settings
