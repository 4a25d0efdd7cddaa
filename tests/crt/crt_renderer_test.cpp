/*
 * Exercises a renderer that resamples light levels through a horizontal and a vertical pass into
 * an output picture. Most tests follow one order: settings and offset first, then prepare, which
 * fits the passes and the input image to them, then filling the input, then render. Expected
 * results come from arithmetic on sample positions, from a second renderer set up afresh, or from
 * a reference render, and many comparisons are exact. Output row y sits at input row y / scaleY +
 * offsetY, and image indices are input positions less the window's r0 and c0.
 */
#include "crt/crt_renderer.h"

#include "crt/beam_kernel.h"
#include "crt/picture_composer.h"
#include "crt/pq_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

// Draws one level per float in row order, so two inputs of equal size and seed get identical
// contents. A different width would shift the sequence from the second row on. Call it after
// prepare, since the image's size follows from the settings.
void fillInput(CRTRenderer& renderer, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    FloatImage& input = renderer.inputImage();
    for (int r = 0; r < input.rows(); ++r) {
        for (int f = 0; f < 3 * input.width(); ++f)
            input.row(r)[f] = level(random);
    }
}

void fillUniform(FloatImage& image, float value)
{
    for (int r = 0; r < image.rows(); ++r) {
        for (int f = 0; f < 3 * image.width(); ++f)
            image.row(r)[f] = value;
    }
}

// Gathers 3 floats per pixel, row by row, and leaves out whatever padding follows a row, so two
// pictures compare equal on their visible content alone.
std::vector<float> pixels(const FloatImage& image)
{
    std::vector<float> values;
    for (int r = 0; r < image.rows(); ++r)
        values.insert(values.end(), image.row(r), image.row(r) + 3 * image.width());
    return values;
}

// Copies the weights into a vector so that one comparison covers their number as well as their
// values.
std::vector<float> weights(const PassTaps& taps) { return {taps.weights.begin(), taps.weights.end()}; }

// The four-iterator form of equal returns false when the lengths differ, so a tap list that is a
// prefix of the other does not pass. Weights must match exactly, with no tolerance.
bool sameTaps(const PassTaps& a, const PassTaps& b)
{
    return a.first == b.first && std::equal(a.weights.begin(), a.weights.end(), b.weights.begin(), b.weights.end());
}

// Changes members of the renderer's record, as a driver would hand over a
// record that differs in them.
template <typename T> void change(CRTRenderer& renderer, T CRTRenderer::Settings::*member, T value)
{
    // Goes through a full copy of the record, so the other members keep their current values. T is
    // deduced from both the member and the value, so the two types must agree exactly: a float
    // member needs 0.5f, not 0.5.
    CRTRenderer::Settings settings = renderer.settings();
    settings.*member = value;
    renderer.setSettings(settings);
}

// Hands over the record twice, so the renderer briefly holds the new scaleX with the old scaleY.
// No prepare runs between the two, so that mixed state is not built.
void changeScale(CRTRenderer& renderer, float sx, float sy)
{
    change(renderer, &CRTRenderer::Settings::scaleX, sx);
    change(renderer, &CRTRenderer::Settings::scaleY, sy);
}

void changeOutputSize(CRTRenderer& renderer, int width, int height)
{
    change(renderer, &CRTRenderer::Settings::outputWidth, width);
    change(renderer, &CRTRenderer::Settings::outputHeight, height);
}

// Turns both bleeding stages off, so that output values follow from the taps alone and can be
// predicted from the input.
CRTRenderer withoutBleeding()
{
    CRTRenderer renderer;
    change(renderer, &CRTRenderer::Settings::horizontalBleeding, 0);
    change(renderer, &CRTRenderer::Settings::scanlineBleeding, 0);
    return renderer;
}

// Row 0 sits at input row 0.25. With a reach of 4 its taps run from ceil(-3.75) = -3 to
// floor(4.25) = 4, eight rows. The last row, 479, sits at 239.75 and reaches floor(243.75) = 243,
// so the exclusive end r1 is 244.
TEST(CRTRenderer, DefaultsReachThreeScanlinesAboveTheField)
{
    CRTRenderer renderer;
    renderer.prepare();
    // The values match the defaults: profile 0, scale 2, scanline width 0.5 and 4 lobes. The
    // window figures below depend on this reach, so a changed default shows here first.
    EXPECT_EQ(BeamKernel::supportRadius(0, 2.0f, 0.5f, 4.0f), 4.0f);
    const PassTaps row0 = renderer.verticalPass().taps(0);
    EXPECT_EQ(row0.first, -3);
    EXPECT_EQ(row0.weights.size(), 8u); // input rows -3 to 4
    const CRTRenderer::InputWindow window = renderer.inputWindow();
    EXPECT_EQ(window.r0, -3);
    EXPECT_EQ(window.r1, 244);
    EXPECT_EQ(window.c0, -37);
    EXPECT_EQ(window.c1, 741);
    EXPECT_EQ(renderer.inputImage().width(), window.c1 - window.c0);
    EXPECT_EQ(renderer.inputImage().rows(), window.r1 - window.r0);
    EXPECT_EQ(renderer.outputImage().width(), 640);
    EXPECT_EQ(renderer.outputImage().rows(), 480);
    EXPECT_EQ(renderer.outputImage().stride() % 16, 0);
}

