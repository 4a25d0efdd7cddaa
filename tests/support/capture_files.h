#pragma once
// Captures as the LaserDisc and tape decoders write them, made by the tests
// from composite samples: NAME.tbc holds little-endian 16-bit samples, field
// after field of 910 x 263; a frame's 525 lines are the first field's 263
// and the second field's first 262 (its last line is padding). Beside it,
// NAME.tbc.json or NAME.tbc.db describes the capture and each field, with
// the dropouts it lists. A luma/chroma pair adds NAME_chroma.tbc, its chroma
// about 0x7FFF with the luma's gain.
#include "tests/support/file_contents.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace capture_files {

constexpr int fieldWidth = 910;
constexpr int fieldHeight = 263;
constexpr std::size_t fieldSamples = std::size_t{fieldWidth} * fieldHeight;
constexpr std::size_t frameSamples = std::size_t{fieldWidth} * 525;

using Field = std::vector<std::uint16_t>;

// A dropout record: field from 0, line from 1, samples startx .. endx - 1.
struct Dropout
{
    int field;
    int fieldLine;
    int startx;
    int endx;
};

// What the metadata says; each test changes what it needs.
struct Metadata
{
    std::string system = "NTSC";
    int fieldWidth = capture_files::fieldWidth;
    int fieldHeight = capture_files::fieldHeight;
    double sampleRate = 4 * 315e6 / 88;
    // 256 levels per code, as the capture tools' levels roughly are.
    double black16 = 18000;
    double white16 = 18000 + 130 * 256;
    int declaredFields = -1; // -1: the number of field records
    std::vector<bool> isFirstField;
    std::vector<Dropout> dropouts;
};

// The 16-bit level of an 8-bit code, with a dither of up to 0.4 code that
// the reading side must round away.
inline std::uint16_t level(int code, std::size_t index, const Metadata& m)
{
    const double dither = 0.4 * (static_cast<double>(index * 7919 % 81) - 40) / 40;
    const double v = m.black16 + (code - 70 + dither) * (m.white16 - m.black16) / 130;
    return static_cast<std::uint16_t>(std::lround(v));
}

// The capture of whole frames of composite samples (a multiple of 525 lines):
// each frame becomes a first field and a second field, the second's padding
// line left at level 0, which would read as sync if it were shown.
inline std::vector<Field> fieldsOf(const std::vector<unsigned char>& samples, const Metadata& m)
{
    if (samples.size() % frameSamples != 0)
        throw std::invalid_argument("not whole frames");
    std::vector<Field> fields;
    for (std::size_t start = 0; start < samples.size(); start += frameSamples) {
        for (const std::size_t lines : {std::size_t{263}, std::size_t{262}}) {
            Field field(fieldSamples, 0);
            for (std::size_t i = 0; i < lines * fieldWidth; ++i)
                field[i] = level(samples[start + i], start + i, m);
            start += lines * fieldWidth;
            fields.push_back(std::move(field));
        }
        start -= frameSamples;
    }
    return fields;
}

// Where a capture of encoded fields starts, as the capture tools start a
// field: with its vertical interval, at the first equalizing pulse (x = 768
// of line 504 of the encoder's frames, 20 lines and 142 samples before the
// first picture line of the field after it).
constexpr std::size_t intervalLead = 20 * 910 + 142;

// `frames` frames of encoded samples as a capture holds them: from the
// vertical interval before the first field the encoder writes at `field`.
inline std::vector<unsigned char> captured(const std::vector<unsigned char>& samples, std::size_t field,
                                           std::size_t frames)
{
    const std::size_t start = field * 238875 - intervalLead;
    return std::vector<unsigned char>(samples.begin() + static_cast<std::ptrdiff_t>(start),
                                      samples.begin() + static_cast<std::ptrdiff_t>(start + frames * frameSamples));
}

// The chroma capture of whole frames of chroma codes about 128: 0x7FFF plus
// the code's distance from 128 at the luma's gain; the padding line is zero
// chroma.
inline std::vector<Field> chromaFieldsOf(const std::vector<unsigned char>& codes, const Metadata& m)
{
    if (codes.size() % frameSamples != 0)
        throw std::invalid_argument("not whole frames");
    const double gain = (m.white16 - m.black16) / 130;
    std::vector<Field> fields;
    for (std::size_t start = 0; start < codes.size();) {
        for (const std::size_t lines : {std::size_t{263}, std::size_t{262}}) {
            Field field(fieldSamples, 0x7FFF);
            for (std::size_t i = 0; i < lines * fieldWidth; ++i)
                field[i] = static_cast<std::uint16_t>(std::lround(0x7FFF + (codes[start + i] - 128) * gain));
            start += lines * fieldWidth;
            fields.push_back(std::move(field));
        }
    }
    return fields;
}

