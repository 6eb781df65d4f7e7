#pragma once
#include <QLockFile>
#include <QString>
#include <functional>
#include <memory>

class QWidget;
struct Globals;

// Exit codes of the stops at start-up.
namespace exitcode {
constexpr int SecondCopy = 3;
constexpr int Refused = 4;
constexpr int Failed = 1;
}  // namespace exitcode

// The lock that keeps a second copy of the same program file from running, in the user's private
// runtime folder: each user runs his own copy.
QString runningCopyLockFile(const QString& executablePath);
// The local socket beside it, on which the running copy hears a second start and comes to the front.
QString runningCopySocket(const QString& executablePath);

struct StartResult {
    int exitCode = 0;                 // 0: the main window is shown and the event loop may run
    QWidget* window = nullptr;        // the main window (owned by the caller when exitCode is 0)
    std::unique_ptr<QLockFile> lock;  // held for the life of the program
};

// The start-up sequence up to the shown main window: running-copy lock, working folder, settings,
// message catalogue, connection, main window, rights check, show. Every stop has shown its box. A
// second copy shows none: it asks the running copy to bring its window to the front and ends.
StartResult runStartup(Globals& g, const QString& executablePath,
                       const std::function<QWidget*()>& createMainWindow);

// The program's entry: creates the application when there is none, starts, runs the event loop.
int Main(int argc, char** argv, std::function<QWidget*()> createMainWindow);
