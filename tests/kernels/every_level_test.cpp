// Every kernel at every vector level the processor has, bit for bit against
// the scalar level, on the shapes where vector code goes wrong: runs that
// end inside a vector, 1, 3 and 17 rows, NaN, -0 and values exactly on a
// threshold. Each stage is made under a cap of the level, as the programs
// make it under CV_VECTOR_LEVEL.
#include "composite/block_kernels.h"
#include "composite/frame_buffer.h"
#include "composite/picture_coder.h"
#include "crt/beam_kernel.h"
#include "crt/bleeding.h"
#include "crt/halation.h"
#include "crt/horizontal_pass.h"
#include "crt/phosphor_persistence.h"
#include "crt/picture_composer.h"
#include "crt/shadow_mask.h"
#include "crt/transfer_table.h"
#include "crt/tube_face.h"
#include "crt/vertical_pass.h"
#include "foundation/processor_features.h"
#include "media/ut_video_encoder.h"
#include "media/ut_video_kernels.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"
#include "tests/support/vector_level_cap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using test_support::VectorLevelCap;
using Bytes = std::vector<unsigned char>;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

template <typename T> void append(Bytes& bytes, const T* values, std::size_t count)
{
    const auto* first = reinterpret_cast<const unsigned char*>(values);
    bytes.insert(bytes.end(), first, first + count * sizeof(T));
}

// The first byte where two results differ, for the message.
std::string firstDifference(const Bytes& got, const Bytes& expected)
{
    if (got.size() != expected.size())
        return std::to_string(got.size()) + " bytes instead of " + std::to_string(expected.size());
    const auto at = std::mismatch(got.begin(), got.end(), expected.begin());
    return "byte " + std::to_string(at.first - got.begin());
}

// Runs `make` under a cap of each level and requires what the scalar level
// makes from every other level.
void expectEveryLevelAsScalar(const std::function<Bytes()>& make, const std::string& label)
{
    Bytes scalar;
    {
        const VectorLevelCap cap(VectorLevel::scalar);
        scalar = make();
    }
    for (const VectorLevel level : processorVectorLevels()) {
        if (level == VectorLevel::scalar)
            continue;
        const VectorLevelCap cap(level);
        const Bytes got = make();
        EXPECT_TRUE(got == scalar) << label << " at " << vectorLevelName(level) << ": " << firstDifference(got, scalar);
    }
}

// Light as the renderer's passes meet it: mostly within 0..1, with the
// special values mixed in.
float awkwardLight(std::mt19937& random)
{
    constexpr float specials[] = {nan, -0.0f, 0.0f, 1.0f, 1.0f + 0x1p-23f, 1.0f - 0x1p-24f, -0x1p-24f, 1.5f, -0.4f};
    std::uniform_int_distribution<int> pick(0, 3 * static_cast<int>(std::size(specials)));
    std::uniform_real_distribution<float> level(-0.2f, 1.3f);
    const int k = pick(random);
    return k < static_cast<int>(std::size(specials)) ? specials[k] : level(random);
}

void fill(FloatImage& image, std::mt19937& random)
{
    for (int r = 0; r < image.rows(); ++r) {
        for (int f = 0; f < 3 * image.width(); ++f)
            image.row(r)[f] = awkwardLight(random);
    }
}

Bytes bytesOf(const FloatImage& image)
{
    Bytes bytes;
    for (int r = 0; r < image.rows(); ++r)
        append(bytes, image.row(r), static_cast<std::size_t>(image.rowFloats()));
    return bytes;
}

// The renderer's beam shapes: its defaults, odd widths and scales, sinc
// beams with roll-off and a negative separation, and a single pixel.
struct Beam
{
    const char* name;
    int profile;
    float scale;
    float width; // of the scanline; the horizontal beam is 1 wide
    float offset;
    float separation;
    float rollOff;
    float lobes;
    int outputs; // pixels of an output row, or output rows
};

const Beam beams[] = {
    {"defaults", 0, 0.833333313f, 0.5f, -31.9000015f, 1.0f, 0.0f, 4.0f, 640},
    {"triangle, odd width", 1, 1.7f, 1.0f, 5.3f, 0.7f, 0.0f, 4.0f, 333},
    {"gaussian", 3, 1.3f, 1.0f, -2.6f, 0.7f, 0.0f, 4.0f, 101},
    {"sinc with roll-off", 4, 0.4f, 0.5f, 0.1f, -2.0f, 0.3f, 2.5f, 50},
    {"one output", 0, 2.0f, 0.5f, 0.25f, 1.0f, 0.0f, 4.0f, 1},
};

