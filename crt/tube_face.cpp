/*
 * Resamples a flat picture onto a curved, rounded and vignetted face by averaging a box of picture
 * pixels for every output pixel. build works out the boxes and their gains, or takes them from the
 * shared store, and decides for the whole face whether three by three weights suffice. project
 * then either runs the row kernel over those weights or first sums the picture into _sums and
 * reads each box from its four corners. The tables are read-only once shared; _sums belongs to
 * this object and is rewritten for each picture that needs it.
 */
#include "crt/tube_face.h"

#include "crt/shared_tables.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <tuple>

bool TubeFace::changesPicture(const Shape& shape)
{
    return shape.curvature > 0.0 || shape.cornerRadius > 0.0 || shape.vignette > 0.0;
}

void TubeFace::build(const Shape& shape, int width, int height)
{
    _active = changesPicture(shape) && width > 0 && height > 0;
    if (!_active) {
        // Letting go of the tables allows the shared store to forget them. The old shape and size
        // stay behind, so the test below also asks for _tables before it skips a rebuild.
        _tables.reset();
        _sums.clear();
        return;
    }
    if (_shape == shape && _width == width && _height == height && _tables)
        return;
    // Shape, size and projection must be set before the tables are asked for: the first two form
    // the key, and buildTables reads all of them.
    _shape = shape;
    _width = width;
    _height = height;
    _kernels = kernelsFor(vectorLevel());
    _projection = FaceProjection(shape.curvature, shape.curvatureShape, width, height);
    _tables = sharedTables();
    const auto corners = static_cast<std::size_t>(width + 1);
    // Sized only after the tables exist, since allTaps decides whether sums are needed. The extra
    // column and row hold the zero sums at the left and top edges.
    _sums.assign(_tables->allTaps ? 0 : 3 * corners * static_cast<std::size_t>(height + 1), 0.0);
}

// The tables of the faces in use, by what they are built from: the two
// renderers of every worker share one, and the first to need it builds it
// while the others wait. It goes with the last renderer that uses it.
std::shared_ptr<const TubeFace::Tables> TubeFace::sharedTables() const
{
    // The leading :: picks the global template over this member of the same name. The key must
    // cover everything buildTables depends on; the projection is covered because it derives from
    // shape and size. An input added to the build but not to the key would hand one face another's
    // tables.
    return ::sharedTables<Tables>(std::tuple(_shape, _width, _height), [this](Tables& tables) { buildTables(tables); });
}

void TubeFace::buildTables(Tables& tables) const
{
    const int width = _width;
    const int height = _height;

    // The picture points of every pixel corner, then each pixel's box.
    const auto corners = static_cast<std::size_t>(width + 1);
    std::vector<FacePoint> row(corners);
    std::vector<FacePoint> below(corners);
    // Maps one line of pixel corners. The lower corners of a pixel row are the upper ones of the
    // next, so the swap at the end of the row saves mapping them twice.
    const auto mapRow = [&](int y, std::vector<FacePoint>& points) {
        for (int x = 0; x <= width; ++x)
            points[static_cast<std::size_t>(x)] =
                _projection.toPicture({static_cast<double>(x), static_cast<double>(y)});
    };
    tables.footprints.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Footprint{});
    mapRow(0, row);
    for (int y = 0; y < height; ++y) {
        mapRow(y + 1, below);
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            const FacePoint quad[4] = {row[i], row[i + 1], below[i], below[i + 1]};
            // On a curved face the four mapped corners need not form a rectangle; the footprint is
            // the smallest upright box around them.
            double u0 = quad[0].x, u1 = quad[0].x, v0 = quad[0].y, v1 = quad[0].y;
            for (const FacePoint& p : quad) {
                u0 = std::min(u0, p.x);
                u1 = std::max(u1, p.x);
                v0 = std::min(v0, p.y);
                v1 = std::max(v1, p.y);
            }
            Footprint& f = tables.footprints[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + i];
            // A box wholly beyond the picture (or beyond the horizon) shows
            // black.
            if (u1 <= 0.0 || v1 <= 0.0 || u0 >= width || v0 >= height) {
                // Gain 0 is what marks the pixel black for the later steps; the unit box is only a
                // filler with a non-zero area.
                f = {0.0f, 1.0f, 0.0f, 1.0f, 0.0f};
                continue;
            }
            const FacePoint centre = _projection.toPicture({x + 0.5, y + 0.5});
            // The side of a square of the box's area, used as the width over which the corner's
            // edge fades.
            const double size = std::sqrt((u1 - u0) * (v1 - v0));
            const double gain = light(centre) * cornerCoverage(centre, size);
            f = {static_cast<float>(u0), static_cast<float>(u1), static_cast<float>(v0), static_cast<float>(v1),
                 static_cast<float>(gain)};
        }
        std::swap(row, below);
    }
    buildTaps(tables);
}