// A profile and width pair for which the light of neighbouring output rows has to average out to
// the field's level.
struct BeamCase
{
    int profile;
    float width;
};

// With y0 = 0.1 the output rows alternate between 0.1 and 0.6 scanlines
// from the nearest scanline.
TEST(CRTRenderer, UniformFieldKeepsItsBrightnessOverEachScanline)
{
    for (const BeamCase beam : {BeamCase{0, 0.25f}, BeamCase{0, 0.5f}, BeamCase{0, 2.0f}, BeamCase{1, 0.5f},
                                BeamCase{3, 0.5f}, BeamCase{3, 2.0f}}) {
        CRTRenderer renderer = withoutBleeding();
        change(renderer, &CRTRenderer::Settings::scanlineProfile, beam.profile);
        change(renderer, &CRTRenderer::Settings::scanlineWidth, beam.width);
        // Passes the current horizontal offset back, so that just the vertical phase changes.
        renderer.setOffset(renderer.settings().offsetX, 0.1f);
        renderer.prepare();
        fillUniform(renderer.inputImage(), 0.5f);
        renderer.render();
        const FloatImage& output = renderer.outputImage();
        // At scale 2 rows y and y + 1 lie half a scanline apart, for example at 0.1 and 0.6, and
        // together sample one scanline period. Either row alone may be brighter or darker than
        // 0.5; their mean may not.
        for (int y = 0; y + 1 < output.rows(); y += 2) {
            // The first, an inner and the last float of a row of 3 * 640 = 1920 values, so both
            // picture edges are covered.
            for (int f : {0, 100, 1919})
                ASSERT_NEAR((output.row(y)[f] + output.row(y + 1)[f]) / 2.0f, 0.5f, 1e-4f)
                    << "profile " << beam.profile << " width " << beam.width << " row " << y;
        }
    }
}

TEST(CRTRenderer, NarrowScanlinesDarkenTheRowsBetweenThem)
{
    // Returns the red value of pixel 10 in rows 200 and 201, which sit at input rows 100.1 and
    // 100.6: one almost on a scanline, the other near the middle of a gap. Both are far from the
    // top and bottom of the field.
    const auto nearAndBetween = [](float width) {
        CRTRenderer renderer = withoutBleeding();
        change(renderer, &CRTRenderer::Settings::scanlineWidth, width);
        renderer.setOffset(renderer.settings().offsetX, 0.1f);
        renderer.prepare();
        fillUniform(renderer.inputImage(), 0.5f);
        renderer.render();
        return std::pair{renderer.outputImage().row(200)[30], renderer.outputImage().row(201)[30]};
    };
    const auto [narrowNear, narrowBetween] = nearAndBetween(0.25f);
    EXPECT_LT(narrowBetween, 0.5f * narrowNear);
    const auto [wideNear, wideBetween] = nearAndBetween(2.0f);
    EXPECT_NEAR(wideNear, wideBetween, 0.05f);
}

// Row 0 sits at 0.25, and a reach of 0.05 gives taps from ceil(0.2) = 1 to floor(0.3) = 0, an
// empty range. The pass still has to supply one tap, with weight zero, so a row is never without
// taps.
TEST(CRTRenderer, RowWithoutLightGetsOneTapOfWeightZero)
{
    CRTRenderer renderer = withoutBleeding();
    change(renderer, &CRTRenderer::Settings::scanlineProfile, 2); // an ellipse that reaches 0.05 rows
    change(renderer, &CRTRenderer::Settings::scanlineWidth, 0.1f);
    renderer.prepare();
    const PassTaps row0 = renderer.verticalPass().taps(0);
    EXPECT_EQ(row0.first, 0); // floor(0.05 + 0.25), the last row considered
    EXPECT_EQ(weights(row0), std::vector<float>{0.0f});
    fillUniform(renderer.inputImage(), 0.5f);
    renderer.render();
    // Output rows sit at fractions 0.25 and 0.75, each a quarter of a row from the nearest
    // scanline and so beyond the reach of 0.05. That makes the whole picture black, not just row
    // 0.
    for (float value : pixels(renderer.outputImage()))
        ASSERT_EQ(value, 0.0f);
}

