#pragma once

// The editor's two colour themes: 0 light, 1 dark (any other number reads as
// 0). Every colour a widget draws with is looked up by name in the app view's
// drawing properties; applyThemeColors fills them from the table below.
// [main-thread] every operation (the theme counter is a plain process-wide
// float shared by every editor, all of which run on the host's main thread).

#include <array>
#include <span>

#include "core/values/PropertyTree.h"

// One named colour of the table.
struct ThemeColorEntry
{
    const char* name;            // the theme key
    std::array<float, 4> light;  // RGBA 0..1, theme 0
    std::array<float, 4> dark;   // RGBA 0..1, theme 1
    int module;                  // 1: a module colour (blended in the dark theme, has a cord key)
};

inline constexpr size_t kThemeColorCount = 50;

// The table, in its order, which is the order of the writes and of the names
// in "popup/keys". Constant once initThemeColorTable has run.
std::span<const ThemeColorEntry, kThemeColorCount> themeColorTable();

// Writes the dark colours derived from the dark theme's two base colours (the
// light blue of its ink, the navy of its step tracks). Runs at program start,
// before any view exists; running it again changes nothing.
void initThemeColorTable();

// Fills the tree for the theme: the 50 colours, the 13 cord colours, the
// popups' copies and their key list, the dark theme's extra colours (left
// undefined in the light theme), "seq_bright_group_dim", "theme_generation"
// (the process-wide counter, increased by one) and "background_image". Sets
// keys only; never removes any.
void applyThemeColors(kq::PropertyTree& tree, int theme);

// The number of theme applications in this process so far.
float themeGenerationCounter();
