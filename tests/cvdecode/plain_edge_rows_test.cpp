// A flat colour decodes flat on every row of a plain decode, the rows beside
// the half lines at the top and the bottom of the picture included: there a
// line comb would comb a picture line against a line that is partly
// blanking.
#include "cvdecode/decoder_run.h"

#include "foundation/platform/fftw.h"
#include "foundation/platform/media_reader.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using media_fixtures::TemporaryDirectory;

FrameBuffer flatFrame(const sample_files::Rgb& colour)
{
    FrameBuffer frame = frameBuffer(sample_files::pictureWidth, sample_files::pictureHeight);
    for (int y = 0; y < sample_files::pictureHeight; ++y)
        for (int x = 0; x < sample_files::pictureWidth; ++x)
            for (int c = 0; c < 3; ++c)
                frame.row(y)[3 * x + c] = static_cast<unsigned char>(colour[static_cast<std::size_t>(c)]);
    return frame;
}

} // namespace

TEST(PlainDecode, FlatColoursAreFlatOnEveryRowInEveryCombMode)
{
    TemporaryDirectory directory;
    struct Comb
    {
        int mode;
        double contrast;
    };
    const Comb combs[] = {{1, 50}, {2, 25}, {3, 25}};
    const sample_files::Rgb colours[] = {{189, 189, 189}, {191, 0, 0}, {0, 0, 191}};
    for (const sample_files::Rgb& colour : colours) {
        const std::string input = directory.file("flat.ntsc");
        sample_files::writeFile(input, sample_files::encode(flatFrame(colour), 8));
        for (const Comb& comb : combs) {
            RunSettings settings;
            settings.inputNTSC = String(input);
            settings.threads = 1;
            settings.tube = 0;
            settings.combFilter = comb.mode;
            settings.contrast = comb.contrast;
            RunOptions options;
            options.plannerFlags = fftwEstimate;
            DecoderRun(settings, FileSystemObject(String(directory.file("run.config"))), options).run();
            MediaReader avi(String(input + ".avi"));
            ASSERT_EQ(avi.frameCount(), 8);
            // Rows 0 and 485 are the half lines themselves; the columns
            // leave out the ringing of the picture's edges against blanking.
            const unsigned char* frame = avi.frame(5);
            for (int y = 1; y < sample_files::pictureHeight - 1; ++y)
                for (int c = 0; c < 3; ++c) {
                    double sum = 0, squares = 0;
                    int count = 0;
                    for (int x = 32; x < sample_files::pictureWidth - 32; ++x) {
                        const double value = sample_files::pixel(avi, frame, x, y)[static_cast<std::size_t>(c)];
                        sum += value;
                        squares += value * value;
                        ++count;
                    }
                    const double mean = sum / count;
                    ASSERT_LT(std::sqrt(std::max(0.0, squares / count - mean * mean)), 0.5)
                        << "colour " << colour[0] << "," << colour[1] << "," << colour[2] << " combFilter " << comb.mode
                        << " row " << y << " channel " << c;
                }
        }
    }
}
