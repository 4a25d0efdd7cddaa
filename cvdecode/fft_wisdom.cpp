#include "cvdecode/fft_wisdom.h"

#include "foundation/exception.h"
#include "foundation/platform/fftw.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/stream.h"

FFTWisdom::FFTWisdom(const String& path) : _path(path)
{
    _imported = importFFTWisdom(_path);
}

String FFTWisdom::saveProblem() const
{
    try {
        const ReplacingFile probe(_path);
        return String();
    } catch (const Exception& failure) {
        return failure.message();
    }
}

FFTWisdom::~FFTWisdom()
{
    // A wisdom file that cannot be written costs the next run its planning
    // time, nothing more, so a failure is not reported.
    try {
        const String text = exportFFTWisdomText();
        ReplacingFile file(_path);
        Stream::openWrite(FileSystemObject(file.temporaryPath())).write(text);
        file.commit();
    } catch (...) {
    }
    cleanUpFFTW();
}
