// The INPUT and SEQUENCER sections of the main view: every widget they make,
// in creation order across the main tree and the root view's background tree,
// against a table written from the layout (grid units, y downwards; section
// rectangles (0, 0.5, 1, 2.5) and (1, 0.5, 3, 2.5)); the float side of the
// step sliders; and, with an engine, that their parameters and signals exist
// and that presses on the step rows leave as the right parameter changes.

#include <cxxabi.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/decor/Line.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/ValuePrinting.h"

namespace
{
using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Rect;
using kq::Text;
using kq::Value;
using kq::Widget;

// Section rectangles in grid units as x, y, width and height: INPUT spans x 0 to 1 and SEQUENCER x
// 1 to 4, both from y 0.5 to 3. BuiltSections builds from these two, and the absolute numbers in
// the row tables only hold for them.
const Rect kInputRect(0.f, 0.5f, 1.f, 2.5f);
const Rect kSequencerRect(1.f, 0.5f, 3.f, 2.5f);

// ---- the widgets as built ----

struct Built
{
    // True when the widget was found in the root view's background tree rather than in the view's
    // main tree.
    bool background;
    // The widget's path as text: its given name, or an automatic name for decorations.
    std::string name;
    // Not owned; points into one of the view's trees and is only valid while that view lives.
    Widget* widget;
};

// The widget's dynamic type, demangled, with a leading "kq::" removed so the table can name
// classes bare, e.g. "kq::Dial" becomes "Dial".
std::string className(const Widget& w)
{
    // If demangling fails (status not 0 or a null result), the mangled name from typeid is used as
    // it is, so the comparison fails readably instead of crashing.
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(w).name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : typeid(w).name();
    std::free(demangled);
    // rfind starting at position 0 only matches a prefix, so "kq::" elsewhere in the name stays.
    if (name.rfind("kq::", 0) == 0) name.erase(0, 4);
    return name;
}

// Both trees, in creation order (widget serials only grow).
std::vector<Built> builtWidgets(RodezEruviView& view)
{
    // Collects both trees, flagging each entry with its tree, before merging them.
    std::vector<Built> all;
    view.widgets.forEachWidget(
        [&](Widget& w, const Path& p) {
            all.push_back({false, kq::pathText(p).getText(), &w});
        });
    view.rootView->backgroundWidgets.forEachWidget(
        [&](Widget& w, const Path& p) {
            all.push_back({true, kq::pathText(p).getText(), &w});
        });
    // Sorting by serial merges the two trees into one creation order. The order in which
    // forEachWidget visits each tree therefore does not matter, and row i of the tables is the
    // i-th widget made.
    std::sort(all.begin(), all.end(),
              [](const Built& a, const Built& b)
              { return a.widget->getSerial() < b.widget->getSerial(); });
    return all;
}

// ---- the expected table ----

struct Prop
{
    // Property name as read through valueAt on the widget, or "points" for a Line.
    const char* key;
    // Because sameValue checks the type first, an undefined expected value passes only when the
    // widget returns an undefined value for that key.
    Value value; // undefined: the property must be absent
};

struct Row
{
    // Compared against Built::background: 'B' expects true.
    char tree;        // 'M' main tree, 'B' background tree
    // A "*" row skips the name check. Decorations get their names from the view's counter, which
    // the table does not pin down.
    const char* name; // "*": an automatic name
    // Compared with className, so no namespace prefix.
    const char* cls;
    // Layout as x, y, width, height in grid units. The bounds check is skipped when this is empty.
    std::vector<float> bounds; // empty for lines, whose points are given instead
    std::vector<Prop> props;
};

// Wraps a float list as an array Value; sameValue compares such arrays element by element within
// 1e-5.
Value floats(std::vector<float> v)
{
    return Value(v);
}

// Detent list 0, 1, ..., last inclusive: steps(15) gives 16 values and steps(8) gives 9.
Value steps(int last)
{
    std::vector<float> v;
    for (int i = 0; i <= last; ++i)
        v.push_back(static_cast<float>(i));
    return Value(v);
}

// Labels: box 0.5 x 0.125 whose top lies 0.0025 above the anchor.
Row label(const char* text, float ax, float ay, std::vector<Prop> extra = {},
          const char* name = "*")
{
    // Extra properties are appended after text and text_size. The widget's value for each key is
    // checked regardless of position.
    std::vector<Prop> p{{"text", Value(text)}, {"text_size", Value(0.125f)}};
    p.insert(p.end(), extra.begin(), extra.end());
    // The anchor is the top centre of the text. For example, label("voices", 0.25, 1.375) expects
    // bounds {0, 1.3725, 0.5, 0.125}.
    return {'B', name, "TextLabel", {ax - 0.25f, ay - 0.0025f, 0.5f, 0.125f}, p};
}
// Same box as label but with text size 0.09, no extra properties and always an automatic name.
Row smallLabel(const char* text, float ax, float ay)
{
    return {'B',
            "*",
            "TextLabel",
            {ax - 0.25f, ay - 0.0025f, 0.5f, 0.125f},
            {{"text", Value(text)}, {"text_size", Value(0.09f)}}};
}
// A vertical rule in a 0.25-wide box centred on x, running from fromY down to bottom. For example,
// columnRule(0.125, 2.85, 3) gives {0, 2.85, 0.25, 0.15}.
Row columnRule(float x, float fromY, float bottom)
{
    return {'B',
            "*",
            "Separator",
            {x - 0.125f, fromY, 0.25f, bottom - fromY},
            {{"vert", Value(1)}, {"stroke_width", Value(1.f / 96.f)}}};
}
// Has no bounds row; its two end points are read through linePoints. When y1 is greater than y2
// the arrow points up, as in arrow(2, 2.865, 2.385).
Row arrow(float x, float y1, float y2)
{
    return {
        'B', "*", "Line", {}, {{"points", floats({x, y1, x, y2})}, {"arrowhead_end", Value(1)}}};
}
// A 0.17 square centred on (cx, cy), with colour names built from the module prefix. For example,
// jack("inp-pitch", 1, 0.125, 3, "input") expects {0.04, 2.915, 0.17, 0.17}, "patcher1" and
// "patcher_in_1".
Row jack(const char* name, int n, float cx, float cy, const char* module)
{
    // Held as a std::string so the "_color" suffixes can be concatenated; the char pointer alone
    // cannot.
    const std::string m(module);
    return {'M',
            name,
            "PatcherInput",
            {cx - 0.085f, cy - 0.085f, 0.17f, 0.17f},
            {{"color", Value((m + "_color").c_str())},
             {"indicator", Value((m + "_indicator_color").c_str())},
             {"cord_color", Value((m + "_cord_color").c_str())},
             {"patcher_in", Value(("patcher" + std::to_string(n)).c_str())},
             {"signal_name", Value(("patcher_in_" + std::to_string(n)).c_str())}}};
}
// A 0.46 by 0.424 dial with its top-left corner at (x, y). Ticks are always 0; extra properties
// such as precision follow.
Row tinyDial(const char* name, const char* param, float x, float y, const char* color,
             const char* indicator, std::vector<Prop> extra)
{
    std::vector<Prop> p{{"param", Value(param)},
                        {"color", Value(color)},
                        {"indicator", Value(indicator)},
                        {"ticks", Value(0)}};
    p.insert(p.end(), extra.begin(), extra.end());
    return {'M', name, "Dial", {x, y, 0.46f, 0.424f}, p};
}
// Same as tinyDial except the height, index 3 of bounds, which becomes 0.484.
Row smallDial(const char* name, const char* param, float x, float y, const char* color,
              const char* indicator, std::vector<Prop> extra)
{
    Row r = tinyDial(name, param, x, y, color, indicator, extra);
    r.bounds[3] = 0.484f;
    return r;
}
// A bipolar 0.27-square dial in the pulse colours whose patcher_out names "patcher" followed by n.
Row destination(const char* name, const char* param, int n, float x, float y)
{
    return {'M',
            name,
            "Dial",
            {x, y, 0.27f, 0.27f},
            {{"param", Value(param)},
             {"patcher_out", Value(("patcher" + std::to_string(n)).c_str())},
             {"color", Value("seq_pulse_color")},
             {"indicator", Value("seq_pulse_indicator_color")},
             {"bipolar", Value(1)}}};
}
// A 0.46 by 0.424 toggle with glyph size 0.125; extra properties are appended after the four
// common ones.
Row toggle(const char* name, const char* param, float x, float y, const char* color,
           const char* indicator, std::vector<Prop> extra = {})
{
    std::vector<Prop> p{{"param", Value(param)},
                        {"size", Value(0.125f)},
                        {"color", Value(color)},
                        {"indicator", Value(indicator)}};
    p.insert(p.end(), extra.begin(), extra.end());
    return {'M', name, "ToggleButton", {x, y, 0.46f, 0.424f}, p};
}
// The top is fixed at 0.5075, which assumes the section starts at y 0.5 like both rectangles used
// here.
Row moreButton(const char* name, float x, const char* popup)
{
    return {'M',
            name,
            "SVGButton",
            {x, 0.5075f, 0.375f, 0.375f},
            {{"tint", Value("module_menu_color")},
             {"tint_replaces_opacity", Value(1)},
             {"image", Value("ellipsis_small")},
             {"popup", Value(popup)},
             {"float_side", Value("center")}}};
}

// Theme colour names as text values, shared by the rows below: input, sequencer value and
// sequencer pulse, each with an indicator variant.
const char* const IC = "input_color";
const char* const II = "input_indicator_color";
const char* const VC = "seq_value_color";
const char* const VI = "seq_value_indicator_color";
const char* const PC = "seq_pulse_color";
const char* const PI = "seq_pulse_indicator_color";

// INPUT rows in the exact creation order, because expectTable pairs rows with built widgets by
// index. A precision of Value() (on the drift dial) means that dial must have no precision
// property at all.
std::vector<Row> inputRows()
{
    // Controls first, each followed by its label; then the jack row with labels alternating
    // between y 2.75 and 2.625, rules from just under each label down to y 3, and the seven jacks
    // patcher1 to patcher7.
    return {
        moreButton("input-more", 0.6875f, "input_popup"),
        {'M',
         "input-scale",
         "ItemChooser",
         {0.01875f, 0.748f, 0.9625f, 0.424f},
         {{"param", Value("scale_file")},
          {"item_width", Value(0.8125f)},
          {"item_height", Value(0.140625f)},
          {"collection", Value("scales")},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.17f)},
          {"popup", Value("scales_tree_popup")},
          {"popup_size", floats({0.f, 0.f, 3.f, 5.f})},
          {"editor_message", Value("do/scale_popup")},
          {"float_side", Value("center")},
          {"short_names_only", Value(1)}}},
        {'M',
         "input-voicemeter",
         "VoiceMeter",
         {0.125f, 1.1875f, 0.75f, 0.125f},
         {{"param", Value("input/voices")},
          {"signal_name", Value("input_envs")},
          {"signal_channels", Value(8.f)},
          {"color", Value(IC)},
          {"indicator", Value(II)},
          {"trigger_popup", Value(0)}}},
        {'M',
         "input-voices",
         "ItemChooser",
         {0.02f, 1.413f, 0.46f, 0.424f},
         {{"param", Value("input/voices")},
          {"item_width", Value(0.3125f)},
          {"item_height", Value(0.140625f)},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.17f)}}},
        label("voices", 0.25f, 1.375f),
        tinyDial("input-glide", "input/glide", 0.52f, 1.413f, IC, II, {{"precision", Value(1)}}),
        label("glide", 0.75f, 1.375f),
        tinyDial("input-drift", "input/drift", 0.02f, 1.838f, IC, II, {{"precision", Value()}}),
        label("drift", 0.25f, 1.8f),
        toggle("input-unison", "input/unison", 0.52f, 1.838f, IC, II),
        label("unison", 0.75f, 1.8f),
        tinyDial("input-bend", "input/bend", 0.02f, 2.263f, IC, II, {{"precision", Value(0)}}),
        label("bend", 0.25f, 2.225f),
        tinyDial("mod-cc", "input/mod", 0.52f, 2.263f, IC, II, {{"precision", Value(0)}}),
        label("mod #", 0.75f, 2.225f),
        // The jack row: labels alternate between two heights over the jacks.
        smallLabel("cv", 0.125f, 2.75f),
        smallLabel("gate", 0.25f, 2.625f),
        smallLabel("vox", 0.375f, 2.75f),
        smallLabel("after", 0.5f, 2.625f),
        smallLabel("dx", 0.625f, 2.75f),
        smallLabel("dy", 0.75f, 2.625f),
        smallLabel("mod", 0.875f, 2.75f),
        columnRule(0.125f, 2.85f, 3.f),
        columnRule(0.25f, 2.725f, 3.f),
        columnRule(0.375f, 2.85f, 3.f),
        columnRule(0.5f, 2.725f, 3.f),
        columnRule(0.625f, 2.85f, 3.f),
        columnRule(0.75f, 2.725f, 3.f),
        columnRule(0.875f, 2.85f, 3.f),
        jack("inp-pitch", 1, 0.125f, 3.f, "input"),
        jack("inp-vel", 2, 0.25f, 3.f, "input"),
        jack("inp-vox", 3, 0.375f, 3.f, "input"),
        jack("inp-after", 4, 0.5f, 3.f, "input"),
        jack("inp-dx", 5, 0.625f, 3.f, "input"),
        jack("inp-dy", 6, 0.75f, 3.f, "input"),
        jack("inp-mod", 7, 0.875f, 3.f, "input"),
    };
}