TEST(EveryVectorLevel, HorizontalPassAsScalar)
{
    for (const Beam& beam : beams) {
        for (const int rows : {1, 3, 17}) {
            const auto make = [&] {
                const BeamKernel kernel(beam.profile, beam.scale, 1.0f, beam.rollOff);
                HorizontalPass pass;
                pass.build(kernel, BeamKernel::supportRadius(beam.profile, beam.scale, 1.0f, beam.lobes), beam.outputs,
                           beam.scale, beam.offset, beam.separation);
                FloatImage input;
                input.resize(pass.endColumn() - pass.firstColumn(), rows);
                std::mt19937 random(11);
                fill(input, random);
                FloatImage output;
                output.resize(pass.outputWidth(), rows);
                // In two runs, the first leaving rows short of a block.
                const int split = std::min(3, rows);
                pass.run(input, output, 0, split);
                pass.run(input, output, split, rows);
                return bytesOf(output);
            };
            expectEveryLevelAsScalar(make, std::string(beam.name) + ", " + std::to_string(rows) + " rows");
        }
    }
}

TEST(EveryVectorLevel, VerticalPassAsScalar)
{
    for (const Beam& beam : beams) {
        for (const int width : {1, 3, 17}) {
            const auto make = [&] {
                const BeamKernel kernel(beam.profile, beam.scale, beam.width, beam.rollOff);
                VerticalPass pass;
                pass.build(kernel, BeamKernel::supportRadius(beam.profile, beam.scale, beam.width, beam.lobes),
                           beam.outputs, beam.scale, beam.offset);
                FloatImage intermediate;
                intermediate.resize(width, std::max(pass.endRow() - pass.firstRow(), 1));
                std::mt19937 random(12);
                fill(intermediate, random);
                FloatImage output;
                output.resize(width, pass.outputRows());
                // In bands the way the renderer runs them, the first ending
                // halfway through a vector of eight.
                const std::ptrdiff_t split = std::min<std::ptrdiff_t>(12, output.rowFloats());
                pass.run(intermediate, output, 0, split);
                pass.run(intermediate, output, split, output.rowFloats());
                return bytesOf(output);
            };
            expectEveryLevelAsScalar(make, std::string(beam.name) + ", " + std::to_string(width) + " pixels");
        }
    }
}

// The three guns' passes in one, red and blue moved apart by up to three
// scanlines so that their taps start and end on other rows than green's.
TEST(EveryVectorLevel, VerticalPassOfTheGunsAsScalar)
{
    for (const Beam& beam : beams) {
        for (const int width : {1, 3, 17}) {
            const auto make = [&] {
                const BeamKernel kernel(beam.profile, beam.scale, beam.width, beam.rollOff);
                const float support = BeamKernel::supportRadius(beam.profile, beam.scale, beam.width, beam.lobes);
                VerticalPass passes[3];
                for (int c = 0; c < 3; ++c)
                    passes[c].build(kernel, support, beam.outputs, beam.scale,
                                    beam.offset + 1.7f * static_cast<float>(c - 1));
                VerticalPass guns;
                guns.combineGuns(passes[0], passes[1], passes[2]);
                FloatImage intermediate;
                intermediate.resize(width, std::max(guns.endRow() - guns.firstRow(), 1));
                std::mt19937 random(13);
                fill(intermediate, random);
                FloatImage output;
                output.resize(width, guns.outputRows());
                const std::ptrdiff_t split = std::min<std::ptrdiff_t>(12, output.rowFloats());
                guns.run(intermediate, output, 0, split);
                guns.run(intermediate, output, split, output.rowFloats());
                return bytesOf(output);
            };
            expectEveryLevelAsScalar(make, std::string(beam.name) + ", " + std::to_string(width) + " pixels");
        }
    }
}