// The unit sum keeps a flat field's brightness, and non-zero end weights mean the lists carry no
// useless taps. The window is then the tight union of all lists: c0 is the smallest first tap and
// c1 one past the largest last tap.
TEST(CRTRenderer, HorizontalTapsAddUpToOneAndSpanTheWindow)
{
    CRTRenderer renderer;
    change(renderer, &CRTRenderer::Settings::horizontalProfile, 1);
    change(renderer, &CRTRenderer::Settings::horizontalRollOff, 0.2f);
    renderer.prepare();
    const HorizontalPass& pass = renderer.horizontalPass();
    // Start from the opposite extremes so that the first tap list replaces both values.
    int first = std::numeric_limits<int>::max();
    int end = std::numeric_limits<int>::min();
    for (int x = 0; x < pass.outputWidth(); ++x) {
        for (int c = 0; c < 3; ++c) {
            const PassTaps taps = pass.taps(x, c);
            float sum = 0.0f;
            for (float w : taps.weights)
                sum += w;
            ASSERT_NEAR(sum, 1.0f, 1e-5f) << x << " " << c;
            ASSERT_NE(taps.weights.front(), 0.0f);
            ASSERT_NE(taps.weights.back(), 0.0f);
            first = std::min(first, taps.first);
            end = std::max(end, taps.first + static_cast<int>(taps.weights.size()));
        }
    }
    EXPECT_EQ(renderer.inputWindow().c0, first);
    EXPECT_EQ(renderer.inputWindow().c1, end);
}

// Each output pixel has a tap list per channel. At separation 1 red and blue sample to either side
// of green, so both lists must differ from green's in each column, which makes 2 * outputWidth
// differences; at 0 there must be none.
TEST(CRTRenderer, SubPixelSeparationZeroGivesTheChannelsTheSameTaps)
{
    for (float separation : {0.0f, 1.0f}) {
        CRTRenderer renderer;
        change(renderer, &CRTRenderer::Settings::subPixelSeparation, separation);
        renderer.prepare();
        const HorizontalPass& pass = renderer.horizontalPass();
        int differing = 0;
        for (int x = 0; x < pass.outputWidth(); ++x) {
            const PassTaps green = pass.taps(x, 1);
            for (int c : {0, 2}) {
                if (!sameTaps(pass.taps(x, c), green))
                    ++differing;
            }
        }
        if (separation == 0.0f)
            EXPECT_EQ(differing, 0);
        else
            EXPECT_EQ(differing, 2 * pass.outputWidth());
    }
}

// Profile 5 with a scale and offsets that put no output sample halfway
// between two inputs.
TEST(CRTRenderer, ProfileFivePicksTheNearestSample)
{
    // Bleeding is off because the test expects output values to be exact copies of input values,
    // which any spreading of light would alter.
    CRTRenderer renderer = withoutBleeding();
    change(renderer, &CRTRenderer::Settings::horizontalProfile, 5);
    change(renderer, &CRTRenderer::Settings::scanlineProfile, 5);
    changeScale(renderer, 0.75f, 2.0f);
    renderer.setOffset(0.1f, 0.25f);
    changeOutputSize(renderer, 120, 50);
    renderer.prepare();
    fillInput(renderer, 5);
    renderer.render();
    const CRTRenderer::InputWindow window = renderer.inputWindow();
    // Red and blue are sampled a third of an output pixel left and right of green.
    const float offsets[3] = {-1.0f / 3.0f, 0.0f, 1.0f / 3.0f};
    for (int y = 0; y < 50; ++y) {
        // Rounds the row's input position to the nearest row. For y = 1 the position is 0.5 + 0.25
        // = 0.75, and floor(1.25) picks row 1.
        const int row = static_cast<int>(std::floor(static_cast<float>(y) / 2.0f + 0.25f + 0.5f));
        for (int x = 0; x < 120; ++x) {
            for (int c = 0; c < 3; ++c) {
                // The channel shift is in output pixels, so it is added before dividing by the
                // scale. For x = 1 and blue, 1.3333 / 0.75 + 0.1 = 1.878, which rounds to column
                // 2.
                const float u = (static_cast<float>(x) + offsets[c]) / 0.75f + 0.1f;
                const int column = static_cast<int>(std::floor(u + 0.5f));
                ASSERT_EQ(renderer.outputImage().row(y)[3 * x + c],
                          renderer.inputImage().row(row - window.r0)[3 * (column - window.c0) + c])
                    << x << ", " << y << ", channel " << c;
            }
        }
    }
}

// A named way to configure a renderer; the name appears in the failure message to tell which case
// broke.
struct PassCase
{
    const char* name;
    std::function<void(CRTRenderer&)> configure;
};

// prepare returns whether it rebuilt anything, and callers rely on that to know when to share
// images again. Setting an offset equal to the current one, here the default 0.25, must not count
// as a change.
TEST(CRTRenderer, PrepareRebuildsOnlyAfterAChange)
{
    CRTRenderer renderer;
    EXPECT_TRUE(renderer.isDirty());
    EXPECT_TRUE(renderer.prepare());
    EXPECT_FALSE(renderer.prepare());
    const float x0 = renderer.settings().offsetX;
    renderer.setOffset(x0, 0.25f);
    EXPECT_FALSE(renderer.isDirty());
    renderer.setOffset(x0, 0.75f);
    EXPECT_TRUE(renderer.isDirty());
    EXPECT_TRUE(renderer.prepare());
    EXPECT_FALSE(renderer.prepare());
}

