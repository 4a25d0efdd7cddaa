// The frame reader's converter threads: whatever their number, the frames
// come in order with the pictures and times the media reader gives for them
// on one thread, and a frame that cannot be read comes after every frame
// before it.
#include "cvencode/frame_reader.h"

#include "clip_fixture.h"
#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace clip_fixture;

namespace {

// One clip and the way it is read. A set pixelFormat selects makeBottomUpAvi and options is then
// not used; a null one selects makeClip with options.
struct ReaderCase
{
    const char* name;
    int width, height;
    const char* pixelFormat; // of a bottom-up uncompressed AVI; none: the options below
    const char* options;
    MediaReader::Placement placement;
    bool separateFields;
};

// Opens the file twice with the same options and compares the two readers frame by frame. The
// reference is what the media reader decodes, not the computed picture, so clips in lossy codecs
// and scaled placements can be checked exactly too.
void expectSameFrames(const std::string& path, const MediaReader::Options& options, int converters)
{
    MediaReader reference(String(path.c_str()), options);
    FrameReader reader(path, options, converters);
    ASSERT_EQ(reader.frameCount(), reference.frameCount());
    TimedPicture frame;
    PlainPicture expected;
    for (int n = 0; n < reference.frameCount(); ++n) {
        // timing() takes no frame number, so frame(n) has to be called first for the times
        // compared below to belong to frame n.
        const unsigned char* bitmap = reference.frame(n);
        // The media reader gives a bitmap while the frame reader gives plain rows, so the bitmap
        // is unpacked into the same form before the comparison.
        unpackBitmap(bitmap, static_cast<std::size_t>(reference.frameSize()), expected);
        ASSERT_TRUE(reader.take(frame)) << n;
        EXPECT_EQ(frame.picture.width, expected.width) << n;
        EXPECT_EQ(frame.picture.rows, expected.rows) << n;
        EXPECT_TRUE(frame.picture.rgb == expected.rgb) << "frame " << n;
        EXPECT_EQ(frame.timing.start, reference.timing().start) << n;
        EXPECT_EQ(frame.timing.duration, reference.timing().duration) << n;
    }
}

} // namespace

TEST(FrameReader, GivesTheMediaReadersFramesWithAnyNumberOfConverters)
{
    using Placement = MediaReader::Placement;
    const ReaderCase cases[] = {
        // Rows that the decoder gives bottom-up.
        {"bottom_up.avi", 96, 64, "bgr24", "", Placement::asStored, false},
        {"palette.avi", 64, 48, nullptr, "-c:v rawvideo -pix_fmt pal8", Placement::asStored, false},
        {"wide.mp4", 642, 360, nullptr, "-c:v libx264 -pix_fmt yuv420p", Placement::fit, false},
        {"tall.mkv", 200, 300, nullptr, "-c:v ffv1 -pix_fmt yuv422p", Placement::fill, false},
        {"fields.mp4", 320, 240, nullptr, "-c:v libx264 -pix_fmt yuv420p", Placement::fit, true},
    };
    const TemporaryDirectory directory;
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = directory.file(c.name);
        if (c.pixelFormat)
            makeBottomUpAvi(path, c.width, c.height, 7, c.pixelFormat);
        else
            makeClip(path, c.width, c.height, 7, c.options);
        MediaReader::Options options;
        options.placement = c.placement;
        options.separateFields = c.separateFields;
        options.threadedDecoding = true;
        // With one converter frames cannot overtake each other; with three they can finish out of
        // turn, and take() must still give them in order.
        for (int converters : {1, 3}) {
            SCOPED_TRACE(converters);
            expectSameFrames(path, options, converters);
        }
    }
}

TEST(FrameReader, AFrameThatCannotBeReadComesAfterTheFramesBeforeIt)
{
    const TemporaryDirectory directory;
    const std::string path = directory.file("cut.avi");
    makeClip(path, 64, 48, 12, "-c:v rawvideo -pix_fmt bgr24");
    // Twelve frames of 64 x 48 x 3 = 9216 bytes make 110592 bytes, so half the file has room for
    // fewer than the twelve that the reader still counts.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    FrameReader reader(path, MediaReader::Options(), 3);
    ASSERT_EQ(reader.frameCount(), 12);
    TimedPicture frame;
    // Declared outside the try block because the handler needs it: when take() throws, it is the
    // index of the frame that failed.
    int delivered = 0;
    try {
        for (; delivered < 12; ++delivered) {
            ASSERT_TRUE(reader.take(frame));
            const FrameBuffer expected = expectedFrame(64, 48, delivered);
            // The expected buffer is 768 pixels wide with the clip in its corner, while the rows
            // of the delivered picture follow each other every 64 x 3 = 192 bytes. Only those 192
            // bytes of each row are compared.
            for (int r = 0; r < 48; ++r)
                ASSERT_TRUE(
                    std::equal(expected.row(r), expected.row(r) + 64 * 3, frame.picture.rgb.data() + r * 64 * 3))
                    << "frame " << delivered << " row " << r;
        }
        FAIL() << "every frame of a file cut in half delivered";
    } catch (const Exception& e) {
        const std::string message = e.message().toStdString();
        // The frame named in the message must be the one right after the last delivered, so an
        // error met early by another thread may not overtake good frames.
        EXPECT_EQ(message.rfind("Cannot decode frame " + std::to_string(delivered) + " of file " + path + " : ", 0), 0u)
            << message;
    }
    // The bounds are loose because the container's own data also takes up part of the remaining
    // half.
    EXPECT_GE(delivered, 4);
    EXPECT_LT(delivered, 12);
}