// SEQUENCER rows in creation order. The jacks are listed as built, not by number: 9, 10, 11, 12,
// then the accent jack 8 and its label last.
std::vector<Row> sequencerRows()
{
    // Twelve allowed ratios from 1/8 to 8, compared within 1e-5, so 0.33333334 matches a computed
    // third.
    const Value ratioDetents =
        floats({0.125f, 0.25f, 0.33333334f, 0.5f, 1.f, 2.f, 3.f, 4.f, 5.f, 6.f, 7.f, 8.f});
    // The lower row of timing labels (offset, gate del., val del.) is drawn tighter. The upper row
    // sets spacing 0 explicitly, so the property must be present and equal to 0.
    const Prop narrow{"text_spacing", Value(-0.07f)};
    const Prop plain{"text_spacing", Value(0.f)};
    // The rate label expects no visible property at all, while the rate dial has visible 1. Both
    // ratio widgets carry visible 0; that pair is the one the drawing test excludes as hidden.
    return {
        moreButton("seq-more", 3.6875f, "seq_popup"),
        smallLabel("trig", 1.25f, 2.75f),
        {'M',
         "seq-trig_p",
         "TrigInput",
         {1.2f, 2.9f, 0.1f, 0.1f},
         {{"param", Value()},
          {"color", Value(PC)},
          {"patcher_out", Value("patcher1")},
          {"points_up", Value(1)}}},
        {'M',
         "seq-values",
         "MultiSlider",
         {1.5f, 0.875f, 2.f, 0.6453124f},
         {{"param", Value("seq/value")},
          {"num_sliders", Value(16)},
          {"color", Value(VC)},
          {"indicator", Value(VI)},
          {"signal_name", Value("seq_values")},
          {"trigger_popup", Value(1)},
          {"float_side", Value("bottom")}}},
        {'M',
         "seq-step-display",
         "StepDisplay",
         {1.5f, 1.5515624f, 2.f, 0.0875f},
         {{"num_steps", Value(16)},
          {"signal_name", Value("seq_step")},
          {"color", Value(PC)},
          {"indicator", Value(PI)}}},
        {'M',
         "seq-pulses",
         "MultiButton",
         {1.5f, 1.6703124f, 2.f, 0.1f},
         {{"param", Value("seq/pulse")},
          {"accent_param", Value("seq/pulse_accent")},
          {"tie_param", Value("seq/pulse_tie")},
          {"num_buttons", Value(16)},
          {"color", Value(PC)},
          {"indicator", Value(PI)},
          {"accent", Value("seq_accent_color")}}},
        toggle("seq-host", "seq/host", 1.02f, 1.038f, PC, PI),
        label("sync", 1.25f, 1.f),
        toggle("seq-loop", "seq/loop", 1.02f, 1.488f, PC, PI),
        label("loop", 1.25f, 1.45f),
        {'M',
         "seq-trig",
         "ItemChooser",
         {1.015f, 1.958f, 0.47f, 0.484f},
         {{"param", Value("seq/trig")},
          {"item_width", Value(0.32f)},
          {"item_height", Value(0.140625f)},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.125f)}}},
        label("trig", 1.25f, 1.92f),
        tinyDial("seq-range", "seq/range", 3.52f, 1.038f, VC, VI,
                 {{"bipolar", Value(1)}, {"precision", Value(0)}}),
        label("range", 3.75f, 1.f),
        label("quant", 3.75f, 1.45f),
        toggle("seq-quant", "seq/quantize", 3.52f, 1.488f, VC, VI,
               {{"ticks", Value(0)}, {"draw_number", Value(1)}}),
        // Rate and ratio share one place; the ratio pair starts hidden.
        label("rate", 1.625f, 2.25f, {{"visible", Value()}}, "seq-rate-label"),
        {'M',
         "seq-rate",
         "Dial",
         {1.3125f, 2.288f, 0.625f, 0.674f},
         {{"param", Value("seq/rate")},
          {"color", Value(PC)},
          {"indicator", Value(PI)},
          {"ticks", Value(0)},
          {"signal_name", Value("seq/rate/meter")},
          {"precision", Value(3)},
          {"visible", Value(1)}}},
        label("ratio", 1.625f, 2.25f, {{"visible", Value(0)}}, "seq-ratio-label"),
        {'M',
         "seq-ratio",
         "Dial",
         {1.3125f, 2.288f, 0.625f, 0.674f},
         {{"param", Value("seq/ratio")},
          {"color", Value(PC)},
          {"indicator", Value(PI)},
          {"ticks", Value(0)},
          {"signal_name", Value("seq/ratio/meter")},
          {"precision", Value(3)},
          {"detents", ratioDetents},
          {"visible", Value(0)}}},
        // The timing row: columns at x = 2 + 0.25 (i - 1), odd ones raised.
        label("steps", 2.f, 1.92f, {plain}),
        smallDial("seq-steps", "seq/steps", 1.77f, 1.958f, PC, PI,
                  {{"signal_name", Value("seq/steps/meter")}, {"precision", Value(0)}}),
        label("offset", 2.25f, 2.375f, {narrow}),
        smallDial("seq-offset", "seq/offset", 2.02f, 2.413f, PC, PI,
                  {{"detents", steps(15)},
                   {"signal_name", Value("seq/offset/meter")},
                   {"precision", Value()}}),
        label("gate %", 2.5f, 1.92f, {plain}),
        smallDial("seq-pulse-width", "seq/pw", 2.27f, 1.958f, PC, PI, {{"precision", Value(0)}}),
        label("gate del.", 2.77f, 2.375f, {narrow}),
        smallDial("seq-pulse-delay", "seq/pulse_delay", 2.52f, 2.413f, PC, PI,
                  {{"detents", steps(8)}, {"precision", Value(1)}}),
        label("glide", 3.f, 1.92f, {plain}),
        smallDial("seq-pulse-glide", "seq/glide", 2.77f, 1.958f, VC, VI, {{"precision", Value(1)}}),
        label("val del.", 3.25f, 2.375f, {narrow}),
        smallDial("seq-value-delay", "seq/value_delay", 3.02f, 2.413f, VC, VI,
                  {{"detents", steps(8)}, {"precision", Value(1)}}),
        label("accent", 3.5f, 1.92f, {plain}),
        smallDial("seq-accent", "seq/accent", 3.27f, 1.958f, PC, PI, {{"precision", Value(1)}}),
        // gate % and glide down to their jacks; the steps destination up to its dial.
        arrow(2.5f, 2.385f, 2.9270833f),
        arrow(3.f, 2.385f, 2.9270833f),
        arrow(2.f, 2.865f, 2.385f),
        destination("seq-rate_p", "seq/rate_p", 2, 1.49f, 2.865f),
        destination("seq-steps_p", "seq/steps_p", 3, 1.865f, 2.865f),
        destination("seq-offset_p", "seq/offset_p", 4, 2.115f, 2.865f),
        jack("seq-pulse-out-1", 9, 2.5f, 3.f, "seq_pulse"),
        jack("seq-pulse-out-2", 10, 2.75f, 3.f, "seq_pulse"),
        jack("seq-val-out-2", 11, 3.25f, 3.f, "seq_value"),
        jack("seq-val-out-1", 12, 3.f, 3.f, "seq_value"),
        jack("seq-pulse-out-acc", 8, 3.75f, 3.f, "seq_pulse"),
        smallLabel("acc", 3.75f, 2.75f),
    };
}

