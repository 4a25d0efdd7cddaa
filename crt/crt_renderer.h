#pragma once
// The CRT renderer turns one decoded field (linear-light RGB floats, one
// row per scanline, one column per composite sample) into the output
// picture, imitating how the tube's beam paints each scanline: a horizontal
// pass along the scanlines with per-colour sub-pixel offsets, bleeding of
// overloads along the rows, a vertical pass that spreads each scanline over
// the output rows, bleeding down the columns, and the shadow mask. The red
// and blue guns may be misconverged: their passes are built at their own
// positions. With halation, diffusion or a face that changes the picture
// (curvature, corners, vignette), the whole picture is made first and then
// takes the glow, the mask and the face, in that order, before any strip is
// handed on.
//
// The driver owns two renderers (one per field parity), hands each its
// settings record (with the offset, scale and output size), calls prepare,
// fills the input image over the input window (columns c0 .. c1 - 1, rows
// r0 .. r1 - 1) and calls render, then reads the output image. A record or
// offset that changes any value marks the renderer dirty; prepare rebuilds
// kernels, passes and images only then, so a renderer that keeps its
// settings keeps its passes.

#include "crt/bleeding.h"
#include "crt/float_image.h"
#include "crt/halation.h"
#include "crt/horizontal_pass.h"
#include "crt/shadow_mask.h"
#include "crt/tube_face.h"
#include "crt/vertical_pass.h"

#include <array>
#include <cstddef>
#include <functional>

class CRTRenderer
{
public:
    // The settings; the starting values are those of a run with every
    // setting at its default (the first field's offsets).
    struct Settings
    {
        int scanlineProfile = 0;
        int horizontalProfile = 0;
        float scanlineWidth = 0.5f;
        int scanlineBleeding = 2;
        int horizontalBleeding = 2;
        float horizontalRollOff = 0.0f;
        float verticalRollOff = 0.0f;
        float horizontalLobes = 4.0f;
        float verticalLobes = 4.0f;
        float subPixelSeparation = 1.0f;
        // The shadow mask's kind and triad pitch in output pixels (0: a
        // typical tube's pitch for the picture's size).
        int mask = 0;
        float maskSize = 0.0f;
        // Input position of output pixel (0, 0).
        float offsetX = -31.9000015f;
        float offsetY = 0.25f;
        // Output pixels per input column and per input row.
        float scaleX = 0.833333313f;
        float scaleY = 2.0f;
        int outputWidth = 640;
        int outputHeight = 480;
        // The face: radius of curvature in picture widths (0 flat), its
        // shape (1 spherical, 2 cylindrical), the corners' radius in
        // picture heights and the vignette (0 .. 1).
        float curvature = 0.0f;
        int curvatureShape = 1;
        float cornerRadius = 0.0f;
        float vignette = 0.0f;
        // The red and blue guns' misconvergence against green: x in input
        // columns, y in scanlines.
        std::array<float, 2> redConvergence{};
        std::array<float, 2> blueConvergence{};
        // The fractions of the light spread by halation and by diffusion
        // in the glass.
        float halation = 0.0f;
        float diffusion = 0.0f;
        // HDR output: the mask's light is raised without the phosphors
        // saturating.
        int hdr = 0;

        bool operator==(const Settings&) const = default;
    };

    // The part of the input plane that the passes read: columns c0 .. c1 - 1
    // and rows r0 .. r1 - 1. Input column c is pixel c - c0 of an input
    // image row, input row r is row r - r0.
    struct InputWindow
    {
        int c0 = 0;
        int c1 = 0;
        int r0 = 0;
        int r1 = 0;
    };

    // Takes a whole record; any member that differs marks the renderer
    // dirty. Floats compare exactly, so any change at all rebuilds.
    void setSettings(const Settings& settings);
    // The driver moves the picture by each field's vertical phase.
    void setOffset(float x0, float y0);

    const Settings& settings() const { return _settings; }
    bool isDirty() const { return _dirty; }

    // Rebuilds everything when dirty; returns whether it did. The horizontal
    // pass is kept while the settings it is built from stay the same.
    bool prepare();

    // Makes this renderer's images use the arrays of `other`'s where those
    // are at least as large, and takes its horizontal pass when this one has
    // none yet, for a driver that renders with one of them at a time, fills
    // every row of the input image before each render and takes each output
    // before the next. The images then hold what the last render of either
    // left. Called again after either grows its images, it shares the larger.
    void shareWith(const CRTRenderer& other);

