/*
 * Checks the beam kernel's values and its support radius against closed-form expectations. One
 * table drives a parameterized test that builds a kernel for each row and samples it at a single
 * point; another feeds the static supportRadius(), which needs no kernel. Separate tests cover the
 * slope of the triangle and the symmetry about 0.
 */
#include "crt/beam_kernel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float pi = 3.14159265358979f;

// One sample: the kernel is built from profile, scale, width and rollOff and evaluated at x. For
// the ellipse of width 2 the edge lies at 1, so x = 0.5 gives sqrt(1 - 0.25) = sqrt(0.75).
struct KernelCase
{
    const char* shape;
    int profile;
    float scale;
    float width;
    float rollOff;
    float x;
    float expected;
    // Zero demands the exact value, while the rectangles at scale 100 get 0.02 because they only
    // approach their plain shape.
    float tolerance;
};

// At a large scale the band-limited profiles approach their plain shapes:
// a rectangle of height pi (two sine integrals at +-infinity) and a
// triangle of height pi x alpha x b.
const KernelCase kernelCases[] = {
    {"rectangle inside", 0, 100.0f, 1.0f, 0.0f, 0.2f, pi, 0.02f},
    {"rectangle outside", 0, 100.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.02f},
    {"ellipse", 2, 1.0f, 2.0f, 0.0f, 0.5f, std::sqrt(0.75f), 1e-6f},
    {"ellipse at its edge", 2, 1.0f, 2.0f, 0.0f, 1.0f, 0.0f, 0.0f},
    {"ellipse beyond its edge", 2, 1.0f, 2.0f, 0.0f, -1.5f, 0.0f, 0.0f},
    {"ellipse with roll-off", 2, 1.0f, 2.0f, 0.5f, 0.5f, std::sqrt(0.75f) * 0.9003163f, 1e-6f},
    {"gaussian at half width", 3, 1.0f, 2.0f, 0.0f, 1.0f, std::exp(-2.0f), 1e-6f},
    {"gaussian of width 0 at its centre", 3, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f},
    {"gaussian of width 0 off centre", 3, 1.0f, 0.0f, 0.0f, 0.1f, 0.0f, 0.0f},
    {"sinc beam at its first zero", 4, 2.0f, 0.5f, 0.0f, 0.5f, 0.0f, 1e-6f},
    {"sinc beam between", 4, 2.0f, 0.5f, 0.0f, 0.25f, 2.0f / pi, 1e-6f},
    {"sinc beam narrowed by a small scale", 4, 0.5f, 1.0f, 0.0f, 2.0f, 0.0f, 1e-6f},
    {"sinc beam of width 0", 4, 1.0f, 0.0f, 0.0f, 0.0001f, 0.0f, 1e-5f},
    {"box", 7, 1.0f, 1.0f, 0.0f, 3.0f, 1.0f, 0.0f},
    {"window alone", 5, 1.0f, 1.0f, 0.5f, 1.0f, 2.0f / pi, 1e-6f},
    {"window alone, negative profile", -1, 1.0f, 1.0f, 0.5f, -2.0f, 0.0f, 1e-6f},
};

class BeamKernelValues : public testing::TestWithParam<KernelCase>
{};

TEST_P(BeamKernelValues, MatchTheProfileShape)
{
    const KernelCase& c = GetParam();
    const BeamKernel kernel(c.profile, c.scale, c.width, c.rollOff);
    const Tuple<float, float> value = kernel(c.x);
    EXPECT_NEAR(value.first, c.expected, c.tolerance) << c.shape;
    // The kernel returns a pair, and both halves must agree in each of these cases.
    EXPECT_EQ(value.first, value.second) << c.shape;
    EXPECT_FALSE(std::isnan(value.first)) << c.shape;
}

INSTANTIATE_TEST_SUITE_P(Profiles, BeamKernelValues, testing::ValuesIn(kernelCases));

TEST(BeamKernel, BandLimitedTriangleFallsLinearlyToItsHalfWidth)
{
    const BeamKernel kernel(1, 100.0f, 1.0f, 0.0f);
    const float peak = kernel(0.0f).first;
    // The peak is about 987, so the tolerance of 10 is roughly one percent.
    EXPECT_NEAR(peak, pi * 100.0f * pi, 10.0f);
    // Dividing by the peak leaves the plain triangle: with a half width of 0.5, x = 0.25 gives 1 -
    // 0.25 / 0.5 = 0.5, and 0.75 lies outside.
    EXPECT_NEAR(kernel(0.25f).first / peak, 0.5f, 0.01f);
    EXPECT_NEAR(kernel(-0.25f).first / peak, 0.5f, 0.01f);
    EXPECT_NEAR(kernel(0.75f).first / peak, 0.0f, 0.01f);
}

TEST(BeamKernel, ProfilesAreSymmetric)
{
    for (int profile = 0; profile <= 5; ++profile) {
        const BeamKernel kernel(profile, 0.8f, 0.7f, 0.2f);
        for (float x : {0.1f, 0.35f, 1.3f, 3.9f})
            EXPECT_FLOAT_EQ(kernel(x).first, kernel(-x).first) << profile << " at " << x;
    }
}

struct SupportCase
{
    int profile;
    float scale;
    float width;
    float lobes;
    float expected;
};

// Scales above 1 do not shrink the radius of the band-limited profiles: 4 lobes at scale 2 stay 4,
// but at scale 0.5 become 8. Profile 9 follows the same rule.
const SupportCase supportCases[] = {
    {2, 2.0f, 0.5f, 4.0f, 0.25f}, // half the ellipse's width
    {2, 0.8f, 1.0f, 4.0f, 0.5f}, // horizontally the width is 1
    {3, 0.5f, 0.5f, 4.0f, 4.0f}, // the lobes, whatever the scale
    {4, 0.5f, 0.5f, 4.0f, 4.0f}, // width x lobes / min(1, scale)
    {4, 2.0f, 1.0f, 3.0f, 3.0f},  {5, 0.3f, 2.0f, 9.0f, 0.5f}, // nearest sample
    {0, 2.0f, 0.5f, 4.0f, 4.0f}, // lobes / min(1, scale)
    {0, 0.5f, 1.0f, 4.0f, 8.0f},  {1, 0.8f, 1.0f, 4.0f, 5.0f}, {9, 2.0f, 1.0f, 3.0f, 3.0f},
};

TEST(BeamKernel, SupportRadiusFollowsTheProfile)
{
    for (const SupportCase& c : supportCases) {
        EXPECT_FLOAT_EQ(BeamKernel::supportRadius(c.profile, c.scale, c.width, c.lobes), c.expected)
            << "profile " << c.profile << " scale " << c.scale;
    }
}

} // namespace
