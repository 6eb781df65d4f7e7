#pragma once
#include <QString>
#include <exception>

// An unexpected failure as the error log records it: a number and a description.
// Database failures keep the driver's native code and text.
class AppError : public std::exception {
  public:
    AppError(QString number, QString description)
        : number_(std::move(number)), description_(std::move(description)), what_(description_.toUtf8()) {}
    AppError(long number, QString description) : AppError(QString::number(number), std::move(description)) {}

    const QString& number() const { return number_; }
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.constData(); }

  private:
    QString number_;
    QString description_;
    QByteArray what_;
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
