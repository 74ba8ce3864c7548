#pragma once

// Turns path commands into subpaths of cubic segments in user space: lines
// become cubics with their control points on the line, quadratics and
// elliptical arcs exact or close cubics. Also reads SVG path data into it.

#include <cstddef>
#include <string_view>
#include <vector>

namespace kq
{

// What one document may still allocate for paths; shared by all its elements.
struct SVGPathBudget
{
    size_t coordinates = 0;  // x and y each count one
    size_t subpaths = 0;
};

class SVGPathBuilder
{
public:
    struct Subpath
    {
        std::vector<double> points;  // start x, y, then three points per cubic
        bool closed = false;
    };

    explicit SVGPathBuilder(SVGPathBudget& budget) : mBudget(budget) {}

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void cubicTo(double x1, double y1, double x2, double y2, double x, double y);
    void quadTo(double qx, double qy, double x, double y);
    // An elliptical arc as in SVG path data; the last point is exactly (x, y).
    void arcTo(double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, double x, double y);
    void close();

    double currentX() const { return mX; }
    double currentY() const { return mY; }
    // True once the budget ran out; every command since was dropped.
    bool overBudget() const { return mOverBudget; }

    // The subpaths with at least one segment, in order; the builder starts over.
    std::vector<Subpath> takeSubpaths();

private:
    bool reserve(size_t coordinates);
    void ensureOpen();
    void finishSubpath();

    SVGPathBudget& mBudget;
    std::vector<Subpath> mDone;
    Subpath mOpen;
    bool mHasOpen = false;
    bool mOverBudget = false;
    double mX = 0.0, mY = 0.0;            // current point
    double mStartX = 0.0, mStartY = 0.0;  // start of the current subpath
};

// Reads path data into `builder`: M, L, H, V, C, S, Q, T, A, Z in both cases.
// Stops at the first error, keeping what was read before it (as SVG renders a
// path up to its first error); returns false then.
bool parseSVGPathData(std::string_view data, SVGPathBuilder& builder);

}  // namespace kq
