#pragma once
#include <QString>

namespace sysinfo {
QString loginName();
QString computerName();
void beep();

// A folder only this user may enter, for what must not be shared with other users of the machine
// (the running copy's lock and socket): the session's runtime folder when it is such a folder, else
// "spcq31-<uid>" in the temporary folder (made 0700; refused when it is not his own), else his cache
// folder.
QString privateRuntimeFolder();

// A core dump of this process would hold the database password in clear: none is written.
void disableCoreDumps();
}  // namespace sysinfo

// Shows the hourglass for its lifetime; always restored.
class WaitCursor {
  public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

  private:
    bool active_ = false;
};

// Sets the normal arrow again, whatever was pushed before.
void restoreNormalCursor();
