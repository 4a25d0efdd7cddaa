#pragma once
// The table of cvdecode's settings: one row per setting with its name, its
// type in the configuration language, its member of RunSettings, its
// default, the check of its values and a one-line meaning, and the member
// of the decoder's or the renderers' record that takes it. Declaring the
// settings, reading them, checking them, listing them and filling the
// records handed down are all loops over the rows.
#include "composite/decoder_settings.h"
#include "config/config_file.h"
#include "crt/crt_renderer.h"
#include "cvdecode/run_geometry.h"
#include "cvdecode/run_settings.h"
#include "foundation/string.h"

#include <span>
#include <variant>

enum class SettingType { Integer, Double, Boolean, String, Pair };

struct SettingRow
{
    // The alternatives follow SettingType's order.
    using Member = std::variant<int RunSettings::*, double RunSettings::*, bool RunSettings::*, String RunSettings::*,
                                SettingPair RunSettings::*>;
    using Target =
        std::variant<std::monostate, double DecoderSettings::*, int DecoderSettings::*, float CRTRenderer::Settings::*,
                     int CRTRenderer::Settings::*, std::array<float, 2> CRTRenderer::Settings::*>;
    // The end of the message for a refused value ("must not be 0."), or null
    // for a value that is accepted. Integers are given as doubles.
    using Check = const char* (*)(double value);

    const char* name;
    Member member;
    // The default of a number or Boolean (0 or 1), or of both numbers of a
    // pair ...
    double number;
    // ... or of a String; a String without one is declared by its type alone.
    const char* text;
    Check check;
    const char* meaning;
    Target target;

    SettingType type() const { return static_cast<SettingType>(member.index()); }
};

class SettingsTable
{
public:
    static std::span<const SettingRow> rows();

    static void setDefaults(RunSettings& settings);
    static void declare(ConfigFile& config);
    static RunSettings read(ConfigFile& config);

    // Throws the message of the first setting whose value is refused: a
    // Double that is not finite, or a value its row's check refuses.
    static void check(const RunSettings& settings);

    // The records of the decoder and of the renderers with every setting
    // they take; what the run derives (blocks per line, scale, offsets,
    // output size) keeps the record's starting value.
    static DecoderSettings decoderSettings(const RunSettings& settings);
    static CRTRenderer::Settings rendererSettings(const RunSettings& settings);

    // One line per setting: name, type, default and meaning, in columns.
    static String list();
    // A row's default as it would be written in a configuration.
    static String defaultText(const SettingRow& row);
    static const char* typeName(SettingType type);

    // The same records complete for a run: with what the run derives from
    // several settings at once, the blocks per line of the decoder and the
    // renderers' scale, offsets (of a field of phase 0) and output size.
    static DecoderSettings decoderSettings(const RunSettings& settings, const RunGeometry& constants);
    static CRTRenderer::Settings rendererSettings(const RunSettings& settings, const RunGeometry& constants);
    // The configuration language's type of a pair setting.
    static Tyco pairType();
};
