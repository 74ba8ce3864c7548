// The oscillator, gate and delay sections of the main view: every widget
// they put into the main tree and the background tree, by name, class,
// bounds and the properties that make each one what it is; the arrows'
// points; the layout's dependence on the section rectangle; the gate arrow
// that follows the level dial's height; and the carrier arrow when its ray
// misses the pitch dial's rim.
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/buttons/SVGImage.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/controls/LinearSlider.h"
#include "gui/widgets/decor/Line.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/ValuePrinting.h"

namespace
{
using kq::Path;
using kq::Rect;
using kq::Value;
using kq::Vec2;
using kq::Widget;

// The three section rectangles sit side by side on one row at y 4.5 with height 2.5: the
// oscillator spans x 0 to 3, the gate 3 to 4 and the delay 4 to 7. The absolute bounds and points
// in the golden rows below hold only for these rectangles.
const Rect kOscRect(0.f, 4.5f, 3.f, 2.5f);
const Rect kGateRect(3.f, 4.5f, 1.f, 2.5f);
const Rect kDelayRect(4.f, 4.5f, 3.f, 2.5f);

// Absolute tolerance for every float comparison, so rounding in the layout arithmetic does not
// fail a check.
constexpr float kTolerance = 1e-5f;

// Float arrays are compared element by element within kTolerance and single floats within it;
// every other type, including an undefined Value, must match exactly. A failed ASSERT returns only
// from this helper, so the caller goes on checking its remaining keys.
void expectValue(const Value& got, const Value& want, const std::string& what)
{
    if (want.getType() == Value::kFloatArray)
    {
        ASSERT_EQ(got.getType(), Value::kFloatArray) << what << ": " << testing::PrintToString(got);
        // Stops before the loop when the sizes differ, so no index runs past the shorter array.
        ASSERT_EQ(got.getFloatArraySize(), want.getFloatArraySize()) << what;
        for (size_t i = 0; i < want.getFloatArraySize(); ++i)
            EXPECT_NEAR(got.getFloatArrayPtr()[i], want.getFloatArrayPtr()[i], kTolerance)
                << what << " [" << i << "]";
    }
    else if (want.getType() == Value::kFloat)
    {
        ASSERT_EQ(got.getType(), Value::kFloat) << what << ": " << testing::PrintToString(got);
        EXPECT_NEAR(got.getFloatValue(), want.getFloatValue(), kTolerance) << what;
    }
    else
        EXPECT_EQ(got, want) << what;
}

// Walks every property of the widget and keeps the path text of each key whose value tests true,
// so a key that is present but holds no value does not count.
std::set<std::string> propertyKeys(const Widget& w)
{
    std::set<std::string> keys;
    for (auto it = w.begin(); it != w.end(); ++it)
        if (*it) keys.insert(kq::pathText(it.getCurrentPath()).getText());
    return keys;
}

// Path text is used as the widget's name, both for lookups and for the sets of names compared at
// the end of each test.
std::string nameOf(const Path& path)
{
    return kq::pathText(path).getText();
}

// A view with the three sections built into its trees.
struct Sections
{
    // shift moves the origin of all three rectangles. A negative width keeps each rectangle's own
    // width, and any other width replaces all three widths; the heights are always kept. The
    // placement test uses the width to show that layout ignores it.
    explicit Sections(Vec2 shift = Vec2(0.f, 0.f), float width = -1.f)
    {
        auto place = [&](const Rect& r) {
            return Rect(r.x() + shift.x(), r.y() + shift.y(), width < 0.f ? r.width() : width,
                        r.height());
        };
        // The sections are built in this order because background widgets get automatic names in
        // creation order, and backgroundRows and the arrow lookups by name depend on that
        // sequence.
        view.makeOscillatorSection(place(kOscRect));
        view.makeGateSection(place(kGateRect));
        view.makeDelaySection(place(kDelayRect));
    }
    Widget* main(const std::string& name) const { return view.widgets.widgetAt(Path(name.c_str())); }
    // Collects every main-tree widget with its path text, so that the set of names can be compared
    // against the golden rows.
    std::vector<std::pair<std::string, Widget*>> mainWidgets() const
    {
        std::vector<std::pair<std::string, Widget*>> out;
        view.widgets.forEachWidget(
            [&](Widget& w, const Path& p) { out.emplace_back(nameOf(p), &w); });
        return out;
    }
    std::vector<std::pair<std::string, Widget*>> backgroundWidgets() const
    {
        std::vector<std::pair<std::string, Widget*>> out;
        view.rootView->backgroundWidgets.forEachWidget(
            [&](Widget& w, const Path& p) { out.emplace_back(nameOf(p), &w); });
        return out;
    }
    Line* line(const std::string& name) const
    {
        return dynamic_cast<Line*>(
            view.rootView->backgroundWidgets.widgetAt(Path(name.c_str())));
    }

