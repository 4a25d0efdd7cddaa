#include "crt/vertical_pass.h"

#include "crt/beam_kernel.h"
#include "crt/float_image.h"
#include "tests/support/vector_level_cap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// The guns' pass in one gives each channel the bytes of that gun's own
// pass, at every level: guns moved by less than a scanline, by several (so
// that their taps start and end rows away from green's), one gun alone, and
// a gun moved so far that no light of the field reaches the top rows.
TEST(VerticalPass, GunsInOnePassGiveEachGunItsOwnPass)
{
    struct Moves
    {
        float red;
        float blue;
    };
    const Moves cases[] = {{0.3f, -0.2f}, {2.6f, -3.1f}, {0.0f, 1.0f}, {-9.5f, 0.0f}};
    const BeamKernel kernel(0, 2.0f, 0.5f, 1.0f);
    const float support = BeamKernel::supportRadius(0, 2.0f, 0.5f, 4.0f);
    constexpr int rows = 40;
    constexpr int width = 23;
    for (const VectorLevel level : processorVectorLevels()) {
        const test_support::VectorLevelCap cap(level);
        for (const Moves& moves : cases) {
            VerticalPass passes[3];
            const float offsets[3] = {0.25f - moves.red, 0.25f, 0.25f - moves.blue};
            for (int c = 0; c < 3; ++c)
                passes[c].build(kernel, support, rows, 2.0f, offsets[c]);
            for (int c = 0; c < 3; ++c) {
                for (const VerticalPass& other : passes)
                    passes[c].widen(other.firstRow(), other.endRow());
            }
            VerticalPass guns;
            guns.combineGuns(passes[0], passes[1], passes[2]);
            ASSERT_EQ(guns.firstRow(), passes[1].firstRow());
            ASSERT_EQ(guns.endRow(), passes[1].endRow());

            FloatImage intermediate;
            intermediate.resize(width, guns.endRow() - guns.firstRow());
            std::mt19937 random(7);
            std::uniform_real_distribution<float> light(0.0f, 1.2f);
            for (int r = 0; r < intermediate.rows(); ++r) {
                for (int f = 0; f < 3 * width; ++f)
                    intermediate.row(r)[f] = light(random);
            }
            // In strips the way the renderer runs them, one ending within a
            // pixel.
            const auto render = [&](const VerticalPass& pass) {
                FloatImage output;
                output.resize(width, rows);
                pass.run(intermediate, output, 0, 12);
                pass.run(intermediate, output, 12, output.rowFloats());
                return output;
            };
            const FloatImage combined = render(guns);
            const std::string label = std::string(vectorLevelName(level)) + ", red " + std::to_string(moves.red)
                + ", blue " + std::to_string(moves.blue);
            for (int c = 0; c < 3; ++c) {
                const FloatImage own = render(passes[c]);
                for (int y = 0; y < rows; ++y) {
                    for (int f = c; f < 3 * width; f += 3)
                        ASSERT_EQ(std::memcmp(&combined.row(y)[f], &own.row(y)[f], sizeof(float)), 0)
                            << label << ": channel " << c << ", row " << y << ", float " << f;
                }
            }
        }
    }
}

} // namespace