// The overlap of [a, b) with the picture pixels k .. k + 2 from k =
// floor(a), clipped to the picture's n pixels; false when it needs more.
static bool overlaps(double a, double b, int n, int& k, float* weights)
{
    a = std::max(a, 0.0);
    b = std::min(b, static_cast<double>(n));
    // For n = 100, the span 9.2 to 11.5 gives k = 9 and weights 0.8, 1 and 0.5. Near the far edge
    // k is held at n - 3 so that all three taps stay inside: 98.4 to 100 gives k = 97 and weights
    // 0, 0.6 and 1.
    k = std::clamp(static_cast<int>(std::floor(a)), 0, std::max(n - 3, 0));
    // The start within the first pixel counts too: 9.9 to 12.1 is only 2.2 wide but touches four
    // pixels, and 12.1 - 9 = 3.1 fails.
    if (b - k > 3.0)
        return false;
    for (int t = 0; t < 3; ++t) {
        const double lo = std::max(a, static_cast<double>(k + t));
        const double hi = std::min(b, static_cast<double>(k + t + 1));
        weights[t] = k + t < n && hi > lo ? static_cast<float>(hi - lo) : 0.0f;
    }
    return true;
}

void TubeFace::buildTaps(Tables& tables) const
{
    tables.taps.assign(tables.footprints.size(), Taps{});
    // A picture under three pixels either way cannot supply three taps. One footprint that does
    // not fit also sends the whole face to the sums; the taps filled so far are then not used.
    tables.allTaps = _width >= 3 && _height >= 3;
    for (std::size_t p = 0; p < tables.footprints.size() && tables.allTaps; ++p) {
        const Footprint& f = tables.footprints[p];
        Taps& t = tables.taps[p];
        // The taps keep their zeros: the kernels find no row weight and write black.
        if (f.gain == 0.0f)
            continue;
        if (!overlaps(f.u0, f.u1, _width, t.i, t.across) || !overlaps(f.v0, f.v1, _height, t.j, t.down)) {
            tables.allTaps = false;
            break;
        }
        // Divides by the area of the whole box, not of its clipped part, so what lies outside
        // counts as black. A box from -1 to 1 across and 5 to 7 down with gain 1 has scale 0.25,
        // one column of weight 1 and two rows of 0.25: half the picture's light.
        const double scale = f.gain / ((static_cast<double>(f.u1) - f.u0) * (static_cast<double>(f.v1) - f.v0));
        for (float& w : t.down)
            w = static_cast<float>(w * scale);
    }
}

double TubeFace::light(FacePoint picture) const
{
    if (!(_shape.vignette > 0.0))
        return 1.0;
    // A vignette of 0.5 puts the viewer 2 picture heights away; a tangent of 0.5 then gives cos2 =
    // 0.8 and light 0.64.
    const double t = _projection.viewingTangent(picture, 1.0 / _shape.vignette);
    const double cos2 = 1.0 / (1.0 + t * t);
    return cos2 * cos2;
}

// The part of a box `size` across around the point that lies within the
// rounded corner, from its distance to the corner's arc; straight edges
// are left to the box sums.
double TubeFace::cornerCoverage(FacePoint centre, double size) const
{
    // Capped at half the shorter side, where the arcs of neighbouring corners meet.
    const double radius = std::min(_shape.cornerRadius * _height, 0.5 * std::min(_width, _height));
    if (!(radius > 0.0))
        return 1.0;
    // Folds the four corners into one and measures from the centre of its arc. Unless both
    // distances are positive, the point lies outside the corner squares and is fully covered.
    const double qx = std::fabs(centre.x - 0.5 * _width) - (0.5 * _width - radius);
    const double qy = std::fabs(centre.y - 0.5 * _height) - (0.5 * _height - radius);
    if (qx <= 0.0 || qy <= 0.0)
        return 1.0;
    const double outside = std::hypot(qx, qy) - radius;
    // With size 1, a point on the arc gets 0.5, one half a pixel inside gets 1 and one half a
    // pixel outside gets 0. The floor on size avoids a division by zero.
    return std::clamp(0.5 - outside / std::max(size, 1e-9), 0.0, 1.0);
}

