#pragma once

// Readers of the theme's drawing properties with the widget's own defaults: a
// context without a theme, or a theme without the key, gives the default.
// [main-thread]

#include "nanovg.h"

#include "gui/framework/drawing/DrawContext.h"

namespace kq
{

// The value read as a float (Value::getFloatValue).
float themeFloat(const DrawContext& dc, const char* key, float defaultValue);
// The value read as an int is non-zero.
bool themeFlag(const DrawContext& dc, const char* key, bool defaultValue);
// A float-array value as (r, g, b, a); anything else gives the default.
NVGcolor themeColor(const DrawContext& dc, const char* key, NVGcolor defaultColor);

// The same colour with its alpha multiplied by a.
inline NVGcolor withAlpha(NVGcolor c, float a)
{
    c.a *= a;
    return c;
}

} // namespace kq
