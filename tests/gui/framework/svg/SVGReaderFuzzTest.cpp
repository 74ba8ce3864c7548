// Deterministic mutation fuzzing of the SVG reader: valid documents are
// damaged in many ways (byte flips, truncations, splices, number blow-ups,
// nesting bombs, repeats) and every result must be a sane, bounded image.
// Each input is copied into a buffer of exactly its size, so reading past its
// end is caught by AddressSanitizer.

#include "gui/framework/svg/SVGReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kq
{
namespace
{

// Five seed documents between them use a prolog, comments, a doctype with an entity, both gradient
// kinds with href and units, transforms, all basic shapes, packed path data, a nested svg, a
// forward gradient reference and prefixed names. Mutations and splices start from these.
const std::vector<std::string>& corpus()
{
    // A function-local static, so the strings are built once and every test and mutation shares
    // them by reference.
    static const std::vector<std::string> documents = {
        "<?xml version='1.0'?>\n<!-- icon -->\n<svg xmlns='http://www.w3.org/2000/svg' width='24' height='24' "
        "viewBox='0 0 24 24'><path d='M12 2a10 10 0 1 0 0 20A10 10 0 0 0 12 2zm0 3l4 7h-8z' fill='#3a7'/></svg>",
        "<svg width='48' height='32' viewBox='0 0 48 32' preserveAspectRatio='xMaxYMin slice'>"
        "<defs><linearGradient id='a' x1='0' y1='0' x2='0' y2='1'><stop offset='0' stop-color='#fff'/>"
        "<stop offset='.5' style='stop-color:rgb(10%,20%,30%);stop-opacity:.4'/></linearGradient>"
        "<radialGradient id='b' xlink:href='#a' cx='20' cy='10' r='8' gradientUnits='userSpaceOnUse' "
        "gradientTransform='rotate(30 20 10) skewX(10)'/></defs>"
        "<g transform='translate(2,3) scale(1.5)' opacity='.8' fill='url(#a)'><rect x='1' y='1' width='20' "
        "height='10' rx='3' ry='2' stroke='url(#b) red' stroke-width='2'/><circle cx='30' cy='8' r='5'/>"
        "<ellipse cx='10' cy='20' rx='6' ry='3' style='fill:none;stroke:navy;stroke-linecap:round'/></g></svg>",
        "<svg width='100' height='100'><g fill='none' stroke='currentColor' color='orange' stroke-width='3' "
        "stroke-linejoin='round'><polyline points='10,10 20,30 30,10 40,30'/><polygon points='50 50,60 70,40 70'/>"
        "<line x1='0' y1='99' x2='99' y2='0' visibility='hidden'/></g>"
        "<path fill-rule='evenodd' d='M10 10h80v80h-80z M30 30v40h40v-40z' fill='rgba(0,0,0,.5)'/></svg>",
        "<svg width='64' height='64'><path d='M0 0C10 20 30 20 40 0S70 -20 80 0Q90 10 100 0T120 0' "
        "stroke='#123456' fill='none'/><path d='m5 5 a 3 4 45 1 1 10 10 l-2.5e1.5 .5-.5 h1 v-1 z'/>"
        "<svg x='10' y='10' width='20' height='20' viewBox='0 0 10 10'><rect width='10' height='10' "
        "transform='matrix(1 .2 .3 1 -1 -2)' fill='url(#later)'/></svg>"
        "<linearGradient id='later'><stop stop-color='lime'/><stop offset='1' stop-color='#0000ff80'/>"
        "</linearGradient></svg>",
        "<!DOCTYPE svg PUBLIC '-//W3C//DTD SVG 1.1//EN' 'x.dtd' [<!ENTITY e 'x'>]><svg:svg "
        "xmlns:svg='http://www.w3.org/2000/svg' width='2in' height='30mm'><svg:g><![CDATA[ text ]]>"
        "<svg:rect width='50%' height='1em' style='fill: #abc !important ; opacity: 50%'/></svg:g></svg:svg>",
    };
    return documents;
}

// Fragments that stress number parsing (overflow, underflow, nan, inf, bare dots and exponents),
// markup boundaries, entity and url references, path commands with missing arguments, a 0xff byte
// and degenerate or huge transforms.
const char* const kTokens[] = {
    "1e308", "-1e-308", "1e39", "nan", "inf", "-inf", "99999999999999999999999", "0", "-0", ".", "e", "1e",
    "<g>", "</g>", "<svg>", "</svg>", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>", "<!DOCTYPE [", "]", "'", "\"",
    "=", "/>", "<", ">", "&amp;", "&#x0;", "&e;", "url(#a)", "url(#", "#", "%", "rgb(", ")", "(", "A1e9 1e9 0 1 1 0 0",
    "a0 0 0 0 0 0 0", "M", "z", "Z", "L", "C1 2", " ", ",", "\0", "\xff", "transform='scale(1e9)'",
    "viewBox='0 0 0 0'", "style='", ";", ":", "xlink:href='#b'", "href='#a'", "rotate(1e300)", "matrix(0 0 0 0 0 0)",
};

// One random change to `s`; the result stays under `maxSize`.
void mutate(std::string& s, std::mt19937& rng, size_t maxSize)
{
    // Gives an index in [0, n) from the shared generator, or 0 when n is 0, so an empty string
    // never causes a modulo by zero.
    auto pick = [&](size_t n) { return n == 0 ? size_t{0} : static_cast<size_t>(rng() % n); };
    const auto& docs = corpus();
    // The kind of change comes from the generator, so a given seed always produces the same
    // sequence of mutants and a failing iteration can be replayed.
    switch (rng() % 9)
    {
        case 0:  // flip bytes
            // Overwrites one to four random bytes. The emptiness check stops on an empty string,
            // where pick would return index 0, which is out of range.
            for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !s.empty(); ++i)
                s[pick(s.size())] = static_cast<char>(rng() & 0xff);
            break;
        case 1:  // truncate
            // The new length lies in [0, size], so anything from nothing to the whole string may
            // remain.
            s.resize(pick(s.size() + 1));
            break;
        case 2:  // erase a run
            if (!s.empty())
            {
                const size_t at = pick(s.size());
                // The erased length is at most the bytes left after `at` and at most 63.
                s.erase(at, pick(s.size() - at + 1) % 64);
            }
            break;
        case 3:  // insert a token
            // The position may equal the size, so a token can also land at the very end.
            s.insert(pick(s.size() + 1), kTokens[pick(std::size(kTokens))]);
            break;
        case 4:  // splice two documents
        {
            const std::string& other = docs[pick(docs.size())];
            // Keeps a prefix of this mutant and appends a suffix of a random seed document. This
            // can join two roots, cut a tag in half or drop the opening tag.
            s = s.substr(0, pick(s.size() + 1)) + other.substr(pick(other.size() + 1));
            break;
        }
        case 5:  // blow up a number
        {
            // Searches for a digit from a random start. If no digit follows that start, the string
            // is left unchanged.
            const size_t at = s.find_first_of("0123456789", pick(s.size()));
            if (at != std::string::npos)
            {
                // The run includes dots so that a decimal is replaced whole. For example, in
                // "1.5e3" starting at the '1', "1.5" is replaced and "e3" stays, giving something
                // like "1e308e3".
                const size_t end = s.find_first_not_of("0123456789.", at);
                static const char* const big[] = {"1e308", "3.4e38", "999999999.9", "1e-320", "nan", "1e9",
                                                  "-1e9", "123456789012345678901234567890"};
                // When no end is found, the run extends to the end of the string.
                s.replace(at, (end == std::string::npos ? s.size() : end) - at, big[pick(std::size(big))]);
            }
            break;
        }
        case 6:  // nesting bomb
        {
            std::string bomb;
            // Inserts 20 to 219 copies of one opening tag. The copies are either groups whose
            // scale(10) transforms multiply to 10 to the power n, far past float range, or
            // viewports that each map a unit box.
            const char* open = rng() % 2 ? "<g transform='scale(10)'>" : "<svg viewBox='0 0 1 1'>";
            for (size_t i = 0, n = 20 + pick(200); i < n; ++i)
                bomb += open;
            s.insert(pick(s.size() + 1), bomb);
            break;
        }
        case 7:  // repeat a slice
        {
            if (s.empty())
                break;
            const size_t at = pick(s.size());
            // substr clamps the slice at the end of the string. The slice is then repeated 1 to
            // 100 times in place, which can duplicate attributes and elements.
            const std::string slice = s.substr(at, 1 + pick(200));
            std::string repeated;
            for (size_t i = 0, n = 1 + pick(100); i < n; ++i)
                repeated += slice;
            s.insert(at, repeated);
            break;
        }
        default:  // swap quotes and brackets
            // Each quote or '>' changes with a chance of 1 in 16: '>' becomes '<', a double quote
            // becomes single and a single quote becomes double. This breaks tag and value
            // boundaries.
            for (char& c : s)
                if ((c == '\'' || c == '>' || c == '"') && rng() % 16 == 0)
                    c = c == '>' ? '<' : (c == '"' ? '\'' : '"');
            break;
    }
    // The cap stops splices and repeats from growing a mutant without bound over its up to five
    // mutations.
    if (s.size() > maxSize)
        s.resize(maxSize);
}

// Stricter than isfinite: magnitudes over 1e12 also fail, so coordinates that are blown up but
// still short of infinity are caught.
bool finite(float v)
{
    return std::isfinite(v) && std::fabs(v) <= 1e12f;
}

// Checks the invariants every parsed image is expected to keep. Sizes are finite and non-negative,
// and counts stay within the reader's limits. Opacity, stroke width and bounds are valid,
// gradients are well formed and path points have the cubic layout. ASSERTs inside this void helper
// return only from the helper, so callers test HasFatalFailure themselves.
void expectSaneImage(const SVGImage& image)
{
    ASSERT_TRUE(std::isfinite(image.width) && image.width >= 0.f);
    ASSERT_TRUE(std::isfinite(image.height) && image.height >= 0.f);
    ASSERT_LE(image.shapes.size(), kSVGMaxShapes);
    size_t coordinates = 0, paths = 0;
    for (const SVGShape& shape : image.shapes)
    {
        ASSERT_FALSE(shape.paths.empty());
        ASSERT_TRUE(shape.opacity >= 0.f && shape.opacity <= 1.f);
        ASSERT_TRUE(std::isfinite(shape.strokeWidth) && shape.strokeWidth >= 0.f);
        // Bounds are minX, minY, maxX, maxY. A minimum above its maximum would be an inverted box.
        ASSERT_TRUE(shape.bounds[0] <= shape.bounds[2] && shape.bounds[1] <= shape.bounds[3]);
        for (const SVGPaint* paint : {&shape.fill, &shape.stroke})
        {
            if (paint->type != SVGPaintType::linearGradient && paint->type != SVGPaintType::radialGradient)
                continue;
            // Gradient paints are expected to have two or more stops. SVGReaderTest shows that a
            // single stop becomes a plain colour and no stops become no paint.
            ASSERT_GE(paint->gradient.stops.size(), 2u);
            for (float m : paint->gradient.transform)
                ASSERT_TRUE(std::isfinite(m));
            // Offsets must not decrease and must stay at most 1. Starting from 0 also rejects a
            // negative first offset.
            float previous = 0.f;
            for (const SVGGradientStop& stop : paint->gradient.stops)
            {
                ASSERT_TRUE(stop.offset >= previous && stop.offset <= 1.f);
                previous = stop.offset;
            }
        }
        for (const SVGPath& path : shape.paths)
        {
            // A path is a start point followed by cubic segments of three points each, stored as
            // x, y floats. That gives 2 + 6k values with k at least 1, so 8 is the minimum and (8
            // - 2) % 6 is 0.
            ASSERT_GE(path.points.size(), 8u);
            ASSERT_EQ((path.points.size() - 2) % 6, 0u);
            for (float b : path.bounds)
                ASSERT_TRUE(finite(b));
            for (size_t i = 0; i < path.points.size(); i += 2)
            {
                ASSERT_TRUE(finite(path.points[i]) && finite(path.points[i + 1]));
                // Indices 0, 6, 12 and so on are the start point and the segment ends. Control
                // points may lie outside a curve's bounds, so only these points are checked.
                if (i % 6 == 0)  // on the curve: inside the bounds
                {
                    // A tolerance relative to the point's size. For a point at (1000, 0), the
                    // slack is 1e-3 * 1001, about 1.
                    const float slack = 1e-3f * (1.f + std::fabs(path.points[i]) + std::fabs(path.points[i + 1]));
                    ASSERT_GE(path.points[i], path.bounds[0] - slack);
                    ASSERT_LE(path.points[i], path.bounds[2] + slack);
                    ASSERT_GE(path.points[i + 1], path.bounds[1] - slack);
                    ASSERT_LE(path.points[i + 1], path.bounds[3] + slack);
                }
            }
            // Totals over the whole image, compared with the reader's global budgets after the
            // loop.
            coordinates += path.points.size();
            ++paths;
        }
    }
    ASSERT_LE(coordinates, kSVGMaxCoordinates);
    ASSERT_LE(paths, kSVGMaxPaths);
}

SVGImage parseExactBuffer(const std::string& text)
{
    // Exactly the text's bytes, no NUL after them.
    const size_t n = text.size();
    // Empty text still gets one byte so new[] receives a non-zero size, but the length passed
    // stays 0.
    std::unique_ptr<char[]> buffer(new char[n == 0 ? 1 : n]);
    std::copy(text.begin(), text.end(), buffer.get());
    // Only the pointer and length reach the reader, so ending at the buffer's last byte leaves no
    // terminator to fall back on.
    return parseSVG(buffer.get(), n);
}

TEST(SVGReaderFuzzTest, CorpusReadsAsExpected)
{
    // The unmutated documents all draw something, so mutations start from real content.
    for (const std::string& doc : corpus())
    {
        SCOPED_TRACE(doc);
        const SVGImage image = parseExactBuffer(doc);
        expectSaneImage(image);
        EXPECT_FALSE(image.empty());
    }
}

TEST(SVGReaderFuzzTest, MutatedDocumentsGiveSaneImages)
{
    // The length cap passed to every mutation.
    constexpr size_t kMaxMutantSize = 64 * 1024;
    int runs = 0, drawn = 0, gradients = 0;
    // Eight fixed seeds of 1000 iterations each give 8000 reproducible runs. The seed and
    // iteration in the trace identify any failing input.
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u})
    {
        std::mt19937 rng(seed);
        for (int iteration = 0; iteration < 1000; ++iteration)
        {
            std::string text = corpus()[rng() % corpus().size()];
            // One to five stacked mutations per input.
            for (int m = 0, n = 1 + static_cast<int>(rng() % 5); m < n; ++m)
                mutate(text, rng, kMaxMutantSize);
            SCOPED_TRACE("seed " + std::to_string(seed) + " iteration " + std::to_string(iteration));
            const SVGImage image = parseExactBuffer(text);
            expectSaneImage(image);
            // A fatal failure inside expectSaneImage only leaves that helper. Returning here
            // avoids thousands of follow-on failures from one broken invariant.
            if (::testing::Test::HasFatalFailure())
                return;
            ++runs;
            drawn += image.empty() ? 0 : 1;
            for (const SVGShape& shape : image.shapes)
                gradients += shape.fill.type == SVGPaintType::linearGradient ? 1 : 0;
        }
    }
    // The mutants reach deep into the reader, not only its refusals.
    EXPECT_GT(drawn, runs / 5);
    // More than 100 linear-gradient fills across all runs shows that mutants still get through
    // gradient resolution, not only shape parsing.
    EXPECT_GT(gradients, 100);
}