// Bleeding's values: runs of one value (overloads that walk far), values a
// rounding step either side of 0 and 1, -0, NaN, and lone overloads whose
// halves fill a neighbour exactly to 1 or empty it exactly to 0.
std::vector<float> bleedingSequence(std::mt19937& random, int n)
{
    constexpr float specials[] = {0.0f, 1.0f, 1.0f + 0x1p-23f, 1.0f - 0x1p-24f, -0x1p-24f, -0.0f, nan, 0.5f,
                                  1.6f, -0.6f};
    constexpr float neighbours[] = {0.25f, 0.5f, 0.75f};
    std::uniform_int_distribution<int> pick(0, 2 * static_cast<int>(std::size(specials)));
    std::uniform_int_distribution<int> run(1, 12);
    std::uniform_real_distribution<float> level(-0.6f, 1.6f);
    std::vector<float> v;
    while (static_cast<int>(v.size()) < n) {
        const int k = pick(random);
        if (k == 0 || k == 1) {
            const float a = neighbours[random() % std::size(neighbours)];
            for (const float x : {a, k == 0 ? 3.0f - 2.0f * a : -2.0f * a, a})
                v.push_back(x);
            continue;
        }
        const float x = k < static_cast<int>(std::size(specials)) ? specials[k] : level(random);
        for (int r = k % 3 == 0 ? run(random) : 1; r > 0; --r)
            v.push_back(x);
    }
    v.resize(static_cast<std::size_t>(n));
    return v;
}

// The layouts of the renderer (the channels of a row, columns a row apart
// in blocks of 256 with partial vectors at the end) at every short length.
TEST(EveryVectorLevel, BleedingAsScalar)
{
    struct Layout
    {
        int count;
        std::ptrdiff_t step;
    };
    const Layout layouts[] = {{3, 3}, {1, 1}, {4, 4}, {7, 8}, {13, 16}, {258, 260}, {300, 304}};
    for (const Layout layout : layouts) {
        for (const int n : {1, 2, 3, 4, 9, 64}) {
            for (const int mode : {1, 2}) {
                const auto make = [&] {
                    std::mt19937 random(13);
                    std::vector<float> image(static_cast<std::size_t>(layout.step * n), 7.0f);
                    for (int s = 0; s < layout.count; ++s) {
                        const std::vector<float> sequence = bleedingSequence(random, n);
                        for (int j = 0; j < n; ++j)
                            image[static_cast<std::size_t>(j * layout.step + s)] =
                                sequence[static_cast<std::size_t>(j)];
                    }
                    Bleeding().bleed(image.data(), layout.step, layout.count, n, mode);
                    Bytes bytes;
                    append(bytes, image.data(), image.size());
                    return bytes;
                };
                expectEveryLevelAsScalar(make,
                                         std::to_string(layout.count) + " sequences of " + std::to_string(n) + ", mode "
                                             + std::to_string(mode));
            }
        }
    }
}

// Columns that overload together, as a picture's edges and flat areas
// make them: each column is its neighbour with a few runs of one value laid
// over it (NaN, -0, exact 0 and 1, a rounding step either side of them and
// larger overloads), so that neighbouring sequences' runs and walks start
// at the same elements and end at different ones, some at either end.
TEST(EveryVectorLevel, BleedingColumnsThatOverloadTogetherAsScalar)
{
    constexpr float values[] = {nan, -0.0f, 0.0f, 1.0f, 1.0f + 0x1p-23f, 1.0f - 0x1p-24f, -0x1p-24f, 1.6f, -0.6f};
    struct Layout
    {
        int count;
        std::ptrdiff_t step;
    };
    const Layout layouts[] = {{24, 24}, {13, 16}, {300, 304}};
    for (const Layout layout : layouts) {
        for (const int n : {2, 3, 5, 9, 64, 200}) {
            const auto make = [&] {
                std::mt19937 random(16);
                std::uniform_int_distribution<int> edits(0, 3);
                std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(values)) - 1);
                std::uniform_int_distribution<int> length(1, 6);
                std::uniform_int_distribution<int> at(0, n - 1);
                std::vector<float> column = bleedingSequence(random, n);
                std::vector<float> image(static_cast<std::size_t>(layout.step * n), 7.0f);
                for (int s = 0; s < layout.count; ++s) {
                    for (int e = edits(random); e > 0; --e) {
                        const float x = values[pick(random)];
                        for (int k = at(random), run = length(random); run > 0 && k < n; ++k, --run)
                            column[static_cast<std::size_t>(k)] = x;
                    }
                    for (int j = 0; j < n; ++j)
                        image[static_cast<std::size_t>(j * layout.step + s)] = column[static_cast<std::size_t>(j)];
                }
                Bleeding().bleed(image.data(), layout.step, layout.count, n, 2);
                Bytes bytes;
                append(bytes, image.data(), image.size());
                return bytes;
            };
            expectEveryLevelAsScalar(
                make, std::to_string(layout.count) + " columns overloading together, " + std::to_string(n) + " long");
        }
    }
}

