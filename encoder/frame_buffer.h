#pragma once
// The picture that the composite encoder reads: width x height pixels of
// red, green, blue bytes, row 0 at the top, rows packed (stride = width x 3).
// The frame source fills it frame by frame and replaces it by a larger one when
// a frame does not fit; a new buffer starts black, so pixels that no frame
// covers encode as black.
#include <cstddef>
#include <vector>

class FrameBuffer
{
public:
    FrameBuffer(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return width_ * 3; }

    unsigned char* row(int r) { return pixels_.data() + static_cast<std::size_t>(r) * stride(); }
    const unsigned char* row(int r) const { return pixels_.data() + static_cast<std::size_t>(r) * stride(); }

private:
    int width_;
    int height_;
    std::vector<unsigned char> pixels_;
};

FrameBuffer frameBuffer(int width, int height);
