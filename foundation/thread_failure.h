#pragma once
// A failure as plain data, so that it can leave the thread it happened on:
// an exception's message is a String, whose reference count belongs to the
// thread that made it. Taken from the exception where it was caught, and
// thrown again, as the same kind, on the thread that reports it.

#include <exception>
#include <string>

class ThreadFailure
{
public:
    static ThreadFailure of(const std::exception_ptr& exception);

    bool failed() const { return _kind != Kind::none; }
    // Throws an Exception with the message, std::bad_alloc, or for any other
    // failure a std::runtime_error, which is reported as that failure would
    // have been on its own thread.
    [[noreturn]] void rethrow() const;

private:
    enum class Kind {
        none,
        message, // an Exception with this message
        outOfMemory,
        other,
    };
    Kind _kind = Kind::none;
    std::string _message;
};
