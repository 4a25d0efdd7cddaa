#pragma once
// The versions of the libraries the programs run with, as the loaded
// libraries report them (not the headers the program was built against),
// for the programs' --version text.
#include "foundation/string.h"

// "FFmpeg " + the release, then each library's own version:
// "FFmpeg 6.1.1 (libavformat 60.16.100, libavcodec 60.31.102, ...)".
String ffmpegVersion();
// "FFTW " + the library's version text without its "fftw-" prefix.
String fftwVersion();
