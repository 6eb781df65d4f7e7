#pragma once
#include <QString>

namespace sysinfo {
QString loginName();
QString computerName();
void beep();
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