TEST(EveryVectorLevel, BleedingRowsAsScalar)
{
    for (const int rows : {1, 3, 8, 17}) {
        for (const int width : {1, 2, 5, 40}) {
            const auto make = [&] {
                std::mt19937 random(14);
                const std::ptrdiff_t rowFloats = 3 * width + 2;
                std::vector<float> image(static_cast<std::size_t>(rowFloats * rows), 7.0f);
                for (int r = 0; r < rows; ++r) {
                    const std::vector<float> row = bleedingSequence(random, 3 * width);
                    std::copy(row.begin(), row.end(), image.begin() + r * rowFloats);
                }
                std::vector<float> scratch(static_cast<std::size_t>(3 * bleedingRowsAtOnce * width));
                Bleeding().bleedRows(image.data(), rowFloats, rows, width, 2, scratch.data());
                Bytes bytes;
                append(bytes, image.data(), image.size());
                return bytes;
            };
            expectEveryLevelAsScalar(make, std::to_string(rows) + " rows of " + std::to_string(width));
        }
    }
}

// Linearising decoded lines of every short length, and encoding light that
// sits exactly on the steps of the encoding table, beyond both of its ends,
// NaN and -0, over ranges that cut pixels and vectors.
TEST(EveryVectorLevel, PictureComposerAsScalar)
{
    const TransferTable table;
    for (const int pixels : {1, 3, 5, 17, 87}) {
        const auto make = [&] {
            std::mt19937 random(15);
            std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(pixels));
            for (unsigned char& code : rgb)
                code = static_cast<unsigned char>(random());
            const PictureComposer composer(table, pixels, 3);
            FloatImage input;
            input.resize(pixels + 2, 3);
            composer.storeLine(rgb.data(), 1, input);
            return bytesOf(input);
        };
        expectEveryLevelAsScalar(make, "linearising " + std::to_string(pixels) + " pixels");
    }
    constexpr float top = TransferTable::encodingSize - 1;
    const float specials[] = {nan,
                              -0.0f,
                              -infinity,
                              infinity,
                              -1.0f,
                              0.0f,
                              1.0f,
                              2.0f,
                              1.0f / TransferTable::encodingSteps,
                              top / TransferTable::encodingSteps,
                              (top + 1.0f) / TransferTable::encodingSteps,
                              0.5f / TransferTable::encodingSteps};
    for (const int width : {1, 3, 17}) {
        for (const auto& strip : {std::pair{0, 3 * width}, std::pair{1, 3 * width - 1}, std::pair{2, 3 * width}}) {
            // Plain names: clang 14 does not let a lambda capture a structured binding.
            const int first = strip.first, end = strip.second;
            const auto make = [&] {
                std::mt19937 random(16);
                std::uniform_real_distribution<float> level(0.0f, 1.0f);
                FloatImage output;
                output.resize(width, 3);
                std::size_t k = 0;
                for (int r = 0; r < output.rows(); ++r) {
                    for (int f = 0; f < 3 * width; ++f, ++k)
                        output.row(r)[f] = k % 2 == 0 ? specials[(k / 2) % std::size(specials)] : level(random);
                }
                const PictureComposer composer(table, 0, 0);
                const std::ptrdiff_t stride = (3 * width + 3) & ~3;
                Bytes bits(static_cast<std::size_t>(stride * output.rows()), 0xA5);
                composer.encodeColumns(output, Bitmap{bits.data(), stride, width, output.rows()}, first, end);
                return bits;
            };
            expectEveryLevelAsScalar(make,
                                     "encoding " + std::to_string(width) + " pixels from float " + std::to_string(first)
                                         + " to " + std::to_string(end));
        }
    }
}

// Every mask kind over widths that end inside a vector, over strips that
// start and end within one, with light on and around the point where the
// phosphors saturate.
TEST(EveryVectorLevel, ShadowMaskAsScalar)
{
    for (const int kind : {ShadowMask::apertureGrille, ShadowMask::slotMask, ShadowMask::deltaMask}) {
        for (const int width : {1, 5, 17, 93}) {
            for (const auto& strip : {std::pair{0, 3 * width}, std::pair{3, 3 * width - 2}}) {
                const int first = strip.first, end = strip.second;
                const auto make = [&] {
                    std::mt19937 random(21);
                    ShadowMask mask;
                    mask.build(kind, 2.7f, width, 7, 40.0f);
                    FloatImage image;
                    image.resize(width, 7);
                    fill(image, random);
                    // Light that the gain takes exactly to 1 and just past it.
                    image.row(0)[0] = 1.0f / mask.gain();
                    image.row(1)[0] = std::nextafter(1.0f / mask.gain(), 2.0f);
                    mask.apply(image, first, end);
                    return bytesOf(image);
                };
                expectEveryLevelAsScalar(make,
                                         "mask " + std::to_string(kind) + " over " + std::to_string(width)
                                             + " pixels from float " + std::to_string(first));
            }
        }
    }
}

