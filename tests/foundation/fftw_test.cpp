/*
 * Checks the FFTW wrappers: zero-filled shared arrays, plans for real transforms and their
 * inverses, and wisdom saved to a file. A plan is made on one pair of arrays and may then run on
 * others of the same size and alignment. The thread test relies on this, giving each thread its
 * own buffers while the transforms are shared. Results are checked against the input scaled by
 * 512, or against a run on the main thread.
 */
#include "foundation/platform/fftw.h"

#include "foundation/stream.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

TEST(FFTW, ArraysAreZeroFilledAndShared)
{
    const FFTWArray<float> reals = FFTWArray<float>::real(512);
    // A real transform of n samples has n / 2 + 1 independent bins, so 512 samples need 257.
    const FFTWArray<float> complexes = FFTWArray<float>::complex(257);
    EXPECT_EQ(reals.count(), 512);
    EXPECT_EQ(complexes.count(), 257);
    EXPECT_EQ(FFTWArray<float>().count(), 0);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(reals.reals()[i], 0.0f);
    for (int i = 0; i < 257; ++i)
        ASSERT_EQ(complexes.complexes()[i], Complex<float>(0, 0));
    const FFTWArray<float> copy = reals;
    EXPECT_EQ(copy.reals(), reals.reals());
    // The two handles, reals and copy, hold one body.
    EXPECT_EQ(reals.body()->referenceCount(), 2);
}

TEST(FFTW, ForwardThenInverseScalesByTheSizeOnAnyArrays)
{
    // Plans made on one pair of arrays run on others from the same allocator.
    const FFTWArray<float> planned = FFTWArray<float>::real(512);
    const FFTWArray<float> spectrum = FFTWArray<float>::complex(257);
    // Planning with the estimate flag leaves the arrays alone, so the planning arrays are still
    // zero for the check at the end.
    const FFTWPlan<float> forward = FFTWPlan<float>::forward(512, planned, spectrum, fftwEstimate);
    const FFTWPlan<float> inverse = FFTWPlan<float>::inverse(512, spectrum, planned, fftwEstimate);
    EXPECT_EQ(forward.size(), 512);

    const FFTWArray<float> other = FFTWArray<float>::real(512);
    const FFTWArray<float> otherSpectrum = FFTWArray<float>::complex(257);
    for (int i = 0; i < 512; ++i)
        other.reals()[i] = static_cast<float>(std::sin(i * 0.1) + (i % 7));
    // The input is saved because the inverse writes its result over other.
    const std::vector<float> input(other.reals(), other.reals() + 512);
    forward.execute(other.reals(), otherSpectrum.complexes());
    // A constant 1 would give 512 at bin 0: the sum of the samples.
    double sum = 0;
    for (float x : input)
        sum += x;
    EXPECT_NEAR(otherSpectrum.complexes()[0].real, sum, 1e-2);
    // Bin 0 is a plain sum of real samples, so it has no imaginary part.
    EXPECT_EQ(otherSpectrum.complexes()[0].imag, 0.0f);
    // FFTW does not normalise: forward then inverse multiplies each sample by 512, so a 3 comes
    // back as about 1536.
    inverse.execute(otherSpectrum.complexes(), other.reals());
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(other.reals()[i], 512 * input[static_cast<std::size_t>(i)], 2e-2) << i;
    // The planning arrays are untouched by executions on the others.
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(planned.reals()[i], 0.0f);
}

TEST(FFTW, TransformsRunOnOtherThreadsWithTheirOwnArrays)
{
    const FFTWArray<float> planned = FFTWArray<float>::real(512);
    const FFTWArray<float> spectrum = FFTWArray<float>::complex(257);
    const FFTWPlan<float> forward = FFTWPlan<float>::forward(512, planned, spectrum, fftwEstimate);
    const FFTWPlan<float> inverse = FFTWPlan<float>::inverse(512, spectrum, planned, fftwEstimate);
    const FFTWTransform forwardTransform = forward.transform();
    const FFTWTransform inverseTransform = inverse.transform();
    EXPECT_EQ(forwardTransform.size(), 512);
    // Buffers allocated elsewhere must match the alignment of the planning arrays, because the
    // plan may use instructions that depend on it.
    EXPECT_EQ(forwardTransform.alignment(), fftwAlignmentOf(planned.reals()));

    // Each thread makes its arrays from raw memory of its own (no handle
    // crosses); every one gets the bits of the same transform on this thread.
    const auto roundTrip = [&](const FFTWTransform& there, const FFTWTransform& back, std::vector<float>& out) {
        float* const reals = static_cast<float*>(std::aligned_alloc(64, 512 * sizeof(float)));
        // A size in whole multiples of the alignment, as aligned_alloc wants.
        auto* const bins = static_cast<Complex<float>*>(std::aligned_alloc(64, 264 * sizeof(Complex<float>)));
        EXPECT_EQ(fftwAlignmentOf(reals), there.alignment());
        for (int pass = 0; pass < 200; ++pass) {
            // The buffer is refilled on each pass, since the round trip leaves it 512 times too
            // large.
            for (int i = 0; i < 512; ++i)
                reals[i] = static_cast<float>(std::sin(i * 0.1) + (i % 7));
            there.execute(reals, bins);
            back.execute(bins, reals);
        }
        out.assign(reals, reals + 512);
        std::free(reals);
        std::free(bins);
    };
    std::vector<float> expected;
    // The reference run finishes on this thread before any other thread starts.
    roundTrip(forwardTransform, inverseTransform, expected);
    std::vector<std::vector<float>> results(4);
    std::vector<std::thread> threads;
    // results has its full size before the loop and is not resized, so the references held by the
    // threads stay valid. Each thread writes only its own vector.
    for (std::vector<float>& result : results)
        threads.emplace_back([&] { roundTrip(forwardTransform, inverseTransform, result); });
    // The threads use the transforms and results by reference, so they must be joined before
    // either is read or goes out of scope.
    for (std::thread& thread : threads)
        thread.join();
    // Compared without a tolerance: the same plan on equally aligned data must give the same
    // floats on each thread.
    for (const std::vector<float>& result : results)
        EXPECT_EQ(result, expected);
}

TEST(FFTW, WisdomRoundTripsThroughAFile)
{
    const test_support::TemporaryDirectory directory;
    const std::string path = directory.file("wisdom");

    EXPECT_FALSE(importFFTWisdom(String("not wisdom"))); // not an error, just nothing taken
    {
        const FFTWArray<float> reals = FFTWArray<float>::real(64);
        const FFTWArray<float> spectrum = FFTWArray<float>::complex(33);
        // Measured planning overwrites the arrays and collects wisdom. The plan is dropped at
        // once, but the wisdom stays in the library's global state for the export below.
        FFTWPlan<float>::forward(64, reals, spectrum, fftwMeasure);
    }
    EXPECT_TRUE(exportFFTWisdom(String(path)));
    EXPECT_GT(std::filesystem::file_size(path), 0u);
    EXPECT_TRUE(importFFTWisdom(Stream::contents(FileSystemObject(String(path)))));
    // A path in a directory that does not exist is reported by the return value, not by an
    // exception.
    EXPECT_FALSE(exportFFTWisdom(String(directory.file("missing/wisdom"))));
}
