/*
 * Keeps a fixed table of named colours, each with a light value, a dark value and a module flag,
 * and writes one theme of it into a property tree. The six dark values set by initThemeColorTable
 * are filled in by name before main through gTableReady, and themeColorTable touches that flag so
 * the fill is linked in. applyThemeColors writes every colour under its own name, a cord colour
 * for each non-indicator module colour, and a popup copy of every colour with a key list. It then
 * sets keys derived from those just written, and bumps a generation counter. Theme 1 means dark;
 * any other value means light.
 */
#include "product/view/theme/ThemeColors.h"

#include <string>

#include "core/text/Path.h"
#include "core/text/Text.h"
#include "core/values/Value.h"

namespace
{
// The dark theme's base colours.
constexpr float kLightBlue[3] = {0.593f, 0.786f, 0.999f};
constexpr float kNavy[3] = {0.f, 0.076f, 0.161f};

// Popups keep the light theme's colours in both themes, except for this paper.
constexpr std::array<float, 4> kDarkPopupPaper = {0.5f, 0.615f, 0.78f, 1.f};

// The six dark colours that initThemeColorTable derives are written here as
// zeros (rows 4, 5, 12, 13, 17, 18).
ThemeColorEntry gTable[kThemeColorCount] = {
    {"background", {0.515f, 0.637f, 0.78f, 1.f}, {0.203f, 0.348f, 0.513f, 1.f}, 0},
    {"paper", {0.64f, 0.765f, 0.95f, 1.f}, {0.252f, 0.418f, 0.626f, 1.f}, 0},
    {"panel_bg", {0.408f, 0.533f, 0.68f, 1.f}, {0.f, 0.f, 0.f, 0.2f}, 0},
    {"mark", {0.f, 0.152f, 0.321f, 1.f}, {0.f, 0.076f, 0.161f, 1.f}, 0},
    {"ink", {0.f, 0.152f, 0.321f, 1.f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"ink_light", {0.f, 0.152f, 0.321f, 1.f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"mark_bright", {1.f, 1.f, 1.f, 0.875f}, {1.f, 1.f, 1.f, 0.875f}, 0},
    {"shadow", {0.f, 0.f, 0.f, 1.f}, {0.f, 0.076f, 0.161f, 1.f}, 0},
    {"inset_shadow", {0.f, 0.152f, 0.321f, 1.f}, {0.f, 0.076f, 0.161f, 1.f}, 0},
    {"track", {0.f, 0.152f, 0.321f, 0.15f}, {0.f, 0.152f, 0.321f, 0.2f}, 0},
    {"seq_track", {0.f, 0.152f, 0.321f, 0.15f}, {0.545f, 0.617f, 0.702f, 0.15f}, 0},
    {"seq_slider_track", {0.f, 0.152f, 0.321f, 0.15f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"seq_step_track", {0.f, 0.152f, 0.321f, 0.575f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"seq_button_track", {0.f, 0.152f, 0.321f, 0.15f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"outline", {0.003f, 0.024f, 0.05f, 1.f}, {0.f, 0.013f, 0.048f, 1.f}, 0},
    {"highlight", {0.63f, 0.662f, 0.7f, 1.f}, {0.253f, 0.284f, 0.322f, 1.f}, 0},
    {"opaque_dial_bg", {0.396f, 0.517f, 0.66f, 1.f}, {0.1624f, 0.3088f, 0.4746f, 1.f}, 0},
    {"dial_text_color", {0.106f, 0.259f, 0.44f, 1.f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"section_color", {0.f, 0.152f, 0.321f, 1.f}, {0.f, 0.f, 0.f, 0.f}, 0},
    {"header_color", {0.59f, 1.f, 0.32f, 1.f}, {0.59f, 1.f, 0.32f, 1.f}, 0},
    {"default_fill", {0.617f, 0.77f, 0.95f, 1.f}, {0.219f, 0.342f, 0.484f, 1.f}, 0},
    {"lock_badge_color", {0.82f, 0.82f, 0.82f, 1.f}, {0.82f, 0.82f, 0.82f, 1.f}, 0},
    {"success", {0.f, 0.5f, 0.1f, 1.f}, {0.f, 0.5f, 0.1f, 1.f}, 0},
    {"warning", {0.4f, 0.4f, 0.f, 1.f}, {0.4f, 0.4f, 0.f, 1.f}, 0},
    {"error", {0.6f, 0.f, 0.1f, 1.f}, {0.6f, 0.f, 0.1f, 1.f}, 0},
    {"input_color", {0.925f, 0.405f, 0.312f, 1.f}, {0.705f, 0.359f, 0.293f, 1.f}, 1},
    {"input_indicator_color", {1.f, 0.627f, 0.55f, 1.f}, {0.783f, 0.529f, 0.477f, 1.f}, 1},
    {"seq_pulse_color", {0.198f, 0.749f, 0.991f, 1.f}, {0.238f, 0.565f, 0.725f, 1.f}, 1},
    {"seq_pulse_indicator_color", {0.597f, 0.877f, 1.f, 1.f}, {0.48f, 0.69f, 0.804f, 1.f}, 1},
    {"seq_accent_color", {0.8f, 0.9f, 0.96f, 1.f}, {0.784f, 0.889f, 0.949f, 1.f}, 1},
    {"seq_value_color", {0.925f, 0.648f, 0.134f, 1.f}, {0.709f, 0.525f, 0.232f, 1.f}, 1},
    {"seq_value_indicator_color", {0.99f, 0.81f, 0.475f, 1.f}, {0.805f, 0.672f, 0.482f, 1.f}, 1},
    {"lfo_color", {0.87f, 0.815f, 0.155f, 1.f}, {0.688f, 0.655f, 0.274f, 1.f}, 1},
    {"lfo_indicator_color", {0.95f, 0.92f, 0.461f, 1.f}, {0.809f, 0.79f, 0.54f, 1.f}, 1},
    {"env1_color", {0.631f, 0.813f, 0.005f, 1.f}, {0.491f, 0.614f, 0.192f, 1.f}, 1},
    {"env1_indicator_color", {0.755f, 0.929f, 0.446f, 1.f}, {0.642f, 0.736f, 0.465f, 1.f}, 1},
    {"env2_color", {0.162f, 0.808f, 0.242f, 1.f}, {0.242f, 0.62f, 0.263f, 1.f}, 1},
    {"env2_indicator_color", {0.467f, 0.935f, 0.526f, 1.f}, {0.485f, 0.732f, 0.485f, 1.f}, 1},
    {"osc_carrier_color", {0.162f, 0.808f, 0.242f, 1.f}, {0.242f, 0.62f, 0.263f, 1.f}, 1},
    {"osc_carrier_indicator_color", {0.467f, 0.935f, 0.526f, 1.f}, {0.485f, 0.732f, 0.485f, 1.f}, 1},
    {"osc_mod_color", {0.631f, 0.813f, 0.005f, 1.f}, {0.491f, 0.614f, 0.192f, 1.f}, 1},
    {"osc_mod_indicator_color", {0.755f, 0.929f, 0.446f, 1.f}, {0.642f, 0.736f, 0.465f, 1.f}, 1},
    {"gate_color", {0.157f, 0.786f, 0.681f, 1.f}, {0.235f, 0.597f, 0.525f, 1.f}, 1},
    {"gate_indicator_color", {0.457f, 0.915f, 0.838f, 1.f}, {0.482f, 0.711f, 0.657f, 1.f}, 1},
    {"delay_color", {0.198f, 0.749f, 0.991f, 1.f}, {0.238f, 0.565f, 0.725f, 1.f}, 1},
    {"delay_indicator_color", {0.597f, 0.877f, 1.f, 1.f}, {0.48f, 0.69f, 0.804f, 1.f}, 1},
    {"filter_color", {0.601f, 0.69f, 1.f, 1.f}, {0.455f, 0.516f, 0.721f, 1.f}, 1},
    {"filter_indicator_color", {0.8f, 0.875f, 1.f, 1.f}, {0.605f, 0.652f, 0.802f, 1.f}, 1},
    {"output_color", {0.689f, 0.666f, 0.666f, 1.f}, {0.592f, 0.562f, 0.518f, 1.f}, 1},
    {"output_indicator_color", {0.83f, 0.805f, 0.805f, 1.f}, {0.718f, 0.696f, 0.664f, 1.f}, 1},
};

// Counts calls to applyThemeColors; published to the tree as "theme_generation".
float gThemeGeneration = 0.f;

// Sets the dark value of every entry whose name matches, keeping the base RGB and the given alpha;
// an unknown name changes nothing.
void setDark(const char* name, const float base[3], float alpha)
{
    for (ThemeColorEntry& e : gTable)
        if (std::string(e.name) == name) e.dark = {base[0], base[1], base[2], alpha};
}

// Before main: the table is complete before any view can read it.
const bool gTableReady = (initThemeColorTable(), true);

// Turns a colour array into a four-number Value in RGBA order.
kq::Value colorValue(const std::array<float, 4>& c)
{
    return kq::Value({c[0], c[1], c[2], c[3]});
}

// Picks the colour an entry shows in the given theme.
std::array<float, 4> themeColor(const ThemeColorEntry& e, int theme)
{
    // Any theme other than 1, including 0 or an out-of-range value, gets the light colour.
    if (theme != 1) return e.light;
    if (!e.module) return e.dark;
    // Module colours go three quarters of the way to their dark colour.
    std::array<float, 4> c;
    // Interpolates per channel, alpha included: for input_color red, 0.925 + 0.75 × (0.705 −
    // 0.925) = 0.76.
    for (size_t i = 0; i < 4; ++i)
        c[i] = e.light[i] + 0.75f * (e.dark[i] - e.light[i]);
    return c;
}

// False whenever the suffix is longer than the string.
bool endsWith(const std::string& s, const char* suffix)
{
    const std::string t(suffix);
    return s.size() >= t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}
} // namespace

// Reading gTableReady keeps its initialiser, and so the dark fill, in the program.
std::span<const ThemeColorEntry, kThemeColorCount> themeColorTable()
{
    (void)gTableReady;
    return std::span<const ThemeColorEntry, kThemeColorCount>(gTable);
}

// Fills in the dark values the table leaves as zeros; later calls rewrite the same values.
void initThemeColorTable()
{
    setDark("ink", kLightBlue, 1.f);
    setDark("dial_text_color", kLightBlue, 1.f);
    setDark("section_color", kLightBlue, 1.f);
    setDark("ink_light", kLightBlue, 0.85f);
    setDark("seq_step_track", kNavy, 0.3f);
    setDark("seq_button_track", kNavy, 0.3f);
}

float themeGenerationCounter()
{
    return gThemeGeneration;
}

// Writes one theme's colours and derived keys into the tree; each call also raises the generation
// counter.
void applyThemeColors(kq::PropertyTree& tree, int theme)
{
    const bool dark = theme == 1;
    const kq::Path popup("popup");

    for (const ThemeColorEntry& e : themeColorTable())
    {
        tree.setProperty(kq::Path(e.name), colorValue(themeColor(e, theme)));
        const std::string name(e.name);
        // Indicator colours get no cord colour.
        if (e.module && !endsWith(name, "_indicator_color"))
        {
            // "env1_color" -> env1_cord_color; cords keep the light colour in both themes.
            const std::string cord = name.substr(0, name.size() - 6) + "_cord_color";
            // Every module entry that reaches here ends in "_color", so dropping the last six
            // characters leaves the stem.
            tree.setProperty(kq::Path(cord.c_str()), colorValue(e.light));
        }
    }

    // The list starts with icon_color, which has its own popup entry below, then every table name,
    // all space-separated.
    std::string keys = "icon_color";
    for (const ThemeColorEntry& e : themeColorTable())
    {
        const bool darkPaper = dark && std::string(e.name) == "paper";
        // Only paper differs in the dark popup; every other popup colour is the light one.
        tree.setProperty(popup + kq::Path(e.name), colorValue(darkPaper ? kDarkPopupPaper : e.light));
        keys += ' ';
        keys += e.name;
    }
    tree.setProperty(kq::Path("popup/keys"), kq::Value(kq::Text(keys.c_str())));

    // gTable[3] is the "mark" entry, so dark popups draw icons in mark's light colour; in the
    // light theme an empty Value is set.
    tree.setProperty(kq::Path("popup/icon_color"), dark ? colorValue(gTable[3].light) : kq::Value());
    tree.setFloatProperty(kq::Path("seq_bright_group_dim"), dark ? 0.5f : 0.f);
    // Reads ink_light back from the tree, so it must follow the first loop, which has just written
    // the dark value there; the same holds for ink and section_color below.
    tree.setProperty(kq::Path("header_icon_color"), dark ? tree.valueAt(kq::Path("ink_light")) : kq::Value());
    // Raised before it is written, so the first call publishes 1.
    gThemeGeneration += 1.f;
    tree.setFloatProperty(kq::Path("theme_generation"), gThemeGeneration);
    tree.setProperty(kq::Path("icon_color"), dark ? tree.valueAt(kq::Path("ink")) : kq::Value());
    tree.setProperty(kq::Path("module_menu_color"), dark ? tree.valueAt(kq::Path("section_color")) : kq::Value());
    tree.setCStringProperty(kq::Path("background_image"), dark ? "background_dark" : "background");
}
