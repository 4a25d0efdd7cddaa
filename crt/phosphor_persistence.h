#pragma once
// The phosphor's afterglow from one output frame to the next. A field's
// light is what its excitation makes the phosphor give off in all; each
// channel gives off the fraction 1 - d of it during the field's own frame
// and the rest later, a fraction d of what is left in every further
// frame. So each frame is the new field's prompt light plus the glow left
// of the frames before it:
//
//     frame[n] = (1 - d) x light[n] + d x frame[n - 1],   frame[-1] = 0,
//
// in linear light per channel, after the mask and before the encode. A
// still picture keeps its brightness; moving edges leave a fading trail.
//
// The glow is the only state carried from field to field. The run keeps
// one PhosphorPersistence for the whole clip and feeds it the renderers'
// output images in field order; within a frame the floats may come in
// strips, in any order, each once. It holds nothing but plain floats.

#include "crt/float_image.h"
#include "foundation/processor_features.h"

#include <array>
#include <cstddef>
#include <vector>

class PhosphorPersistence
{
public:
    enum Kind {
        none = 0,
        standardColour = 1, // the usual colour-television screen
        longPersistence = 2,
    };

    // d for red, green and blue at 60000/1001 fields per second (all 0 for
    // none or an unknown kind).
    static std::array<float, 3> decayPerField(int kind);

    // For frames of width x height pixels; the first frame has no glow
    // before it.
    PhosphorPersistence(int kind, int width, int height);

    bool active() const { return _active; }

    // Turns the floats first .. end - 1 of every row of frame from the new
    // field's light into what the tube shows, and keeps them as the glow
    // for the next frame.
    void blend(FloatImage& frame, std::ptrdiff_t first, std::ptrdiff_t end);
    void blend(FloatImage& frame) { blend(frame, 0, frame.rowFloats()); }

    // The kernels of one vector level: the blend of floats from up to to
    // of one row with its glow.
    struct Kernels
    {
        void (*blend)(const float* prompt, const float* kept, float* light, float* glow, std::ptrdiff_t from,
                      std::ptrdiff_t to);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    static void blend_scalar(const float* prompt, const float* kept, float* light, float* glow, std::ptrdiff_t from,
                             std::ptrdiff_t to);
    static void blend_avx2(const float* prompt, const float* kept, float* light, float* glow, std::ptrdiff_t from,
                           std::ptrdiff_t to);

    Kernels _kernels;
    bool _active = false;
    // Per float of a row (channels red, green, blue in turn): 1 - d and d.
    std::vector<float> _prompt;
    std::vector<float> _kept;
    // What the last frame showed, in blocks of floats of every row.
    std::vector<float> _glow;
    int _rows = 0;
    std::ptrdiff_t _rowFloats = 0;
};
