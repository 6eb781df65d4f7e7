#pragma once
#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

class ElasticPanel;

// A long step of the main window (the grid build, the save, a report, the export): the window
// disabled with the hourglass, how far the step got on the status line, the screen painted meanwhile.
// However the step ends, an exception included, the flood is cleared and, once the window was made
// busy, it is enabled again with the normal arrow.
class BusyWindow {
  public:
    enum class Start { Now, Later };
    BusyWindow(QWidget& window, ElasticPanel& statusLine, Start start = Start::Now);
    ~BusyWindow();
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    // The long part begins: the window disabled, the hourglass. Once only.
    void begin();
    // Progress as the flood of the status line; at most every 100 ms, when the screen is painted too.
    // The window is disabled meanwhile, so what the user types there is dropped.
    void flood(int percent);
    // Progress as the text of the status line; the screen is painted and what the user types waits.
    void say(const QString& text);
    // The normal arrow again while the window stays disabled: a window or a message on top of it.
    void normalCursor();

  private:
    QWidget& window_;
    ElasticPanel& status_;
    QElapsedTimer sinceRepaint_;
    QPointer<QWidget> focus_;  // where the keys went before the window was disabled
    bool begun_ = false;
};