inline std::vector<bool> alternating(std::size_t count)
{
    std::vector<bool> first(count);
    for (std::size_t i = 0; i < count; ++i)
        first[i] = i % 2 == 0;
    return first;
}

inline void writeSamples(const std::string& path, const std::vector<Field>& fields)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(fields.size() * fieldSamples * 2);
    for (const Field& field : fields)
        for (const std::uint16_t v : field) {
            bytes.push_back(static_cast<unsigned char>(v & 0xff));
            bytes.push_back(static_cast<unsigned char>(v >> 8));
        }
    test_support::writeFile(path, bytes);
}

inline int declared(const Metadata& m)
{
    return m.declaredFields >= 0 ? m.declaredFields : static_cast<int>(m.isFirstField.size());
}

inline void writeJson(const std::string& path, const Metadata& m)
{
    nlohmann::json parameters = {{"system", m.system},         {"isSourcePal", m.system != "NTSC"},
                                 {"fieldWidth", m.fieldWidth}, {"fieldHeight", m.fieldHeight},
                                 {"sampleRate", m.sampleRate}, {"black16bIre", m.black16},
                                 {"white16bIre", m.white16},   {"numberOfSequentialFields", declared(m)},
                                 {"activeVideoStart", 134},    {"gitBranch", "main"}};
    nlohmann::json fields = nlohmann::json::array();
    for (std::size_t i = 0; i < m.isFirstField.size(); ++i) {
        nlohmann::json lines = nlohmann::json::array(), starts = nlohmann::json::array(),
                       ends = nlohmann::json::array();
        for (const Dropout& d : m.dropouts)
            if (d.field == static_cast<int>(i)) {
                lines.push_back(d.fieldLine);
                starts.push_back(d.startx);
                ends.push_back(d.endx);
            }
        fields.push_back({{"seqNo", i + 1},
                          {"isFirstField", static_cast<bool>(m.isFirstField[i])},
                          {"fieldPhaseID", i % 4 + 1},
                          {"vitsMetrics", {{"wSNR", 41.5}, {"isFirstField", "not the parity"}}},
                          {"dropOuts", {{"fieldLine", lines}, {"startx", starts}, {"endx", ends}}}});
    }
    test_support::writeText(
        path,
        nlohmann::json{{"pcmAudioParameters", {{"bits", 16}}}, {"videoParameters", parameters}, {"fields", fields}}
            .dump());
}

inline void execute(sqlite3* db, const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(text);
    }
}

inline void writeDatabase(const std::string& path, const Metadata& m)
{
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    execute(db,
            "CREATE TABLE capture (capture_id INTEGER PRIMARY KEY, system TEXT, decoder TEXT, "
            "git_branch TEXT, field_width INTEGER, field_height INTEGER, video_sample_rate REAL, "
            "white_16b_ire INTEGER, black_16b_ire INTEGER, blanking_16b_ire INTEGER, "
            "number_of_sequential_fields INTEGER)");
    execute(db,
            "CREATE TABLE field_record (capture_id INTEGER, field_id INTEGER, audio_samples INTEGER, "
            "is_first_field INTEGER, field_phase_id INTEGER, sync_conf INTEGER, "
            "PRIMARY KEY (capture_id, field_id))");
    execute(db,
            "INSERT INTO capture VALUES (1, '" + m.system + "', 'tests', 'main', " + std::to_string(m.fieldWidth) + ", "
                + std::to_string(m.fieldHeight) + ", " + std::to_string(m.sampleRate) + ", " + std::to_string(m.white16)
                + ", " + std::to_string(m.black16) + ", -1, " + std::to_string(declared(m)) + ")");
    execute(db, "BEGIN");
    for (std::size_t i = 0; i < m.isFirstField.size(); ++i)
        execute(db,
                "INSERT INTO field_record VALUES (1, " + std::to_string(i) + ", 1470, "
                    + std::to_string(m.isFirstField[i] ? 1 : 0) + ", " + std::to_string(i % 4 + 1) + ", 100)");
    execute(db,
            "CREATE TABLE drop_outs (capture_id INTEGER, field_id INTEGER, startx INTEGER, endx INTEGER, "
            "field_line INTEGER)");
    for (const Dropout& d : m.dropouts)
        execute(db,
                "INSERT INTO drop_outs VALUES (1, " + std::to_string(d.field) + ", " + std::to_string(d.startx) + ", "
                    + std::to_string(d.endx) + ", " + std::to_string(d.fieldLine) + ")");
    execute(db, "COMMIT");
    sqlite3_close(db);
}

} // namespace capture_files
