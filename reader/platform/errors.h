#pragma once
// The failures that the reader's handlers raise and catch. Every one carries the
// text that the default exception box shows.

#include <stdexcept>
#include <string>

namespace platform {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that is not a number of the asked kind.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file that cannot be created, opened, read or written. Code is the system's
// error number (errno), 0 when there is none.
class EInOutError : public Exception {
public:
    EInOutError(const std::string& message, int code = 0) : Exception(message), code_(code) {}
    int Code() const noexcept { return code_; }

private:
    int code_;
};

} // namespace platform
