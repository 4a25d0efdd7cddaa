#pragma once
// The compressors the media writer offers, one row per four-character code
// (compared exactly, case and spaces included): what the code means and
// which back end makes its frames. The writer looks the code up here, and
// makes the back end of the row for each file.
#include "foundation/platform/ffmpeg_encoder.h"
#include "foundation/string.h"
#include "media/compressor_back_end.h"

#include <memory>
#include <span>
#include <string>

struct Compressor
{
    enum class BackEnd { bitmaps, utVideo, ffmpeg };

    char code[5];
    const char* meaning;
    BackEnd backEnd;
    FFmpegEncoderChoice encoder; // for BackEnd::ffmpeg

    // Whether each frame is encoded on its own, with nothing carried from
    // one to the next, so that frames can be encoded by separate back ends
    // (FFmpeg's encoders may hold frames back).
    bool framesIndependent() const { return backEnd != BackEnd::ffmpeg; }
};

namespace compressorTable {

// FFmpeg's encoder of the "ulrg" format with the same prediction: the
// reference that our own encoder is measured and checked against.
constexpr FFmpegEncoderChoice ffmpegUtVideo{"utvideo", "gbrp", nullptr, "pred=left"};

// Every row, the default first.
std::span<const Compressor> rows();
// The row of `code`, or null.
const Compressor* find(const String& code);
// Whether this build can make the compressor's frames (FFmpeg may lack an encoder).
bool available(const Compressor& compressor);
// The codes available, each in double quotes, joined by ", ".
std::string availableCodes();
// The compressors of HDR output, 10-bit codecs: FFV1 on planar RGB, H.265
// Main 10 by libx265, ProRes 4444. The same lookups as for the others.
std::span<const Compressor> hdrRows();
const Compressor* findHdr(const String& code);
std::string availableHdrCodes();
// The back end for one file. Throws Exception when it cannot be made.
std::unique_ptr<CompressorBackEnd> makeBackEnd(const Compressor& compressor, const BackEndSetup& setup);

} // namespace compressorTable