// Halation and diffusion on grids of cells from two to a few dozen pixels
// across, over rows of cells that end inside a vector.
TEST(EveryVectorLevel, HalationAsScalar)
{
    for (const int width : {93, 200, 301}) {
        for (const double diffusion : {0.0, 0.4}) {
            const auto make = [&] {
                std::mt19937 random(29);
                std::uniform_real_distribution<float> light(0.0f, 2.0f);
                Halation glow;
                glow.build(0.3, diffusion, width, 23);
                FloatImage picture;
                picture.resize(width, 23);
                for (int r = 0; r < picture.rows(); ++r)
                    for (int f = 0; f < 3 * width; ++f)
                        picture.row(r)[f] = light(random);
                glow.apply(picture);
                return bytesOf(picture);
            };
            expectEveryLevelAsScalar(
                make, "glow over " + std::to_string(width) + " pixels, diffusion " + std::to_string(diffusion));
        }
    }
}

// A curved face with rounded, darkened corners, over widths whose rows end
// inside a vector or fill their last one (no padding), with NaN and
// infinities read through the taps.
TEST(EveryVectorLevel, TubeFaceAsScalar)
{
    for (const int width : {5, 17, 64, 93}) {
        const auto make = [&] {
            std::mt19937 random(23);
            TubeFace face;
            face.build({2.0, FaceProjection::spherical, 0.05, 0.5}, width, 9);
            FloatImage picture;
            FloatImage output;
            picture.resize(width, 9);
            output.resize(width, 9);
            fill(picture, random);
            face.project(picture, output);
            return bytesOf(output);
        };
        expectEveryLevelAsScalar(make, "face over " + std::to_string(width) + " pixels");
    }
}

// Three frames of glow, whole and in strips that cut the glow's blocks and
// the vectors, NaN and infinities carried from frame to frame.
TEST(EveryVectorLevel, PhosphorGlowAsScalar)
{
    for (const int width : {1, 7, 95, 200}) {
        const auto make = [&] {
            std::mt19937 random(22);
            PhosphorPersistence phosphor(PhosphorPersistence::longPersistence, width, 3);
            FloatImage frame;
            frame.resize(width, 3);
            Bytes bytes;
            for (int n = 0; n < 3; ++n) {
                fill(frame, random);
                frame.row(2)[0] = n == 0 ? infinity : -infinity;
                if (n == 1) {
                    phosphor.blend(frame);
                } else {
                    for (std::ptrdiff_t first = 0; first < frame.rowFloats(); first += 251)
                        phosphor.blend(frame, first, first + 251);
                }
                const Bytes shown = bytesOf(frame);
                bytes.insert(bytes.end(), shown.begin(), shown.end());
            }
            return bytes;
        };
        expectEveryLevelAsScalar(make, "glow over " + std::to_string(width) + " pixels");
    }
}

// Runs of every length around the vectors of four and eight pixels, at
// each subcarrier phase, of every byte value.
TEST(EveryVectorLevel, PictureCoderAsScalar)
{
    std::vector<unsigned char> pixels(3 * 768);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 89 + i / 256);
    for (const int count : {1, 3, 4, 7, 8, 9, 17, 764, 768}) {
        for (int phase = 0; phase < 4; ++phase) {
            const auto make = [&] {
                const PictureCoder coder;
                Bytes out(static_cast<std::size_t>(count));
                coder.encode(pixels.data(), count, phase, out.data());
                return out;
            };
            expectEveryLevelAsScalar(make, std::to_string(count) + " pixels at phase " + std::to_string(phase));
        }
    }
}

