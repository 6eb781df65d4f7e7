#pragma once
#include <QString>

namespace sysinfo {
QString loginName();
QString computerName();

// A folder only this user may enter, for what must not be shared with other users of the machine
// (the running copy's lock and socket): the session's runtime folder when it is such a folder, else
// "spcq31-<uid>" in the temporary folder (made 0700; refused when it is not his own), else his cache
// folder.
QString privateRuntimeFolder();

// A core dump of this process would hold the database password in clear: none is written.
void disableCoreDumps();
}  // namespace sysinfo
