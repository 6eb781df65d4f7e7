#pragma once

// The bell of a box or a refused key; silent without a window system.
void beep();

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
