#pragma once
// The tube's face as the viewer sees it: the flat picture the beam painted
// (behind its mask, in linear light) laid on the curved glass, its corners
// rounded, its light falling off towards the corners. Every output pixel
// shows the flat picture's exact average over the pixel's footprint on the
// glass (the box around the picture points of the pixel's four corners),
// so a mask finer than the pixels shows no moiré and the outline no
// steps; whatever lies beyond the picture's outline is black.
//
// The renderer builds it in prepare for the output size and, once a field
// is rendered, projects the whole flat picture into a second image. The
// footprints and the light of every pixel are worked out at the build; a
// footprint within 3 x 3 picture pixels (all of them on any usual face) is
// read as the weighted picture pixels it overlaps, a larger one from sums
// of the picture.

#include "crt/face_projection.h"
#include "crt/float_image.h"
#include "foundation/processor_features.h"

#include <memory>
#include <vector>

class TubeFace
{
public:
    struct Shape
    {
        double curvature = 0.0; // radius of curvature, picture widths (0 flat)
        int curvatureShape = 1; // FaceProjection::Shape
        double cornerRadius = 0.0; // picture heights (0 square)
        double vignette = 0.0; // 0 .. 1 (0 none)

        bool operator==(const Shape&) const = default;
    };

    // Whether the face changes anything: a curved face, rounded corners
    // or a vignette.
    static bool changesPicture(const Shape& shape);

    void build(const Shape& shape, int width, int height);
    bool active() const { return _active; }

    // The light that reaches the viewer from a point of the flat picture
    // (1 at the centre): the vignette's fall-off. The vignette takes the
    // cos^4 law of a viewer 1 / vignette picture heights away, so 0.25 is
    // the fall-off seen from the viewing distance and 1 that of a viewer
    // one picture height away.
    double light(FacePoint picture) const;

    // Projects the flat picture (width x height) into the output image of
    // the same size.
    void project(const FloatImage& picture, FloatImage& output);

    // A footprint within 3 x 3 picture pixels, as the overlaps of its box
    // with the columns from i and the rows from j (the rows' over the box's
    // area and times the gain; all 0 where nothing shows).
    struct Taps
    {
        int i, j;
        float across[3];
        float down[3];
    };

    // The kernels of one vector level: output row `out` (`width` pixels)
    // from the picture through the row's taps. Each channel is the sum
    // over the rows of down x (the sum over the columns of across x
    // light), both sums from 0 in the order of the taps and rows of
    // weight 0 left out, at every level.
    struct Kernels
    {
        void (*taps)(const FloatImage& picture, const Taps* taps, float* out, int width);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    static void taps_scalar(const FloatImage& picture, const Taps* taps, float* out, int width);
    static void taps_sse2(const FloatImage& picture, const Taps* taps, float* out, int width);
    static void taps_avx2(const FloatImage& picture, const Taps* taps, float* out, int width);

    struct Footprint
    {
        float u0, u1, v0, v1; // picture columns and rows the pixel covers
        float gain; // light and corner coverage
    };
    double cornerCoverage(FacePoint centre, double size) const;
    void sumPicture(const FloatImage& picture);
    void projectTaps(const FloatImage& picture, FloatImage& output) const;

    Shape _shape;
    FaceProjection _projection{0.0, FaceProjection::spherical, 0, 0};
    bool _active = false;
    int _width = 0;
    int _height = 0;
    // Built once for a face and shared by every renderer of that face.
    struct Tables
    {
        std::vector<Footprint> footprints;
        std::vector<Taps> taps;
        bool allTaps = false; // every footprint fits its taps: no sums needed
    };
    std::shared_ptr<const Tables> sharedTables() const;
    void buildTables(Tables& tables) const;
    void buildTaps(Tables& tables) const;
    std::shared_ptr<const Tables> _tables;
    // Sums of the flat picture: entry (i, j) holds, per channel, the sum of
    // the pixels left of column i and above row j; (width + 1) x (height +
    // 1) entries of three doubles.
    std::vector<double> _sums;
    Kernels _kernels = kernelsFor(VectorLevel::scalar);
};
