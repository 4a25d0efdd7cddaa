/*
 * Sorts a caught exception by type into plain data, and turns that data back into a throw for the
 * reporting thread.
 */
#include "foundation/thread_failure.h"

#include "foundation/exception.h"

#include <new>
#include <stdexcept>
#include <string_view>

ThreadFailure ThreadFailure::of(const std::exception_ptr& exception)
{
    ThreadFailure failure;
    try {
        // The exception must not be null. The handler for std::bad_alloc precedes that of its base
        // std::exception, or running out of memory would be recorded as other.
        std::rethrow_exception(exception);
    } catch (const Exception& e) {
        failure._kind = Kind::message;
        failure._message = e.message().toStdString();
    } catch (const std::bad_alloc&) {
        failure._kind = Kind::outOfMemory;
    } catch (const std::exception& e) {
        failure._kind = Kind::other;
        failure._message = e.what();
    } catch (...) {
        failure._kind = Kind::other;
    }
    return failure;
}

void ThreadFailure::rethrow() const
{
    switch (_kind) {
    case Kind::message:
        throw Exception(String(std::string_view(_message)));
    case Kind::outOfMemory:
        throw std::bad_alloc();
    default:
        throw std::runtime_error(_message);
    }
}
