/*
 * Turns failures into the program's numbered errors and reports them. raise and raiseErrno throw a
 * VbError whose description comes from the number's table text, with errno codes folded into
 * numbers first. A handler calls reportCurrentException, which rethrows the active exception to
 * classify it by type, then shows procedureErrorMessage's text in an OK-only box.
 */
#include "common/errors.h"

#include <cerrno>
#include <new>

#include "common/message_service.h"

namespace varnick {

std::string errorDescription(int32_t number) {
    switch (number) {
        case errInvalidCall:
            return "Invalid procedure call or argument";
        case errOverflow:
            return "Overflow";
        case errOutOfMemory:
            return "Out of memory";
        case errSubscript:
            return "Subscript out of range";
        case errTypeMismatch:
            return "Type mismatch";
        case errFileNotFound:
            return "File not found";
        case errDeviceIO:
            return "Device I/O error";
        case errFileExists:
            return "File already exists";
        case errDiskFull:
            return "Disk full";
        case errPermission:
            return "Permission denied";
        case errPathFileAccess:
            return "Path/File access error";
        case errPathNotFound:
            return "Path not found";
        default:
            return "Application-defined or object-defined error";
    }
}

// Delegates so that a number alone still carries its standard text; an unlisted number gets the
// generic application-defined text.
VbError::VbError(int32_t number) : VbError(number, errorDescription(number)) {}

VbError::VbError(int32_t number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

// Several codes fold into one number: EACCES, EPERM and EROFS all give errPermission, and any
// unlisted code becomes errPathFileAccess.
int32_t errorNumberFromErrno(int err) {
    switch (err) {
        case ENOENT:
            return errFileNotFound;
        case ENOTDIR:
            return errPathNotFound;
        case EEXIST:
            return errFileExists;
        case ENOSPC:
        case EDQUOT:
            return errDiskFull;
        case EACCES:
        case EPERM:
        case EROFS:
            return errPermission;
        case EIO:
            return errDeviceIO;
        case ENOMEM:
            return errOutOfMemory;
        case EINVAL:
            return errInvalidCall;
        default:
            return errPathFileAccess;
    }
}

void raiseErrno(int err) {
    throw VbError(errorNumberFromErrno(err));
}
void raise(int32_t number) {
    throw VbError(number);
}

std::string procedureErrorMessage(std::string_view procedure, TrapStyle style,
                                  const std::string& description, int32_t number) {
    std::string text = "Procedure error in '";
    text += procedure;
    // ModMain style puts two blanks after the period and one after "Reason:"; the other style has
    // one and none. The description and "(number)." follow with no blank between.
    text += style == TrapStyle::ModMain ? "'.  Reason: " : "'. Reason:";
    text += description;
    text += "(";
    text += std::to_string(number);
    text += ").";
    return text;
}

void reportCurrentException(std::string_view procedure, TrapStyle style) {
    int32_t number = errInvalidCall;
    std::string description;
    try {
        // Rethrows the exception being handled, so this must be called inside a catch block; with
        // none active, std::terminate is called.
        throw;
    } catch (const VbError& e) {
        number = e.number();
        description = e.description();
    } catch (const std::bad_alloc&) {
        number = errOutOfMemory;
    } catch (const std::length_error&) {
        number = errOutOfMemory;
    } catch (const std::out_of_range&) {
        number = errSubscript;
    } catch (const std::overflow_error&) {
        number = errOverflow;
    } catch (const std::exception&) {
        number = errInvalidCall;
    } catch (...) {
        number = errInvalidCall;
    }
    if (description.empty()) description = errorDescription(number);
    basMsgBox(procedureErrorMessage(procedure, style, description, number), vbOKOnly);
}

}  // namespace varnick
