#pragma once
// The FFT planner's wisdom for one run. Creating it imports the wisdom file
// (a missing file, or one that holds no wisdom, only means planning from
// scratch; one that is not a regular file or cannot be read fails); its end
// exports the accumulated wisdom to the same file, unless the file holds
// something else than wisdom: a file named by mistake is never replaced and releases FFTW's
// internal state, also while an exception passes. The run creates it before
// any plan and destroys it after the last plan is gone. The file is written
// under a temporary name and renamed into place, so that runs sharing it
// never read it half written.
#include "foundation/string.h"

class FFTWisdom
{
public:
    explicit FFTWisdom(const String& path);
    ~FFTWisdom();
    FFTWisdom(const FFTWisdom&) = delete;
    FFTWisdom& operator=(const FFTWisdom&) = delete;

    // Whether the file's wisdom was read.
    bool imported() const { return _imported; }
    // Whether the file holds something other than wisdom, which is then
    // kept as it is: the run's plans are not saved over it.
    bool kept() const { return _kept; }
    const String& path() const { return _path; }
    // Why the wisdom could not be saved at the end (the message of creating
    // the file), or empty when it can.
    String saveProblem() const;

private:
    String _path;
    bool _imported = false;
    bool _kept = false;
};