// At 200 by 100 the last output row moves from 49.75 to 50.25, so with a reach of 4 its last input
// row goes from 53 to 54. A window kept from the old offset would be one row short, which is why
// r1 is compared along with the taps.
TEST(CRTRenderer, NewVerticalOffsetRebuildsBothPassesAsIfNew)
{
    CRTRenderer reused;
    changeOutputSize(reused, 200, 100);
    reused.prepare();
    reused.setOffset(reused.settings().offsetX, 0.75f);
    reused.prepare();
    CRTRenderer fresh;
    changeOutputSize(fresh, 200, 100);
    fresh.setOffset(fresh.settings().offsetX, 0.75f);
    fresh.prepare();

    EXPECT_EQ(reused.inputWindow().r0, fresh.inputWindow().r0);
    EXPECT_EQ(reused.inputWindow().r1, fresh.inputWindow().r1);
    EXPECT_EQ(reused.inputWindow().c0, fresh.inputWindow().c0);
    EXPECT_EQ(reused.inputWindow().c1, fresh.inputWindow().c1);
    for (int y = 0; y < 100; ++y) {
        EXPECT_TRUE(sameTaps(reused.verticalPass().taps(y), fresh.verticalPass().taps(y))) << y;
    }
    fillInput(reused, 9);
    fillInput(fresh, 9);
    reused.render();
    fresh.render();
    EXPECT_EQ(pixels(reused.outputImage()), pixels(fresh.outputImage()));
}

// The horizontal pass is kept over a change of the vertical offset; a change
// of anything it is built from builds it again.
TEST(CRTRenderer, KeptHorizontalPassFollowsEveryHorizontalSetting)
{
    const std::vector<std::pair<const char*, std::function<void(CRTRenderer&)>>> setters = {
        {"vertical offset only", [](CRTRenderer& r) { r.setOffset(r.settings().offsetX, 0.75f); }},
        {"horizontal offset", [](CRTRenderer& r) { r.setOffset(-20.5f, r.settings().offsetY); }},
        {"horizontal profile", [](CRTRenderer& r) { change(r, &CRTRenderer::Settings::horizontalProfile, 1); }},
        {"horizontal roll-off", [](CRTRenderer& r) { change(r, &CRTRenderer::Settings::horizontalRollOff, 0.1f); }},
        {"horizontal lobes", [](CRTRenderer& r) { change(r, &CRTRenderer::Settings::horizontalLobes, 2.0f); }},
        {"sub-pixel separation", [](CRTRenderer& r) { change(r, &CRTRenderer::Settings::subPixelSeparation, 0.0f); }},
        {"horizontal scale", [](CRTRenderer& r) { changeScale(r, 1.0f, r.settings().scaleY); }},
        {"output width", [](CRTRenderer& r) { changeOutputSize(r, 320, r.settings().outputHeight); }},
    };
    // Each setter runs on a renderer that has already built its passes and on one that has not. If
    // a setting were left out of the check for keeping the horizontal pass, the first would still
    // hold the old taps or window.
    for (const auto& [name, set] : setters) {
        CRTRenderer reused;
        changeOutputSize(reused, 200, 100);
        reused.prepare();
        set(reused);
        reused.prepare();
        CRTRenderer fresh;
        changeOutputSize(fresh, 200, 100);
        set(fresh);
        fresh.prepare();
        EXPECT_EQ(reused.inputWindow().c0, fresh.inputWindow().c0) << name;
        EXPECT_EQ(reused.inputWindow().c1, fresh.inputWindow().c1) << name;
        // Asserted because the loop below reads both passes up to the same width.
        ASSERT_EQ(reused.horizontalPass().outputWidth(), fresh.horizontalPass().outputWidth()) << name;
        for (int x = 0; x < fresh.horizontalPass().outputWidth(); ++x) {
            for (int c = 0; c < 3; ++c) {
                EXPECT_TRUE(sameTaps(reused.horizontalPass().taps(x, c), fresh.horizontalPass().taps(x, c)))
                    << name << " x " << x << " channel " << c;
            }
        }
    }
}

// Two renderers of different phases sharing their images, used in turn
// with every input row written, render what two of their own would.
TEST(CRTRenderer, RenderersSharingImagesRenderAsSeparateOnes)
{
    const auto make = [](float offsetY) {
        CRTRenderer renderer;
        changeOutputSize(renderer, 200, 100);
        renderer.setOffset(renderer.settings().offsetX, offsetY);
        return renderer;
    };
    std::array<CRTRenderer, 2> shared = {make(0.25f), make(0.75f)};
    shared[0].prepare();
    // shared[0] is prepared first, so that it has images to hand over.
    shared[1].shareWith(shared[0]);
    std::array<CRTRenderer, 2> own = {make(0.25f), make(0.75f)};
    for (unsigned field = 0; field < 4; ++field) {
        CRTRenderer& a = shared[field % 2];
        CRTRenderer& b = own[field % 2];
        // A rebuild may leave the renderer with other images than its partner has, so the sharing
        // is renewed whenever prepare reports one.
        if (a.prepare())
            shared[1 - field % 2].shareWith(a);
        b.prepare();
        // Writes the complete input, because the shared image still holds the previous field,
        // which belongs to the other phase.
        fillInput(a, field);
        fillInput(b, field);
        a.render();
        b.render();
        EXPECT_EQ(pixels(a.outputImage()), pixels(b.outputImage())) << field;
    }
    // Equal pictures alone would also result from separate images; the common buffer address shows
    // that the sharing lasted through all four fields.
    EXPECT_EQ(shared[0].inputImage().buffer().data(), shared[1].inputImage().buffer().data());
}

