/*
 * Parses an SVG document into an SVGImage in one pass over XML tokens. DocumentReader keeps a
 * stack of Frames, one per open element, each carrying the inherited style, the accumulated
 * opacity, the transform from user space to the image and the viewport size. startElement derives
 * each frame from its parent, applies the attributes and then the style attribute, and handles
 * viewports, gradients, stops and shapes. Shapes become cubic paths through SVGPathBuilder on a
 * budget shared by the whole document and are transformed into image space at once. Gradient
 * paints are only recorded during the pass and resolved at the end, when every gradient id and
 * href is known.
 */
#include "gui/framework/svg/SVGReader.h"

#include "gui/framework/svg/SVGPathBuilder.h"
#include "gui/framework/svg/SVGValues.h"
#include "gui/framework/svg/SVGXmlReader.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <utility>

namespace kq
{

namespace
{

// Paths with a coordinate beyond this (in px, after every transform) are
// dropped: no drawer should have to sum such numbers.
constexpr double kMaxImageCoordinate = 1e12;
// Steps followed along a chain of gradients that inherit from each other.
constexpr int kMaxGradientChain = 16;
// The initial fill and color, and the color used when a stop color fails to parse.
constexpr uint32_t kOpaqueBlack = 0xff000000u;
// Longer ids are refused, so that looking one up stays cheap however often
// an inherited reference is resolved.
constexpr size_t kMaxIdLength = 256;

// How a fill or stroke was written, before currentColor and url references are resolved.
enum class PaintKind : uint8_t
{
    none,
    color,
    currentColor,
    url,
};

// A parsed paint value; id is a view into the text it was parsed from.
struct PaintSpec
{
    PaintKind kind = PaintKind::none;
    uint32_t color = 0;
    std::string_view id;                      // for url
    PaintKind fallbackKind = PaintKind::none;  // for url: none, color or currentColor
    uint32_t fallback = 0;
};

// The inherited properties.
struct Style
{
    // The initial fill is opaque black and the initial stroke is none.
    PaintSpec fill{PaintKind::color, kOpaqueBlack, {}, PaintKind::none, 0};
    PaintSpec stroke;
    uint32_t color = kOpaqueBlack;  // what currentColor means
    double fillOpacity = 1.0;
    double strokeOpacity = 1.0;
    double strokeWidth = 1.0;  // user units
    SVGLineCap cap = SVGLineCap::butt;
    SVGLineJoin join = SVGLineJoin::miter;
    SVGFillRule fillRule = SVGFillRule::nonZero;
    bool visible = true;
};

// Properties of one element that its children do not inherit.
struct OwnProperties
{
    double opacity = 1.0;
    bool displayNone = false;
    std::string_view stopColor;
    std::string_view stopOpacity;
};

// The state of one open element; a child starts as a copy of its parent's frame.
struct Frame
{
    std::string_view name;  // as written, to match the end tag
    Style style;
    double opacity = 1.0;  // this element's opacity times its ancestors'
    SVGTransform ctm;      // user space to image
    // Sizes that percentages resolve against; 100 by 100 until a viewport sets them.
    double viewportWidth = 100.0;
    double viewportHeight = 100.0;
    bool suppressed = false;  // content is not drawn (defs, gradients, unknown elements, ...)
    // Index into mGradients while this element is a gradient, so its stop children can find it;
    // each child resets it to -1.
    int gradient = -1;        // the gradient this element defines
};

// A gradient coordinate: a fraction when written as a percentage, else a length.
struct GradientCoordinate
{
    double value = 0.0;
    bool fraction = false;
    // Whether the attribute was given, so an unset value can be taken from a gradient further
    // along the href chain.
    bool set = false;
};

struct GradientDefinition
{
    bool radial = false;
    std::string_view href;  // id without '#'
    GradientCoordinate x1, y1, x2, y2, cx, cy, r;
    // Left empty when not given, so the href chain can supply it.
    std::optional<bool> userSpace;
    std::optional<SVGTransform> transform;
    std::vector<SVGGradientStop> stops;
    // Set once any stop child was seen, even one dropped by the stop limit; a gradient with stops
    // takes none from its parents.
    bool hasStops = false;
};

// A gradient paint waiting for the end of the document, where every gradient is known.
struct PendingPaint
{
    size_t shape = 0;
    bool stroke = false;
    PaintSpec spec;
    uint32_t currentColor = kOpaqueBlack;
    double opacity = 1.0;                    // fill- or stroke-opacity
    SVGTransform ctm;                        // of the painted element
    // The element's bounds in user space, before its transform, used for bounding-box gradient
    // units.
    std::array<double, 4> bbox{};            // of the painted element, user space
    double viewportWidth = 0.0, viewportHeight = 0.0;
};

// The normalised diagonal used for lengths that are neither horizontal nor vertical, such as radii
// and stroke widths: for a 300 by 400 viewport it is sqrt(125000), about 353.6.
double diagonal(double w, double h)
{
    return std::sqrt((w * w + h * h) / 2.0);
}

uint32_t withAlpha(uint32_t color, double opacity)
{
    const double a = static_cast<double>(color >> 24) * std::clamp(opacity, 0.0, 1.0);
    return (color & 0x00ffffffu) | (static_cast<uint32_t>(std::lround(a)) << 24);
}

// Exact bounds of cubic points (start, then three points per segment), merged into b.
void mergeCubicBounds(const std::vector<double>& pts, std::array<double, 4>& b)
{
    auto add = [&](double x, double y) {
        b[0] = std::min(b[0], x);
        b[1] = std::min(b[1], y);
        b[2] = std::max(b[2], x);
        b[3] = std::max(b[3], y);
    };
    // The start point counts even when no whole segment follows it.
    if (pts.size() < 2)
        return;
    add(pts[0], pts[1]);
    // s points at the previous end point, so s[0] to s[7] are the four points of this segment.
    for (size_t i = 2; i + 6 <= pts.size(); i += 6)
    {
        const double* s = &pts[i - 2];  // p0 x, y, p1, p2, p3
        // The end point counts; extremes inside the segment come from the roots of the derivative.
        add(s[6], s[7]);
        for (int axis = 0; axis < 2; ++axis)
        {
            const double p0 = s[axis], p1 = s[2 + axis], p2 = s[4 + axis], p3 = s[6 + axis];
            // Derivative / 3 = a t^2 + b t + c.
            const double a = -p0 + 3.0 * p1 - 3.0 * p2 + p3;
            const double bq = 2.0 * (p0 - 2.0 * p1 + p2);
            const double c = p1 - p0;
            double roots[2];
            int n = 0;
            // When the t² term vanishes the derivative is linear, with at most one root.
            if (std::fabs(a) < 1e-12)
            {
                if (std::fabs(bq) > 1e-12)
                    roots[n++] = -c / bq;
            }
            else
            {
                const double disc = bq * bq - 4.0 * a * c;
                if (disc >= 0.0)
                {
                    const double sq = std::sqrt(disc);
                    roots[n++] = (-bq + sq) / (2.0 * a);
                    roots[n++] = (-bq - sq) / (2.0 * a);
                }
            }
            for (int k = 0; k < n; ++k)
            {
                const double t = roots[k];
                // Roots outside the open interval are covered by the end points; the negated test
                // also skips NaN.
                if (!(t > 0.0 && t < 1.0))
                    continue;
                const double u = 1.0 - t;
                const double v = u * u * u * p0 + 3.0 * u * u * t * p1 + 3.0 * u * t * t * p2 + t * t * t * p3;
                if (axis == 0)
                {
                    b[0] = std::min(b[0], v);
                    b[2] = std::max(b[2], v);
                }
                else
                {
                    b[1] = std::min(b[1], v);
                    b[3] = std::max(b[3], v);
                }
            }
        }
    }
}

// Inverted infinite bounds, so the first point merged sets all four values.
std::array<double, 4> emptyBounds()
{
    return {HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
}

// Only the literal svg: prefix is removed; a name with another prefix stays unmatched.
std::string_view localName(std::string_view name)
{
    if (name.substr(0, 4) == "svg:")
        name.remove_prefix(4);
    return name;
}

// Parses a fill or stroke value into out and returns true; on failure out is untouched, so an
// invalid value keeps the inherited paint.
bool parsePaint(std::string_view text, uint32_t currentColor, PaintSpec& out)
{
    text = svgTrim(text);
    if (text == "none")
    {
        out = PaintSpec{};
        return true;
    }
    if (svgEqualsNoCase(text, "currentColor"))
    {
        out = PaintSpec{PaintKind::currentColor, 0, {}, PaintKind::none, 0};
        return true;
    }
    if (text.substr(0, 4) == "url(")
    {
        // The reference ends at the first ')'; anything after it is an optional fallback paint.
        const size_t close = text.find(')');
        if (close == std::string_view::npos)
            return false;
        std::string_view ref = svgTrim(text.substr(4, close - 4));
        // Matching quotes round the reference are removed.
        if (ref.size() >= 2 && (ref.front() == '"' || ref.front() == '\'') && ref.back() == ref.front())
            ref = svgTrim(ref.substr(1, ref.size() - 2));
        // Only local references '#id' are accepted, with ids no longer than kMaxIdLength.
        if (ref.size() < 2 || ref.front() != '#' || ref.size() > kMaxIdLength + 1)
            return false;
        PaintSpec spec{PaintKind::url, 0, ref.substr(1), PaintKind::none, 0};
        const std::string_view rest = svgTrim(text.substr(close + 1));
        if (!rest.empty())
        {
            PaintSpec fallback;
            // A fallback must be none, currentColor or a color; another url() makes the whole
            // value invalid.
            if (!parsePaint(rest, currentColor, fallback) || fallback.kind == PaintKind::url)
                return false;
            spec.fallbackKind = fallback.kind;
            spec.fallback = fallback.color;
        }
        out = spec;
        return true;
    }
    // Anything else must be a color.
    const std::optional<uint32_t> c = parseSVGColor(text, currentColor);
    if (!c)
        return false;
    out = PaintSpec{PaintKind::color, *c, {}, PaintKind::none, 0};
    return true;
}

// Applies one attribute or style declaration: inherited properties go into s, the rest into own.
// Unknown names are ignored, and invalid values of the parsed properties leave the earlier value.
void applyProperty(std::string_view name, std::string_view value, const Frame& f, Style& s, OwnProperties& own)
{
    value = svgTrim(value);
    if (value == "inherit")
        return;  // the inherited value stays; non-inherited ones are rare enough to ignore
    if (name == "fill")
        parsePaint(value, s.color, s.fill);
    else if (name == "stroke")
        parsePaint(value, s.color, s.stroke);
    else if (name == "color")
    {
        if (auto c = parseSVGColor(value, s.color))
            s.color = *c;
    }
    else if (name == "fill-opacity")
    {
        if (auto v = parseSVGOpacity(value))
            s.fillOpacity = *v;
    }
    else if (name == "stroke-opacity")
    {
        if (auto v = parseSVGOpacity(value))
            s.strokeOpacity = *v;
    }
    else if (name == "opacity")
    {
        if (auto v = parseSVGOpacity(value))
            own.opacity = *v;
    }
    else if (name == "stroke-width")
    {
        // Percentage stroke widths are taken of the viewport diagonal; negative widths are
        // ignored.
        auto v = parseSVGLength(value, diagonal(f.viewportWidth, f.viewportHeight));
        if (v && *v >= 0.0)
            s.strokeWidth = *v;
    }
    else if (name == "stroke-linecap")
    {
        if (value == "butt")
            s.cap = SVGLineCap::butt;
        else if (value == "round")
            s.cap = SVGLineCap::round;
        else if (value == "square")
            s.cap = SVGLineCap::square;
    }
    else if (name == "stroke-linejoin")
    {
        // miter-clip and arcs are drawn as miter joins.
        if (value == "miter" || value == "miter-clip" || value == "arcs")
            s.join = SVGLineJoin::miter;
        else if (value == "round")
            s.join = SVGLineJoin::round;
        else if (value == "bevel")
            s.join = SVGLineJoin::bevel;
    }
    else if (name == "fill-rule")
    {
        if (value == "nonzero")
            s.fillRule = SVGFillRule::nonZero;
        else if (value == "evenodd")
            s.fillRule = SVGFillRule::evenOdd;
    }
    else if (name == "visibility")
    {
        if (value == "visible")
            s.visible = true;
        else if (value == "hidden" || value == "collapse")
            s.visible = false;
    }
    else if (name == "display")
    {
        // display is kept per element; through the suppressed frame it also hides the element's
        // content.
        own.displayNone = value == "none";
    }
    else if (name == "stop-color")
    {
        // Stop properties are kept as text and parsed in addStop, after every declaration of the
        // stop has been seen.
        own.stopColor = value;
    }
    else if (name == "stop-opacity")
    {
        own.stopOpacity = value;
    }
}

// Declarations of a style attribute: "name: value; name: value".
void applyStyleAttribute(std::string_view text, const Frame& f, Style& s, OwnProperties& own)
{
    // Splits at ';' and then at the first ':'; a declaration without a colon is skipped.
    while (!text.empty())
    {
        const size_t semi = text.find(';');
        std::string_view decl = text.substr(0, semi);
        text = semi == std::string_view::npos ? std::string_view{} : text.substr(semi + 1);
        const size_t colon = decl.find(':');
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = svgTrim(decl.substr(colon + 1));
        constexpr std::string_view important = "!important";
        // A trailing !important is dropped; the style attribute is applied after the other
        // attributes and wins anyway.
        if (value.size() >= important.size() && value.substr(value.size() - important.size()) == important)
            value = svgTrim(value.substr(0, value.size() - important.size()));
        applyProperty(svgTrim(decl.substr(0, colon)), value, f, s, own);
    }
}

// A list of numbers separated by white space and/or commas; stops at the first error.
std::vector<double> parseNumberList(std::string_view text, size_t limit)
{
    // Reads at most limit numbers: viewBox "0,0 24 24" gives four.
    std::vector<double> out;
    const char* p = text.data();
    const char* end = p + text.size();
    svgSkipSpaces(p, end);
    double v;
    while (p < end && out.size() < limit && parseSVGNumber(p, end, v))
    {
        out.push_back(v);
        svgSkipCommaSpaces(p, end);
    }
    return out;
}

// Holds everything one parse needs: the XML reader, the image being built, the element stack, the
// shared path budget and the gradient bookkeeping.
class DocumentReader
{
public:
    DocumentReader(const char* text, size_t length) : mXml(text, length)
    {
        // The path budget starts at the document limits and every shape draws it down.
        mBudget.coordinates = kSVGMaxCoordinates;
        mBudget.subpaths = kSVGMaxPaths;
    }

    SVGImage read();

private:
    void startElement();
    bool setUpViewport(Frame& f, bool root);
    void startGradient(Frame& f, bool radial);
    void addStop(const Frame& f, const OwnProperties& own);
    void readShape(std::string_view name, const Frame& f);
    void emitShape(const Frame& f, std::vector<SVGPathBuilder::Subpath>&& subpaths);
    SVGPaint immediatePaint(const PaintSpec& spec, uint32_t currentColor, double opacity) const;
    SVGPaint gradientPaint(const PendingPaint& pending);
    double length(std::string_view attr, double percentBase, double fallback) const;

    SVGXmlReader mXml;
    SVGImage mImage;
    std::vector<Frame> mStack;
    SVGPathBudget mBudget;
    std::vector<GradientDefinition> mGradients;
    // Maps ids to gradient indices; with duplicate ids the first gradient keeps the id.
    std::unordered_map<std::string_view, size_t> mGradientIds;
    std::vector<int> mGradientParents;  // per gradient: the one its href names, or -1
    // Gradient paints of emitted shapes, resolved in read after the last token.
    std::vector<PendingPaint> mPending;
    // Stops copied into gradient paints so far, checked against kSVGMaxStopCopies.
    size_t mStopCopies = 0;
    // Set when reading must end early; read still returns what was built.
    bool mStopped = false;
    bool mEmpty = false;     // the document draws nothing (empty viewport)
    bool mSizeKnown = false; // width and height came from the root element
};

// A length attribute, with percentages taken of percentBase; a missing or unparsable value gives
// fallback.
double DocumentReader::length(std::string_view attr, double percentBase, double fallback) const
{
    if (!mXml.hasAttribute(attr))
        return fallback;
    return parseSVGLength(mXml.attribute(attr), percentBase).value_or(fallback);
}

// Reads tokens until the root element ends, the markup breaks or a limit stops reading, then
// resolves gradient paints and, if the root gave no size, the image size.
SVGImage DocumentReader::read()
{
    for (;;)
    {
        const SVGXmlReader::Token token = mXml.next();
        if (token == SVGXmlReader::Token::end || token == SVGXmlReader::Token::error)
            break;
        if (token == SVGXmlReader::Token::startElement)
        {
            const bool root = mStack.empty();
            startElement();
            // A self-closing root has no content to read.
            if (root && mXml.selfClosing())
                break;
        }
        else
        {
            if (mStack.empty() || mStack.back().name != mXml.name())
                break;  // mismatched end tag: the markup is damaged from here on
            mStack.pop_back();
            if (mStack.empty())
                break;  // the root element ended
        }
        if (mStopped)
            break;
    }
    // An empty viewBox or a zero-sized root draws nothing at all.
    if (mEmpty)
    {
        mImage.shapes.clear();
        return mImage;
    }
    // Parents are looked up only now, so an href may name a gradient defined later in the
    // document.
    mGradientParents.reserve(mGradients.size());
    for (const GradientDefinition& g : mGradients)
    {
        const auto parent = g.href.empty() ? mGradientIds.end() : mGradientIds.find(g.href);
        mGradientParents.push_back(parent == mGradientIds.end() ? -1 : static_cast<int>(parent->second));
    }
    // Each pending paint replaces the none that emitShape left for a url paint.
    for (const PendingPaint& pending : mPending)
    {
        SVGShape& shape = mImage.shapes[pending.shape];
        (pending.stroke ? shape.stroke : shape.fill) = gradientPaint(pending);
    }
    if (!mSizeKnown)
    {
        // No width, height or viewBox: the image reaches to its lowest, rightmost shape.
        for (const SVGShape& s : mImage.shapes)
        {
            mImage.width = std::max(mImage.width, s.bounds[2]);
            mImage.height = std::max(mImage.height, s.bounds[3]);
        }
    }
    return mImage;
}

void DocumentReader::startElement()
{
    // Nesting beyond the limit stops reading instead of growing the stack.
    if (mStack.size() >= kSVGMaxDepth)
    {
        mStopped = true;
        return;
    }
    const std::string_view name = localName(mXml.name());
    const bool root = mStack.empty();
    // A document whose root is not svg gives an image with no shapes and zero size.
    if (root && name != "svg")
    {
        mStopped = true;
        return;
    }
    // Inherited state comes from the parent frame, but gradient is reset so only direct children
    // of a gradient become its stops.
    Frame f = root ? Frame{} : mStack.back();
    f.name = mXml.name();
    f.gradient = -1;
    OwnProperties own;
    // Attributes first, then the style attribute, so its declarations win.
    for (const SVGXmlReader::Attribute& a : mXml.attributes())
        if (a.name != "style")
            applyProperty(a.name, a.value, f, f.style, own);
    if (mXml.hasAttribute("style"))
        applyStyleAttribute(mXml.attribute("style"), f, f.style, own);
    // Opacity multiplies down the tree: 0.5 inside a group of 0.5 gives 0.25.
    f.opacity *= own.opacity;
    if (own.displayNone)
        f.suppressed = true;

    // Gradients skip the transform attribute; their gradientTransform is read in startGradient.
    const bool gradient = name == "linearGradient" || name == "radialGradient";
    if (!gradient && mXml.hasAttribute("transform"))
    {
        if (auto t = parseSVGTransform(mXml.attribute("transform")))
            f.ctm = f.ctm * *t;
    }

    if (name == "svg")
    {
        // A nested svg with an empty viewport hides its content; an empty root ends the document
        // as empty.
        if (!setUpViewport(f, root))
        {
            if (root)
            {
                mEmpty = true;
                mStopped = true;
                return;
            }
            f.suppressed = true;
        }
    }
    else if (name == "g" || name == "a")
    {
    }
    else if (gradient)
    {
        startGradient(f, name == "radialGradient");
        // A gradient's content is never drawn; only its stops are read.
        f.suppressed = true;
    }
    else if (name == "stop")
    {
        // A stop counts only when its direct parent is a gradient accepted under the gradient
        // limit.
        if (mStack.back().gradient >= 0)
            addStop(f, own);
        f.suppressed = true;
    }
    else if (name == "path" || name == "rect" || name == "circle" || name == "ellipse" || name == "line" ||
             name == "polyline" || name == "polygon")
    {
        // Shapes inside suppressed content or under a non-finite transform are skipped.
        if (!f.suppressed && f.ctm.isFinite())
            readShape(name, f);
        f.suppressed = true;
    }
    else
    {
        f.suppressed = true;  // defs and every element not read
    }
    // Self-closing elements get no frame, since no end tag will pop one.
    if (!mXml.selfClosing())
        mStack.push_back(f);
}

// Sets the frame's viewport size and maps the viewBox into it, returning false for an empty
// viewport; for the root it also sets the image size.
bool DocumentReader::setUpViewport(Frame& f, bool root)
{
    const std::vector<double> vb = parseNumberList(mXml.attribute("viewBox"), 4);
    const bool hasViewBox = vb.size() == 4;
    if (hasViewBox && (vb[2] <= 0.0 || vb[3] <= 0.0))
        return false;  // an empty viewBox disables drawing
    double width, height;
    if (root)
    {
        auto side = [&](std::string_view attr, double viewBoxSide) -> std::optional<double> {
            const std::string_view v = svgTrim(mXml.attribute(attr));
            if (v.empty() || v == "auto" || (v.back() == '%' && !hasViewBox))
                return std::nullopt;
            return parseSVGLength(v, viewBoxSide);  // a percentage of the viewBox
        };
        std::optional<double> w = side("width", hasViewBox ? vb[2] : 0.0);
        std::optional<double> h = side("height", hasViewBox ? vb[3] : 0.0);
        if (w && h)
        {
            width = *w;
            height = *h;
            mSizeKnown = true;
        }
        else if (hasViewBox)
        {
            // One side given: the other keeps the viewBox's aspect ratio.
            width = w ? *w : (h ? *h * vb[2] / vb[3] : vb[2]);
            // A width of 48 with a 24 by 12 viewBox gives a height of 24.
            height = h ? *h : width * vb[3] / vb[2];
            mSizeKnown = true;
        }
        else
        {
            // Without a viewBox a missing side is 0 and read takes the size from the shapes.
            width = w.value_or(0.0);
            height = h.value_or(0.0);
            mSizeKnown = w && h;
        }
        // Sizes must be finite, non-negative and within kSVGMaxNumber, and a known size may not be
        // zero; NaN fails the comparisons too.
        if (!(width >= 0.0 && width <= kSVGMaxNumber && height >= 0.0 && height <= kSVGMaxNumber) ||
            (mSizeKnown && (width == 0.0 || height == 0.0)))
            return false;
        mImage.width = static_cast<float>(width);
        mImage.height = static_cast<float>(height);
        if (!mSizeKnown)
        {
            // Percentages then resolve against 100 by 100.
            f.viewportWidth = f.viewportHeight = 100.0;
            return true;
        }
    }
    else
    {
        // A nested svg is placed at its x and y in the parent viewport, and its size defaults to
        // the whole parent viewport.
        const double x = length("x", f.viewportWidth, 0.0);
        const double y = length("y", f.viewportHeight, 0.0);
        width = length("width", f.viewportWidth, f.viewportWidth);
        height = length("height", f.viewportHeight, f.viewportHeight);
        if (width <= 0.0 || height <= 0.0)
            return false;
        f.ctm = f.ctm * SVGTransform::translate(x, y);
    }
    if (!hasViewBox)
    {
        f.viewportWidth = width;
        f.viewportHeight = height;
        return true;
    }
    // preserveAspectRatio: [defer] <align> [meet | slice]
    double ax = 0.5, ay = 0.5;
    // Without preserveAspectRatio the viewBox is centred and fitted inside.
    bool none = false, slice = false;
    // At most three words are read.
    const std::vector<std::string_view> words = [&] {
        std::vector<std::string_view> w;
        std::string_view t = svgTrim(mXml.attribute("preserveAspectRatio"));
        while (!t.empty() && w.size() < 3)
        {
            size_t i = 0;
            while (i < t.size() && !svgIsSpace(t[i]))
                ++i;
            w.push_back(t.substr(0, i));
            t = svgTrim(t.substr(i));
        }
        return w;
    }();
    for (std::string_view word : words)
    {
        if (word == "none")
            none = true;
        else if (word == "slice")
            slice = true;
        else if (word.size() == 8 && word[0] == 'x' && word[4] == 'Y')
        {
            // In an align word such as xMinYMax, characters 1 to 3 give the x alignment and 5 to 7
            // the y; anything but Min or Max means Mid.
            const std::string_view wx = word.substr(1, 3), wy = word.substr(5, 3);
            ax = wx == "Min" ? 0.0 : (wx == "Max" ? 1.0 : 0.5);
            ay = wy == "Min" ? 0.0 : (wy == "Max" ? 1.0 : 0.5);
        }
    }
    double sx = width / vb[2], sy = height / vb[3];
    double tx = 0.0, ty = 0.0;
    if (!none)
    {
        // meet scales uniformly to fit inside and slice to cover, and the alignment splits the
        // slack. A 24 by 12 viewBox in a 48 by 48 viewport meets at scale 2, leaving 24 px of
        // height, so a mid alignment moves it down by 12.
        sx = sy = slice ? std::max(sx, sy) : std::min(sx, sy);
        tx = ax * (width - vb[2] * sx);
        ty = ay * (height - vb[3] * sy);
    }
    // The viewBox origin moves to 0, is scaled, and is then offset within the viewport.
    f.ctm = f.ctm * SVGTransform::translate(tx, ty) * SVGTransform::scale(sx, sy) *
            SVGTransform::translate(-vb[0], -vb[1]);
    // Percentages inside now refer to the viewBox size.
    f.viewportWidth = vb[2];
    f.viewportHeight = vb[3];
    return true;
}

void DocumentReader::startGradient(Frame& f, bool radial)
{
    // Gradients over the limit are not recorded, so their stops are ignored and a url naming only
    // them paints its fallback.
    if (mGradients.size() >= kSVGMaxGradients)
        return;
    GradientDefinition g;
    g.radial = radial;
    std::string_view href = svgTrim(mXml.attribute("href"));
    if (href.empty())
        href = svgTrim(mXml.attribute("xlink:href"));
    // Only local '#id' references are followed; href is used before xlink:href.
    if (href.size() >= 2 && href.front() == '#' && href.size() <= kMaxIdLength + 1)
        g.href = href.substr(1);
    auto coordinate = [&](std::string_view attr, GradientCoordinate& c) {
        const std::string_view v = svgTrim(mXml.attribute(attr));
        if (v.empty())
            return;
        // A percentage is stored as a fraction; a plain value as a length, with 0 as the percent
        // base since percentages were handled already.
        if (v.back() == '%')
        {
            if (auto n = parseSVGNumber(v.substr(0, v.size() - 1)))
                c = {*n / 100.0, true, true};
        }
        else if (auto n = parseSVGLength(v, 0.0))
        {
            c = {*n, false, true};
        }
    };
    coordinate("x1", g.x1);
    coordinate("y1", g.y1);
    coordinate("x2", g.x2);
    coordinate("y2", g.y2);
    coordinate("cx", g.cx);
    coordinate("cy", g.cy);
    coordinate("r", g.r);
    const std::string_view units = svgTrim(mXml.attribute("gradientUnits"));
    if (units == "userSpaceOnUse")
        g.userSpace = true;
    else if (units == "objectBoundingBox")
        g.userSpace = false;
    if (mXml.hasAttribute("gradientTransform"))
        g.transform = parseSVGTransform(mXml.attribute("gradientTransform"));
    f.gradient = static_cast<int>(mGradients.size());
    const std::string_view id = svgTrim(mXml.attribute("id"));
    if (!id.empty() && id.size() <= kMaxIdLength)
        mGradientIds.emplace(id, mGradients.size());  // the first of equal ids wins
    mGradients.push_back(std::move(g));
}

void DocumentReader::addStop(const Frame& f, const OwnProperties& own)
{
    // The frame on top of the stack is still the gradient element.
    GradientDefinition& g = mGradients[static_cast<size_t>(mStack.back().gradient)];
    g.hasStops = true;
    if (g.stops.size() >= kSVGMaxStopsPerGradient)
        return;
    SVGGradientStop stop;
    double offset = parseSVGOpacity(mXml.attribute("offset")).value_or(0.0);
    // Offsets never decrease: a stop placed before the previous one moves up to it, keeping the
    // stops ordered.
    if (!g.stops.empty())
        offset = std::max(offset, static_cast<double>(g.stops.back().offset));
    stop.offset = static_cast<float>(offset);
    uint32_t color = kOpaqueBlack;
    // stop-color defaults to opaque black, and an invalid one gives black too.
    if (!own.stopColor.empty())
        color = parseSVGColor(own.stopColor, f.style.color).value_or(kOpaqueBlack);
    const double opacity = own.stopOpacity.empty() ? 1.0 : parseSVGOpacity(own.stopOpacity).value_or(1.0);
    stop.color = withAlpha(color, opacity);
    g.stops.push_back(stop);
}

// Builds the element's geometry in user space on the shared budget and passes it to emitShape.
void DocumentReader::readShape(std::string_view name, const Frame& f)
{
    const double vw = f.viewportWidth, vh = f.viewportHeight, vd = diagonal(vw, vh);
    SVGPathBuilder b(mBudget);
    // An ellipse as four quarter arcs from its rightmost point, each ending exactly on an axis
    // point.
    auto ellipse = [&](double cx, double cy, double rx, double ry) {
        b.moveTo(cx + rx, cy);
        b.arcTo(rx, ry, 0.0, false, true, cx, cy + ry);
        b.arcTo(rx, ry, 0.0, false, true, cx - rx, cy);
        b.arcTo(rx, ry, 0.0, false, true, cx, cy - ry);
        b.arcTo(rx, ry, 0.0, false, true, cx + rx, cy);
        b.close();
    };
    if (name == "path")
    {
        // Path data up to its first error is still drawn.
        parseSVGPathData(mXml.attribute("d"), b);
    }
    else if (name == "rect")
    {
        const double x = length("x", vw, 0.0), y = length("y", vh, 0.0);
        const double w = length("width", vw, 0.0), h = length("height", vh, 0.0);
        // A rect with a zero or missing size draws nothing.
        if (!(w > 0.0 && h > 0.0))
            return;
        // A missing corner radius takes the other one, and each is limited to half its side: rx 30
        // on a 40 wide rect becomes 20.
        double rx = length("rx", vw, -1.0), ry = length("ry", vh, -1.0);
        if (rx < 0.0)
            rx = ry;
        if (ry < 0.0)
            ry = rx;
        rx = std::clamp(rx, 0.0, w / 2.0);
        ry = std::clamp(ry, 0.0, h / 2.0);
        if (rx == 0.0 || ry == 0.0)
        {
            b.moveTo(x, y);
            b.lineTo(x + w, y);
            b.lineTo(x + w, y + h);
            b.lineTo(x, y + h);
            b.close();
        }
        else
        {
            // Skips straight edges of zero length, as when the radii take up a whole side.
            auto lineTo = [&](double px, double py) {
                if (px != b.currentX() || py != b.currentY())
                    b.lineTo(px, py);
            };
            b.moveTo(x + rx, y);
            lineTo(x + w - rx, y);
            b.arcTo(rx, ry, 0.0, false, true, x + w, y + ry);
            lineTo(x + w, y + h - ry);
            b.arcTo(rx, ry, 0.0, false, true, x + w - rx, y + h);
            lineTo(x + rx, y + h);
            b.arcTo(rx, ry, 0.0, false, true, x, y + h - ry);
            lineTo(x, y + ry);
            b.arcTo(rx, ry, 0.0, false, true, x + rx, y);
            b.close();
        }
    }
    else if (name == "circle")
    {
        // A percentage radius is taken of the viewport diagonal.
        const double r = length("r", vd, 0.0);
        if (r > 0.0)
            ellipse(length("cx", vw, 0.0), length("cy", vh, 0.0), r, r);
    }
    else if (name == "ellipse")
    {
        double rx = length("rx", vw, -1.0), ry = length("ry", vh, -1.0);
        if (rx < 0.0)
            rx = ry;
        if (ry < 0.0)
            ry = rx;
        if (rx > 0.0 && ry > 0.0)
            ellipse(length("cx", vw, 0.0), length("cy", vh, 0.0), rx, ry);
    }
    else if (name == "line")
    {
        b.moveTo(length("x1", vw, 0.0), length("y1", vh, 0.0));
        b.lineTo(length("x2", vw, 0.0), length("y2", vh, 0.0));
    }
    else  // polyline, polygon
    {
        const std::string_view points = mXml.attribute("points");
        const char* p = points.data();
        const char* end = p + points.size();
        svgSkipSpaces(p, end);
        double x, y;
        bool first = true;
        // Coordinates are read in pairs until one fails to parse or the budget runs out.
        while (!b.overBudget() && parseSVGNumber(p, end, x))
        {
            svgSkipCommaSpaces(p, end);
            if (!parseSVGNumber(p, end, y))
                break;  // an odd number of coordinates: the last one is dropped
            svgSkipCommaSpaces(p, end);
            if (first)
                b.moveTo(x, y);
            else
                b.lineTo(x, y);
            first = false;
        }
        // A polygon closes back to its first point.
        if (name == "polygon")
            b.close();
    }
    std::vector<SVGPathBuilder::Subpath> subpaths = b.takeSubpaths();
    if (b.overBudget())
    {
        mStopped = true;  // the document is bigger than we read: keep what came before
        return;
    }
    emitShape(f, std::move(subpaths));
}

// Resolves color and currentColor paints with the opacity folded into alpha; none and url give
// none, a url being filled in later from mPending.
SVGPaint DocumentReader::immediatePaint(const PaintSpec& spec, uint32_t currentColor, double opacity) const
{
    SVGPaint paint;
    if (spec.kind == PaintKind::color || spec.kind == PaintKind::currentColor)
    {
        paint.type = SVGPaintType::color;
        paint.color = withAlpha(spec.kind == PaintKind::color ? spec.color : currentColor, opacity);
    }
    return paint;
}

void DocumentReader::emitShape(const Frame& f, std::vector<SVGPathBuilder::Subpath>&& subpaths)
{
    // A shape with no segment emits nothing and takes no shape slot.
    if (subpaths.empty())
        return;
    if (mImage.shapes.size() >= kSVGMaxShapes)
    {
        mStopped = true;
        return;
    }
    // Bounds in user space, before transforming, for bounding-box gradient units.
    std::array<double, 4> userBounds = emptyBounds();
    for (const SVGPathBuilder::Subpath& s : subpaths)
        mergeCubicBounds(s.points, userBounds);

    SVGShape shape;
    shape.flags = f.style.visible ? SVGShape::kVisible : 0;
    shape.opacity = static_cast<float>(f.opacity);
    std::array<double, 4> shapeBounds = emptyBounds();
    for (SVGPathBuilder::Subpath& s : subpaths)
    {
        bool ok = true;
        // Each point is transformed in place; a subpath with any coordinate out of range is
        // dropped on its own.
        for (size_t i = 0; i + 1 < s.points.size(); i += 2)
        {
            f.ctm.apply(s.points[i], s.points[i + 1]);
            ok = ok && std::fabs(s.points[i]) <= kMaxImageCoordinate &&
                 std::fabs(s.points[i + 1]) <= kMaxImageCoordinate;  // false for NaN too
        }
        if (!ok)
            continue;
        SVGPath path;
        path.closed = s.closed;
        path.points.assign(s.points.begin(), s.points.end());  // to float
        std::array<double, 4> bounds = emptyBounds();
        mergeCubicBounds(s.points, bounds);
        for (int i = 0; i < 4; ++i)
            path.bounds[static_cast<size_t>(i)] = static_cast<float>(bounds[static_cast<size_t>(i)]);
        shapeBounds[0] = std::min(shapeBounds[0], bounds[0]);
        shapeBounds[1] = std::min(shapeBounds[1], bounds[1]);
        shapeBounds[2] = std::max(shapeBounds[2], bounds[2]);
        shapeBounds[3] = std::max(shapeBounds[3], bounds[3]);
        shape.paths.push_back(std::move(path));
    }
    // Every subpath was dropped.
    if (shape.paths.empty())
        return;
    for (size_t i = 0; i < 4; ++i)
        shape.bounds[i] = static_cast<float>(shapeBounds[i]);

    const Style& st = f.style;
    // The square root of the determinant's magnitude is the transform's mean scale: scale(2, 8)
    // turns a width of 1 into 4.
    const double scale = std::sqrt(std::fabs(f.ctm.determinant()));
    const double strokeWidth = st.strokeWidth * scale;
    shape.strokeWidth = std::isfinite(strokeWidth) && strokeWidth <= kMaxImageCoordinate
                            ? static_cast<float>(strokeWidth)
                            : 0.f;
    shape.strokeLineCap = st.cap;
    shape.strokeLineJoin = st.join;
    shape.fillRule = st.fillRule;
    shape.fill = immediatePaint(st.fill, st.color, st.fillOpacity);
    // A zero stroke width paints no stroke.
    shape.stroke = shape.strokeWidth > 0.f ? immediatePaint(st.stroke, st.color, st.strokeOpacity) : SVGPaint{};

    // The index the shape takes once it is pushed below.
    const size_t index = mImage.shapes.size();
    auto pend = [&](const PaintSpec& spec, bool stroke, double opacity) {
        PendingPaint p;
        p.shape = index;
        p.stroke = stroke;
        p.spec = spec;
        p.currentColor = st.color;
        p.opacity = opacity;
        p.ctm = f.ctm;
        p.bbox = userBounds;
        p.viewportWidth = f.viewportWidth;
        p.viewportHeight = f.viewportHeight;
        mPending.push_back(p);
    };
    // url paints are deferred; until then the shape holds none.
    if (st.fill.kind == PaintKind::url)
        pend(st.fill, false, st.fillOpacity);
    if (st.stroke.kind == PaintKind::url && shape.strokeWidth > 0.f)
        pend(st.stroke, true, st.strokeOpacity);
    mImage.shapes.push_back(std::move(shape));
}

// Resolves a url paint by following the href chain from the named gradient, taking each attribute
// from the first gradient that sets it, and stores the inverse of the mapping from gradient space
// to the image.
SVGPaint DocumentReader::gradientPaint(const PendingPaint& pending)
{
    const auto found = mGradientIds.find(pending.spec.id);
    if (found == mGradientIds.end())
    {
        // A missing gradient paints the fallback, or nothing.
        PaintSpec fallback{pending.spec.fallbackKind, pending.spec.fallback, {}, PaintKind::none, 0};
        return immediatePaint(fallback, pending.currentColor, pending.opacity);
    }
    const GradientDefinition* chain[kMaxGradientChain];
    int chainLength = 0;
    // A cycle of hrefs ends after kMaxGradientChain steps.
    for (int g = static_cast<int>(found->second); g >= 0 && chainLength < kMaxGradientChain;
         g = mGradientParents[static_cast<size_t>(g)])
        chain[chainLength++] = &mGradients[static_cast<size_t>(g)];
    const GradientDefinition& head = *chain[0];
    // Defaults are stored as fractions, so with user-space units they become fractions of the
    // viewport: the default cx of 0.5 is half the width.
    auto coordinate = [&](GradientCoordinate GradientDefinition::*member, double fallback) {
        for (int i = 0; i < chainLength; ++i)
            if ((chain[i]->*member).set)
                return chain[i]->*member;
        return GradientCoordinate{fallback, true, true};
    };
    const std::vector<SVGGradientStop>* stops = nullptr;
    bool userSpace = false, unitsSet = false, transformSet = false;
    SVGTransform gradientTransform;
    for (int i = 0; i < chainLength; ++i)
    {
        // Stops come from the first gradient in the chain that has stop children.
        if (stops == nullptr && chain[i]->hasStops)
            stops = &chain[i]->stops;
        if (!unitsSet && chain[i]->userSpace)
        {
            userSpace = *chain[i]->userSpace;
            unitsSet = true;
        }
        if (!transformSet && chain[i]->transform)
        {
            gradientTransform = *chain[i]->transform;
            transformSet = true;
        }
    }
    SVGPaint paint;
    if (stops == nullptr || stops->empty())
        return paint;  // no stops: painted as none
    const uint32_t lastColor = withAlpha(stops->back().color, pending.opacity);
    SVGPaint solid;
    solid.type = SVGPaintType::color;
    solid.color = lastColor;
    // A single stop, or too many stop copies across the document, paints the last stop's color.
    if (stops->size() == 1 || mStopCopies + stops->size() > kSVGMaxStopCopies)
        return solid;

    auto resolve = [&](const GradientCoordinate& c, double viewportSide) {
        // In bounding-box units every value is a fraction of the box, written as a percentage or
        // not.
        if (!userSpace)
            return c.value;
        return c.fraction ? c.value * viewportSide : c.value;
    };
    const double vw = pending.viewportWidth, vh = pending.viewportHeight;
    SVGTransform basis;
    if (!head.radial)
    {
        const double x1 = resolve(coordinate(&GradientDefinition::x1, 0.0), vw);
        const double y1 = resolve(coordinate(&GradientDefinition::y1, 0.0), vh);
        const double x2 = resolve(coordinate(&GradientDefinition::x2, 1.0), vw);
        const double y2 = resolve(coordinate(&GradientDefinition::y2, 0.0), vh);
        const double dx = x2 - x1, dy = y2 - y1;
        // Gradient point (0, 1) maps to (x1 + dx, y1 + dy), the end point, and the x axis runs
        // across the gradient.
        basis = {dy, -dx, dx, dy, x1, y1};  // gradient y = 0..1 runs from (x1, y1) to (x2, y2)
    }
    else
    {
        const double cx = resolve(coordinate(&GradientDefinition::cx, 0.5), vw);
        const double cy = resolve(coordinate(&GradientDefinition::cy, 0.5), vh);
        const double r = resolve(coordinate(&GradientDefinition::r, 0.5), diagonal(vw, vh));
        if (r < 0.0)
            return paint;
        // The unit circle maps to the circle of radius r around (cx, cy).
        basis = {r, 0.0, 0.0, r, cx, cy};
    }
    SVGTransform units;
    if (!userSpace)
    {
        const std::array<double, 4>& b = pending.bbox;
        // The unit square maps onto the bounding box.
        units = {b[2] - b[0], 0.0, 0.0, b[3] - b[1], b[0], b[1]};
    }
    // The product maps gradient space to the image; its inverse is what SVGGradient stores.
    const std::optional<SVGTransform> inverse = (pending.ctm * units * gradientTransform * basis).inverse();
    if (!inverse)
        return solid;  // a zero-length vector, zero radius or flat bounding box
    const double m[6] = {inverse->a, inverse->b, inverse->c, inverse->d, inverse->e, inverse->f};
    for (int i = 0; i < 6; ++i)
    {
        // A huge or NaN entry falls back to the solid color.
        if (!(std::fabs(m[i]) < 1e30))
            return solid;
        paint.gradient.transform[static_cast<size_t>(i)] = static_cast<float>(m[i]);
    }
    paint.type = head.radial ? SVGPaintType::radialGradient : SVGPaintType::linearGradient;
    paint.gradient.stops = *stops;
    for (SVGGradientStop& s : paint.gradient.stops)
        s.color = withAlpha(s.color, pending.opacity);
    // Counts the copies toward the document limit.
    mStopCopies += stops->size();
    return paint;
}

}  // namespace

// Null, empty or oversized input gives an empty image.
SVGImage parseSVG(const char* text, size_t length)
{
    if (text == nullptr || length == 0 || length > kSVGMaxInputBytes)
        return {};
    return DocumentReader(text, length).read();
}

SVGImage parseSVG(std::string_view text)
{
    return parseSVG(text.data(), text.size());
}

}  // namespace kq
