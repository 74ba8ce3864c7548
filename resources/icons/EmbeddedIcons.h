#pragma once

// The editor's icons: SVG documents of our own, single-colour (the navy of the
// light theme's marks, so they read on the light background untinted; widgets
// tint them where the theme gives an icon colour). Each document's width and
// height are in "px" and equal its viewBox. [thread-safe] constant data.

#include <span>

#include "resources/EmbeddedFile.h"

struct EmbeddedIcon
{
    const char* name;
    const EmbeddedFile* file; // SVG text, NUL-terminated
    float width;              // the document's size, px
    float height;
};

// In loading order: "ellipsis", "ellipsis_small", "infinity", "file",
// "square", "sine", "saw", "x2", "div2", "random".
std::span<const EmbeddedIcon> embeddedIcons();
