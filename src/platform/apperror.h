#pragma once
#include <QString>
#include <exception>

// What kind of database fault a failure is: each kind has one text for the user (dbFaultText).
enum class DbFault {
    None,            // not a database fault, or one the user reads in the program's own words
    Other,           // a database failure of no kind below
    LockWait,        // another user held the data longer than the program waits
    DiskFull,        // the disk or the server's storage is full
    ReadOnly,        // the database takes no writes
    Damaged,         // a malformed file, or one that is no database
    NoAccess,        // the database file cannot be opened or read
    ConnectionLost,  // the connection broke, or the server ended it or stopped
    NoReply,         // the server stayed silent past the program's limit
    Permission,      // the login may not do this
    Login,           // wrong user or password
    Refused,         // no server listens at that host and port
    UnknownHost,     // the server's name is not known
    NoDatabase,      // the server has no such database
};

// An unexpected failure as the error log records it: a number and a description.
// Database failures keep the driver's native code and text there, and carry the kind of fault with
// its Chinese text: what a box, the status line or a tool tells the user.
class AppError : public std::exception {
  public:
    AppError(QString number, QString description)
        : number_(std::move(number)), description_(std::move(description)), what_(description_.toUtf8()) {}
    AppError(long number, QString description) : AppError(QString::number(number), std::move(description)) {}

    const QString& number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

    DbFault fault() const { return fault_; }
    // The user's text: the fault's Chinese text, else the description.
    const QString& told() const { return told_.isEmpty() ? description_ : told_; }
    AppError& tell(DbFault fault, QString text) {
        fault_ = fault;
        told_ = std::move(text);
        return *this;
    }

  private:
    QString number_;
    QString description_;
    QByteArray what_;
    DbFault fault_ = DbFault::None;
    QString told_;
};

// Numbers for failures the program raises itself, in the tradition of the runtime it replaces.
namespace errnum {
constexpr long InvalidCall = 5;
constexpr long FileNotFound = 53;
constexpr long FileAccess = 75;
constexpr long ProviderError = 3706;
constexpr long NoCurrentRecord = 3021;
// A database server whose settings the program cannot work safely under.
constexpr long UnsafeSettings = 3251;
// The database server did not answer in time (ADO's "Query timeout expired").
constexpr long NoReply = -2147217871;
}  // namespace errnum

// Thrown where a start-up failure ends the program; the entry point turns it into the exit code.
struct StopProgram {
    int exitCode = 1;
};
