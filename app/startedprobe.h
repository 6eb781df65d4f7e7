#pragma once
#include <QObject>
#include <QString>

// With SPCQ31_STARTED_FILE set (the package's start test), the program writes the name and title of
// its main window to that file once the window shows, and ends as soon as its main loop runs.
class StartedProbe : public QObject {
  public:
    explicit StartedProbe(QString file) : file_(std::move(file)) {}
    // Watches the application when the variable is set.
    static void installFromEnvironment();

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    QString file_;
    bool done_ = false;
};