    RodezEruviView view{nullptr};
};

// ---- The main tree ---------------------------------------------------------

enum class Kind
{
    ModuleDial, // a labelled parameter dial: shows its number and its meter
    Jack,       // a destination dial: bipolar, no number, no meter
    OutputDial, // unipolar, no number, no meter
    Chooser,
    Slider,
};

// Indexes kColors, so the order of these enumerators must match the order of its rows.
enum Colors
{
    Mod,
    Carrier,
    Gate,
    Delay,
};

// Each pair is a colour key and an indicator key. expectedProperties stores them as text in
// "color" and "indicator", so widgets name their colours instead of holding values.
const std::pair<const char*, const char*> kColors[] = {
    {"osc_mod_color", "osc_mod_indicator_color"},
    {"osc_carrier_color", "osc_carrier_indicator_color"},
    {"gate_color", "gate_indicator_color"},
    {"delay_color", "delay_indicator_color"},
};

// One widget that the sections must put into the main tree, with enough data to derive every
// property the test checks.
struct MainRow
{
    // The widget's name, which is also its path in the main tree.
    const char* name;
    Kind kind;
    Colors colors;
    // Parameter path. For a ModuleDial it also yields the meter signal name, e.g. "osc/noise"
    // gives "osc/noise/meter".
    const char* param;
    // Absolute x, y, width and height for the default section rectangles.
    std::vector<float> bounds;
    // Checked besides the kind's own: an undefined value means "absent".
    std::vector<std::pair<const char*, Value>> props;
};

// For example, jack(23) gives the text value "patcher23".
Value jack(int n)
{
    return Value(("patcher" + std::to_string(n)).c_str());
}

std::vector<float> ratioDetents()
{
    return {0.f, 0.25f, 0.5f, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
}

// Built once on the first call. The test requires the main tree's set of names to equal exactly
// the names listed here.
const std::vector<MainRow>& mainRows()
{
    static const std::vector<MainRow> rows = {
        // COMPLEX OSCILLATOR
        {"osc-noise", Kind::ModuleDial, Mod, "osc/noise", {0.0625f, 4.788f, 0.625f, 0.674f}, {}},
        {"osc-offset", Kind::ModuleDial, Mod, "osc/offset", {0.8125f, 4.788f, 0.625f, 0.674f},
         {{"bipolar", Value(1)}}},
        {"osc-timbre", Kind::ModuleDial, Carrier, "osc/timbre", {1.5625f, 4.788f, 0.625f, 0.674f},
         {}},
        {"osc-shape", Kind::ModuleDial, Carrier, "osc/waveshape",
         {2.3125f, 4.788f, 0.625f, 0.674f},
         {{"bipolar", Value(1)},
          {"a0", Value(3.1415927f)},
          {"a1", Value(6.2831855f)},
          {"draw_number", Value(0)}}},
        {"osc-ratio", Kind::ModuleDial, Mod, "osc/ratio", {0.25f, 5.538f, 0.875f, 0.924f},
         {{"precision", Value(3)}, {"detents", Value(ratioDetents())}}},
        {"osc-index", Kind::ModuleDial, Carrier, "osc/index", {1.1875f, 5.663f, 0.625f, 0.674f},
         {}},
        {"osc-pitch", Kind::ModuleDial, Carrier, "osc/pitch", {1.875f, 5.538f, 0.875f, 0.924f},
         {{"detents", Value({27.5f, 55.f, 110.f, 220.f, 440.f, 880.f, 1760.f, 3520.f})}}},
        {"osc-carrier_out", Kind::OutputDial, Carrier, "osc/carrier_out",
         {2.865f, 5.4275f, 0.27f, 0.27f}, {}},
        {"osc-mod_out", Kind::OutputDial, Mod, "osc/mod_out", {2.865f, 5.8025f, 0.27f, 0.27f}, {}},
        {"osc-noise_p", Kind::Jack, Carrier, "osc/noise_p", {0.24f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(23)}}},
        {"osc-ratio_p", Kind::Jack, Carrier, "osc/ratio_p", {0.615f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(24)}}},
        {"osc-offset_p", Kind::Jack, Carrier, "osc/offset_p", {0.99f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(25)}}},
        {"osc-index_p", Kind::Jack, Carrier, "osc/index_p", {1.365f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(26)}}},
        {"osc-timbre_p", Kind::Jack, Carrier, "osc/timbre_p", {1.74f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(27)}}},
        {"osc-pitch_exp_p", Kind::Jack, Carrier, "osc/pitch_exp_p",
         {1.99f, 4.365f, 0.27f, 0.27f}, {{"patcher_out", jack(28)}}},
        {"osc-pitch_lin_p", Kind::Jack, Carrier, "osc/pitch_lin_p",
         {2.24f, 4.365f, 0.27f, 0.27f}, {{"patcher_out", jack(29)}, {"bipolar", Value(0)}}},
        {"osc-waveshape_p", Kind::Jack, Carrier, "osc/waveshape_p",
         {2.49f, 4.365f, 0.27f, 0.27f}, {{"patcher_out", jack(30)}}},
        // GATE
        {"gate-level", Kind::ModuleDial, Gate, "gate/level", {3.25f, 4.788f, 0.5f, 0.549f}, {}},
        {"gate-q", Kind::ModuleDial, Gate, "gate/q", {3.25f, 5.3505f, 0.5f, 0.549f}, {}},
        {"gate-decay", Kind::ModuleDial, Gate, "gate/decay", {3.25f, 5.913f, 0.5f, 0.549f}, {}},
        {"gate-mode", Kind::Chooser, Gate, "gate/mode", {3.0875f, 6.415f, 0.825f, 0.25f},
         {{"item_width", Value(0.675f)},
          {"item_height", Value(0.140625f)},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.17f)}}},
        {"gate-level_p", Kind::Jack, Gate, "gate/level_p", {3.365f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(31)}, {"bipolar", Value(0)}}},
        {"gate-q_p", Kind::Jack, Gate, "gate/q_p", {3.6775f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(32)}}},
        // WAVEGUIDE / DELAY
        {"delay-input", Kind::ModuleDial, Delay, "delay/input", {4.25f, 5.413f, 0.625f, 0.674f},
         {}},
        {"delay-peak-freq", Kind::ModuleDial, Delay, "delay/peakfreq",
         {4.6125f, 4.788f, 0.65f, 0.674f},
         {{"precision", Value(0)}, {"center_adjust", Value({0.f, 0.04f})}}},
        {"delay-drive", Kind::ModuleDial, Delay, "delay/drive", {5.f, 5.413f, 0.625f, 0.674f}, {}},
        {"delay-peak-gain", Kind::ModuleDial, Delay, "delay/peakres",
         {5.375f, 4.788f, 0.625f, 0.674f}, {{"bipolar", Value(1)}}},
        {"delay-feedback", Kind::ModuleDial, Delay, "delay/feedback",
         {5.75f, 5.413f, 0.625f, 0.674f}, {}},
        {"delay-wet_out", Kind::OutputDial, Delay, "delay/wet_out", {6.865f, 5.4275f, 0.27f, 0.27f},
         {}},
        {"delay-dry_out", Kind::OutputDial, Delay, "delay/dry_out", {6.865f, 5.8025f, 0.27f, 0.27f},
         {}},
        {"delay-frequency", Kind::Slider, Delay, "delay/frequency", {4.25f, 6.0625f, 2.5f, 0.5f},
         {{"track_height", Value(0.1875f)},
          {"feature_scale", Value(1.f)},
          {"draw_number", Value(1)},
          {"signal_name", Value("delay/frequency/meter")},
          {"detents", Value({0.859375f, 1.71875f, 3.4375f, 6.875f, 13.75f, 27.5f, 55.f, 110.f,
                             220.f, 440.f, 880.f, 1760.f, 3520.f})}}},
        {"delay-input_p", Kind::Jack, Delay, "delay/input_p", {4.4275f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(33)}}},
        {"delay-peakfreq_p", Kind::Jack, Delay, "delay/peakfreq_p", {4.8025f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(34)}}},
        {"delay-drive_p", Kind::Jack, Delay, "delay/drive_p", {5.1775f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(35)}}},
        {"delay-peakres_p", Kind::Jack, Delay, "delay/peakres_p", {5.5525f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(36)}}},
        {"delay-feedback_p", Kind::Jack, Delay, "delay/feedback_p", {5.9275f, 4.365f, 0.27f, 0.27f},
         {{"patcher_out", jack(37)}}},
        {"delay-frequency_p", Kind::Jack, Delay, "delay/frequency_p",
         {6.3025f, 4.365f, 0.27f, 0.27f}, {{"patcher_out", jack(38)}}},
    };
    return rows;
}