void TubeFace::sumPicture(const FloatImage& picture)
{
    const auto stride = 3 * static_cast<std::size_t>(_width + 1);
    std::fill(_sums.begin(), _sums.begin() + static_cast<std::ptrdiff_t>(stride), 0.0);
    for (int y = 0; y < _height; ++y) {
        const float* in = picture.row(y);
        const double* above = _sums.data() + static_cast<std::size_t>(y) * stride;
        double* sums = _sums.data() + static_cast<std::size_t>(y + 1) * stride;
        double run[3] = {0.0, 0.0, 0.0};
        sums[0] = sums[1] = sums[2] = 0.0;
        for (int x = 0; x < _width; ++x) {
            for (int c = 0; c < 3; ++c) {
                // Each entry is the sum above it plus this row's running sum, so the rows must be
                // filled from the top down.
                run[c] += in[3 * x + c];
                sums[3 * (x + 1) + c] = above[3 * (x + 1) + c] + run[c];
            }
        }
    }
}

// Needs a build that left the face active, because _tables is read without a test. Both images
// must have the built size.
void TubeFace::project(const FloatImage& picture, FloatImage& output)
{
    if (_tables->allTaps) {
        projectTaps(picture, output);
        return;
    }
    sumPicture(picture);
    const auto stride = 3 * static_cast<std::size_t>(_width + 1);
    const double* sums = _sums.data();
    // The sums are bilinear within each pixel, so interpolating them gives
    // the exact integral of the picture up to any point; the picture is 0
    // beyond its edges.
    const auto integral = [&](double u, double v, double* out) {
        u = std::clamp(u, 0.0, static_cast<double>(_width));
        v = std::clamp(v, 0.0, static_cast<double>(_height));
        // At the far edge u equals the width; i is then the last pixel and fu is 1, so the entry
        // to the right still exists.
        const int i = std::min(static_cast<int>(u), _width - 1);
        const int j = std::min(static_cast<int>(v), _height - 1);
        const double fu = u - i;
        const double fv = v - j;
        const double* a = sums + static_cast<std::size_t>(j) * stride + 3 * static_cast<std::size_t>(i);
        const double* b = a + stride;
        for (int c = 0; c < 3; ++c) {
            const double top = a[c] + fu * (a[3 + c] - a[c]);
            const double bottom = b[c] + fu * (b[3 + c] - b[c]);
            out[c] = top + fv * (bottom - top);
        }
    };
    for (int y = 0; y < _height; ++y) {
        float* out = output.row(y);
        const Footprint* f =
            _tables->footprints.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_width);
        for (int x = 0; x < _width; ++x, ++f) {
            if (f->gain == 0.0f) {
                out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = 0.0f;
                continue;
            }
            // The first digit stands for the u edge, the second for the v edge. The box's sum is
            // s11 - s10 - s01 + s00: the corner left of and above the box is taken off twice and
            // so added back once.
            double s00[3], s01[3], s10[3], s11[3];
            integral(f->u0, f->v0, s00);
            integral(f->u1, f->v0, s10);
            integral(f->u0, f->v1, s01);
            integral(f->u1, f->v1, s11);
            const double scale =
                f->gain / ((static_cast<double>(f->u1) - f->u0) * (static_cast<double>(f->v1) - f->v0));
            for (int c = 0; c < 3; ++c)
                out[3 * x + c] = static_cast<float>((s11[c] - s10[c] - s01[c] + s00[c]) * scale);
        }
    }
}

void TubeFace::projectTaps(const FloatImage& picture, FloatImage& output) const
{
    for (int y = 0; y < _height; ++y)
        _kernels.taps(picture, _tables->taps.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_width),
                      output.row(y), _width);
}

void TubeFace::taps_scalar(const FloatImage& picture, const Taps* t, float* out, int width)
{
    for (int x = 0; x < width; ++x, ++t) {
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int r = 0; r < 3; ++r) {
            // A pixel with no row weight at all skips every row and comes out black.
            if (t->down[r] == 0.0f)
                continue;
            const float* in = picture.row(t->j + r) + 3 * t->i;
            float line[3] = {0.0f, 0.0f, 0.0f};
            for (int k = 0; k < 3; ++k)
                for (int c = 0; c < 3; ++c)
                    line[c] += t->across[k] * in[3 * k + c];
            for (int c = 0; c < 3; ++c)
                sum[c] += t->down[r] * line[c];
        }
        out[3 * x] = sum[0];
        out[3 * x + 1] = sum[1];
        out[3 * x + 2] = sum[2];
    }
}

TubeFace::Kernels TubeFace::kernelsFor(VectorLevel level)
{
    // The discarded branch does not use the vector kernels, so a build without them needs only
    // their declarations.
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {taps_avx2};
        if (level == VectorLevel::sse2)
            return {taps_sse2};
    }
    return {taps_scalar};
}
