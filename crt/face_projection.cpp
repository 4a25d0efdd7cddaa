/*
 * Maps points between the flat picture and its perspective view on curved glass, in pixels about a
 * shared centre. Distances from the centre in the picture are arc lengths along the glass;
 * toOutput projects them directly, while toPicture has to solve for the arc by iteration. A radius
 * of 0 stands for a flat face, so the public methods test flat() before anything divides by the
 * radius.
 */
#include "crt/face_projection.h"

#include <cmath>
#include <numbers>

FaceProjection::FaceProjection(double curvature, int shape, int width, int height)
    : _radius(curvature > 0.0 ? curvature * width : 0.0), _distance(viewingDistance * height),
      _cylindrical(shape == cylindrical), _centreX(0.5 * width), _centreY(0.5 * height), _height(height)
{}

// The point sits radius x sin(theta) off the axis and radius x (1 - cos(theta)) behind the front,
// so similar triangles shrink it. With radius 1000, distance 2000 and s = 500, theta is 0.5 and
// the result about 452. The sign of s carries through.
double FaceProjection::projected(double s) const
{
    const double theta = s / _radius;
    return _radius * std::sin(theta) * _distance / (_distance + _radius * (1.0 - std::cos(theta)));
}

// The projection grows with s up to the horizon, where the line of sight
// grazes the glass; Newton's steps from r itself converge within a few
// iterations for any face flatter than a ball.
double FaceProjection::arcFor(double r) const
{
    double s = r;
    for (int i = 0; i < 50; ++i) {
        const double theta = s / _radius;
        // Negated so that NaN fails too; -1 can't be mistaken for an arc, which is never negative.
        if (!(theta >= 0.0 && theta < 0.5 * std::numbers::pi))
            return -1.0;
        const double depth = _distance + _radius * (1.0 - std::cos(theta));
        const double p = _radius * std::sin(theta) * _distance / depth;
        const double slope =
            _distance * (std::cos(theta) * depth - _radius * std::sin(theta) * std::sin(theta)) / (depth * depth);
        // The slope falls to zero at the horizon, where the step below would blow up.
        if (!(slope > 1e-9))
            return -1.0;
        const double step = (p - r) / slope;
        s -= step;
        if (std::fabs(step) < 1e-10 * (1.0 + std::fabs(s)))
            break;
    }
    return s;
}

FacePoint FaceProjection::toOutput(FacePoint picture) const
{
    if (flat())
        return picture;
    const double dx = picture.x - _centreX;
    const double dy = picture.y - _centreY;
    if (_cylindrical) {
        // A cylinder's depth depends on dx alone, so dy only takes the perspective shrink.
        const double theta = dx / _radius;
        const double shrink = _distance / (_distance + _radius * (1.0 - std::cos(theta)));
        return {_centreX + projected(dx), _centreY + dy * shrink};
    }
    const double s = std::hypot(dx, dy);
    if (s == 0.0)
        return picture;
    const double scale = projected(s) / s;
    return {_centreX + dx * scale, _centreY + dy * scale};
}

FacePoint FaceProjection::toPicture(FacePoint output) const
{
    if (flat())
        return output;
    // Far outside any picture: beyond the horizon there is no glass.
    constexpr double nowhere = 1e9;
    const double dx = output.x - _centreX;
    const double dy = output.y - _centreY;
    if (_cylindrical) {
        // arcFor rejects negative angles, so the side is dropped here and restored by copysign.
        const double s = arcFor(std::fabs(dx));
        if (s < 0.0)
            return {nowhere, nowhere};
        const double theta = s / _radius;
        const double grow = (_distance + _radius * (1.0 - std::cos(theta))) / _distance;
        return {_centreX + std::copysign(s, dx), _centreY + dy * grow};
    }
    const double r = std::hypot(dx, dy);
    if (r == 0.0)
        return output;
    const double s = arcFor(r);
    if (s < 0.0)
        return {nowhere, nowhere};
    return {_centreX + dx * s / r, _centreY + dy * s / r};
}

// Tangent of the angle off the axis for a viewer `distance` picture heights away, independent of
// _distance. Flat, 240 pixels out at height 480 and distance 2 gives 240 / 960 = 0.25.
double FaceProjection::viewingTangent(FacePoint picture, double distance) const
{
    const double viewer = distance * _height;
    const double dx = picture.x - _centreX;
    const double dy = picture.y - _centreY;
    if (flat())
        return std::hypot(dx, dy) / viewer;
    if (_cylindrical) {
        const double theta = dx / _radius;
        const double depth = _radius * (1.0 - std::cos(theta));
        return std::hypot(_radius * std::sin(theta), dy) / (viewer + depth);
    }
    const double s = std::hypot(dx, dy);
    const double theta = s / _radius;
    return _radius * std::sin(theta) / (viewer + _radius * (1.0 - std::cos(theta)));
}
