#pragma once
// Small helpers shared by the parser tests: run one parse operation over a
// text (no file, so locations read "(unknown path)(line,column)") and report
// what it built, what it left unread, or the complete failure message.
#include "foundation/character_source.h"
#include "foundation/exception.h"
#include "foundation/string.h"

#include <functional>
#include <string>

inline String toString(const std::string& text)
{
    return String(reinterpret_cast<const unsigned char*>(text.data()),
                  static_cast<int>(text.size()));
}

inline std::string toStd(const String& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()),
                       static_cast<std::size_t>(text.length()));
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

template<class Parse> ParseOutcome parseOutcome(const std::string& input, Parse parse)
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