// With false a setter writes the default again, with true a different value. The table therefore
// also pins these defaults, and changing one means changing its entry here.
TEST(CRTRenderer, EveryMemberOfTheRecordMarksDirtyOnlyOnAChange)
{
    const std::vector<std::pair<const char*, std::function<void(CRTRenderer&, bool)>>> setters = {
        {"scanline profile",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::scanlineProfile, changed ? 3 : 0); }},
        {"horizontal profile",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::horizontalProfile, changed ? 1 : 0); }},
        {"scanline width",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::scanlineWidth, changed ? 0.6f : 0.5f); }},
        {"scanline bleeding",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::scanlineBleeding, changed ? 1 : 2); }},
        {"horizontal bleeding",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::horizontalBleeding, changed ? 0 : 2); }},
        {"horizontal roll-off",
         [](CRTRenderer& r, bool changed) {
             change(r, &CRTRenderer::Settings::horizontalRollOff, changed ? 0.1f : 0.0f);
         }},
        {"vertical roll-off",
         [](CRTRenderer& r, bool changed) {
             change(r, &CRTRenderer::Settings::verticalRollOff, changed ? 0.1f : 0.0f);
         }},
        {"horizontal lobes",
         [](CRTRenderer& r, bool changed) {
             change(r, &CRTRenderer::Settings::horizontalLobes, changed ? 3.0f : 4.0f);
         }},
        {"vertical lobes",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::verticalLobes, changed ? 3.0f : 4.0f); }},
        {"sub-pixel separation",
         [](CRTRenderer& r, bool changed) {
             change(r, &CRTRenderer::Settings::subPixelSeparation, changed ? 0.0f : 1.0f);
         }},
        {"mask", [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::mask, changed ? 2 : 0); }},
        {"mask size",
         [](CRTRenderer& r, bool changed) { change(r, &CRTRenderer::Settings::maskSize, changed ? 0.5f : 0.0f); }},
        {"scale", [](CRTRenderer& r, bool changed) { changeScale(r, r.settings().scaleX, changed ? 1.0f : 2.0f); }},
        {"output size", [](CRTRenderer& r, bool changed) { changeOutputSize(r, changed ? 320 : 640, 480); }},
    };
    for (const auto& [name, set] : setters) {
        CRTRenderer renderer;
        renderer.prepare();
        set(renderer, false);
        EXPECT_FALSE(renderer.isDirty()) << name;
        set(renderer, true);
        EXPECT_TRUE(renderer.isDirty()) << name;
        EXPECT_TRUE(renderer.prepare()) << name;
    }
}

// A mask size means nothing without a mask.
TEST(CRTRenderer, MaskSizeAloneChangesNothingInThePicture)
{
    // A lone mask size still marks the record dirty and makes prepare rebuild, but the picture
    // must stay identical to the last bit. The input is filled again from the same seed, so any
    // difference comes from the setting.
    CRTRenderer renderer;
    renderer.prepare();
    fillInput(renderer, 11);
    renderer.render();
    const std::vector<float> before = pixels(renderer.outputImage());
    change(renderer, &CRTRenderer::Settings::maskSize, 3.37f);
    EXPECT_EQ(renderer.settings().maskSize, 3.37f);
    EXPECT_TRUE(renderer.prepare());
    fillInput(renderer, 11);
    renderer.render();
    EXPECT_EQ(pixels(renderer.outputImage()), before);
}

// Random light levels overshoot through the kernels' negative lobes; the
// default two-sided bleeding brings every value back within 0..1, and
// mode 0 leaves the overshoot in place.
TEST(CRTRenderer, BleedingModesDecideWhetherOverloadsStay)
{
    struct Modes
    {
        int horizontal;
        int scanline;
        bool withinRange;
    };
    // The scanline stage decides the outcome: modes 0 and 2 end within range, while 2 and 0 do
    // not, since overshoot from the vertical pass is then left in place.
    for (const Modes modes :
         {Modes{2, 2, true}, Modes{1, 1, true}, Modes{0, 2, true}, Modes{2, 0, false}, Modes{0, 0, false}}) {
        CRTRenderer renderer;
        change(renderer, &CRTRenderer::Settings::horizontalBleeding, modes.horizontal);
        change(renderer, &CRTRenderer::Settings::scanlineBleeding, modes.scanline);
        renderer.prepare();
        fillInput(renderer, 13);
        renderer.render();
        // Counts values outside 0..1; the conditional applies to the whole comparison, so each
        // value adds 0 or 1. The picture has 640 * 480 * 3 = 921600 values, so the limit of 1000
        // asks for clearly more than a few strays.
        int outside = 0;
        for (float value : pixels(renderer.outputImage()))
            outside += value < 0.0f || value > 1.0f ? 1 : 0;
        if (modes.withinRange)
            EXPECT_EQ(outside, 0) << modes.horizontal << " " << modes.scanline;
        else
            EXPECT_GT(outside, 1000) << modes.horizontal << " " << modes.scanline;
    }
}

