#include "decoder/fft_wisdom.h"

#include "foundation/platform/fftw.h"


FFTWisdom::FFTWisdom(const String& path) : path_(path)
{
    imported_ = importFFTWisdom(path_);
}

FFTWisdom::~FFTWisdom()
{
    // A wisdom file that cannot be written costs the next run its planning
    // time, nothing more, so the result is not examined.
    exportFFTWisdom(path_);
    cleanUpFFTW();
}