// The properties a row's kind implies, then the row's own on top.
std::map<std::string, Value> expectedProperties(const MainRow& row)
{
    // A map, so that the row's own props can overwrite the kind's defaults. For example,
    // osc-offset's bipolar 1 replaces the ModuleDial's undefined bipolar, and osc-pitch_lin_p's
    // bipolar 0 replaces the Jack's bipolar 1.
    std::map<std::string, Value> p;
    const std::string meter = std::string(row.param) + "/meter";
    switch (row.kind)
    {
    case Kind::ModuleDial:
        // The undefined entries require these keys to read back undefined on a parameter dial.
        p = {{"signal_name", Value(meter.c_str())}, {"draw_number", Value(1)},
             {"bipolar", Value()},  {"patcher_out", Value()},
             {"precision", Value()}, {"ticks", Value(0)}};
        break;
    case Kind::Jack:
        p = {{"signal_name", Value()}, {"draw_number", Value(0)}, {"bipolar", Value(1)}};
        break;
    case Kind::OutputDial:
        p = {{"signal_name", Value()}, {"draw_number", Value(0)}, {"bipolar", Value()},
             {"patcher_out", Value()}};
        break;
    // Chooser and Slider get no kind defaults; their checks come from param, bounds and the row's
    // props, plus the colours for the slider.
    case Kind::Chooser:
        break;
    case Kind::Slider:
        break;
    }
    // The chooser gets no colour entries; the exact key-set test confirms that gate-mode holds no
    // "color" or "indicator" key.
    if (row.kind != Kind::Chooser)
    {
        // For example, Gate selects "gate_color" and "gate_indicator_color".
        p["color"] = Value(kColors[row.colors].first);
        p["indicator"] = Value(kColors[row.colors].second);
    }
    p["param"] = Value(row.param);
    // Stored as a float array so that expectValue compares the bounds within tolerance.
    p["bounds"] = Value(row.bounds);
    for (const auto& [key, value] : row.props) p[key] = value;
    return p;
}

