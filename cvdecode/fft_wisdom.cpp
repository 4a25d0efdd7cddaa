#include "cvdecode/fft_wisdom.h"

#include "foundation/platform/fftw.h"


FFTWisdom::FFTWisdom(const String& path) : _path(path)
{
    _imported = importFFTWisdom(_path);
}

FFTWisdom::~FFTWisdom()
{
    // A wisdom file that cannot be written costs the next run its planning
    // time, nothing more, so the result is not examined.
    exportFFTWisdom(_path);
    cleanUpFFTW();
}
