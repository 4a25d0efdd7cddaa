// Where the picture lands: a still of single white rows and columns on black
// goes through the encoder and a whole decoder run, and in every frame each
// row of the frame's field and each column is found (the centroid of its
// light) where the signal's active area, centred on the output picture,
// puts it. The settings of the table move the tube's kernels, the picture's
// scale and margin and the comb; none of them may move the picture.
#include "cvdecode/decoder_run.h"

#include "foundation/platform/fftw.h"
#include "foundation/platform/media_reader.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using media_fixtures::TemporaryDirectory;

constexpr int pictureWidth = sample_files::pictureWidth;
constexpr int pictureHeight = sample_files::pictureHeight;

// White rows of both fields (odd rows are the first field's) and white
// columns, far enough apart for the widest kernels of the table, and the
// band of rows, between the white rows, over which the columns are measured.
const std::vector<int> whiteRows{101, 150, 351, 400};
const std::vector<int> whiteColumns{130, 383, 640};
constexpr int columnBandFirst = 215;
constexpr int columnBandEnd = 285;

FrameBuffer linesAndColumns()
{
    FrameBuffer frame = frameBuffer(pictureWidth, pictureHeight);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x) {
            bool white = false;
            for (const int r : whiteRows)
                white = white || (y == r && x >= 60 && x < 708);
            for (const int c : whiteColumns)
                white = white || (x == c && y >= columnBandFirst - 25 && y < columnBandEnd + 25);
            for (int ch = 0; ch < 3; ++ch)
                frame.row(y)[3 * x + ch] = white ? 255 : 0;
        }
    return frame;
}

// Linear light of an 8-bit sRGB code, the sum of the three channels.
double light(const sample_files::Rgb& rgb)
{
    double sum = 0;
    for (const int code : rgb) {
        const double a = code / 255.0;
        sum += a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    }
    return sum;
}

struct Case
{
    const char* name;
    std::function<void(RunSettings&)> set;
};

class Geometry : public testing::TestWithParam<Case>
{
protected:
    TemporaryDirectory _directory;
};

// The centroid, in output pixels (pixel i spans i .. i + 1), of the light
// that `at` gives for the pixels within `reach` of `around`, above the
// darkest of them (the decoder's ringing leaves a little light around a
// line), within 0 .. size.
double centroid(double around, double reach, int size, const std::function<double(int)>& at)
{
    const int first = std::max(0, static_cast<int>(std::ceil(around - reach - 0.5)));
    const int end = std::min(size, static_cast<int>(std::floor(around + reach - 0.5)) + 1);
    std::vector<double> light;
    for (int i = first; i < end; ++i)
        light.push_back(at(i));
    if (light.empty())
        return -1;
    const double floor = *std::min_element(light.begin(), light.end());
    double weight = 0;
    double moment = 0;
    for (int i = first; i < end; ++i) {
        const double w = light[static_cast<std::size_t>(i - first)] - floor;
        weight += w;
        moment += w * (i + 0.5);
    }
    return weight > 0 ? moment / weight : -1;
}

TEST_P(Geometry, EveryRowAndColumnLandsAtItsPlaceInBothFields)
{
    const Case& c = GetParam();
    const std::string input = _directory.file("lines.ntsc");
    sample_files::writeFile(input, sample_files::encode(linesAndColumns(), 4));
    RunSettings settings;
    settings.inputNTSC = String(input);
    settings.threads = 1;
    c.set(settings);
    RunOptions options;
    options.plannerFlags = fftwEstimate;
    DecoderRun(settings, FileSystemObject(String(_directory.file("run.config"))), options).run();

    MediaReader avi(String(input + ".avi"));
    ASSERT_EQ(avi.frameCount(), 4);
    const int width = avi.width();
    const int height = avi.height();
    const bool plain = settings.tube == 0;
    // Output pixels per sample and per frame row, and where the output's
    // top-left corner lies in the active area: the output is centred on it.
    const double perSample = plain ? 1.0 : settings.aspectRatio * settings.zoom / 2;
    const double perRow = plain ? 1.0 : settings.zoom / 2;
    const double left = pictureWidth / 2.0 - width / perSample / 2;
    const double top = pictureHeight / 2.0 - height / perRow / 2;
    const auto outputX = [&](double sample) { return (sample + 0.5 - left) * perSample; };
    const auto outputY = [&](double row) { return (row + 0.5 - top) * perRow; };
    // Half a window each way: the beam's reach, well short of the next line.
    const double reachX = 12 * perSample + 2;
    const double reachY = 12 * perRow + 2;

    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const unsigned char* frame = avi.frame(f);
        const auto at = [&](int x, int y) { return light(sample_files::pixel(avi, frame, x, y)); };
        // The file starts with the field of the odd rows; a plain frame
        // holds both fields, except the first, which repeats its lines in
        // the rows of the other field.
        for (const int row : whiteRows) {
            if (plain ? f == 0 : row % 2 != (f % 2 == 0 ? 1 : 0))
                continue;
            const double want = outputY(row);
            const double got = centroid(want, reachY, height, [&](int y) {
                double sum = 0;
                for (int x = static_cast<int>(outputX(300)); x < static_cast<int>(outputX(460)); ++x)
                    sum += at(x, y);
                return sum;
            });
            EXPECT_NEAR(got, want, 0.25) << "row " << row;
        }
        for (const int column : whiteColumns) {
            const double want = outputX(column);
            const double got = centroid(want, reachX, width, [&](int x) {
                double sum = 0;
                for (int y = static_cast<int>(outputY(columnBandFirst)); y < static_cast<int>(outputY(columnBandEnd));
                     ++y)
                    sum += at(x, y);
                return sum;
            });
            EXPECT_NEAR(got, want, 0.25) << "column " << column;
        }
    }
}