// Settings no picture can come from leave the output black instead of
// reaching outside the images.
TEST(CRTRenderer, UnusableGeometryGivesABlackPicture)
{
    // Being constexpr and passed by value, it can be used in the lambda below without a capture.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    const PassCase cases[] = {
        {"zero scale", [](CRTRenderer& r) { changeScale(r, 0.0f, 0.0f); }},
        {"offset not a number", [](CRTRenderer& r) { r.setOffset(nan, nan); }},
        {"negative lobes",
         [](CRTRenderer& r) {
             change(r, &CRTRenderer::Settings::horizontalLobes, -1.0f);
             change(r, &CRTRenderer::Settings::verticalLobes, -1.0f);
         }},
        {"far offset", [](CRTRenderer& r) { r.setOffset(1e30f, -1e30f); }},
    };
    for (const PassCase& c : cases) {
        CRTRenderer renderer;
        changeOutputSize(renderer, 40, 30);
        c.configure(renderer);
        renderer.prepare();
        fillInput(renderer, 17);
        renderer.render();
        // The picture keeps its configured size. Without this check, an output with no rows would
        // pass the loop below without comparing anything.
        ASSERT_EQ(renderer.outputImage().rows(), 30) << c.name;
        for (float value : pixels(renderer.outputImage()))
            ASSERT_EQ(value, 0.0f) << c.name;
    }
    // Rendered without a prepare of its own and with no pixels at all; the call has to return and
    // leave an empty picture.
    CRTRenderer empty;
    changeOutputSize(empty, 0, 0);
    empty.render();
    EXPECT_EQ(empty.outputImage().rows(), 0);
}

} // namespace

namespace {

// The strips a render reports cover every row once, left to right, and
// each is final when reported: what a caller takes then is the finished
// picture, bleeding and mask included, whether the strips are made in the
// output image or pass through an image of one strip.
TEST(CRTRenderer, ReportsEachStripOfColumnsOnceItIsFinal)
{
    CRTRenderer renderer;
    changeOutputSize(renderer, 200, 60);
    // Mask and size go in as one record, so the renderer sees a single change.
    CRTRenderer::Settings masked = renderer.settings();
    masked.mask = 3;
    masked.maskSize = 3.37f;
    renderer.setSettings(masked);
    renderer.prepare();
    fillInput(renderer, 5);
    // Float 11 is the blue value of image column 3; 3.0 lies well above the 0..1 range of the
    // random levels.
    for (int r = 0; r < renderer.inputImage().rows(); r += 7)
        renderer.inputImage().row(r)[11] = 3.0f; // overloads to bleed
    renderer.render();
    const FloatImage& output = renderer.outputImage();
    const std::vector<float> whole = pixels(output);
    for (const CRTRenderer::Strips strips : {CRTRenderer::Strips::inPicture, CRTRenderer::Strips::passing}) {
        // Starts at -1, a value outside the picture's range, so a stretch that no strip delivers
        // stands out in the comparison with the reference.
        std::vector<float> taken(static_cast<std::size_t>(output.rowFloats() * output.rows()), -1.0f);
        std::ptrdiff_t covered = 0;
        // The same filled input serves the reference render and both strip modes, so a render must
        // leave it as it was.
        renderer.render(
            [&](FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end) {
                // Each strip has to start where the last one ended, which rules out gaps and
                // overlaps alike. first and end count floats from the start of a picture row, in
                // both modes, so the callback reads and stores at the same offset.
                EXPECT_EQ(first, covered);
                EXPECT_LT(first, end);
                EXPECT_EQ(picture.rows(), output.rows());
                covered = end;
                for (int y = 0; y < output.rows(); ++y)
                    std::copy(picture.row(y) + first, picture.row(y) + end,
                              taken.begin() + y * output.rowFloats() + first);
            },
            strips);
        EXPECT_EQ(covered, output.rowFloats());
        // The strips run over the full rowFloats, which can exceed 3 * width, so the padding is
        // cut off before comparing with the reference.
        std::vector<float> takenPixels;
        for (int y = 0; y < output.rows(); ++y)
            takenPixels.insert(takenPixels.end(), taken.begin() + y * output.rowFloats(),
                               taken.begin() + y * output.rowFloats() + 3 * output.width());
        EXPECT_EQ(takenPixels, whole) << (strips == CRTRenderer::Strips::passing ? "passing" : "in the picture");
    }
}

} // namespace

