#pragma once
// CVBS captures written by the tests by hand, to the format's own layout:
// NAME.cvbs of 16-bit little-endian words, frames of 525 lines of 910
// samples starting at 0H of broadcast line 1, and NAME.meta, an SQLite
// database of schema version 10. The samples come from a sample file of
// whole frames, whose signal starts 18325 samples (20 lines and 125) after
// a frame's start: the frames are the sample file's, shifted by that much,
// the vertical interval at the end moved to the front.
#include "tests/support/file_contents.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace cvbs_files {

constexpr std::size_t leadIn = 18325;
constexpr std::size_t frameSamples = 477750;

struct Meta
{
    std::string preset = "NTSC";
    std::string encoding = "CVBS_U10_4FSC";
    std::string state = "STANDARD_TBC_LOCKED";
    std::string type = "composite";
    std::string decoder = "other";
    std::optional<long long> frames;
    std::optional<long long> blackLevel;
    int userVersion = 10;
};

// How the format stores a 10-bit value v.
inline std::uint16_t word(int v, const std::string& encoding)
{
    if (encoding == "CVBS_U16_4FSC")
        return static_cast<std::uint16_t>(v * 64);
    if (encoding == "CVBS_S16_4FSC")
        return static_cast<std::uint16_t>(static_cast<std::int16_t>((v - 240) * 32));
    return static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
}

// The 10-bit value of a sample file's code: blanking 60 at 240, 100 IRE
// (code 200) at 800.
inline int value10(int code) { return 240 + 4 * (code - 60); }

// The words of a capture of 10-bit values laid out as a sample file of
// whole frames is: its last 18325 samples (the vertical interval) first.
inline std::vector<std::uint16_t> words(const std::vector<int>& values, const std::string& encoding)
{
    if (values.size() % frameSamples != 0 || values.size() < frameSamples)
        throw std::invalid_argument("not whole frames");
    std::vector<std::uint16_t> out;
    out.reserve(values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        out.push_back(word(values[(i + values.size() - leadIn) % values.size()], encoding));
    return out;
}

inline std::vector<int> values(const std::vector<unsigned char>& codes)
{
    std::vector<int> v;
    v.reserve(codes.size());
    for (const unsigned char c : codes)
        v.push_back(value10(c));
    return v;
}

inline void writeWords(const std::string& path, const std::vector<std::uint16_t>& words)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(2 * words.size());
    for (const std::uint16_t w : words) {
        bytes.push_back(static_cast<unsigned char>(w & 0xff));
        bytes.push_back(static_cast<unsigned char>(w >> 8));
    }
    test_support::writeFile(path, bytes);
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

inline std::string orNull(const std::optional<long long>& v) { return v ? std::to_string(*v) : "NULL"; }

inline void writeMeta(const std::string& path, const Meta& m)
{
    std::remove(path.c_str());
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        throw std::runtime_error("cannot create " + path);
    execute(db, "PRAGMA user_version = " + std::to_string(m.userVersion));
    execute(db,
            "CREATE TABLE cvbs_file (cvbs_file_id INTEGER PRIMARY KEY, preset TEXT NOT NULL, "
            "sample_encoding_preset TEXT NOT NULL, signal_state_preset TEXT NOT NULL, signal_type TEXT NOT NULL, "
            "decoder TEXT NOT NULL, git_branch TEXT, git_commit TEXT, number_of_sequential_frames INTEGER, "
            "black_level INTEGER, has_nonstandard_values BOOLEAN, capture_notes TEXT)");
    execute(db,
            "CREATE TABLE audio_channel_pair (channel_pair INTEGER PRIMARY KEY CHECK (channel_pair BETWEEN 0 AND 7), "
            "description TEXT)");
    execute(db,
            "INSERT INTO cvbs_file VALUES (1, '" + m.preset + "', '" + m.encoding + "', '" + m.state + "', '" + m.type
                + "', '" + m.decoder + "', 'main', 'abc1234', " + orNull(m.frames) + ", " + orNull(m.blackLevel)
                + ", 0, 'written by a test')");
    sqlite3_close(db);
}

} // namespace cvbs_files
