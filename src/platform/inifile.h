#pragma once
#include <QString>

// Reads one value of an INI file the way the suite's programs always have: section and key
// names compare case-insensitively, the value comes back raw (without the quotes of a value in
// matching single or double quotes), cut to 127 characters (`maxChars`: the sign-in's connection
// strings, which the suite's programs never read, are longer).
// A missing file, section or key reads as empty text.
QString readIniValue(const QString& file, const QString& section, const QString& key,
                     qsizetype maxChars = 127);
