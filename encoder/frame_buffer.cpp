/*
 * Allocates the zeroed pixels; both factors are widened first, so the product cannot overflow int.
 */
#include "encoder/frame_buffer.h"

FrameBuffer::FrameBuffer(int width, int height)
  : width_(width), height_(height),
    pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0)
{
}

FrameBuffer frameBuffer(int width, int height) { return FrameBuffer(width, height); }
