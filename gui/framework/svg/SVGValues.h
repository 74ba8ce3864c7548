#pragma once

// Attribute values of an SVG document: numbers, lengths, colours, opacities
// and transform lists. Every reader works on a bounded piece of text (never
// past its end, no NUL needed) and refuses non-finite or absurdly large
// numbers, so a caller can treat a refused value as an absent attribute.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kq
{

// Largest magnitude accepted for any number written in a document; beyond it
// the number is refused (no icon comes near it, and it keeps sums of products
// far from overflowing).
inline constexpr double kSVGMaxNumber = 1e9;

// An affine transform in SVG matrix() order: x' = a x + c y + e, y' = b x + d y + f.
struct SVGTransform
{
    double a = 1.0, b = 0.0, c = 0.0, d = 1.0, e = 0.0, f = 0.0;

    static SVGTransform translate(double x, double y) { return {1.0, 0.0, 0.0, 1.0, x, y}; }
    static SVGTransform scale(double x, double y) { return {x, 0.0, 0.0, y, 0.0, 0.0}; }
    static SVGTransform rotate(double degrees);
    static SVGTransform skewX(double degrees);
    static SVGTransform skewY(double degrees);

    // (this * other)(p) = this(other(p)): `other` is applied first.
    SVGTransform operator*(const SVGTransform& other) const;

    void apply(double& x, double& y) const
    {
        const double nx = a * x + c * y + e;
        y = b * x + d * y + f;
        x = nx;
    }
    double determinant() const { return a * d - b * c; }
    bool isFinite() const;
    // The inverse, or nothing when the transform is singular or its inverse not finite.
    std::optional<SVGTransform> inverse() const;
};

bool svgIsSpace(char c);
void svgSkipSpaces(const char*& p, const char* end);
// Skips white space, at most one comma, and white space again.
void svgSkipCommaSpaces(const char*& p, const char* end);
std::string_view svgTrim(std::string_view text);
// Whether `text` equals `word` ignoring ASCII case.
bool svgEqualsNoCase(std::string_view text, std::string_view word);

// Reads a number at p (sign, digits, fraction, exponent) and moves p past it.
// False, with p unchanged, when there is none or it is beyond kSVGMaxNumber.
bool parseSVGNumber(const char*& p, const char* end, double& out);

// The whole (trimmed) text as one number.
std::optional<double> parseSVGNumber(std::string_view text);

// A length in px at 96 dpi: a number with no unit or px, pt, pc, mm, cm, in,
// em (16 px), ex (8 px), or % of `percentBase`.
std::optional<double> parseSVGLength(std::string_view text, double percentBase);

// A number, or a percentage taken as a fraction; clamped to 0..1.
std::optional<double> parseSVGOpacity(std::string_view text);

// #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba() with numbers or percentages,
// the basic named colours, transparent, and currentColor (given). Red in the
// low byte, alpha in the high byte.
std::optional<uint32_t> parseSVGColor(std::string_view text, uint32_t currentColor);

// A transform list: matrix, translate, scale, rotate (with optional centre),
// skewX, skewY; an empty list is the identity. Nothing when malformed.
std::optional<SVGTransform> parseSVGTransform(std::string_view text);

}  // namespace kq