// Rows of every width around the kernel's five-pixel steps, the last one
// ending where its buffer ends, so that a step beyond a row shows under the
// sanitizer.
TEST(EveryVectorLevel, FrameRowsAsScalar)
{
    for (const int width : {1, 5, 6, 7, 10, 11, 12, 16, 33, 642}) {
        const int rows = 3;
        const std::ptrdiff_t stride = 3 * width + 5;
        std::vector<unsigned char> bitmap(static_cast<std::size_t>(stride * (rows - 1) + 3 * width));
        for (std::size_t i = 0; i < bitmap.size(); ++i)
            bitmap[i] = static_cast<unsigned char>(i * 57 + i / 256);
        const auto make = [&] {
            PlainPicture picture;
            unpackRows(bitmap.data(), stride, width, rows, picture);
            return picture.rgb;
        };
        expectEveryLevelAsScalar(make, std::to_string(width) + " pixels");
        PlainPicture picture;
        unpackRows(bitmap.data(), stride, width, rows, picture);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < width; ++c)
                for (int k = 0; k < 3; ++k)
                    ASSERT_EQ(picture.rgb[static_cast<std::size_t>(3 * (r * width + c) + k)],
                              bitmap[static_cast<std::size_t>(r * stride + 3 * c + 2 - k)])
                        << width << " pixels, row " << r << " column " << c;
    }
}

// The block loops on values the decoder never produces as well as those it
// does: NaN, -0, infinities, and sums exactly on the byte limits.
TEST(EveryVectorLevel, BlockKernelsAsScalar)
{
    using namespace block_kernels;
    constexpr int samples = blockSize;
    std::mt19937 random(17);
    const auto bytesOfSize = [&](int n) {
        std::vector<unsigned char> v(static_cast<std::size_t>(n));
        for (unsigned char& b : v)
            b = static_cast<unsigned char>(random());
        return v;
    };
    const float specials[] = {nan, -0.0f, infinity, -infinity, 255.0f, 254.99998f, 0.0f, -0.5f, 0.99999994f};
    const auto floatsOfSize = [&](int n) {
        std::uniform_real_distribution<float> level(-300.0f, 300.0f);
        std::vector<float> v(static_cast<std::size_t>(n));
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = i % 3 == 0 ? specials[(i / 3) % std::size(specials)] : level(random);
        return v;
    };
    const std::vector<unsigned char> d = bytesOfSize(samples), d1 = bytesOfSize(samples), d2 = bytesOfSize(samples);
    // The motion-adaptive comb reads the middle line and the frame before
    // beyond the block; the frame before differs from the middle line by
    // amounts that count as still, partly moving and moving.
    const std::vector<unsigned char> middle = bytesOfSize(samples + 2 * motionReach);
    std::vector<unsigned char> frameBefore = middle;
    for (std::size_t i = 0; i < frameBefore.size(); ++i) {
        const int change = static_cast<int>(i / 64 % 4) * static_cast<int>(random() % 5) - 6;
        frameBefore[i] = static_cast<unsigned char>(std::clamp(int{middle[i]} + change, 0, 255));
    }
    const std::vector<float> spectrum = floatsOfSize(2 * bins), re = floatsOfSize(bins), im = floatsOfSize(bins);
    const std::vector<float> y = floatsOfSize(samples), a = floatsOfSize(samples), b = floatsOfSize(samples);
    const Matrix matrix{0.956f, 0.621f, -0.272f, -0.647f, -1.106f, 1.703f};

    struct Case
    {
        const char* name;
        std::function<Bytes(const Kernels&)> run;
    };
    const auto floats = [](const std::vector<float>& v) {
        Bytes bytes;
        append(bytes, v.data(), v.size());
        return bytes;
    };
    const auto fill = [&](auto kernel) {
        std::vector<float> composite(samples), chromaA(samples / 2), chromaB(samples / 2);
        kernel(composite.data(), chromaA.data(), chromaB.data());
        Bytes bytes = floats(composite);
        for (const std::vector<float>* chroma : {&chromaA, &chromaB})
            append(bytes, chroma->data(), chroma->size());
        return bytes;
    };
    const Case cases[] = {
        {"fillPlain",
         [&](const Kernels& k) {
             return fill([&](float* c, float* ca, float* cb) { k.fillPlain(d.data(), c, ca, cb); });
         }},
        {"fillTwoLine",
         [&](const Kernels& k) {
             return fill([&](float* c, float* ca, float* cb) { k.fillTwoLine(d.data(), d1.data(), c, ca, cb); });
         }},
        {"fillThreeLine",
         [&](const Kernels& k) {
             return fill(
                 [&](float* c, float* ca, float* cb) { k.fillThreeLine(d.data(), d1.data(), d2.data(), c, ca, cb); });
         }},
        {"fillThreeDimensional",
         [&](const Kernels& k) {
             std::vector<float> moving(samples);
             Bytes bytes = fill([&](float* c, float* ca, float* cb) {
                 k.fillThreeDimensional(d.data(), middle.data() + motionReach, d2.data(),
                                        frameBefore.data() + motionReach, c, ca, cb, moving.data());
             });
             append(bytes, moving.data(), moving.size());
             return bytes;
         }},
        {"removeChromaWhereMoving",
         [&](const Kernels& k) {
             std::vector<float> composite = y;
             std::vector<float> moving(samples);
             for (std::size_t i = 0; i < moving.size(); ++i)
                 moving[i] = static_cast<float>(i % 5) * 0.25f;
             k.removeChromaWhereMoving(composite.data(), a.data(), b.data(), 2.0f / samples, moving.data());
             return floats(composite);
         }},
        {"extendAndFilter",
         [&](const Kernels& k) {
             std::vector<float> s = spectrum;
             k.extendAndFilter(s.data(), re.data(), im.data());
             return floats(s);
         }},
        {"extendAndFilterReal",
         [&](const Kernels& k) {
             std::vector<float> s = spectrum;
             k.extendAndFilterReal(s.data(), re.data());
             return floats(s);
         }},
        {"filter",
         [&](const Kernels& k) {
             std::vector<float> s = spectrum;
             k.filter(s.data(), re.data());
             return floats(s);
         }},
        {"removeChroma",
         [&](const Kernels& k) {
             std::vector<float> composite = y;
             k.removeChroma(composite.data(), a.data(), b.data(), 2.0f / samples);
             return floats(composite);
         }},
        {"packPixels",
         [&](const Kernels& k) {
             std::vector<std::uint32_t> packed(pixels);
             k.packPixels(y.data(), a.data(), b.data(), 0.5f, matrix, packed.data());
             Bytes bytes;
             append(bytes, packed.data(), packed.size());
             return bytes;
         }},
    };
    for (const Case& c : cases)
        expectEveryLevelAsScalar([&] { return c.run(kernelsFor(vectorLevel())); }, c.name);
}

