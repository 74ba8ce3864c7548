#pragma once

// What every gesture, animation, resize and drawing operation of a widget
// receives: the NanoVG context, the view resources, the theme's drawing
// properties and the view's geometry.

#include <array>

#include "core/values/Geometry.h"
#include "core/values/PropertyTree.h"

struct NVGcontext;

namespace kq
{

struct ViewResources;

// The view's geometry: a grid point p maps to the pixel p × pixelsPerGridUnit
// + pixelOrigin.
struct GUICoordinates
{
    float pixelsPerGridUnit = 0.f;
    Vec2 viewSizeInPixels{0.f, 0.f};
    float displayScale = 1.f;  // physical pixels per logical pixel
    Vec2 pixelOrigin{0.f, 0.f};
};

struct DrawContext
{
    NVGcontext* vg = nullptr;
    ViewResources* resources = nullptr;
    PropertyTree* drawingProperties = nullptr;  // the theme's colours and drawing constants
    GUICoordinates coordinates;
    // Added to a widget's pixel x, y, width and height (x and y where a view
    // places the widget, width and height by getLocalPixelBounds); zero unless
    // a caller draws a widget somewhere other than its own place.
    std::array<float, 4> pixelOffset{0.f, 0.f, 0.f, 0.f};
};

}  // namespace kq