    // The input image, (c1 - c0) x (r1 - r0) pixels, filled by the driver.
    FloatImage& inputImage() { return _input; }
    const FloatImage& inputImage() const { return _input; }
    // The output image, W x H pixels. Steps after the render (the
    // phosphor's glow) may change a strip once it is final.
    // With a face that changes the picture, the picture as the face shows
    // it.
    const FloatImage& outputImage() const { return _face.active() ? _faced : _output; }
    FloatImage& outputImage() { return _face.active() ? _faced : _output; }
    const ShadowMask& shadowMask() const { return _mask; }
    InputWindow inputWindow() const;
    // The input window that prepare gives for these settings, worked out
    // without making any image.
    static InputWindow inputWindowFor(const Settings& settings);
    // About the memory that the glow and the face hold for these settings
    // beyond the passes' images, in bytes: the glows' grids and tables and
    // the picture as the face shows it.
    static std::size_t glassBytes(const Settings& settings);

    const HorizontalPass& horizontalPass() const { return _horizontal; }
    const VerticalPass& verticalPass() const { return _vertical; }

    // Tells the renderer that rows 0 .. rows - 1 of the input image hold
    // this field and will not change before the render: it resamples the
    // whole bands of them along the scanlines at once, while they are still
    // in the cache, and the render goes on from there. A dirty renderer
    // waits for the render.
    void inputRowsReady(int rows);

    // Called during a render each time a strip of output columns is final,
    // with the strip's floats within every row (first up to end, possibly
    // reaching into the row padding), so that the caller can take the strip
    // while it is still in the cache. Strips come left to right, each once:
    // strip s holds floats s x stripFloats up to the next strip or the end
    // of the padded row. `picture` holds the strip: the output image, or
    // the image of passing strips.
    static constexpr std::ptrdiff_t stripFloats = 256; // 1 KB of each row
    using StripDone = std::function<void(FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end)>;

    // Where a render leaves its strips: in the output image, or in an image
    // of one strip that each strip overwrites once the caller has taken the
    // one before (a column window), which stays in the cache where the
    // whole picture would go out to memory. The output image then holds
    // nothing of the render.
    enum class Strips {
        inPicture,
        passing,
    };

    // Renders the input image into the output image. A renderer left dirty
    // is prepared first (its input image then holds whatever it kept).
    void render(const StripDone& stripDone = {}, Strips strips = Strips::inPicture);

private:
    static void buildVerticalPass(const Settings& s, VerticalPass& vertical);
    // The three guns' vertical passes in one, when red or blue is moved up
    // or down; all three then read the same rows.
    static bool buildGunPasses(const Settings& s, VerticalPass& vertical, VerticalPass& guns);
    // Whether the picture goes through the whole-picture steps after the
    // passes: the glow, the mask, the face.
    bool throughFace() const { return _halation.active() || _face.active(); }
    void finishPicture(const StripDone& stripDone);
    // The pass that makes the picture's rows: the guns' when moved.
    const VerticalPass& rowsPass() const { return _gunsMoved ? _guns : _vertical; }
    static void buildHorizontalPass(const Settings& s, HorizontalPass& horizontal);
    void resampleRows(int end);
    void resampleColumns(const StripDone& stripDone, Strips strips);

    static bool sameHorizontalPass(const Settings& a, const Settings& b);

    Settings _settings;
    bool _dirty = true;
    bool _horizontalBuilt = false;
    Settings _horizontalSettings; // what the horizontal pass was built from,
    VectorLevel _horizontalLevel = VectorLevel::scalar; // and for which kernels
    int _rowsResampled = 0; // intermediate rows of this field made so far
    FloatImage _input;
    FloatImage _intermediate;
    FloatImage _output;
    FloatImage _passingStrip; // made on the first render of passing strips
    FloatImage _bleedingScratch; // rows bled together, their pixels interleaved
    HorizontalPass _horizontal;
    VerticalPass _vertical;
    VerticalPass _guns; // every gun's taps, when red or blue is moved vertically
    bool _gunsMoved = false;
    Halation _halation;
    TubeFace _face;
    FloatImage _faced; // the picture as seen on the face
    Bleeding _bleeding;
    ShadowMask _mask;
};