// ---- comparison ----

::testing::AssertionResult sameValue(const Value& actual, const Value& expected)
{
    // Builds a failure message that prints both values, so a failing EXPECT shows the widget's
    // value next to the table's.
    auto fail = [&]
    {
        std::ostringstream s;
        s << "is ";
        kq::PrintTo(actual, &s);
        s << ", expected ";
        kq::PrintTo(expected, &s);
        return ::testing::AssertionFailure() << s.str();
    };
    // The type is compared before anything else, so an undefined expectation fails against any
    // defined value and the reverse.
    if (actual.getType() != expected.getType()) return fail();
    switch (expected.getType())
    {
    // Floats and float arrays use a 1e-5 tolerance, because layout numbers such as 0.6453124 are
    // computed by the view.
    case Value::kFloat:
        if (std::fabs(actual.getFloatValue() - expected.getFloatValue()) > 1e-5f) return fail();
        break;
    case Value::kFloatArray:
        // Arrays of different lengths fail before any element is read, so the loop never indexes
        // past either array.
        if (actual.getFloatArraySize() != expected.getFloatArraySize()) return fail();
        for (size_t i = 0; i < expected.getFloatArraySize(); ++i)
            if (std::fabs(actual.getFloatArrayPtr()[i] - expected.getFloatArrayPtr()[i]) > 1e-5f)
                return fail();
        break;
    // All other types, such as text, must compare equal with the Value's own operator==.
    default:
        if (!(actual == expected)) return fail();
    }
    return ::testing::AssertionSuccess();
}

