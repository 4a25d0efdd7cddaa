#pragma once
// The media reader's conversion of a decoded picture into packed blue,
// green, red rows, from the top, at the size the reader delivers: the
// stream's own size, or the active picture with the scaled picture placed
// in it. The reader converts each frame it delivers itself with one of
// these; a caller that wants the conversions of many frames on threads of
// its own takes the reader's Layout (plain data) and the decoded pictures
// (plain copies of the decoder's planes), and makes one converter on each
// of those threads: its scaler lives and dies there. Every converter of one
// layout gives the same bytes for the same picture.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFrame;

// A decoded picture's planes copied out of the decoder into memory of its
// own, with what converting them needs to know.
struct DecodedPicture
{
    int format = -1; // the decoder's pixel format, in FFmpeg's numbering
    int width = 0;
    int height = 0;
    int colourSpace = 0; // the matrix of its YUV, in FFmpeg's numbering
    bool fullRange = false; // YUV codes over 0..255 rather than 16..235
    // Up to four planes (a palette is the second), rows from the top.
    std::vector<unsigned char> memory[4];
    std::size_t offset[4] = {}; // of each plane's first row in its memory, for alignment
    int linesize[4] = {};

    const unsigned char* plane(int p) const { return memory[p].empty() ? nullptr : memory[p].data() + offset[p]; }
};

class PictureConverter
{
public:
    // How the picture is placed in the area, as the reader works it out.
    struct Layout
    {
        std::string path; // for the messages of a frame that fails
        bool placed = false; // scaled into the active area rather than delivered as stored
        bool separateFields = false; // each field of the frame scaled on its own
        int width = 0; // of the delivered picture
        int height = 0;
        // The scaled picture's size and its place in the area; left or top
        // is negative where it overhangs the area and is cut.
        int placedWidth = 0;
        int placedHeight = 0;
        int left = 0;
        int top = 0;
    };

    explicit PictureConverter(Layout layout);
    ~PictureConverter();
    PictureConverter(const PictureConverter&) = delete;
    PictureConverter& operator=(const PictureConverter&) = delete;

    const Layout& layout() const { return _layout; }

    // Converts frame `index` (named in a failure's message) into the rows
    // of the delivered picture, `stride` bytes apart. Rows and columns of
    // the area that a placed picture does not cover are left as they are.
    void convert(const DecodedPicture& picture, int index, unsigned char* rows, std::ptrdiff_t stride);

    // The same for the decoder's own frame.
    void convert(const AVFrame& frame, int index, unsigned char* rows, std::ptrdiff_t stride);

private:
    struct Planes;
    void convertPlanes(const Planes& planes, int index, unsigned char* rows, std::ptrdiff_t stride);
    void scaleInto(const Planes& planes, int index, unsigned char* destination, int destinationStride,
                   int destinationWidth, int destinationHeight);
    [[noreturn]] void failFrame(int index, int code) const;

    Layout _layout;
    struct Scaler;
    std::unique_ptr<Scaler> _scaler;
    std::vector<unsigned char> _scaled; // a placed picture at its scaled size
    int _scaledStride = 0;
};

// Copies the planes of the decoder's frame into `picture`, reusing its
// memory; throws Exception for a frame without pixels.
void copyDecodedPicture(const AVFrame& frame, DecodedPicture& picture);