// All three dial kinds map to the same Dial class; they differ only in the properties checked
// through expectedProperties. A failed dynamic_cast yields null, so any class mismatch returns
// false.
bool hasKind(Widget* w, Kind kind)
{
    switch (kind)
    {
    case Kind::ModuleDial:
    case Kind::Jack:
    case Kind::OutputDial:
        return dynamic_cast<kq::Dial*>(w) != nullptr;
    case Kind::Chooser:
        return dynamic_cast<ItemChooser*>(w) != nullptr;
    case Kind::Slider:
        return dynamic_cast<kq::LinearSlider*>(w) != nullptr;
    }
    return false;
}

// The first loop checks each golden widget's class and properties. The second loop compares the
// sets of names, so a missing widget and an extra one both fail.
TEST(OscGateDelaySections, MainTreeHoldsExactlyTheGoldenWidgets)
{
    Sections s;
    std::set<std::string> expectedNames;
    for (const MainRow& row : mainRows())
    {
        SCOPED_TRACE(row.name);
        expectedNames.insert(row.name);
        Widget* w = s.main(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(hasKind(w, row.kind));
        // Every expected key is read from the widget. Keys expected undefined check absence, while
        // extra keys on the widget are not noticed here.
        for (const auto& [key, value] : expectedProperties(row))
            expectValue(w->valueAt(key.c_str()), value, key);
    }
    std::set<std::string> names;
    for (const auto& [name, w] : s.mainWidgets()) names.insert(name);
    EXPECT_EQ(names, expectedNames);
}

// Unlike the main-tree test, which ignores keys it does not list, these exact sets fail on any
// additional key that holds a value on the chooser or the slider.
TEST(OscGateDelaySections, DirectlyMadeControlsCarryOnlyTheirOwnProperties)
{
    Sections s;
    EXPECT_EQ(propertyKeys(*s.main("gate-mode")),
              (std::set<std::string>{"bounds", "item_width", "item_height", "param", "font",
                                     "text_size"}));
    EXPECT_EQ(propertyKeys(*s.main("delay-frequency")),
              (std::set<std::string>{"bounds", "track_height", "feature_scale", "color",
                                     "indicator", "param", "draw_number", "signal_name",
                                     "detents"}));
}

// ---- The background tree ---------------------------------------------------

enum class BgKind
{
    Label,
    SmallLabel,
    Image,
    Arrow,
};

struct BackgroundRow
{
    // Label and SmallLabel differ only in text size, 0.125 against 0.09, as checked below.
    BgKind kind;
    const char* text; // the label's text or the image's name
    // Label and image bounds, or the arrow's points as x, y pairs.
    std::vector<float> numbers;
};

// In creation order: the view's automatic names follow it.
const std::vector<BackgroundRow>& backgroundRows()
{
    // The i-th row describes the widget that gets the i-th automatic name. In order there are 14
    // oscillator labels and images and 7 arrows, then 3 gate labels and 1 arrow, then 7 delay
    // labels and 4 arrows. As a worked end point, the ratio label's top 5.4975 minus 1/32 gives
    // the first arrow's 5.46625. The pitch arrow's end lies 0.135, half the output dial's 0.27
    // width, from the output's centre (3.0, 5.5625).
    static const std::vector<BackgroundRow> rows = {
        // COMPLEX OSCILLATOR
        {BgKind::Label, "noise", {0.125f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "offset", {0.875f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "timbre", {1.625f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "shape", {2.375f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Image, "square", {2.34375f, 5.165f, 0.1875f, 0.1875f}},
        {BgKind::Image, "sine", {2.53125f, 5.165f, 0.1875f, 0.1875f}},
        {BgKind::Image, "saw", {2.71875f, 5.165f, 0.1875f, 0.1875f}},
        {BgKind::SmallLabel, "exp", {1.875f, 4.615f, 0.5f, 0.125f}},
        {BgKind::SmallLabel, "lin", {2.125f, 4.615f, 0.5f, 0.125f}},
        {BgKind::Label, "ratio", {0.4375f, 5.4975f, 0.5f, 0.125f}},
        {BgKind::Label, "mod index", {1.25f, 5.6225f, 0.5f, 0.125f}},
        {BgKind::Label, "pitch", {2.0625f, 5.4975f, 0.5f, 0.125f}},
        {BgKind::Label, "MODULATOR", {0.4375f, 6.4975f, 0.5f, 0.125f}},
        {BgKind::Label, "CARRIER", {2.0625f, 6.4975f, 0.5f, 0.125f}},
        // Bent arrows: down to the knee 0.1875 above the end, then along the
        // slant towards the label's letters (t = 0.72324), ending 1/32 above
        // the label's box.
        {BgKind::Arrow, nullptr, {0.75f, 4.635f, 0.75f, 5.27875f, 0.7047975f, 5.46625f}},
        {BgKind::Arrow, nullptr, {2.21875f, 4.75375f, 2.21875f, 5.27875f, 2.2639525f, 5.46625f}},
        {BgKind::Arrow, nullptr, {2.28125f, 4.75375f, 2.28125f, 5.27875f, 2.3264525f, 5.46625f}},
        {BgKind::Arrow, nullptr, {0.85875f, 5.56f, 2.14125f, 5.56f}},
        {BgKind::Arrow, nullptr, {1.5f, 4.635f, 1.5f, 5.46625f}},
        // From the pitch dial's rim (radius 0.40625 around (2.3125, 6.04))
        // to the carrier output's rim at 45° to its lower left.
        {BgKind::Arrow, nullptr, {2.6848846f, 5.8776154f, 2.9045406f, 5.6579594f}},
        {BgKind::Arrow,
         nullptr,
         {0.5644068f, 6.2919068f, 0.656875f, 6.384375f, 2.553125f, 6.384375f, 2.9045406f,
          6.0329594f}},
        // GATE
        {BgKind::Label, "level", {3.25f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "lopass Q", {3.25f, 5.31f, 0.5f, 0.125f}},
        {BgKind::Label, "decay", {3.25f, 5.8725f, 0.5f, 0.125f}},
        {BgKind::Arrow, nullptr, {3.8125f, 4.635f, 3.8125f, 5.46975f, 3.71875f, 5.5635f}},
        // WAVEGUIDE / DELAY
        {BgKind::Label, "input", {4.3125f, 5.3725f, 0.5f, 0.125f}},
        {BgKind::Label, "peak freq", {4.6875f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "drive", {5.0625f, 5.3725f, 0.5f, 0.125f}},
        {BgKind::Label, "peak gain", {5.4375f, 4.7475f, 0.5f, 0.125f}},
        {BgKind::Label, "feedback", {5.8125f, 5.3725f, 0.5f, 0.125f}},
        {BgKind::SmallLabel, "wet", {6.535f, 5.5f, 0.5f, 0.125f}},
        {BgKind::SmallLabel, "dry", {6.535f, 5.875f, 0.5f, 0.125f}},
        {BgKind::Arrow, nullptr, {4.5625f, 4.635f, 4.5625f, 5.34125f}},
        {BgKind::Arrow, nullptr, {5.3125f, 4.635f, 5.3125f, 5.34125f}},
        {BgKind::Arrow, nullptr, {6.0625f, 4.635f, 6.0625f, 5.34125f}},
        {BgKind::Arrow, nullptr, {6.4375f, 4.635f, 6.4375f, 6.01375f, 6.3125f, 6.13875f}},
    };
    return rows;
}

// Flattens the first pointCount points into x, y pairs. This matches the layout of the rows'
// numbers and lets the shift helper add x and y alternately.
std::vector<float> linePoints(const Line& line)
{
    std::vector<float> out;
    for (int i = 0; i < line.pointCount; ++i)
    {
        out.push_back(line.points[static_cast<size_t>(i)].x());
        out.push_back(line.points[static_cast<size_t>(i)].y());
    }
    return out;
}

// A fresh NameMaker is expected to yield the same sequence as the view's automatic naming, so its
// n-th name should identify the n-th background widget created.
TEST(OscGateDelaySections, BackgroundTreeHoldsTheGoldenLabelsImagesAndArrowsInCreationOrder)
{
    Sections s;
    kq::NameMaker names;
    std::set<std::string> expectedNames;
    for (const BackgroundRow& row : backgroundRows())
    {
        const std::string name = names.nextName().toString();
        expectedNames.insert(name);
        SCOPED_TRACE(name + " " + (row.text ? row.text : "arrow"));
        Widget* w = s.view.rootView->backgroundWidgets.widgetAt(Path(name.c_str()));
        ASSERT_NE(w, nullptr);
        switch (row.kind)
        {
        case BgKind::Label:
        case BgKind::SmallLabel:
            ASSERT_NE(dynamic_cast<TextLabel*>(w), nullptr);
            EXPECT_EQ(w->valueAt("text"), Value(row.text));
            expectValue(w->valueAt("text_size"),
                        Value(row.kind == BgKind::Label ? 0.125f : 0.09f), "text_size");
            EXPECT_EQ(w->valueAt("text_color"), Value("ink"));
            expectValue(w->valueAt("bounds"), Value(row.numbers), "bounds");
            break;
        case BgKind::Image:
            ASSERT_NE(dynamic_cast<SVGImage*>(w), nullptr);
            EXPECT_EQ(w->valueAt("image_name"), Value(row.text));
            EXPECT_EQ(w->valueAt("tint"), Value("ink"));
            expectValue(w->valueAt("bounds"), Value(row.numbers), "bounds");
            break;
        case BgKind::Arrow:
        {
            const Line* line = dynamic_cast<Line*>(w);
            ASSERT_NE(line, nullptr);
            // A different point count shows up as a size mismatch inside expectValue, before any
            // coordinate is compared.
            expectValue(Value(linePoints(*line)), Value(row.numbers), "points");
            EXPECT_EQ(w->valueAt("arrowhead_end"), Value(1));
            break;
        }
        }
    }
    std::set<std::string> found;
    for (const auto& [name, w] : s.backgroundWidgets()) found.insert(name);
    // Set equality also fails when the sections create more background widgets than there are
    // rows.
    EXPECT_EQ(found, expectedNames) << "nothing else in the background";
}

// ---- Placement ---------------------------------------------------------------

TEST(OscGateDelaySections, EverythingFollowsTheSectionOriginAndIgnoresItsWidth)
{
    // The golden view is built at the default rectangles. Each moved view is built shifted by
    // (0.5, -1.25) with every width set to 0, then to 9. For example, osc-noise at (0.0625, 4.788)
    // must land at (0.5625, 3.538) with its size unchanged.
    Sections golden;
    const Vec2 shift(0.5f, -1.25f);
    for (float width : {0.f, 9.f})
    {
        SCOPED_TRACE("width " + std::to_string(width));
        Sections moved(shift, width);
        auto shifted = [&](std::vector<float> v) {
            // Even indices are x and odd ones are y. For bounds this also adds the shift to the
            // width and height, which the callers then restore; for line points every entry is a
            // coordinate.
            for (size_t i = 0; i < v.size(); ++i) v[i] += i % 2 == 0 ? shift.x() : shift.y();
            return v;
        };
        for (const auto& [name, w] : golden.mainWidgets())
        {
            SCOPED_TRACE(name);
            Widget* m = moved.main(name);
            ASSERT_NE(m, nullptr);
            std::vector<float> b = w->valueAt("bounds").getFloatVector();
            b = shifted(b);
            // Restores the golden width and height, which the shift helper had changed.
            b[2] = w->valueAt("bounds").getFloatVector()[2];
            b[3] = w->valueAt("bounds").getFloatVector()[3];
            expectValue(m->valueAt("bounds"), Value(b), "bounds");
        }
        for (const auto& [name, w] : golden.backgroundWidgets())
        {
            SCOPED_TRACE(name);
            Widget* m = moved.view.rootView->backgroundWidgets.widgetAt(Path(name.c_str()));
            ASSERT_NE(m, nullptr);
            if (const Line* line = dynamic_cast<Line*>(w))
            {
                const Line* movedLine = dynamic_cast<Line*>(m);
                ASSERT_NE(movedLine, nullptr);
                expectValue(Value(linePoints(*movedLine)), Value(shifted(linePoints(*line))),
                            "points");
                continue;
            }
            std::vector<float> b = w->valueAt("bounds").getFloatVector();
            // The size is saved before shifting, for the same reason as in the main-tree loop.
            const float bw = b[2], bh = b[3];
            b = shifted(b);
            b[2] = bw;
            b[3] = bh;
            expectValue(m->valueAt("bounds"), Value(b), "bounds");
        }
    }
}

TEST(OscGateDelaySections, TheGateArrowsKneeFollowsTheLevelDialsHeight)
{
    // A quarter of the level dial's height sets how far the knee lies
    // below the Q dial's centre.
    struct Case
    {
        float mediumHeight;
        float kneeY;
    };
    // From 0.549 to 0.749 the height grows by 0.2 and the knee moves down by 0.05, a quarter of
    // it; 0.349 moves the knee up by the same 0.05.
    for (const Case& c : {Case{0.549f, 5.46975f}, Case{0.749f, 5.51975f}, Case{0.349f, 5.41975f}})
    {
        SCOPED_TRACE(c.mediumHeight);
        RodezEruviView view(nullptr);
        // Set before the section is built, so the gate's dial sizes and the knee come from this
        // height.
        view.mediumDialBounds = Rect(0.f, 0.f, 0.5f, c.mediumHeight);
        // A fresh view holding only the gate section, so its automatic names start again from the
        // first one.
        view.makeGateSection(kGateRect);
        // Three labels come first, then the arrow.
        const Line* arrow =
            dynamic_cast<Line*>(view.rootView->backgroundWidgets.widgetAt(Path("D")));
        ASSERT_NE(arrow, nullptr);
        expectValue(Value(linePoints(*arrow)),
                    Value({3.8125f, 4.635f, 3.8125f, c.kneeY, 3.71875f, c.kneeY + 0.09375f}),
                    "points");
    }
}

TEST(OscGateDelaySections, CarrierArrowStartsNearestThePitchDialWhenItsRayMissesTheRim)
{
    // A huge dial of size 0 leaves a rim of 0.05, which the 45° ray from the
    // carrier output passes at about 0.15.
    RodezEruviView view(nullptr);
    // Set before building, so the pitch dial is laid out with this size.
    view.hugeDialSize = 0.f;
    view.makeOscillatorSection(kOscRect);
    // After 14 labels and images and the five arrows before it: the 20th name.
    const Line* arrow =
        dynamic_cast<Line*>(view.rootView->backgroundWidgets.widgetAt(Path("T")));
    ASSERT_NE(arrow, nullptr);
    ASSERT_EQ(arrow->pointCount, 2);
    const Vec2 q = arrow->points[0];
    const Vec2 p = arrow->points[1];
    // The end is the same as in the golden row, so the output dial's rim does not depend on the
    // huge dial's size.
    expectValue(Value({p.x(), p.y()}), Value({2.9045406f, 5.6579594f}), "end on the output's rim");
    // q lies on the ray from p towards the lower left ...
    EXPECT_NEAR(q.x() - p.x(), -(q.y() - p.y()), kTolerance);
    EXPECT_LT(q.x(), p.x());
    // ... where it comes nearest the pitch dial's drawn centre (2.3125, 6.04).
    const float along = (q.x() - 2.3125f) * -0.70710677f + (q.y() - 6.04f) * 0.70710677f;
    EXPECT_NEAR(along, 0.f, kTolerance);
}

} // namespace
