// The frame source on real files made by ffmpeg: every container and pixel
// layout ends as the same upright red, green, blue picture.
#include "cvencode/frame_source.h"

#include "clip_fixture.h"
#include "foundation/platform/media_reader.h"

#include <gtest/gtest.h>

using namespace clip_fixture;

namespace {

bool sameContent(const FrameBuffer& a, const FrameBuffer& b)
{
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    for (int r = 0; r < a.height(); ++r)
        if (!std::equal(a.row(r), a.row(r) + a.stride(), b.row(r)))
            return false;
    return true;
}

// Reads every frame of the clip and checks it against the known picture.
void expectFrames(const std::string& path, int width, int height, int frames, int streamBits)
{
    MediaReader file{String(path.c_str())};
    const VideoStream stream = openVideoStream(file);
    EXPECT_EQ(stream.length, frames);
    EXPECT_EQ(stream.header.width, width);
    EXPECT_EQ(std::abs(stream.header.height), height);
    EXPECT_EQ(stream.header.bitCount, streamBits);
    FrameGetter getter = openFrameGetter(stream);
    EXPECT_EQ(getter.requested().bitCount, 24);
    FrameBuffer buffer = frameBuffer(768, 525);
    for (int n = 0; n < frames; ++n) {
        ASSERT_EQ(getter.nextIndex(), n);
        getter.nextFrame(buffer);
        EXPECT_TRUE(sameContent(buffer, expectedFrame(width, height, n))) << path << " frame " << n;
    }
    EXPECT_EQ(getter.nextIndex(), getter.frameCount());
}

} // namespace

TEST(FrameSourceFile, ReadsEveryLayoutAsTheSamePicture)
{
    struct Case
    {
        const char* name;
        int width, height, bits;
        const char* pixelFormat; // of a bottom-up uncompressed AVI; none: the options below
        const char* options;
    };
    const Case cases[] = {
        {"bottom_up_24.avi", 720, 480, 24, "bgr24", ""},
        {"bottom_up_32.avi", 720, 480, 32, "bgra", ""},
        {"padded_rows.avi", 642, 6, 24, "bgr24", ""}, // rows of 1926 bytes
        {"larger.avi", 800, 600, 24, "bgr24", ""},
        {"top_down.avi", 720, 480, 24, nullptr, "-c:v rawvideo -pix_fmt bgr24"},
        {"lossless.mkv", 720, 480, 24, nullptr, "-c:v ffv1 -pix_fmt bgr0"},
        {"lossless.mp4", 64, 48, 24, nullptr, "-c:v libx264rgb -qp 0 -pix_fmt bgr24"},
    };
    const TemporaryDirectory directory;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory.file(c.name);
        if (c.pixelFormat)
            makeBottomUpAvi(path, c.width, c.height, 2, c.pixelFormat);
        else
            makeClip(path, c.width, c.height, 2, c.options);
        expectFrames(path, c.width, c.height, 2, c.bits);
    }
}

TEST(FrameSourceFile, EncodesAStreamOfSixteenBitPixels)
{
    // The media layer delivers every stream at 24 bits, so a 16-bit stream
    // is read like any other.
    const TemporaryDirectory directory;
    const std::string path = directory.file("rgb565.avi");
    makeClip(path, 64, 48, 1, "-c:v rawvideo -pix_fmt rgb565le");
    MediaReader file{String(path.c_str())};
    const VideoStream stream = openVideoStream(file);
    EXPECT_EQ(stream.header.bitCount, 16);
    FrameGetter getter = openFrameGetter(stream);
    FrameBuffer buffer = frameBuffer(768, 525);
    getter.nextFrame(buffer);
    EXPECT_EQ(getter.nextIndex(), 1);
}