// Flattens a Line's points into x0, y0, x1, y1, ... For any other class it returns an undefined
// value, which fails against every "points" expectation.
Value linePoints(const Widget& w)
{
    const auto* line = dynamic_cast<const Line*>(&w);
    if (!line) return Value();
    std::vector<float> v;
    for (int i = 0; i < line->pointCount; ++i)
    {
        v.push_back(line->points[static_cast<size_t>(i)].x());
        v.push_back(line->points[static_cast<size_t>(i)].y());
    }
    return Value(v);
}

// A size mismatch is reported, but the common prefix is still compared. One missing or extra
// widget shifts every later row, so the first failing index in the trace is the one to look at.
void expectTable(const std::vector<Built>& built, const std::vector<Row>& rows)
{
    EXPECT_EQ(built.size(), rows.size());
    for (size_t i = 0; i < std::min(built.size(), rows.size()); ++i)
    {
        const Built& b = built[i];
        const Row& r = rows[i];
        // Each failure carries the 1-based position, the built name and the expected name.
        SCOPED_TRACE("widget " + std::to_string(i + 1) + " '" + b.name + "', expected '" + r.name +
                     "'");
        EXPECT_EQ(b.background, r.tree == 'B');
        // Rows named "*" skip the name check.
        if (std::string(r.name) != "*")
        {
            EXPECT_EQ(b.name, r.name);
        }
        EXPECT_EQ(className(*b.widget), r.cls);
        // Line rows have empty bounds and are checked only through their points.
        if (!r.bounds.empty())
        {
            EXPECT_TRUE(sameValue(b.widget->valueAt("bounds"), floats(r.bounds))) << "bounds";
        }
        for (const Prop& p : r.props)
        {
            // "points" is not read as a property; it comes from the Line object's point list.
            const Value actual =
                std::string(p.key) == "points" ? linePoints(*b.widget) : b.widget->valueAt(p.key);
            EXPECT_TRUE(sameValue(actual, p.value)) << p.key;
        }
    }
}

