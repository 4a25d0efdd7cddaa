#pragma once
// Small pieces shared by both sides of the media layer: FFmpeg kept quiet so
// that the programs print only their own messages, FFmpeg's text of an error
// code, and the writing side's failures built from it.
#include <string>

namespace ffmpeg {

// Lowers FFmpeg's logging to nothing; called before any other FFmpeg call.
void keepQuiet();

// FFmpeg's own text of an AVERROR code, for example "End of file".
std::string errorText(int code);

// Throws the writer's failure: `what` (such as "File write error"), then
// " : " + context where there is one, then " : " + FFmpeg's text of `code`
// where it is an error. An allocation failure reads as "Out of memory",
// whatever the step.
[[noreturn]] void fail(const std::string& what, const std::string& context, int code = 0);

} // namespace ffmpeg
