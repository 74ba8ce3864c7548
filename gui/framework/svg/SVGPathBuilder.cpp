/*
 * Builds subpaths of cubic segments against a coordinate and subpath budget shared by the whole
 * document, and parses SVG path data into them. Each drawing call goes through ensureOpen, which
 * opens a subpath at the current point when none is open and charges the budget, and cubicTo
 * charges six coordinates per segment. Lines, quadratics and arcs are all reduced to cubicTo. Once
 * a charge fails the builder stays over budget and drops every later command. finishSubpath keeps
 * a subpath only if it holds a segment, so takeSubpaths hands back non-empty subpaths in order.
 */
#include "gui/framework/svg/SVGPathBuilder.h"

#include "gui/framework/svg/SVGValues.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kq
{

// Charges coordinates to the shared budget, or fails without charging and sets mOverBudget; once
// that flag is set every later request fails, even one that would fit.
bool SVGPathBuilder::reserve(size_t coordinates)
{
    if (mOverBudget || mBudget.coordinates < coordinates)
    {
        mOverBudget = true;
        return false;
    }
    mBudget.coordinates -= coordinates;
    return true;
}

void SVGPathBuilder::finishSubpath()
{
    // Eight values are the start pair plus one cubic's six, so a subpath made only by a move is
    // discarded here.
    if (mHasOpen && mOpen.points.size() >= 8)
        mDone.push_back(std::move(mOpen));
    mOpen = Subpath{};
    mHasOpen = false;
}

void SVGPathBuilder::ensureOpen()
{
    if (mHasOpen)
        return;
    // A new subpath costs one subpath slot and two coordinates for its start point; if either runs
    // out, mHasOpen stays false and the caller drops its segment.
    if (mBudget.subpaths == 0 || !reserve(2))
    {
        mOverBudget = true;
        return;
    }
    --mBudget.subpaths;
    // Opens at the current point, so a segment drawn right after close or without a move starts
    // where the pen is.
    mOpen.points = {mX, mY};
    mOpen.closed = false;
    mHasOpen = true;
    mStartX = mX;
    mStartY = mY;
}

void SVGPathBuilder::moveTo(double x, double y)
{
    // Ends any open subpath first; the start is stored before ensureOpen so that close can draw
    // back to it.
    finishSubpath();
    mX = mStartX = x;
    mY = mStartY = y;
    ensureOpen();
}

void SVGPathBuilder::cubicTo(double x1, double y1, double x2, double y2, double x, double y)
{
    // Opens a subpath implicitly when a segment comes first or follows close; the mHasOpen check
    // catches an open that failed on the budget.
    ensureOpen();
    if (!mHasOpen || !reserve(6))
        return;
    mOpen.points.insert(mOpen.points.end(), {x1, y1, x2, y2, x, y});
    mX = x;
    mY = y;
}

void SVGPathBuilder::lineTo(double x, double y)
{
    const double dx = x - mX, dy = y - mY;
    // Control points at one and two thirds of the chord make the cubic trace the straight line
    // exactly: from (0,0) to (3,6) they are (1,2) and (2,4).
    cubicTo(mX + dx / 3.0, mY + dy / 3.0, mX + dx * 2.0 / 3.0, mY + dy * 2.0 / 3.0, x, y);
}

void SVGPathBuilder::quadTo(double qx, double qy, double x, double y)
{
    // Degree elevation: each cubic control point lies two thirds of the way from an end point
    // toward the quadratic control point, which reproduces the quadratic exactly. From (0,0) via
    // (3,3) to (6,0) this gives (2,2) and (4,2).
    cubicTo(mX + (qx - mX) * 2.0 / 3.0, mY + (qy - mY) * 2.0 / 3.0, x + (qx - x) * 2.0 / 3.0,
            y + (qy - y) * 2.0 / 3.0, x, y);
}

void SVGPathBuilder::arcTo(double rx, double ry, double rotationDegrees, bool largeArc, bool sweep, double x,
                           double y)
{
    // Endpoint to centre parameterisation, as the SVG implementation notes give it.
    const double x1 = mX, y1 = mY;
    if (x1 == x && y1 == y)
        return;  // an arc to its own start is omitted
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    // A zero radius makes the arc a straight line; negative radii were already made positive
    // above.
    if (rx == 0.0 || ry == 0.0)
    {
        lineTo(x, y);
        return;
    }
    // fmod keeps the sign of the rotation, which does not matter because only its cosine and sine
    // are used.
    const double phi = std::fmod(rotationDegrees, 360.0) * std::numbers::pi / 180.0;
    const double cs = std::cos(phi), sn = std::sin(phi);
    // Half the chord rotated by -phi: the start point in a frame centred on the chord midpoint and
    // aligned with the ellipse axes.
    const double hx = (x1 - x) / 2.0, hy = (y1 - y) / 2.0;
    const double x1p = cs * hx + sn * hy;
    const double y1p = -sn * hx + cs * hy;
    // lambda above 1 means the radii cannot reach the end point; scaling both by sqrt(lambda)
    // gives the smallest ellipse that fits. Radii 1 and 1 over a chord from (0,0) to (4,0) give
    // lambda 4 and radii 2.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    if (lambda > 1.0)
    {
        const double s = std::sqrt(lambda);
        rx *= s;
        ry *= s;
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After that scaling num is near zero and may round below it; coef 0 then puts the centre on
    // the chord midpoint instead of producing NaN.
    double coef = (num > 0.0 && den > 0.0) ? std::sqrt(num / den) : 0.0;
    // Of the two possible centres, the sign selects the one that matches the requested large-arc
    // and sweep combination.
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cs * cxp - sn * cyp + (x1 + x) / 2.0;
    const double cy = sn * cxp + cs * cyp + (y1 + y) / 2.0;
    // u and v are the directions from the centre to the start and end points on the unit circle;
    // theta1 is the start angle and delta the signed angle between them.
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    // delta is made to agree with the sweep flag, negative for 0 and positive for 1, which also
    // carries a large arc beyond pi.
    if (!sweep && delta > 0.0)
        delta -= 2.0 * std::numbers::pi;
    else if (sweep && delta < 0.0)
        delta += 2.0 * std::numbers::pi;
    // Extreme radii or coordinates can overflow to infinity or NaN; a straight line still reaches
    // the end point.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(theta1) || !std::isfinite(delta))
    {
        lineTo(x, y);
        return;
    }
    // At most a quarter turn per cubic; k is the tangent length for that step.
    const int segments = std::clamp(static_cast<int>(std::ceil(std::fabs(delta) / (std::numbers::pi / 2.0) - 1e-9)), 1, 4);
    // A delta of pi gives two segments of a quarter turn each; the 1e-9 slack keeps a delta that
    // rounding puts a hair above a quarter turn from taking two cubics.
    const double step = delta / segments;
    // k = 4/3 tan(step/4) is the usual tangent scale for fitting a cubic to a circular arc, about
    // 0.552 for a quarter turn, applied here to the ellipse's derivative.
    const double k = 4.0 / 3.0 * std::tan(step / 4.0);
    // Point on the ellipse at parameter t: the axis-aligned point rotated by phi and moved to the
    // centre.
    auto point = [&](double t, double& px, double& py) {
        const double ex = rx * std::cos(t), ey = ry * std::sin(t);
        px = cx + cs * ex - sn * ey;
        py = cy + sn * ex + cs * ey;
    };
    // Derivative of that point with respect to t; k times it offsets each control point from its
    // end point.
    auto tangent = [&](double t, double& tx, double& ty) {
        const double ex = -rx * std::sin(t), ey = ry * std::cos(t);
        tx = cs * ex - sn * ey;
        ty = sn * ex + cs * ey;
    };
    // Starts from the exact current point, so the arc joins the previous segment without a gap.
    double px = x1, py = y1;
    for (int i = 0; i < segments; ++i)
    {
        const double t0 = theta1 + step * i, t1 = theta1 + step * (i + 1);
        double d0x, d0y, d1x, d1y, qx, qy;
        tangent(t0, d0x, d0y);
        tangent(t1, d1x, d1y);
        // The last segment ends on the requested end point rather than the computed one, so
        // rounding leaves no gap before the next command.
        if (i == segments - 1)
        {
            qx = x;
            qy = y;
        }
        else
        {
            point(t1, qx, qy);
        }
        cubicTo(px + k * d0x, py + k * d0y, qx - k * d1x, qy - k * d1y, qx, qy);
        px = qx;
        py = qy;
    }
}

void SVGPathBuilder::close()
{
    if (!mHasOpen)
        return;
    // A closing line is added only when the pen is away from the start, so a subpath that already
    // returned there gets no zero-length segment.
    if (mX != mStartX || mY != mStartY)
        lineTo(mStartX, mStartY);
    if (!mHasOpen)
        return;
    // A subpath holding only its start point is marked closed but is still discarded by
    // finishSubpath.
    mOpen.closed = true;
    finishSubpath();
    // The pen returns to the subpath start, so a segment drawn after Z opens a new subpath there.
    mX = mStartX;
    mY = mStartY;
}

// Flushes the open subpath and moves the finished ones out; the current point and the over-budget
// flag are not reset here.
std::vector<SVGPathBuilder::Subpath> SVGPathBuilder::takeSubpaths()
{
    finishSubpath();
    std::vector<Subpath> out = std::move(mDone);
    mDone.clear();
    return out;
}

namespace
{

// Number of values one instance of a path command takes, or -1 for a character that is not a
// command, which is how the parser tells a command letter from a number.
int argumentCount(char command)
{
    switch (command | 0x20)  // lower case
    {
        case 'm':
        case 'l':
        case 't':
            return 2;
        case 'h':
        case 'v':
            return 1;
        case 'c':
            return 6;
        case 's':
        case 'q':
            return 4;
        case 'a':
            return 7;
        case 'z':
            return 0;
        default:
            return -1;
    }
}

// Reads an arc flag as exactly one '0' or '1' character, so in "11" the two flags are read apart
// without a separator; any other character fails.
bool parseFlag(const char*& p, const char* end, double& out)
{
    if (p < end && (*p == '0' || *p == '1'))
    {
        out = *p == '1' ? 1.0 : 0.0;
        ++p;
        return true;
    }
    return false;
}

}  // namespace

// Walks the data command by command: a letter sets the command, and otherwise the previous command
// repeats with a new set of arguments.
bool parseSVGPathData(std::string_view data, SVGPathBuilder& builder)
{
    const char* p = data.data();
    const char* end = p + data.size();
    char command = 0;
    char previous = 0;           // the last command executed, for S and T
    double lastCx = 0.0, lastCy = 0.0;  // its last control point
    double args[7];
    svgSkipSpaces(p, end);
    while (p < end)
    {
        // Stops as soon as an earlier builder call ran out of budget, leaving the rest unread.
        if (builder.overBudget())
            return false;
        const char c = *p;
        if (argumentCount(c) >= 0 && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'))
        {
            if (command == 0 && (c | 0x20) != 'm')
                return false;  // path data starts with a move
            command = c;
            ++p;
        }
        else if (command == 0 || (command | 0x20) == 'z')
        {
            return false;
        }
        else if (command == 'M')
        {
            command = 'L';  // further pairs after a move are lines
        }
        else if (command == 'm')
        {
            command = 'l';
        }
        const int count = argumentCount(command);
        // Lower-case commands are relative to the current point as it stands before the command
        // runs.
        const bool relative = command >= 'a';
        const char lowerCommand = static_cast<char>(command | 0x20);
        for (int i = 0; i < count; ++i)
        {
            svgSkipCommaSpaces(p, end);
            // Arguments 3 and 4 of an arc are its large-arc and sweep flags.
            const bool flag = lowerCommand == 'a' && (i == 3 || i == 4);
            if (!(flag ? parseFlag(p, end, args[i]) : parseSVGNumber(p, end, args[i])))
                return false;
        }
        // For H and V the coordinate that does not change comes from the current point, in either
        // case.
        const double x0 = builder.currentX(), y0 = builder.currentY();
        const double ox = relative ? x0 : 0.0, oy = relative ? y0 : 0.0;
        switch (lowerCommand)
        {
            case 'm':
                builder.moveTo(ox + args[0], oy + args[1]);
                break;
            case 'l':
                builder.lineTo(ox + args[0], oy + args[1]);
                break;
            case 'h':
                builder.lineTo(ox + args[0], y0);
                break;
            case 'v':
                builder.lineTo(x0, oy + args[0]);
                break;
            case 'c':
                builder.cubicTo(ox + args[0], oy + args[1], ox + args[2], oy + args[3], ox + args[4], oy + args[5]);
                lastCx = ox + args[2];
                lastCy = oy + args[3];
                break;
            case 's':
            {
                // The first control point reflects the previous cubic's second control point about
                // the current point, but only after C or S; otherwise it is the current point.
                // After a C ending at (10,0) with second control (8,2), the reflection is (12,-2).
                const bool smooth = previous == 'c' || previous == 's';
                const double c1x = smooth ? 2.0 * x0 - lastCx : x0;
                const double c1y = smooth ? 2.0 * y0 - lastCy : y0;
                builder.cubicTo(c1x, c1y, ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
                lastCx = ox + args[0];
                lastCy = oy + args[1];
                break;
            }
            case 'q':
                builder.quadTo(ox + args[0], oy + args[1], ox + args[2], oy + args[3]);
                lastCx = ox + args[0];
                lastCy = oy + args[1];
                break;
            case 't':
            {
                // The previous quadratic control point is reflected the same way after Q or T;
                // after anything else the control point is the current point, which makes the
                // segment a straight line.
                const bool smooth = previous == 'q' || previous == 't';
                const double qx = smooth ? 2.0 * x0 - lastCx : x0;
                const double qy = smooth ? 2.0 * y0 - lastCy : y0;
                builder.quadTo(qx, qy, ox + args[0], oy + args[1]);
                // The reflected control point is kept, so a chain of T commands keeps reflecting.
                lastCx = qx;
                lastCy = qy;
                break;
            }
            case 'a':
                builder.arcTo(args[0], args[1], args[2], args[3] != 0.0, args[4] != 0.0, ox + args[5],
                              oy + args[6]);
                break;
            case 'z':
                builder.close();
                break;
        }
        // Recorded after every command, so any other command between two S commands breaks the
        // smoothing.
        previous = lowerCommand;
        svgSkipCommaSpaces(p, end);
    }
    // True only when the data was read to its end without exhausting the budget.
    return !builder.overBudget();
}

}  // namespace kq
