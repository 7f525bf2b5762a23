#pragma once
// The exception family of the platform. Every exception the framework raises
// derives from Exception and carries a message text; the subclasses tell the
// kind of failure apart, as callers catch them by kind.

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    [[nodiscard]] std::string Message() const { return what(); }
};

#define X_EXCEPTION(Name, Base)                                                                    \
    class Name : public Base {                                                                     \
    public:                                                                                        \
        using Base::Base;                                                                          \
    }

X_EXCEPTION(EArgumentOutOfRangeException, Exception);
X_EXCEPTION(EListError, Exception);
X_EXCEPTION(EInvalidOperation, Exception);
X_EXCEPTION(EOutOfMemory, Exception);
X_EXCEPTION(EConvertError, Exception);
X_EXCEPTION(EStreamError, Exception);
// A file that could not be opened or created; ErrorCode is the system's
// error number for the refusal (0 when none applies).
class EFileStreamError : public EStreamError {
public:
    explicit EFileStreamError(const std::string& message, int errorCode = 0)
        : EStreamError(message), FErrorCode(errorCode) {}
    [[nodiscard]] int ErrorCode() const noexcept { return FErrorCode; }

private:
    int FErrorCode;
};
X_EXCEPTION(EFCreateError, EFileStreamError);
X_EXCEPTION(EFOpenError, EFileStreamError);
X_EXCEPTION(EReadError, EStreamError);
X_EXCEPTION(EWriteError, EStreamError);
X_EXCEPTION(EFilerError, EStreamError);
X_EXCEPTION(EClassNotFound, EFilerError);
X_EXCEPTION(EStringListError, EListError);
// Published-property access: an unknown property, a property of another
// kind than the call reads, a read-only property (EPropertyError); a value
// the property's type cannot take, such as an unknown identifier
// (EPropertyConvertError).
X_EXCEPTION(EPropertyError, Exception);
X_EXCEPTION(EPropertyConvertError, Exception);
// Ends an action silently: the application object tells nobody of it.
X_EXCEPTION(EAbort, Exception);

// The text of the platform's argument-out-of-range error.
inline constexpr const char* SArgumentOutOfRange = "Argument out of range";
