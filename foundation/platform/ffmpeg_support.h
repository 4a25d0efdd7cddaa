#pragma once
// Small pieces shared by both sides of the media layer: FFmpeg kept quiet so
// that the programs print only their own messages, and FFmpeg's text of an
// error code.
#include <string>

namespace ffmpeg {

// Lowers FFmpeg's logging to nothing; called before any other FFmpeg call.
void keepQuiet();

// FFmpeg's own text of an AVERROR code, for example "End of file".
std::string errorText(int code);

} // namespace ffmpeg