namespace {

// Rows reported ready while the field is filled are resampled early and
// the render goes on from there: any pattern of reports, over two fields
// in a row, gives the picture of filling everything and rendering.
TEST(CRTRenderer, RowsReadyEarlyRenderAsTheWholeField)
{
    const auto configured = [] {
        CRTRenderer renderer;
        changeOutputSize(renderer, 150, 70);
        renderer.prepare();
        return renderer;
    };
    // One renderer serves all cases and both seeds, so progress left over from an earlier field
    // would show up against the fresh renderer made for each comparison.
    CRTRenderer early = configured();
    const int rows = early.inputImage().rows();
    // every is the number of rows between reports; beyond is how far a last report overshoots the
    // image's row count, which must do no harm.
    struct Case
    {
        int every;
        int beyond;
    };
    // The image has 42 rows, input rows -3 to 38. Reporting every 8 stops at 40 and leaves two
    // rows for render to find by itself; with every equal to rows there is a single report at the
    // end.
    for (const Case c : {Case{1, 0}, Case{3, 0}, Case{8, 0}, Case{5, 100}, Case{rows, 0}}) {
        for (unsigned seed : {1u, 2u}) {
            CRTRenderer whole = configured();
            fillInput(whole, seed);
            whole.render();

            const FloatImage& source = whole.inputImage();
            FloatImage& input = early.inputImage();
            for (int r = 0; r < rows; ++r) {
                std::copy(source.row(r), source.row(r) + 3 * source.width(), input.row(r));
                // The argument is a count of finished rows, not an index. A row has to hold its
                // final values before it is reported, because it may be resampled right then.
                if ((r + 1) % c.every == 0)
                    early.inputRowsReady(r + 1);
            }
            if (c.beyond > 0)
                early.inputRowsReady(rows + c.beyond);
            early.render();
            EXPECT_EQ(pixels(early.outputImage()), pixels(whole.outputImage()))
                << "every " << c.every << " seed " << seed;
        }
    }
}

} // namespace

// A white vertical line and a white horizontal line: the red and blue
// guns' edges sit where their convergence puts them against green, within
// a tenth of a sample or line, measured by centroid.
TEST(CRTRenderer, MovesTheRedAndBlueGunsByTheirConvergence)
{
    const std::array<float, 2> red = {0.3f, -0.45f};
    const std::array<float, 2> blue = {-0.7f, 0.25f};
    CRTRenderer renderer;
    CRTRenderer::Settings settings = renderer.settings();
    // With the sub-pixel shift at zero, convergence is the one thing that can move red and blue
    // away from green.
    settings.subPixelSeparation = 0.0f;
    settings.redConvergence = red;
    settings.blueConvergence = blue;
    renderer.setSettings(settings);
    renderer.prepare();
    FloatImage& input = renderer.inputImage();
    const CRTRenderer::InputWindow window = renderer.inputWindow();
    // Turns input column 300 into an image index; the window starts left of the field, so c0 is
    // negative and the index is larger than 300.
    const int column = 300 - window.c0;
    const int row = 100 - window.r0;
    for (int r = 0; r < input.rows(); ++r) {
        std::fill(input.row(r), input.row(r) + 3 * input.width(), 0.0f);
        if (r == row)
            std::fill(input.row(r), input.row(r) + 3 * input.width(), 0.4f);
        // Overwrites instead of adding, so the point where the lines cross has the same level 0.4
        // as the rest.
        std::fill(input.row(r) + 3 * column, input.row(r) + 3 * column + 3, 0.4f);
    }
    renderer.render();
    const FloatImage& output = renderer.outputImage();
    // Finds the centroid along a row, the sum of value times x over the sum of values, and divides
    // by the scale to get input samples. The horizontal offset is left in, since it cancels when
    // two channels are subtracted.
    const auto across = [&](int y, int c) {
        double sum = 0.0, moment = 0.0;
        const auto centre = static_cast<int>((300 - settings.offsetX) * settings.scaleX);
        for (int x = centre - 30; x < centre + 30; ++x) {
            sum += output.row(y)[3 * x + c];
            moment += output.row(y)[3 * x + c] * x;
        }
        return moment / sum / settings.scaleX;
    };
    const auto down = [&](int x, int c) {
        double sum = 0.0, moment = 0.0;
        // Inverts the mapping from output to input: (100 - 0.25) * 2 = 199.5, cut to 199. The 30
        // rows to each side leave room for the kernel's reach and the shift.
        const auto centre = static_cast<int>((100 - settings.offsetY) * settings.scaleY);
        for (int y = centre - 30; y < centre + 30; ++y) {
            sum += output.row(y)[3 * x + c];
            moment += output.row(y)[3 * x + c] * y;
        }
        return moment / sum / settings.scaleY;
    };
    const int y = 400; // far from the horizontal line
    const int x = 100; // far from the vertical line
    EXPECT_NEAR(across(y, 0) - across(y, 1), red[0], 0.1);
    EXPECT_NEAR(across(y, 2) - across(y, 1), blue[0], 0.1);
    EXPECT_NEAR(down(x, 0) - down(x, 1), red[1], 0.1);
    EXPECT_NEAR(down(x, 2) - down(x, 1), blue[1], 0.1);
    // Green keeps the taps it has without any convergence.
    CRTRenderer plain;
    // Clears both shifts to zero and keeps the rest of the record, so the two renderers differ in
    // convergence alone.
    settings.redConvergence = {};
    settings.blueConvergence = {};
    plain.setSettings(settings);
    plain.prepare();
    for (int i = 0; i < output.width(); ++i)
        EXPECT_TRUE(sameTaps(plain.horizontalPass().taps(i, 1), renderer.horizontalPass().taps(i, 1))) << i;
    for (int i = 0; i < output.rows(); ++i)
        EXPECT_TRUE(sameTaps(plain.verticalPass().taps(i), renderer.verticalPass().taps(i))) << i;
}

