#pragma once

// Reads an SVG document into the shape model that kq::drawSVG draws.
//
// Read: svg (width, height, viewBox, preserveAspectRatio; nested svg as a
// group with its own viewport, not clipped), g, a, defs, path, rect, circle,
// ellipse, line, polyline, polygon; linearGradient and radialGradient with
// stops, gradientUnits, gradientTransform and href inheritance; fill, stroke,
// stroke-width, stroke-linecap, stroke-linejoin, fill-rule, opacity,
// fill-opacity, stroke-opacity, color, display, visibility as presentation
// attributes or in the style attribute; transform.
// Paints: fill defaults to black, stroke to none; fill-opacity and
// stroke-opacity scale the alpha of the colour or of every gradient stop,
// while opacity (times that of the groups) goes to the shape. A gradient that
// cannot be drawn as one (a single stop, a zero-length vector, a zero radius,
// a flat bounding box) paints its last stop's colour; a missing one paints
// the fallback colour of the url() or nothing. Gradients may be defined
// anywhere in the document, before or after their use. Stroke widths are
// scaled by the square root of the transform's determinant.
// Not read: text, images, use, symbols, markers, patterns, clipping, masks,
// filters, style sheets, dashes, the radial focus (fx, fy), spreadMethod,
// entities. Elements of unknown kind are skipped with their content.
//
// Damaged or hostile input never crashes and stays bounded: a document over
// kSVGMaxInputBytes, without an svg root or with an empty viewport reads as an
// empty image; malformed markup, nesting beyond kSVGMaxDepth or running out
// of the coordinate, path or shape budget ends the reading with the shapes
// read so far; a malformed attribute value counts as absent, and path data
// is kept up to its first error. [thread-safe]

#include "gui/framework/svg/SVGImage.h"

#include <cstddef>
#include <string_view>

namespace kq
{

inline constexpr size_t kSVGMaxInputBytes = 4u << 20;
inline constexpr size_t kSVGMaxDepth = 64;                  // nested elements
inline constexpr size_t kSVGMaxCoordinates = 4u << 20;      // floats over all paths (16 MiB)
inline constexpr size_t kSVGMaxPaths = 1u << 18;            // subpaths over all shapes
inline constexpr size_t kSVGMaxShapes = 1u << 16;
inline constexpr size_t kSVGMaxGradients = 4096;
inline constexpr size_t kSVGMaxStopsPerGradient = 256;
inline constexpr size_t kSVGMaxStopCopies = 1u << 20;       // stops copied into shapes' paints

// `text` need not end with a NUL; it is never read past `length` bytes.
SVGImage parseSVG(const char* text, size_t length);
SVGImage parseSVG(std::string_view text);

}  // namespace kq
