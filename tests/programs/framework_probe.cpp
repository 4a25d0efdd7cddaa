// A program run by the framework tests as a child process. Its first argument
// names what it does:
//   echo ARG...          writes each argument and a line feed to the console
//   throw MESSAGE        throws an Exception with that message
//   out-of-memory        throws the standard out-of-memory exception
//   standard-exception   throws another standard-library exception
//   foreign              throws something that is no exception class at all
//   assert [MESSAGE]     fails an assertion, then writes "continued"
#include <new>
#include <stdexcept>

#include "foundation/exception.h"
#include "foundation/program.h"

class Program : public ProgramBase
{
public:
    void run() override
    {
        if (_arguments.count() < 2)
            return;
        const String mode = _arguments[1];
        if (mode == String("echo")) {
            for (int i = 2; i < _arguments.count(); ++i)
                console().write(_arguments[i] + String("\n"));
        } else if (mode == String("throw")) {
            throw Exception(_arguments.count() > 2 ? _arguments[2] : String());
        } else if (mode == String("out-of-memory")) {
            throw std::bad_alloc();
        } else if (mode == String("standard-exception")) {
            throw std::runtime_error("not an Exception");
        } else if (mode == String("foreign")) {
            throw 42;
        } else if (mode == String("assert")) {
            assertion(_arguments.count() > 2 ? _arguments[2] : String(), false);
            assertion(String("never shown"), true);
            console().write(String("continued\n"));
        }
    }
};

PROGRAM_MAIN(Program)
