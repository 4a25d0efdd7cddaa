#include "media/compressor_table.h"

#include "media/bitmap_back_end.h"
#include "media/ffmpeg_back_end.h"
#include "media/ut_video_back_end.h"

#include <cstring>

namespace {

using BackEnd = Compressor::BackEnd;

// Motion JPEG at quality scale 3 (in FFmpeg's lambda units, 118 a step) on
// the full range; H.264 at a constant quality of 20 on the studio range with
// the colours of standard-definition video, and with the colour planes at
// full size where the picture does not halve.
constexpr Compressor table[] = {
    {"ulrg", "Ut Video on planar RGB, lossless, by our own encoder (the default)", BackEnd::utVideo, {}},
    {"DIB ", "uncompressed 24-bit bitmaps", BackEnd::bitmaps, {}},
    {"FFV1", "FFV1 on 32-bit RGB, lossless", BackEnd::ffmpeg, {"ffv1", "bgr0", nullptr, nullptr}},
    {"HFYU", "Huffyuv on 24-bit RGB, lossless", BackEnd::ffmpeg, {"huffyuv", "rgb24", nullptr, nullptr}},
    {"MJPG",
     "Motion JPEG, lossy",
     BackEnd::ffmpeg,
     {"mjpeg", "yuvj420p", nullptr, "color_range=pc:flags=+qscale:global_quality=354"}},
    {"H264",
     "H.264 by libx264, lossy, intra frames only",
     BackEnd::ffmpeg,
     {"libx264", "yuv420p", "yuv444p", "crf=20:colorspace=smpte170m:color_range=tv"}},
};

// HDR: FFV1 keeps the 10-bit RGB codes losslessly; H.265 at a constant
// quality of 16, intra frames; ProRes 4444 at its own profile.
constexpr Compressor hdrTable[] = {
    {"FFV1", "FFV1 on 10-bit planar RGB, lossless", BackEnd::ffmpeg, {"ffv1", "gbrp10le", nullptr, nullptr}},
    {"H265",
     "H.265 Main 10 by libx265, lossy, intra frames only",
     BackEnd::ffmpeg,
     {"libx265", "yuv420p10le", "yuv444p10le", "crf=16"}},
    {"AP4H", "ProRes 4444, 10-bit", BackEnd::ffmpeg, {"prores_ks", "yuv444p10le", nullptr, "profile=4444"}},
};

} // namespace

namespace compressorTable {

std::span<const Compressor> hdrRows() { return hdrTable; }

const Compressor* findHdr(const String& code)
{
    if (code.length() != 4)
        return nullptr;
    for (const Compressor& c : hdrTable)
        if (std::memcmp(c.code, code.data(), 4) == 0)
            return &c;
    return nullptr;
}

std::string availableHdrCodes()
{
    std::string codes;
    for (const Compressor& c : hdrTable)
        if (available(c))
            codes += (codes.empty() ? "\"" : ", \"") + std::string(c.code) + "\"";
    return codes;
}

std::span<const Compressor> rows() { return table; }

const Compressor* find(const String& code)
{
    if (code.length() != 4)
        return nullptr;
    for (const Compressor& c : table)
        if (std::memcmp(c.code, code.data(), 4) == 0)
            return &c;
    return nullptr;
}

bool available(const Compressor& compressor)
{
    return compressor.backEnd != BackEnd::ffmpeg || FFmpegEncoder::exists(compressor.encoder.encoder);
}

std::string availableCodes()
{
    std::string codes;
    for (const Compressor& c : table)
        if (available(c))
            codes += (codes.empty() ? "\"" : ", \"") + std::string(c.code) + "\"";
    return codes;
}

std::unique_ptr<CompressorBackEnd> makeBackEnd(const Compressor& compressor, const BackEndSetup& setup)
{
    switch (compressor.backEnd) {
    case BackEnd::bitmaps:
        return std::make_unique<BitmapBackEnd>(setup);
    case BackEnd::utVideo:
        return std::make_unique<UtVideoBackEnd>(setup);
    case BackEnd::ffmpeg:
        return std::make_unique<FFmpegBackEnd>(compressor.encoder, setup);
    }
    return nullptr;
}

} // namespace compressorTable
