#pragma once
// Small helpers shared by the parser tests: run one parse operation over a
// text (no file, so locations read "(unknown path)(line,column)") and report
// what it built, what it left unread, or the complete failure message.
#include "foundation/character_source.h"
#include "foundation/exception.h"
#include "foundation/string.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

inline String toString(const std::string& text)
{
    return String(reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
}

inline std::string toStd(const String& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(text.length()));
}

inline CharacterSource sourceFor(const std::string& text)
{
    return CharacterSource(toString(text), Location(FileSystemObject(), 1, 1, 0));
}

// What a parse produced: the text of the result ("<absent>" when nothing was
// recognised), the unread rest of the source, or the failure message.
struct ParseOutcome
{
    std::string text;
    std::string rest;
    std::string error;
};

template <class Parse> ParseOutcome parseOutcome(const std::string& input, Parse parse)
{
    ParseOutcome outcome;
    CharacterSource source = sourceFor(input);
    try {
        auto result = parse(source);
        outcome.text = result.valid() ? toStd(result.toString()) : "<absent>";
        outcome.rest = input.substr(static_cast<std::size_t>(source.location().offset()));
    } catch (const Exception& e) {
        outcome.error = toStd(e.message());
    }
    return outcome;
}

// One row of a parse table: the input and what parsing it must give.
struct ParseCase
{
    const char* input;
    const char* text; // node text, "<absent>", or "" when a failure is expected
    const char* rest; // unread rest
    const char* error; // complete failure message, "" when none
};

inline void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.input; }

// The failure message must match; without a failure, the text built and the
// rest left unread must match too.
inline void expectOutcome(const ParseCase& c, const ParseOutcome& outcome)
{
    EXPECT_EQ(outcome.error, c.error);
    if (*c.error)
        return;
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.rest, c.rest);
}
