#pragma once
// How the tube's curved face is seen from in front of the set: the one
// place that maps between the flat picture the beam paints (the renderer's
// output before the face) and the output picture, both in output pixels
// with (0, 0) at the top left corner.
//
// The picture lies on the glass without stretching: a point at distance s
// from the centre of the flat picture (s measured across only, for a
// cylindrical face) lands on the glass at arc length s from the face's
// centre. With R the radius of curvature, the glass there is at angle
// theta = s / R, R sin theta off the axis and R (1 - cos theta) further
// from the viewer than the face's centre. The viewer looks straight at the
// centre from D = 4 picture heights in front of it, so the point shows at
// R sin theta x D / (D + R (1 - cos theta)) from the centre of the output,
// and on a cylindrical face the height along the axis shrinks by the same
// D / (D + depth). At the centre the output scale is 1; towards the edges
// the picture draws in, so straight lines near the edges bow outwards.
//
// The face's size is that of the output picture: R is `curvature` output
// picture widths, D is 4 output picture heights.

struct FacePoint
{
    double x = 0.0;
    double y = 0.0;
};

class FaceProjection
{
public:
    enum Shape {
        spherical = 1,
        cylindrical = 2,
    };

    // Viewing distance in picture heights.
    static constexpr double viewingDistance = 4.0;

    // curvature in picture widths (0 or less: a flat face); a shape other
    // than cylindrical is spherical.
    FaceProjection(double curvature, int shape, int width, int height);

    bool flat() const { return _radius <= 0.0; }
    // The output position where the flat picture's point shows.
    FacePoint toOutput(FacePoint picture) const;
    // The point of the flat picture seen at an output position; positions
    // beyond the face's horizon (where no glass shows) give a point far
    // outside the picture.
    FacePoint toPicture(FacePoint output) const;
    // The tangent of the angle between the viewer's axis and the line to
    // the glass at a point of the flat picture, for a viewer `distance`
    // picture heights in front of the face.
    double viewingTangent(FacePoint picture, double distance) const;

private:
    // Off-axis distance on the output of a point at arc length s.
    double projected(double s) const;
    // The arc length that projects to off-axis distance r (r >= 0).
    double arcFor(double r) const;

    double _radius = 0.0; // output pixels
    double _distance = 0.0; // output pixels
    bool _cylindrical = false;
    double _centreX = 0.0;
    double _centreY = 0.0;
    double _height = 0.0;
};
