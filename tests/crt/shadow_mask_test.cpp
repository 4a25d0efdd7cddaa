#include "crt/shadow_mask.h"

#include "crt/crt_renderer.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

// The renderer's settings with the given mask and pitch.
void setMask(CRTRenderer& renderer, int mask, float size)
{
    CRTRenderer::Settings settings = renderer.settings();
    settings.mask = mask;
    settings.maskSize = size;
    renderer.setSettings(settings);
}

constexpr double pi = std::numbers::pi;

// One channel of a rendered picture.
struct Plane
{
    int width = 0;
    int height = 0;
    std::vector<double> values;

    double at(int x, int y) const { return values[static_cast<std::size_t>(y) * width + x]; }

    double mean() const
    {
        double sum = 0.0;
        for (double v : values)
            sum += v;
        return sum / static_cast<double>(values.size());
    }

    // Mean of each column over all rows, and of each row over all columns.
    std::vector<double> columnMeans() const
    {
        std::vector<double> means(width, 0.0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                means[x] += at(x, y) / height;
        }
        return means;
    }

    std::vector<double> rowMeans() const
    {
        std::vector<double> means(height, 0.0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                means[y] += at(x, y) / width;
        }
        return means;
    }
};

// A flat white field (full light in every channel) through a renderer with
// the defaults and the given mask, as red, green and blue planes.
std::vector<Plane> renderWhite(int mask, float size)
{
    CRTRenderer renderer;
    setMask(renderer, mask, size);
    renderer.prepare();
    FloatImage& input = renderer.inputImage();
    for (int r = 0; r < input.rows(); ++r)
        std::fill(input.row(r), input.row(r) + 3 * input.width(), 1.0f);
    renderer.render();
    const FloatImage& output = renderer.outputImage();
    std::vector<Plane> planes(3, Plane{output.width(), output.rows(), {}});
    for (int y = 0; y < output.rows(); ++y) {
        for (int x = 0; x < output.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                planes[c].values.push_back(output.row(y)[3 * x + c]);
        }
    }
    return planes;
}

// The Fourier coefficient of a profile at `frequency` cycles per pixel.
std::complex<double> fourier(const std::vector<double>& profile, double frequency)
{
    std::complex<double> sum = 0.0;
    for (std::size_t x = 0; x < profile.size(); ++x)
        sum += profile[x] * std::polar(1.0, -2.0 * pi * frequency * static_cast<double>(x));
    return sum;
}

// The DFT bin (1 .. n/2) with the largest magnitude, the mean left out.
int strongestBin(const std::vector<double>& profile)
{
    const auto n = static_cast<double>(profile.size());
    int best = 1;
    double bestMagnitude = -1.0;
    for (int k = 1; k <= static_cast<int>(profile.size()) / 2; ++k) {
        const double magnitude = std::abs(fourier(profile, k / n));
        if (magnitude > bestMagnitude) {
            bestMagnitude = magnitude;
            best = k;
        }
    }
    return best;
}

const char* maskName(int mask)
{
    switch (mask) {
    case 1:
        return "grille";
    case 2:
        return "slot mask";
    default:
        return "delta mask";
    }
}

TEST(ShadowMask, MeanTransmissionIsTheDocumentedFraction)
{
    struct Case
    {
        int mask;
        double documented;
    };
    for (const Case m : {Case{1, 0.25}, Case{2, 0.20}, Case{3, 0.170}}) {
        // 0 is the typical tube's pitch, about one pixel at this size.
        for (float size : {0.0f, 3.37f, 8.0f}) {
            const std::vector<Plane> planes = renderWhite(m.mask, size);
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(planes[c].mean(), m.documented, 0.01 * m.documented)
                    << maskName(m.mask) << " size " << size << " channel " << c;
        }
    }
}