// Whole Ut Video frames of awkward sizes (single rows, widths about the
// prediction's 32-pixel blocks) and of every kind of plane: noise (long
// codes, few joined), gradients (short codes, many joined), a plane of one
// symbol beside noisy ones, and one symbol on nearly every pixel (the rest
// with codes too long to join), so that every copy of the prediction and of
// each code writer runs.
TEST(EveryVectorLevel, UtVideoFramesAsScalar)
{
    enum class Kind { noise, gradient, noisyGradient, flatGreen, flat, oneSymbolMostly };
    struct Size
    {
        int width, height;
    };
    const Size sizes[] = {{1, 1},  {2, 1},   {33, 1}, {100, 1}, {3, 5},  {17, 3},
                          {32, 4}, {33, 17}, {34, 2}, {65, 3},  {97, 7}, {200, 130}};
    const auto value = [](Kind kind, std::mt19937& random, int i, int y) -> std::uint32_t {
        switch (kind) {
        case Kind::noise:
            return random();
        case Kind::gradient:
            return i / 3 + y + (random() % 3 == 0);
        case Kind::noisyGradient:
            return i / 3 + 2 * y + random() % 9;
        case Kind::flatGreen:
            return i % 3 == 1 ? 90 : random();
        case Kind::flat:
            return 77;
        case Kind::oneSymbolMostly:
            return random() % 200 == 0 ? random() : 40;
        }
        return 0;
    };
    const char* const names[] = {"noise", "gradient", "noisy gradient", "flat green", "flat", "one symbol mostly"};
    for (const Size size : sizes) {
        for (const Kind kind :
             {Kind::noise, Kind::gradient, Kind::noisyGradient, Kind::flatGreen, Kind::flat, Kind::oneSymbolMostly}) {
            const auto make = [&] {
                const std::ptrdiff_t stride = (3 * size.width + 3) & ~3;
                std::vector<unsigned char> bits(static_cast<std::size_t>(stride * size.height), 0xEE);
                std::mt19937 random(18);
                for (int yy = 0; yy < size.height; ++yy) {
                    for (int i = 0; i < 3 * size.width; ++i)
                        bits[static_cast<std::size_t>(yy * stride + i)] =
                            static_cast<unsigned char>(value(kind, random, i, yy));
                }
                UtVideoEncoder encoder(size.width, size.height);
                const std::size_t frameSize = encoder.encode(bits.data(), stride);
                return Bytes(encoder.frame(), encoder.frame() + frameSize);
            };
            expectEveryLevelAsScalar(make,
                                     std::string(names[static_cast<int>(kind)]) + " " + std::to_string(size.width) + "x"
                                         + std::to_string(size.height));
        }
    }
}

