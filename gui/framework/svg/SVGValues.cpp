/*
 * Parses SVG attribute values (numbers, lengths with units, opacities, colours and transform
 * lists) on top of small scanners that share a `const char*&` cursor which they advance up to
 * `end`. Colours are packed as four bytes with red in the low byte and alpha in the high byte.
 * Transforms are 2x3 affine matrices joined by operator*, and a transform list multiplies its
 * items left to right. Failure comes back as nullopt or false, and the number reader moves its
 * cursor only on success.
 */
#include "gui/framework/svg/SVGValues.h"

#include <cmath>
#include <numbers>

namespace kq
{

namespace
{

// fmod reduces the angle before converting it, so 370 is treated as 10; negative angles keep their
// sign.
double radians(double degrees)
{
    return std::fmod(degrees, 360.0) * std::numbers::pi / 180.0;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Each channel is clamped to 0..255 and rounded. Alpha arrives as 0..1 and is scaled to a byte, so
// opaque red packs to 0xff0000ff.
uint32_t packColor(double r, double g, double b, double a)
{
    auto byte = [](double v) {
        v = v < 0.0 ? 0.0 : (v > 255.0 ? 255.0 : v);
        return static_cast<uint32_t>(std::lround(v));
    };
    return byte(r) | (byte(g) << 8) | (byte(b) << 16) | (byte(a * 255.0) << 24);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Short forms repeat each digit, since v*17 equals v*16+v: "f80" gives 0xff, 0x88, 0x00. Four or
// eight digits carry alpha last. The eight-slot array matches the longest accepted length.
std::optional<uint32_t> parseHexColor(std::string_view hex)
{
    int v[8];
    if (hex.size() != 3 && hex.size() != 4 && hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    for (size_t i = 0; i < hex.size(); ++i)
    {
        v[i] = hexDigit(hex[i]);
        if (v[i] < 0)
            return std::nullopt;
    }
    if (hex.size() <= 4)
    {
        const double a = hex.size() == 4 ? v[3] * 17 / 255.0 : 1.0;
        return packColor(v[0] * 17, v[1] * 17, v[2] * 17, a);
    }
    const double a = hex.size() == 8 ? (v[6] * 16 + v[7]) / 255.0 : 1.0;
    return packColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5], a);
}

// rgb(r g b [/ a]) or rgb(r, g, b[, a]), and the same for rgba(); channels
// as 0..255 numbers or percentages, alpha as 0..1 or a percentage.
std::optional<uint32_t> parseFunctionalColor(std::string_view args)
{
    const char* p = args.data();
    const char* end = p + args.size();
    double v[4] = {0.0, 0.0, 0.0, 1.0};
    int n = 0;
    // Reads up to four numbers. A slash is accepted only before the fourth. Fewer than three
    // numbers, or any leftover text, rejects the colour.
    for (; n < 4; ++n)
    {
        svgSkipSpaces(p, end);
        if (n == 3 && p < end && *p == '/')
        {
            ++p;
            svgSkipSpaces(p, end);
        }
        if (p == end)
            break;
        double x;
        if (!parseSVGNumber(p, end, x))
            return std::nullopt;
        if (p < end && *p == '%')
        {
            ++p;
            // Channel percentages map onto 0..255, so 50% becomes 127.5 and packColor rounds it to
            // 128. Alpha percentages map onto 0..1.
            x = n == 3 ? x / 100.0 : x * 2.55;
        }
        v[n] = x;
        svgSkipCommaSpaces(p, end);
    }
    svgSkipSpaces(p, end);
    if (n < 3 || p != end)
        return std::nullopt;
    // Alpha is clamped here because packColor multiplies it by 255 before its own clamp.
    const double a = v[3] < 0.0 ? 0.0 : (v[3] > 1.0 ? 1.0 : v[3]);
    return packColor(v[0], v[1], v[2], a);
}

struct NamedColor
{
    const char* name;
    // The table is written in CSS order. parseSVGColor swaps the red and blue bytes into the
    // packed order.
    uint32_t rgb;  // 0xRRGGBB as written in CSS
};

constexpr NamedColor kNamedColors[] = {
    {"black", 0x000000},   {"silver", 0xc0c0c0},  {"gray", 0x808080},    {"grey", 0x808080},
    {"white", 0xffffff},   {"maroon", 0x800000},  {"red", 0xff0000},     {"purple", 0x800080},
    {"fuchsia", 0xff00ff}, {"magenta", 0xff00ff}, {"green", 0x008000},   {"lime", 0x00ff00},
    {"olive", 0x808000},   {"yellow", 0xffff00},  {"navy", 0x000080},    {"blue", 0x0000ff},
    {"teal", 0x008080},    {"aqua", 0x00ffff},    {"cyan", 0x00ffff},    {"orange", 0xffa500},
    {"darkgray", 0xa9a9a9}, {"darkgrey", 0xa9a9a9}, {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3},
    {"dimgray", 0x696969}, {"dimgrey", 0x696969}, {"gold", 0xffd700},    {"pink", 0xffc0cb},
    {"brown", 0xa52a2a},   {"darkred", 0x8b0000},  {"darkgreen", 0x006400}, {"darkblue", 0x00008b},
};

// Reads `name(args)` at p; the name in lower case must be one of the transform functions.
bool parseTransformItem(const char*& p, const char* end, SVGTransform& out)
{
    const char* nameStart = p;
    // The name is letters only and is matched by exact comparison below, so "Rotate" fails.
    while (p < end && ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z')))
        ++p;
    const std::string_view name(nameStart, static_cast<size_t>(p - nameStart));
    svgSkipSpaces(p, end);
    if (p == end || *p != '(')
        return false;
    ++p;
    double v[6];
    int n = 0;
    svgSkipSpaces(p, end);
    while (p < end && *p != ')')
    {
        // A seventh argument fails the item rather than being ignored.
        if (n == 6 || !parseSVGNumber(p, end, v[n]))
            return false;
        ++n;
        svgSkipCommaSpaces(p, end);
    }
    if (p == end)
        return false;
    ++p;  // ')'
    // An unknown name or a wrong argument count fails the item, and with it the whole list.
    if (name == "matrix" && n == 6)
        out = {v[0], v[1], v[2], v[3], v[4], v[5]};
    else if (name == "translate" && (n == 1 || n == 2))
        out = SVGTransform::translate(v[0], n == 2 ? v[1] : 0.0);
    else if (name == "scale" && (n == 1 || n == 2))
        out = SVGTransform::scale(v[0], n == 2 ? v[1] : v[0]);
    else if (name == "rotate" && n == 1)
        out = SVGTransform::rotate(v[0]);
    else if (name == "rotate" && n == 3)
        out = SVGTransform::translate(v[1], v[2]) * SVGTransform::rotate(v[0]) *
              SVGTransform::translate(-v[1], -v[2]);
    else if (name == "skewX" && n == 1)
        out = SVGTransform::skewX(v[0]);
    else if (name == "skewY" && n == 1)
        out = SVGTransform::skewY(v[0]);
    else
        return false;
    return true;
}

}  // namespace

// Components {a,b,c,d,e,f} map (x,y) to (a·x + c·y + e, b·x + d·y + f). For example, rotate(90)
// has cos near 0 and sin 1, so it sends (1,0) to about (0,1).
SVGTransform SVGTransform::rotate(double degrees)
{
    const double r = radians(degrees);
    const double cs = std::cos(r), sn = std::sin(r);
    return {cs, sn, -sn, cs, 0.0, 0.0};
}

SVGTransform SVGTransform::skewX(double degrees)
{
    return {1.0, 0.0, std::tan(radians(degrees)), 1.0, 0.0, 0.0};
}

SVGTransform SVGTransform::skewY(double degrees)
{
    return {1.0, std::tan(radians(degrees)), 0.0, 1.0, 0.0, 0.0};
}

// The product applies `o` first and this matrix second, so in a transform list the first item
// listed is the outermost.
SVGTransform SVGTransform::operator*(const SVGTransform& o) const
{
    return {a * o.a + c * o.b,     b * o.a + d * o.b,     a * o.c + c * o.d,
            b * o.c + d * o.d,     a * o.e + c * o.f + e, b * o.e + d * o.f + f};
}

bool SVGTransform::isFinite() const
{
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d) &&
           std::isfinite(e) && std::isfinite(f);
}

// Builds the adjugate divided by the determinant. A zero or non-finite determinant, or an inverse
// whose entries overflow, yields nullopt.
std::optional<SVGTransform> SVGTransform::inverse() const
{
    const double det = determinant();
    if (det == 0.0 || !std::isfinite(det))
        return std::nullopt;
    const double id = 1.0 / det;
    const SVGTransform inv{d * id, -b * id, -c * id, a * id, (c * f - d * e) * id, (b * e - a * f) * id};
    if (!inv.isFinite())
        return std::nullopt;
    return inv;
}

bool svgIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

void svgSkipSpaces(const char*& p, const char* end)
{
    while (p < end && svgIsSpace(*p))
        ++p;
}

// Skips at most one comma, so in "1,,2" the second comma stops the next number read.
void svgSkipCommaSpaces(const char*& p, const char* end)
{
    svgSkipSpaces(p, end);
    if (p < end && *p == ',')
    {
        ++p;
        svgSkipSpaces(p, end);
    }
}

std::string_view svgTrim(std::string_view text)
{
    while (!text.empty() && svgIsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && svgIsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

bool svgEqualsNoCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (lower(text[i]) != lower(word[i]))
            return false;
    return true;
}

// Builds the value from an integer mantissa and a decimal exponent rather than repeated
// floating-point steps. At most 18 significant digits are kept, which stays below 2^64. Leading
// zeros do not count toward that limit. Extra integer digits raise the exponent, while extra
// fraction digits are dropped.
bool parseSVGNumber(const char*& p, const char* end, double& out)
{
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-'))
        negative = *q++ == '-';
    uint64_t mantissa = 0;
    int significant = 0;
    long exponent = 0;  // decimal exponent applied to the mantissa
    bool anyDigit = false;
    for (; q < end && isDigit(*q); ++q)
    {
        anyDigit = true;
        if (significant < 18)
        {
            mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
            if (mantissa != 0)
                ++significant;
        }
        else
        {
            ++exponent;
        }
    }
    // A dot starts a fraction only if a digit follows it. As a trace, "0.0015" gives mantissa 15
    // and exponent -4, which is 0.0015. A lone "." reads no digits and fails.
    if (q < end && *q == '.' && q + 1 < end && isDigit(q[1]))
    {
        for (++q; q < end && isDigit(*q); ++q)
        {
            anyDigit = true;
            if (significant < 18)
            {
                mantissa = mantissa * 10 + static_cast<uint64_t>(*q - '0');
                if (mantissa != 0)
                    ++significant;
                --exponent;
            }
        }
    }
    else if (q < end && *q == '.' && anyDigit)
    {
        ++q;  // "5." is a number
    }
    if (!anyDigit)
        return false;
    // An exponent only when digits follow, so "2em" keeps its unit.
    if (q < end && (*q == 'e' || *q == 'E'))
    {
        const char* r = q + 1;
        bool expNegative = false;
        if (r < end && (*r == '+' || *r == '-'))
            expNegative = *r++ == '-';
        if (r < end && isDigit(*r))
        {
            long e = 0;
            for (; r < end && isDigit(*r); ++r)
                if (e < 100000)
                    e = e * 10 + (*r - '0');
            exponent += expNegative ? -e : e;
            q = r;
        }
    }
    double value = static_cast<double>(mantissa);
    if (mantissa != 0)
    {
        // Exponents above 400 overflow any mantissa and fail. Those below -400 underflow to zero.
        if (exponent > 400)
            return false;
        if (exponent < -400)
            value = 0.0;
        else if (exponent < 0)
            value /= std::pow(10.0, static_cast<double>(-exponent));
        else if (exponent > 0)
            value *= std::pow(10.0, static_cast<double>(exponent));
    }
    // The value is still unsigned at this point, so this check bounds the magnitude against
    // kSVGMaxNumber.
    if (!std::isfinite(value) || value > kSVGMaxNumber)
        return false;
    out = negative ? -value : value;
    p = q;
    return true;
}

std::optional<double> parseSVGNumber(std::string_view text)
{
    text = svgTrim(text);
    const char* p = text.data();
    const char* end = p + text.size();
    double v;
    // Whole-string form: surrounding spaces are allowed, but any other leftover text rejects the
    // number.
    if (!parseSVGNumber(p, end, v) || p != end)
        return std::nullopt;
    return v;
}

std::optional<double> parseSVGLength(std::string_view text, double percentBase)
{
    text = svgTrim(text);
    const char* p = text.data();
    const char* end = p + text.size();
    double v;
    if (!parseSVGNumber(p, end, v))
        return std::nullopt;
    const std::string_view unit(p, static_cast<size_t>(end - p));
    double scale;
    // Absolute units assume 96 px per inch, so "12pt" is 16 and "1in" is 96. em and ex use fixed
    // sizes of 16 and 8. A percentage scales percentBase, so "50%" against 200 gives 100. An
    // unknown unit rejects the length.
    if (unit.empty() || unit == "px")
        scale = 1.0;
    else if (unit == "pt")
        scale = 96.0 / 72.0;
    else if (unit == "pc")
        scale = 16.0;
    else if (unit == "mm")
        scale = 96.0 / 25.4;
    else if (unit == "cm")
        scale = 96.0 / 2.54;
    else if (unit == "in")
        scale = 96.0;
    else if (unit == "em")
        scale = 16.0;
    else if (unit == "ex")
        scale = 8.0;
    else if (unit == "%")
        scale = percentBase / 100.0;
    else
        return std::nullopt;
    const double px = v * scale;
    // Rejects lengths whose unit scaling overflows or exceeds kSVGMaxNumber.
    if (!std::isfinite(px) || std::fabs(px) > kSVGMaxNumber)
        return std::nullopt;
    return px;
}

std::optional<double> parseSVGOpacity(std::string_view text)
{
    text = svgTrim(text);
    const char* p = text.data();
    const char* end = p + text.size();
    double v;
    if (!parseSVGNumber(p, end, v))
        return std::nullopt;
    if (p < end && *p == '%')
    {
        ++p;
        v /= 100.0;
    }
    if (p != end)
        return std::nullopt;
    // Out-of-range values are clamped rather than rejected, so "150%" reads as 1.
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

std::optional<uint32_t> parseSVGColor(std::string_view text, uint32_t currentColor)
{
    text = svgTrim(text);
    if (text.empty())
        return std::nullopt;
    if (text.front() == '#')
        return parseHexColor(text.substr(1));
    const size_t open = text.find('(');
    if (open != std::string_view::npos)
    {
        const std::string_view fn = svgTrim(text.substr(0, open));
        // The function name before '(' is trimmed and matched case-insensitively. The text must
        // end in ')', and only the characters between the parentheses reach parseFunctionalColor.
        if (text.back() != ')' || !(svgEqualsNoCase(fn, "rgb") || svgEqualsNoCase(fn, "rgba")))
            return std::nullopt;
        return parseFunctionalColor(text.substr(open + 1, text.size() - open - 2));
    }
    if (svgEqualsNoCase(text, "currentColor"))
        return currentColor;
    // "transparent" packs every channel and alpha as zero.
    if (svgEqualsNoCase(text, "transparent"))
        return 0u;
    for (const NamedColor& c : kNamedColors)
        if (svgEqualsNoCase(text, c.name))
            return ((c.rgb >> 16) & 0xffu) | (c.rgb & 0xff00u) | ((c.rgb & 0xffu) << 16) | 0xff000000u;
    return std::nullopt;
}

std::optional<SVGTransform> parseSVGTransform(std::string_view text)
{
    const char* p = text.data();
    const char* end = p + text.size();
    // Empty or all-space text returns the default-constructed transform unchanged.
    SVGTransform result;
    svgSkipSpaces(p, end);
    while (p < end)
    {
        SVGTransform item;
        if (!parseTransformItem(p, end, item))
            return std::nullopt;
        result = result * item;
        // The product is rechecked after each item, so overflow anywhere rejects the whole list
        // instead of carrying infinities.
        if (!result.isFinite())
            return std::nullopt;
        svgSkipCommaSpaces(p, end);
    }
    return result;
}

}  // namespace kq