// Across, every pattern repeats once per triad; down, the slots repeat at
// half the pitch (alternate triads are shifted by half a period) and the
// dot rows at pitch / sqrt(3). The grille does not change down the picture.
TEST(ShadowMask, EachChannelRepeatsAtThePitch)
{
    struct Case
    {
        int mask;
        double rowsPerPeriod; // in pitches
    };
    for (const Case m : {Case{1, 0.0}, Case{2, 0.5}, Case{3, 1.0 / std::sqrt(3.0)}}) {
        for (float size : {3.37f, 8.0f}) {
            const std::vector<Plane> planes = renderWhite(m.mask, size);
            for (int c = 0; c < 3; ++c) {
                const Plane& plane = planes[c];
                const std::vector<double> across = plane.columnMeans();
                EXPECT_NEAR(strongestBin(across), plane.width / size, 1.0)
                    << maskName(m.mask) << " size " << size << " channel " << c;
                const double rowPeriod = m.rowsPerPeriod * size;
                if (rowPeriod == 0.0) {
                    for (double mean : plane.rowMeans())
                        ASSERT_NEAR(mean, plane.mean(), 1e-6) << maskName(m.mask);
                } else if (rowPeriod > 2.0) {
                    EXPECT_NEAR(strongestBin(plane.rowMeans()), plane.height / rowPeriod, 1.0)
                        << maskName(m.mask) << " size " << size << " channel " << c;
                }
            }
        }
    }
}

TEST(ShadowMask, ChannelsSitAThirdOfAPitchApart)
{
    for (int mask : {1, 2, 3}) {
        for (float size : {3.37f, 8.0f}) {
            const std::vector<Plane> planes = renderWhite(mask, size);
            // Where each channel's fundamental peaks, in pitches.
            double phase[3];
            for (int c = 0; c < 3; ++c)
                phase[c] = -std::arg(fourier(planes[c].columnMeans(), 1.0 / size)) / (2.0 * pi);
            for (int c = 0; c < 2; ++c) {
                const double step = phase[c + 1] - phase[c] - std::floor(phase[c + 1] - phase[c]);
                EXPECT_NEAR(step, 1.0 / 3.0, 0.01) << maskName(mask) << " size " << size << " channel " << c;
            }
        }
    }
}

// A delta mask's dots, found as the blobs of light of each channel.
struct Dot
{
    double x = 0.0;
    double y = 0.0;
    double area = 0.0;
};

std::vector<Dot> dots(const Plane& plane)
{
    std::vector<bool> seen(plane.values.size(), false);
    std::vector<Dot> found;
    for (int y0 = 0; y0 < plane.height; ++y0) {
        for (int x0 = 0; x0 < plane.width; ++x0) {
            if (seen[y0 * plane.width + x0] || plane.at(x0, y0) <= 0.0)
                continue;
            Dot dot;
            std::vector<std::pair<int, int>> pending = {{x0, y0}};
            seen[y0 * plane.width + x0] = true;
            while (!pending.empty()) {
                const auto [x, y] = pending.back();
                pending.pop_back();
                const double v = plane.at(x, y);
                dot.area += v;
                dot.x += v * (x + 0.5);
                dot.y += v * (y + 0.5);
                for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= plane.width || ny >= plane.height)
                        continue;
                    if (seen[ny * plane.width + nx] || plane.at(nx, ny) <= 0.0)
                        continue;
                    seen[ny * plane.width + nx] = true;
                    pending.push_back({nx, ny});
                }
            }
            dot.x /= dot.area;
            dot.y /= dot.area;
            found.push_back(dot);
        }
    }
    return found;
}

double distance(const Dot& a, const Dot& b) { return std::hypot(a.x - b.x, a.y - b.y); }

const Dot& nearest(const Dot& from, const std::vector<Dot>& candidates)
{
    const Dot* best = &candidates.front();
    for (const Dot& d : candidates) {
        if (&d != &from && (best == &from || distance(from, d) < distance(from, *best)))
            best = &d;
    }
    return *best;
}

// At a pitch of 12 pixels: dots 6 pixels across, each red dot in a triad
// with a green and a blue one, all three 8 pixels (2/3 pitch) apart, and
// red dots sqrt(3) x 8 pixels apart.
TEST(ShadowMask, DeltaDotsFormTriads)
{
    const float size = 12.0f;
    const std::vector<Plane> planes = renderWhite(3, size);
    const std::vector<Dot> all[3] = {dots(planes[0]), dots(planes[1]), dots(planes[2])};
    int triads = 0;
    for (const Dot& r : all[0]) {
        if (r.x < 20 || r.y < 20 || r.x > planes[0].width - 20 || r.y > planes[0].height - 20)
            continue;
        EXPECT_NEAR(r.area, pi * 9.0, 0.01 * pi * 9.0);
        // The blue dot that closes the triangle with the nearest green one.
        const Dot& g = nearest(r, all[1]);
        const Dot midpoint{(r.x + g.x) / 2.0, (r.y + g.y) / 2.0, 0.0};
        const Dot& b = nearest(midpoint, all[2]);
        EXPECT_NEAR(distance(r, g), 8.0, 0.05);
        EXPECT_NEAR(distance(r, b), 8.0, 0.05);
        EXPECT_NEAR(distance(g, b), 8.0, 0.05);
        EXPECT_NEAR(distance(r, nearest(r, all[0])), 8.0 * std::sqrt(3.0), 0.05);
        ++triads;
    }
    EXPECT_GT(triads, 500);
}

