#pragma once

// The editor's two background images, built into the program as PNG files of
// 2000 x 1400 pixels (200 per grid unit): "background" (light theme) and
// "background_dark" (dark theme), in loading order. The theme names the one
// to draw through the drawing property "background_image".
// [thread-safe] constant data.

#include <span>

#include "resources/EmbeddedFile.h"

inline constexpr int kBackgroundImageWidth = 2000;  // pixels
inline constexpr int kBackgroundImageHeight = 1400; // pixels

std::span<const EmbeddedResource> embeddedBackgroundImages();