// HDR: a white field behind each mask averages paper white within 3 %
// (the beam is raised by the mask's loss), and no pixel's code reaches the
// peak's, so nothing is clipped below it.
TEST(CRTRenderer, AWhiteFieldBehindEachMaskAveragesPaperWhiteInHdr)
{
    constexpr double paperWhite = 200.0;
    constexpr double peak = 1000.0;
    const PQEncoder pq(paperWhite, peak);
    for (int kind : {ShadowMask::none, ShadowMask::apertureGrille, ShadowMask::slotMask, ShadowMask::deltaMask}) {
        CRTRenderer renderer;
        CRTRenderer::Settings settings = renderer.settings();
        settings.mask = kind;
        settings.hdr = 1;
        renderer.setSettings(settings);
        renderer.prepare();
        fillUniform(renderer.inputImage(), 1.0f);
        renderer.render();
        const FloatImage& output = renderer.outputImage();
        const int width = output.width();
        const int height = output.rows();
        // Three 16-bit words per pixel: 6 * 640 = 3840 bytes a row, with no padding.
        const std::ptrdiff_t stride = 6 * width;
        std::vector<unsigned char> bits(static_cast<std::size_t>(stride * height));
        pq.encodeFrame(output, Bitmap{bits.data(), stride, width, height});
        // The centre, away from the edges the vertical pass darkens.
        double sum = 0.0;
        int count = 0;
        int highest = 0;
        for (int y = height / 4; y < 3 * height / 4; ++y) {
            // The encoded frame is stored bottom row first, so picture row 0 is the last row in
            // the buffer.
            const unsigned char* row = bits.data() + (height - 1 - y) * stride;
            for (int x = width / 4; x < 3 * width / 4; ++x) {
                double light[3];
                for (int c = 0; c < 3; ++c) { // blue, green, red words
                    // Joins the low and high byte and drops the lowest six bits, which leaves a
                    // 10-bit code. Bytes 0xC0 and 0x7F give 0x7FC0, and shifting right by 6 gives
                    // 511.
                    const int code = (row[6 * x + 2 * c] | row[6 * x + 2 * c + 1] << 8) >> 6;
                    highest = std::max(highest, code);
                    light[c] = PQEncoder::luminance(code);
                }
                // Codes are turned back into light before averaging, because the PQ curve is not
                // linear and a mean of codes would not be a mean brightness. The weights are the
                // BT.2020 luminance coefficients, which add up to 1.
                sum += 0.2627 * light[2] + 0.6780 * light[1] + 0.0593 * light[0];
                ++count;
            }
        }
        // Three percent of 200 allows a mean between 194 and 206.
        EXPECT_NEAR(sum / count, paperWhite, 0.03 * paperWhite) << kind;
        EXPECT_LT(highest, PQEncoder::code(peak)) << kind;
    }
}

// The memory a worker is planned for includes what the glass holds: the
// face's own picture, and for each glow its table on its finest grid
// (diffusion's cells are two pixels across at this size) and the grids.
TEST(CRTRenderer, CountsTheMemoryOfTheGlass)
{
    // Each glass effect is off by default and so counts nothing; switching them on one at a time
    // shows what each one adds.
    CRTRenderer::Settings settings;
    EXPECT_EQ(CRTRenderer::glassBytes(settings), 0u);
    settings.vignette = 0.5f;
    const auto picture = static_cast<std::size_t>(FloatImage::bufferBytes(640, 480));
    EXPECT_EQ(CRTRenderer::glassBytes(settings), picture);
    settings.diffusion = 0.3f;
    // Three floats for each cell of a grid with half the picture's width and height: 12 * 320 *
    // 240 = 921600 bytes. The bound below takes two of these, one for the table and one for the
    // finest grid.
    const std::size_t quarter = 3 * sizeof(float) * 320 * 240;
    EXPECT_GE(CRTRenderer::glassBytes(settings), picture + 2 * quarter);
    settings.halation = 0.3f;
    EXPECT_GT(CRTRenderer::glassBytes(settings), picture + 2 * quarter);
}