// The slots of neighbouring triads are shifted by half a period, and each
// passes 0.8 of its column: seen down the middle of a red stripe (fully
// inside it at a pitch of 20) of an even and of an odd triad.
TEST(ShadowMask, SlotsOfNeighbouringTriadsAreStaggered)
{
    const float size = 20.0f;
    const Plane red = renderWhite(2, size)[0];
    std::vector<double> even, odd;
    for (int y = 0; y < red.height; ++y) {
        even.push_back(red.at(43, y)); // 43 / 20: triad 2, 0.15 of a pitch in
        odd.push_back(red.at(63, y));
    }
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0.0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };
    EXPECT_NEAR(mean(even), 0.8, 0.008);
    EXPECT_NEAR(mean(odd), 0.8, 0.008);
    const double shift = (std::arg(fourier(even, 1.0 / size)) - std::arg(fourier(odd, 1.0 / size))) / (2.0 * pi);
    EXPECT_NEAR(std::abs(shift - std::round(shift)), 0.5, 0.01);
}

// Means over windows of whole pixels that span, within 0.05 pixel, a whole
// number of the profile's periods. A mask sampled at pixel points beats
// against the pixel grid at a pitch of 3.37: windows along the beat catch
// one stripe sample more or less (about 7 % of their light). The pixel-area
// average keeps every window within 1 % of the picture's mean.
void expectNoBeat(const std::vector<double>& profile, double period, const std::string& what)
{
    int window = 0;
    for (int k = 4; k <= 40 && window == 0; ++k) {
        if (std::abs(k * period - std::round(k * period)) < 0.05)
            window = static_cast<int>(std::round(k * period));
    }
    ASSERT_GT(window, 0) << what;
    double mean = 0.0;
    for (double v : profile)
        mean += v / static_cast<double>(profile.size());
    for (std::size_t first = 0; first + window <= profile.size(); ++first) {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += profile[first + i];
        ASSERT_NEAR(sum / window, mean, 0.01 * mean) << what << " at " << first << " over " << window;
    }
}

TEST(ShadowMask, FractionalPitchGivesNoMoire)
{
    const double size = 3.37;
    struct Case
    {
        int mask;
        double rowsPerPeriod;
    };
    for (const Case m : {Case{1, 1.0}, Case{2, 0.5}, Case{3, 1.0 / std::sqrt(3.0)}}) {
        const std::vector<Plane> planes = renderWhite(m.mask, static_cast<float>(size));
        for (int c = 0; c < 3; ++c) {
            const std::string what = std::string(maskName(m.mask)) + " channel " + std::to_string(c);
            expectNoBeat(planes[c].columnMeans(), size, what + " across");
            expectNoBeat(planes[c].rowMeans(), m.rowsPerPeriod * size, what + " down");
        }
    }
}

// Behind a grille the light is raised fourfold: a quarter of full light
// comes out as bright as without a mask, and more than that saturates the
// phosphors at the mask's quarter.
TEST(ShadowMask, BeamCurrentMakesUpForTheMaskUpToItsTransmission)
{
    for (const auto& [level, expected] : {std::pair{0.2f, 0.2}, std::pair{0.6f, 0.25}}) {
        CRTRenderer renderer;
        setMask(renderer, 1, 3.37f);
        renderer.prepare();
        FloatImage& input = renderer.inputImage();
        for (int r = 0; r < input.rows(); ++r)
            std::fill(input.row(r), input.row(r) + 3 * input.width(), level);
        renderer.render();
        const FloatImage& output = renderer.outputImage();
        double sum = 0.0;
        for (int y = 0; y < output.rows(); ++y) {
            for (int f = 0; f < 3 * output.width(); ++f)
                sum += output.row(y)[f];
        }
        EXPECT_NEAR(sum / (3.0 * output.width() * output.rows()), expected, 0.01 * expected) << level;
    }
}