// Whether every entry of a stage's kernels is set: a level with a gap
// would call through a null pointer.
template <typename Kernels> bool everyKernelSet(const Kernels& kernels)
{
    using Entry = void (*)();
    static_assert(sizeof(Kernels) % sizeof(Entry) == 0, "kernels are function pointers only");
    Entry entries[sizeof(Kernels) / sizeof(Entry)];
    std::memcpy(entries, &kernels, sizeof(Kernels));
    return std::none_of(std::begin(entries), std::end(entries), [](Entry entry) { return entry == nullptr; });
}

// Every stage's kernelsFor at every level, the processor's or not: a stage
// with vector code joins here with one line.
TEST(EveryVectorLevel, EveryStageHasEveryKernelAtEveryLevel)
{
    struct Stage
    {
        const char* name;
        std::function<bool(VectorLevel)> set;
    };
    const Stage stages[] = {
        {"horizontal pass", [](VectorLevel l) { return everyKernelSet(HorizontalPass::kernelsFor(l)); }},
        {"vertical pass", [](VectorLevel l) { return everyKernelSet(VerticalPass::kernelsFor(l)); }},
        {"bleeding", [](VectorLevel l) { return everyKernelSet(Bleeding::kernelsFor(l)); }},
        {"picture composer", [](VectorLevel l) { return everyKernelSet(PictureComposer::kernelsFor(l)); }},
        {"shadow mask", [](VectorLevel l) { return everyKernelSet(ShadowMask::kernelsFor(l)); }},
        {"phosphor glow", [](VectorLevel l) { return everyKernelSet(PhosphorPersistence::kernelsFor(l)); }},
        {"picture coder", [](VectorLevel l) { return everyKernelSet(PictureCoder::kernelsFor(l)); }},
        {"block kernels", [](VectorLevel l) { return everyKernelSet(block_kernels::kernelsFor(l)); }},
        {"Ut Video", [](VectorLevel l) { return everyKernelSet(ut_video_kernels::kernelsFor(l)); }},
        {"tube face", [](VectorLevel l) { return everyKernelSet(TubeFace::kernelsFor(l)); }},
    };
    for (const Stage& stage : stages) {
        for (const VectorLevel level : {VectorLevel::scalar, VectorLevel::sse2, VectorLevel::avx2})
            EXPECT_TRUE(stage.set(level)) << stage.name << " at " << vectorLevelName(level);
    }
}

// The cap only ever lowers the level, and lifting it restores the level.
TEST(EveryVectorLevel, CapLowersTheLevel)
{
    const VectorLevel uncapped = vectorLevel();
    for (const VectorLevel level : processorVectorLevels()) {
        const VectorLevelCap cap(level);
        EXPECT_EQ(vectorLevel(), std::min(level, uncapped)) << vectorLevelName(level);
    }
    EXPECT_EQ(vectorLevel(), uncapped);
}

// CV_VECTOR_LEVEL caps the level of a run; a value that names no level is
// reported and runs the scalar kernels, which every processor has.
TEST(EveryVectorLevel, EnvironmentCapsTheLevelOfARun)
{
    const test_support::TemporaryDirectory directory;
    const std::string top = vectorLevelName(processorVectorLevels().back());
    const std::string sse2 = vectorLevelName(std::min(VectorLevel::sse2, processorVectorLevels().back()));
    struct Case
    {
        const char* setting;
        std::string level;
        bool reported;
    };
    const Case cases[] = {
        {"", top, false},
        {"CV_VECTOR_LEVEL=", top, false},
        {"CV_VECTOR_LEVEL=scalar", "scalar", false},
        {"CV_VECTOR_LEVEL=sse2", sse2, false},
        {"CV_VECTOR_LEVEL=avx2", top, false},
        {"CV_VECTOR_LEVEL=AVX2", "scalar", true},
        {"CV_VECTOR_LEVEL=avx512", "scalar", true},
    };
    for (const Case& c : cases) {
        const test_support::Outcome outcome = test_support::runIn(
            directory.path().string(), "env",
            std::string("-u CV_VECTOR_LEVEL ") + c.setting + " " + test_support::shellQuoted(VECTOR_LEVEL_PROBE_PATH));
        EXPECT_EQ(outcome.status, 0) << c.setting;
        EXPECT_EQ(outcome.out, c.level + "\n") << c.setting;
        EXPECT_EQ(outcome.err.find("CV_VECTOR_LEVEL") != std::string::npos, c.reported) << c.setting << outcome.err;
    }
}

} // namespace
