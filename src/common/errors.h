// The one error type of the program and the trap that reports it.
//
// Operations that trap errors run their body through trapErrors(): a VbError (or a standard
// exception mapped to one) is reported with the procedure-error message and the operation is
// abandoned. Error numbers follow the classic runtime codes for the same failures.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace varnick {

enum ErrorNumber : int32_t {
    errInvalidCall = 5,
    errOverflow = 6,
    errOutOfMemory = 7,
    errSubscript = 9,
    errTypeMismatch = 13,
    errFileNotFound = 53,
    errDeviceIO = 57,
    errFileExists = 58,
    errDiskFull = 61,
    errPermission = 70,
    errPathFileAccess = 75,
    errPathNotFound = 76,
};

// The standard description of an error number ("Overflow", "File not found", ...).
std::string errorDescription(int32_t number);

class VbError : public std::runtime_error {
  public:
    explicit VbError(int32_t number);
    VbError(int32_t number, std::string description);
    int32_t number() const { return number_; }
    const std::string& description() const { return description_; }

  private:
    int32_t number_;
    std::string description_;
};

// Maps an errno value to the nearest error number.
int32_t errorNumberFromErrno(int err);
[[noreturn]] void raiseErrno(int err);
[[noreturn]] void raise(int32_t number);

// The style of the procedure-error message: modMain writes "'.  Reason: ", every other module
// "'. Reason:".
enum class TrapStyle { ModMain, Other };

std::string procedureErrorMessage(std::string_view procedure, TrapStyle style,
                                  const std::string& description, int32_t number);

// Shows the procedure-error message for the error currently being handled. Call only from a
// catch block; it converts standard exceptions to their error numbers.
void reportCurrentException(std::string_view procedure, TrapStyle style);

// Runs body; on an error shows the procedure-error message and returns false.
template <class F>
bool trapErrors(std::string_view procedure, TrapStyle style, F&& body) {
    try {
        body();
        return true;
    } catch (...) {
        reportCurrentException(procedure, style);
        return false;
    }
}

}  // namespace varnick