// A saturated red bar beside black, behind each mask: the raised light of
// the bar saturates its own phosphors and does not bleed into the black.
TEST(ShadowMask, SaturatedColourStaysInItsBar)
{
    for (int mask : {1, 2, 3}) {
        CRTRenderer renderer;
        setMask(renderer, mask, 3.37f);
        renderer.prepare();
        FloatImage& input = renderer.inputImage();
        for (int r = 0; r < input.rows(); ++r) {
            std::fill(input.row(r), input.row(r) + 3 * input.width(), 0.0f);
            for (int x = 0; x < input.width() / 2; ++x)
                input.row(r)[3 * x] = 0.52f; // a 75 % red bar
        }
        renderer.render();
        const FloatImage& output = renderer.outputImage();
        double bar = 0.0, beside = 0.0;
        for (int y = 0; y < output.rows(); ++y) {
            // 270 pixels hold 80 pitches within 0.2 pixel.
            for (int x = 0; x < 270; ++x)
                bar += output.row(y)[3 * x] / (270.0 * output.rows());
            for (int x = 440; x < 640; ++x) {
                beside += output.row(y)[3 * x];
                ASSERT_EQ(output.row(y)[3 * x + 1], 0.0f) << maskName(mask);
            }
        }
        EXPECT_NEAR(bar, ShadowMask::meanTransmission(mask), 0.01 * ShadowMask::meanTransmission(mask))
            << maskName(mask);
        EXPECT_EQ(beside, 0.0) << maskName(mask);
    }
}

TEST(ShadowMask, TypicalPitchIsAboutOnePixelAtTheDefaultSize)
{
    // 640 nominal columns of 5/6 output pixel each, about 550 triads across.
    EXPECT_NEAR(ShadowMask::typicalPitch(640.0 * 5.0 / 6.0), 533.3 / 551.4, 0.001);
    CRTRenderer renderer;
    setMask(renderer, 2, 0.0f);
    CRTRenderer::Settings settings = renderer.settings();
    settings.scaleX *= 4.0f;
    settings.scaleY = 8.0f;
    renderer.setSettings(settings);
    renderer.prepare();
    EXPECT_NEAR(renderer.shadowMask().pitch(), 4.0 * 533.3 / 551.4, 0.01);
}

// Masks in use at once share their tables only where kind, pitch and size
// are all the same: each of these, built while all the others live, lets
// through what it lets through built alone.
TEST(ShadowMask, MasksBuiltTogetherAreTheMasksBuiltAlone)
{
    struct Build
    {
        int kind;
        float pitch;
        int width, height;
    };
    const Build builds[] = {{3, 3.0f, 40, 30}, {3, 3.0f, 40, 31}, {3, 3.0f, 41, 30}, {3, 3.5f, 40, 30},
                            {2, 3.0f, 40, 30}, {1, 3.0f, 40, 30}, {3, 3.0f, 40, 30}};
    const auto transmission = [](const ShadowMask& mask, const Build& b) {
        FloatImage image;
        image.resize(b.width, b.height);
        for (int y = 0; y < b.height; ++y)
            std::fill(image.row(y), image.row(y) + image.rowFloats(), 1.0f / mask.gain());
        mask.apply(image, 0, image.rowFloats());
        return std::vector<float>(image.data(), image.data() + image.rowFloats() * b.height);
    };
    std::vector<ShadowMask> together(std::size(builds));
    for (std::size_t i = 0; i < std::size(builds); ++i)
        together[i].build(builds[i].kind, builds[i].pitch, builds[i].width, builds[i].height, 100.0f);
    for (std::size_t i = 0; i < std::size(builds); ++i) {
        const std::vector<float> shared = transmission(together[i], builds[i]);
        std::vector<ShadowMask>().swap(together);
        ShadowMask alone;
        alone.build(builds[i].kind, builds[i].pitch, builds[i].width, builds[i].height, 100.0f);
        EXPECT_TRUE(transmission(alone, builds[i]) == shared) << "build " << i;
        together.resize(std::size(builds));
        for (std::size_t j = 0; j < std::size(builds); ++j)
            together[j].build(builds[j].kind, builds[j].pitch, builds[j].width, builds[j].height, 100.0f);
    }
}

} // namespace