// Large crafted inputs that each repeat one construct many times: long runs of '<', an
// unterminated comment, markup before the root, deep nesting and huge arcs. They also include many
// stops and gradient users, many attributes, and long whitespace and number runs. Only the sanity
// invariants are checked, with no exact shape count.
TEST(SVGReaderFuzzTest, HostileDocuments)
{
    const std::string head = "<svg width='10' height='10'>";
    std::vector<std::string> hostile;
    hostile.push_back(head + std::string(200000, '<'));
    hostile.push_back(head + "<!--" + std::string(1 << 20, '-'));
    // A megabyte of '<' before the root element.
    hostile.push_back(std::string(1 << 20, '<') + head);
    {
        std::string s = head;
        for (int i = 0; i < 100000; ++i)
            s += "<g>";
        // 100000 open groups, far past the 100 levels SVGReaderTest shows are refused, with one
        // shape at the bottom.
        hostile.push_back(s + "<rect width='1' height='1'/>");
    }
    {
        std::string s = head + "<path d='M0 0";
        for (int i = 0; i < 200000; ++i)
            s += "A1e9 1e9 0 1 1 1e-9 0 ";
        hostile.push_back(s + "'/>");
    }
    {
        std::string s = head + "<linearGradient id='g'>";
        for (int i = 0; i < 100000; ++i)
            s += "<stop/>";
        s += "</linearGradient><g fill='url(#g)'>";
        for (int i = 0; i < 60000; ++i)
            s += "<path d='M0 0h1v1z'/>";
        hostile.push_back(s);
    }
    {
        std::string s = head + "<rect width='1' height='1' ";
        for (int i = 0; i < 100000; ++i)
        {
            s += 'a';
            // Distinct names a0, a1 and so on, so no attribute repeats another.
            s += std::to_string(i);
            s += "='1' ";
        }
        hostile.push_back(s + "/>");
    }
    // A megabyte of whitespace inside a transform list, before its only operation.
    hostile.push_back(head + "<g transform='" + std::string(1 << 20, ' ') + "scale(2)'><rect width='1' height='1'/></g>");
    // A width of about a million digits, far beyond float range.
    hostile.push_back(head + "<rect width='" + std::string(1 << 20, '9') + "' height='1'/>");
    // The true value is 10 to the power -1047577: the exponent alone would overflow, while the
    // whole number underflows.
    hostile.push_back(head + "<rect width='0." + std::string(1 << 20, '0') + "1e1000' height='1'/>");
    for (const std::string& text : hostile)
    {
        // Only the first 80 characters go into the trace, which keeps failure messages short for
        // megabyte inputs.
        SCOPED_TRACE(text.substr(0, 80));
        expectSaneImage(parseExactBuffer(text));
    }
}

}  // namespace
}  // namespace kq
