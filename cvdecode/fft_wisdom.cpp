#include "cvdecode/fft_wisdom.h"

#include "foundation/exception.h"
#include "foundation/platform/fftw.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/stream.h"

// A missing file is the first run. The file is read through a stream like
// every other input, so a device or a pipe named as the wisdom fails with
// "Not a regular file: " + path instead of reading without end.
FFTWisdom::FFTWisdom(const String& path) : _path(path)
{
    const FileSystemObject file(_path);
    if (!pathExists(file))
        return;
    const String text = Stream::regularFileContents(file);
    _imported = importFFTWisdom(text);
    // An empty file holds nothing to lose.
    _kept = !_imported && text.length() != 0;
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
    if (!_kept) {
        try {
            const String text = exportFFTWisdomText();
            ReplacingFile file(_path);
            Stream::openWrite(FileSystemObject(file.temporaryPath())).write(text);
            file.commit();
        } catch (...) {}
    }
    cleanUpFFTW();
}