// Builds INPUT before SEQUENCER. The table concatenates the rows in that order, and automatic
// names continue from the first section into the second.
struct BuiltSections
{
    // With the default null engine the sections are built without engine parameters, as the table
    // tests do.
    explicit BuiltSections(RodezEruvi* engine = nullptr) : view(engine)
    {
        view.makeInputSection(kInputRect);
        view.makeSequencerSection(kSequencerRect);
    }
    // Looks up a widget of the main tree by its given name; returns null when there is none.
    Widget* main(const char* name) const { return view.widgets.widgetAt(Path(name)); }
    RodezEruviView view;
};

// ---- tests ----

TEST(InputSequencerSections, EveryWidgetInCreationOrderMatchesTheLayoutTable)
{
    // The full table is input rows followed by sequencer rows, matching the construction order in
    // BuiltSections.
    BuiltSections s;
    std::vector<Row> rows = inputRows();
    const std::vector<Row> seq = sequencerRows();
    rows.insert(rows.end(), seq.begin(), seq.end());
    expectTable(builtWidgets(s.view), rows);
}

// Automatic names come from the view's one counter, so a second section
// continues where the first stopped and no decoration replaces another.
TEST(InputSequencerSections, DecorationsTakeDistinctAutomaticNames)
{
    // Only background widgets are kept, since those are the ones with automatic names.
    BuiltSections s;
    std::vector<std::string> names;
    for (const Built& b : builtWidgets(s.view))
        if (b.background) names.push_back(b.name);
    ASSERT_FALSE(names.empty());
    // The first automatic name the view hands out is expected to be "A".
    EXPECT_EQ(names.front(), "A");
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    // After sorting, equal names sit next to each other, so adjacent_find returning end means
    // every name is distinct.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

TEST(InputSequencerSections, StepSliderPopupsFloatToTheSideWithMoreRoom)
{
    // The slider centre lies 0.6976562 below the section top: 0.375 down to the slider plus half
    // its 0.6453124 height. The pairs 2.79/2.81 give centres 3.4877 and 3.5077, which bracket the
    // point where the side flips from bottom to top.
    const struct
    {
        float y;
        const char* side;
    } cases[] = {{0.5f, "bottom"}, {3.5f, "top"}, {2.81f, "top"}, {2.79f, "bottom"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.y);
        // A view without an engine is enough, because only the float_side property is read.
        RodezEruviView view(nullptr);
        view.makeSequencerSection(Rect(1.f, c.y, 3.f, 2.5f)); // slider centre at y + 0.6976562
        Widget* sliders = view.widgets.widgetAt(Path("seq-values"));
        ASSERT_NE(sliders, nullptr);
        EXPECT_EQ(sliders->valueAt("float_side"), Value(c.side));
    }
}

TEST(InputSequencerSections, WithoutARootViewNothingIsMadeAndNothingBreaks)
{
    // With the root view removed, both builders must return without making any widget in the main
    // tree and without crashing.
    RodezEruviView view(nullptr);
    view.rootView.reset();
    view.makeInputSection(kInputRect);
    view.makeSequencerSection(kSequencerRect);
    size_t n = 0;
    view.widgets.forEachWidget([&](Widget&) { ++n; });
    EXPECT_EQ(n, 0u);
}

// With the engine's parameter descriptions: every parameter and signal the
// two sections name is one the engine has, and presses on the step rows
// leave as changes of the step under the pointer.
class InputSequencerSectionsWithEngine : public ::testing::Test
{
protected:
    // Supplies the engine whose parameter tree and published signals the built widgets are checked
    // against.
    kq::test::SandboxedEngine sandbox;
};

TEST_F(InputSequencerSectionsWithEngine, ParametersAndSignalsExistInTheEngine)
{
    // Built with the engine, then subscribed, so signal names can be looked up in the engine.
    BuiltSections s(&sandbox.engine);
    s.view.subscribeWidgetSignals(sandbox.engine.params);
    const kq::ParameterTree& params = sandbox.engine.params;
    int checked = 0;
    for (const Built& b : builtWidgets(s.view))
    {
        if (b.background) continue;
        SCOPED_TRACE(b.name);
        // The three keys a widget can name a parameter by; the accent and tie keys are only set on
        // the pulse buttons.
        for (const char* key : {"param", "accent_param", "tie_param"})
        {
            const Value& v = b.widget->valueAt(key);
            // A key that yields a false Value is absent on this widget and is not counted.
            if (!v) continue;
            // A step family names its steps by number: check the last one.
            const bool family =
                className(*b.widget) == "MultiSlider" || className(*b.widget) == "MultiButton";
            // Step families hold a prefix, so "15" is appended: "seq/value" becomes "seq/value15".
            // Steps are numbered 0 to 15, so this is the sixteenth and last step.
            const Path param = kq::pathFromText(
                family ? Text((v.getTextValue().toString() + "15").c_str()) : v.getTextValue());
            EXPECT_NE(params.findDescription(param), nullptr) << kq::pathText(param).getText();
            ++checked;
        }
        const Value& signal = b.widget->valueAt("signal_name");
        if (signal)
        {
            // Signal names are looked up in the engine's published signals, not in the parameter
            // descriptions.
            EXPECT_NE(sandbox.engine.publishedSignals.find(kq::pathFromText(signal.getTextValue())),
                      nullptr)
                << signal.getTextValue().getText();
            ++checked;
        }
    }
    // The lower bound keeps the test from passing when the loop checks almost nothing, for
    // instance if widgets stopped carrying these properties.
    EXPECT_GE(checked, 40);
}

TEST_F(InputSequencerSectionsWithEngine, PressesOnTheStepRowsChangeTheStepUnderThePointer)
{
    BuiltSections s(&sandbox.engine);
    s.view.subscribeWidgetSignals(sandbox.engine.params);
    std::vector<Message> sent;
    s.view.controllerCallback = [&](const Message& m) { sent.push_back(m); };
    // A 10 by 7 root at 80 pixels per unit fills the 800 by 560 view set in the coordinates below.
    const Rect root(0.f, 0.f, 10.f, 7.f);
    Widget::setBoundsProperty(*s.view.rootView, root);
    const kq::GUICoordinates coordinates{80.f, kq::Vec2(800.f, 560.f), 1.f, kq::Vec2(0.f, 0.f)};

    // Sends a down and an up event at a grid position and returns only the set_param messages that
    // reached the controller, each with its flags, as "path fN".
    auto press = [&](float x, float y, int modifiers)
    {
        sent.clear();
        for (const char* type : {"down", "up"})
        {
            kq::GUIEvent e;
            e.type = kq::Symbol(type);
            e.position = kq::Vec2(x, y);
            e.modifiers = modifiers;
            // Replies from the root view go through handleWidgetMessage, which is how they reach
            // controllerCallback and land in sent.
            for (Message& m : s.view.rootView->processGUIEvent(coordinates, e, kq::DrawContext{}))
                s.view.handleWidgetMessage(std::move(m));
        }
        std::vector<std::string> params;
        // Other messages the view sends to the controller are dropped, so only parameter changes
        // are compared.
        for (const Message& m : sent)
            if (m.address.first() == kq::Symbol("set_param"))
                params.push_back(std::string(kq::pathText(m.address).getText()) + " f" +
                                 std::to_string(m.flags));
        return params;
    };
    // Step i spans x from 1.5 + i / 8; the slider top (value 1) is at 0.875.
    const float step3 = 1.5f + 3.5f / 8.f, step12 = 1.5f + 12.5f / 8.f;
    // y 0.9 is just below the slider top at 0.875, inside the value sliders. Each press gives flag
    // 1 on the down and flag 2 on the up for the same step.
    EXPECT_EQ(press(step3, 0.9f, 0),
              (std::vector<std::string>{"set_param/seq/value3 f1", "set_param/seq/value3 f2"}));
    // y 1.72 lies inside the pulse row, which spans 1.6703 to 1.7703.
    EXPECT_EQ(press(step12, 1.72f, 0),
              (std::vector<std::string>{"set_param/seq/pulse12 f1", "set_param/seq/pulse12 f2"}));
    // Shift redirects the press to the accent family; control redirects it to the tie family.
    EXPECT_EQ(press(step12, 1.72f, kq::GUIEvent::kShift),
              (std::vector<std::string>{"set_param/seq/pulse_accent12 f1",
                                        "set_param/seq/pulse_accent12 f2"}));
    EXPECT_EQ(
        press(step12, 1.72f, kq::GUIEvent::kControl),
        (std::vector<std::string>{"set_param/seq/pulse_tie12 f1", "set_param/seq/pulse_tie12 f2"}));
}

// The fill commands rewrite the sixteen steps of the engine's "seq/value"
// family as one gesture of sixteen changes, each inside the step's range.
TEST_F(InputSequencerSectionsWithEngine, FillsRewriteTheSixteenEngineSteps)
{
    // Subscription before the fill, so the sliders hold the engine's step values and ranges.
    BuiltSections s(&sandbox.engine);
    s.view.subscribeWidgetSignals(sandbox.engine.params);
    Widget* sliders = s.main("seq-values");
    ASSERT_NE(sliders, nullptr);
    std::vector<Message> sent;
    s.view.controllerCallback = [&](const Message& m) { sent.push_back(m); };
    for (const char* pattern : {"sine", "random", "invert"})
    {
        SCOPED_TRACE(pattern);
        sent.clear();
        MessageList replies;
        // The fill message goes straight to the slider widget. Its replies are then routed like
        // any widget message so they reach the controller.
        sliders->handleMessage(Message(Path("do/fill") + Path(pattern)), &replies);
        for (Message& m : replies)
            s.view.handleWidgetMessage(std::move(m));
        // Exactly one change per step; anything more or less fails before the per-step checks
        // index into sent.
        ASSERT_EQ(sent.size(), 16u);
        for (size_t i = 0; i < 16; ++i)
        {
            const Path param(("seq/value" + std::to_string(i)).c_str());
            EXPECT_EQ(sent[i].address, Path("set_param") + param);
            // The sixteen changes form one gesture: flag 1 on step 0, 0 in between and 2 on step
            // 15.
            EXPECT_EQ(sent[i].flags, i == 0 ? 1 : i == 15 ? 2 : 0);
            // Converting each real value back to the parameter's normalized range shows it stayed
            // between 0 and 1, within a 1e-5 tolerance.
            const float n = sandbox.engine.params.realToNormalized(param, sent[i].value);
            EXPECT_GE(n, -1e-5f) << i;
            EXPECT_LE(n, 1.f + 1e-5f) << i;
        }
    }
}

} // namespace
