/*
 * Converts the timing and fit settings between their written names and their enum values, using
 * the position in one table per setting.
 */
#include "cvencode/video_settings.h"

#include "foundation/exception.h"

#include <array>

namespace {

// The order must follow the enum, because positions are cast to values: "fields" at index 2
// becomes FieldTiming::fields.
constexpr std::array<const char*, 3> timingTexts = {"frames", "time", "fields"};
constexpr std::array<const char*, 3> fitTexts = {"none", "fit", "fill"};

template <typename Value>
Value parse(const String& text, const std::array<const char*, 3>& names, const char* setting, const char* choices)
{
    // Text that matches no name falls through to the exception, which lists the choices.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (text == String(names[i]))
            return static_cast<Value>(i);
    throw Exception(String("The setting ") + String(setting) + " must be " + String(choices) + ".");
}

} // namespace

FieldTiming VideoSettings::parseTiming(const String& text)
{
    return parse<FieldTiming>(text, timingTexts, "timing", timingNames);
}

PictureFit VideoSettings::parseFit(const String& text) { return parse<PictureFit>(text, fitTexts, "fit", fitNames); }

String VideoSettings::name(FieldTiming timing) { return String(timingTexts[static_cast<std::size_t>(timing)]); }

String VideoSettings::name(PictureFit fit) { return String(fitTexts[static_cast<std::size_t>(fit)]); }