template <typename Value> std::function<void(RunSettings&)> with(Value RunSettings::*member, Value value)
{
    return [=](RunSettings& s) { s.*member = value; };
}

INSTANTIATE_TEST_SUITE_P(Settings, Geometry,
                         testing::Values(Case{"Defaults", [](RunSettings&) {}},
                                         Case{"VerticalLobes1", with(&RunSettings::verticalLobes, 1.0)},
                                         Case{"VerticalLobes2", with(&RunSettings::verticalLobes, 2.0)},
                                         Case{"VerticalLobes8", with(&RunSettings::verticalLobes, 8.0)},
                                         Case{"HorizontalLobes1", with(&RunSettings::horizontalLobes, 1.0)},
                                         Case{"HorizontalLobes8", with(&RunSettings::horizontalLobes, 8.0)},
                                         Case{"ScanlineProfile1", with(&RunSettings::scanlineProfile, 1)},
                                         Case{"ScanlineProfile2", with(&RunSettings::scanlineProfile, 2)},
                                         Case{"ScanlineProfile3", with(&RunSettings::scanlineProfile, 3)},
                                         Case{"ScanlineProfile4", with(&RunSettings::scanlineProfile, 4)},
                                         Case{"ScanlineProfile5", with(&RunSettings::scanlineProfile, 5)},
                                         Case{"HorizontalProfile2", with(&RunSettings::horizontalProfile, 2)},
                                         Case{"HorizontalProfile3", with(&RunSettings::horizontalProfile, 3)},
                                         Case{"HorizontalProfile5", with(&RunSettings::horizontalProfile, 5)},
                                         Case{"ScanlineWidth1", with(&RunSettings::scanlineWidth, 1.0)},
                                         Case{"ScanlineWidth2", with(&RunSettings::scanlineWidth, 2.0)},
                                         Case{"Overscan0", with(&RunSettings::overscan, 0.0)},
                                         Case{"Overscan005", with(&RunSettings::overscan, 0.05)},
                                         Case{"Overscan015", with(&RunSettings::overscan, 0.15)},
                                         Case{"Overscan025", with(&RunSettings::overscan, 0.25)},
                                         Case{"Zoom1", with(&RunSettings::zoom, 1.0)},
                                         Case{"Zoom3", with(&RunSettings::zoom, 3.0)},
                                         Case{"AspectRatio1", with(&RunSettings::aspectRatio, 1.0)},
                                         Case{"AspectRatio15", with(&RunSettings::aspectRatio, 1.5)},
                                         Case{"TwoLineComb",
                                              [](RunSettings& s) {
                                                  s.combFilter = 1;
                                                  s.contrast = 50;
                                              }},
                                         Case{"ThreeLineComb",
                                              [](RunSettings& s) {
                                                  s.combFilter = 2;
                                                  s.contrast = 25;
                                              }},
                                         // The neutral tube that measurements use, and everything at once.
                                         Case{"NeutralTube",
                                              [](RunSettings& s) {
                                                  s.aspectRatio = 1;
                                                  s.scanlineProfile = 0;
                                                  s.scanlineWidth = 1;
                                                  s.horizontalProfile = 0;
                                                  s.scanlineBleeding = 0;
                                                  s.horizontalBleeding = 0;
                                                  s.subPixelSeparation = 0;
                                              }},
                                         Case{"AllAtOnce",
                                              [](RunSettings& s) {
                                                  s.verticalLobes = 8;
                                                  s.horizontalLobes = 2;
                                                  s.scanlineProfile = 3;
                                                  s.horizontalProfile = 1;
                                                  s.scanlineWidth = 0.8;
                                                  s.overscan = 0.15;
                                                  s.zoom = 3;
                                                  s.aspectRatio = 1.2;
                                                  s.combFilter = 2;
                                                  s.contrast = 25;
                                              }},
                                         Case{"NoTube", with(&RunSettings::tube, 0)},
                                         Case{"NoTubeTwoLineComb",
                                              [](RunSettings& s) {
                                                  s.tube = 0;
                                                  s.combFilter = 1;
                                                  s.contrast = 50;
                                              }},
                                         Case{"NoTubeThreeLineComb",
                                              [](RunSettings& s) {
                                                  s.tube = 0;
                                                  s.combFilter = 2;
                                                  s.contrast = 25;
                                              }}),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
