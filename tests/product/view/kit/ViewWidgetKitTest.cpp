// The main view's widget makers: the property sets they write, the tree and
// name each widget gets, the separator and arrow geometry, the jack
// properties and the cord-colour rule.
#include "product/view/kit/ViewWidgetKit.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/Line.h"
#include "tests/support/ValuePrinting.h"

using namespace kq;

namespace
{

// Wraps a float vector in a Value; the checks below expect the result to have type kFloatArray,
// and it is used both as maker input and as an expected property.
Value floats(std::vector<float> v)
{
    return Value(v);
}

// Type and size are checked with ASSERT first, so the element loop never reads past the array. A
// failed ASSERT returns only from this helper, not from the calling test. The 1e-5 tolerance
// absorbs rounding in float bounds arithmetic.
void expectFloats(const Value& v, std::vector<float> expected, const std::string& what)
{
    ASSERT_EQ(v.getType(), Value::kFloatArray) << what;
    ASSERT_EQ(v.getFloatArraySize(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(v.getFloatArrayPtr()[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// Members are initialised in declaration order, so tree must come before root (root takes &tree),
// and root, names and layout must all come before kit, which keeps pointers or references to them.
struct KitRig
{
    KitRig() : root(&tree, {}), kit(&root, names, layout) {}

    // Dials and jacks go into the widget tree; labels, separators and lines go into the root
    // view's background widgets. The two lookups keep that split visible in each test.
    Widget* main(const char* name) const { return tree.widgetAt(Path(name)); }
    Widget* background(const Path& name) const { return root.backgroundWidgets.widgetAt(name); }
    size_t backgroundCount() const
    {
        size_t n = 0;
        // The widget count comes from walking every background widget once.
        root.backgroundWidgets.forEachWidget([&](Widget&) { ++n; });
        return n;
    }

    WidgetTree tree;
    View root;
    NameMaker names;
    ViewLayoutConstants layout;
    ViewWidgetKit kit;
};

TEST(ViewWidgetKitDials, ModuleDialSizes)
{
    using Maker =
        void (ViewWidgetKit::*)(const Text&, const Text&, Vec2, const Value&, const Value&, int);
    struct Case
    {
        const char* name;
        Maker make;
        float size, w, h, drop;
        std::vector<float> centerAdjust; // empty: not set
        // Only the tiny dial writes text_size (0.5); the others leave it unset.
        bool textSize;
    };
    const Case cases[] = {
        {"tiny", &ViewWidgetKit::addTinyDial, 0.15f, 0.46f, 0.424f, 0.f, {}, true},
        {"small", &ViewWidgetKit::addSmallDial, 0.185f, 0.46f, 0.484f, 0.03f, {0.f, 0.01f}, false},
        {"medium", &ViewWidgetKit::addMediumDial, 0.25f, 0.5f, 0.549f, 0.f, {0.f, 0.02f}, false},
        {"large", &ViewWidgetKit::addLargeDial, 0.33f, 0.625f, 0.674f, 0.f, {0.f, 0.04f}, false},
        {"huge", &ViewWidgetKit::addHugeDial, 0.475f, 0.875f, 0.924f, 0.f, {0.f, 0.04f}, false},
    };
    for (const Case& k : cases)
    {
        // A fresh rig per case, so the same name "osc-ratio" never collides across sizes.
        KitRig rig;
        (rig.kit.*k.make)(Text("osc-ratio"), Text("osc/ratio"), Vec2(2.f, 3.f), Value("osc_color"),
                          floats({1.f, 0.f, 0.f, 1.f}), 5);
        Widget* w = rig.main("osc-ratio");
        ASSERT_NE(w, nullptr) << k.name;
        EXPECT_NE(dynamic_cast<Dial*>(w), nullptr) << k.name;
        // The bounds are centred on the position horizontally and shifted down by drop. Example
        // for small: x = 2 - 0.46/2 = 1.77, y = 3 + 0.03 - 0.484/2 = 2.788, size 0.46 × 0.484.
        expectFloats(w->valueAt("bounds"), {2.f - k.w / 2.f, 3.f + k.drop - k.h / 2.f, k.w, k.h},
                     k.name);
        EXPECT_EQ(w->valueAt("size"), Value(k.size)) << k.name;
        // An empty Value is the expected reading when a maker writes no text_size.
        EXPECT_EQ(w->valueAt("text_size"), k.textSize ? Value(0.5f) : Value()) << k.name;
        if (k.centerAdjust.empty())
            EXPECT_FALSE(w->has(Path("center_adjust"))) << k.name;
        else
            expectFloats(w->valueAt("center_adjust"), k.centerAdjust, k.name);
        EXPECT_EQ(w->valueAt("color"), Value("osc_color")) << k.name;
        EXPECT_EQ(w->valueAt("indicator"), floats({1.f, 0.f, 0.f, 1.f})) << k.name;
        EXPECT_EQ(w->valueAt("ticks"), Value(5)) << k.name;
        EXPECT_EQ(w->valueAt("param"), Value("osc/ratio")) << k.name;
        EXPECT_EQ(w->valueAt("draw_number"), Value(1)) << k.name;
        EXPECT_EQ(w->valueAt("visible"), Value(1)) << k.name << ": drawn by the root view";
        // Making a dial adds nothing to the background list.
        EXPECT_EQ(rig.backgroundCount(), 0u);
    }
}

// The three round dials share one 0.27 × 0.27 box centred on their position. Each takes its name
// from the parameter path, with '/' turned into '-'.
TEST(ViewWidgetKitDials, AmountDestinationAndOutputDials)
{
    KitRig rig;
    rig.kit.addAmountDial(Text("osc/index_p"), Vec2(1.f, 1.f), Value("osc_color"),
                          Value("osc_indicator_color"));
    rig.kit.addDestinationDial(Text("env1/attack_p"), Vec2(2.f, 2.f), Value("env1_color"),
                               Value("env1_indicator_color"), 23);
    rig.kit.addOutputDial(Text("delay/wet_out"), Vec2(3.f, 3.f), Value("delay_color"),
                          Value("delay_indicator_color"));
    struct Case
    {
        const char* name;
        const char* param;
        float x;
        bool bipolar;
        const char* patcherOut;
    };
    for (const Case& k : {Case{"osc-index_p", "osc/index_p", 1.f, true, nullptr},
                          Case{"env1-attack_p", "env1/attack_p", 2.f, true, "patcher23"},
                          Case{"delay-wet_out", "delay/wet_out", 3.f, false, nullptr}})
    {
        Widget* w = rig.main(k.name);
        ASSERT_NE(w, nullptr) << k.name << ": named after its parameter";
        expectFloats(w->valueAt("bounds"), {k.x - 0.135f, k.x - 0.135f, 0.27f, 0.27f}, k.name);
        // a0 and a1 differ by one full turn (2π), starting from π/2.
        EXPECT_EQ(w->valueAt("a0"), Value(1.5707964f)) << k.name;
        EXPECT_EQ(w->valueAt("a1"), Value(7.853982f)) << k.name;
        // The amount and destination dials are bipolar with popups off. The output dial writes
        // neither property.
        EXPECT_EQ(w->valueAt("bipolar"), k.bipolar ? Value(1) : Value()) << k.name;
        EXPECT_EQ(w->valueAt("trigger_popup"), k.bipolar ? Value(0) : Value()) << k.name;
        EXPECT_EQ(w->valueAt("draw_number"), Value(0)) << k.name;
        EXPECT_EQ(w->valueAt("opaque_bg"), Value(1)) << k.name;
        EXPECT_EQ(w->valueAt("clip_indicator"), Value(0)) << k.name;
        EXPECT_EQ(w->valueAt("size"), Value(0.12f)) << k.name;
        EXPECT_EQ(w->valueAt("param"), Value(k.param)) << k.name;
        EXPECT_EQ(w->valueAt("z"), Value(-1)) << k.name;
        // Only the destination dial writes patcher_out, built as "patcher" followed by its number
        // (23 here).
        EXPECT_EQ(w->valueAt("patcher_out"), k.patcherOut ? Value(k.patcherOut) : Value())
            << k.name;
    }
}

// A second dial under an existing name replaces the first rather than adding a widget, so one dial
// remains, carrying the later param.
TEST(ViewWidgetKitNames, RepeatedNamesReplaceAndAutomaticNamesCount)
{
    KitRig rig;
    rig.kit.addTinyDial(Text("lfo-rate"), Text("lfo/rate"), Vec2(1.f, 1.f), Value("a"), Value("b"),
                        0);
    rig.kit.addTinyDial(Text("lfo-rate"), Text("lfo/shape"), Vec2(1.f, 1.f), Value("a"), Value("b"),
                        0);
    ASSERT_NE(rig.main("lfo-rate"), nullptr);
    EXPECT_EQ(rig.main("lfo-rate")->valueAt("param"), Value("lfo/shape"));
    size_t dials = 0;
    rig.tree.forEachWidget([&](Widget&) { ++dials; });
    EXPECT_EQ(dials, 1u);

    // Labels, separators and lines share one counter, in creation order.
    for (int i = 0; i < 27; ++i)
    {
        // The index modulo 3 cycles through label, separator and arrow, so the 27th widget (i =
        // 26) is an arrow line.
        if (i % 3 == 0) rig.kit.addLabel(Text("x"), Vec2(1.f, 1.f));
        if (i % 3 == 1) rig.kit.addSeparator(Vec2(0.f, 1.f), Vec2(2.f, 1.f));
        if (i % 3 == 2) rig.kit.addArrowLine({Vec2(0.f, 0.f), Vec2(1.f, 1.f)}, false);
    }
    // Automatic names behave like base-26 digits with A as zero. Indices 0–25 give A–Z, and index
    // 26 gives BA, so "AA" never appears.
    EXPECT_EQ(rig.backgroundCount(), 27u);
    for (const char* name : {"A", "B", "Z", "BA"})
        EXPECT_NE(rig.background(Path(name)), nullptr) << name;
    EXPECT_EQ(rig.background(Path("AA")), nullptr);
    EXPECT_NE(dynamic_cast<TextLabel*>(rig.background(Path("A"))), nullptr);
    EXPECT_NE(dynamic_cast<Line*>(rig.background(Path("BA"))), nullptr) << "the 27th";
}

TEST(ViewWidgetKitLabels, LabelsAndTitles)
{
    KitRig rig;
    // Both label makers return the widget they place. The first unnamed label takes the automatic
    // name "A".
    TextLabel* label = rig.kit.addLabel(Text("RATE"), Vec2(2.f, 3.f));
    TextLabel* small = rig.kit.addSmallLabel(Text("rate"), Vec2(2.f, 3.f));
    ASSERT_NE(label, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(rig.background(Path("A")), label);
    for (TextLabel* l : {label, small})
    {
        // Both label sizes share one box. It is 0.5 wide, centred on x (2 - 0.25 = 1.75), 0.125
        // tall, with its top 0.0025 above the given y.
        expectFloats(l->valueAt("bounds"), {1.75f, 3.f - 0.0025f, 0.5f, 0.125f}, "label");
        EXPECT_EQ(l->valueAt("h_align"), Value("center"));
        EXPECT_EQ(l->valueAt("v_align"), Value("middle"));
        EXPECT_EQ(l->valueAt("font"), Value("vavodivudavururavo"));
        EXPECT_EQ(l->valueAt("text_spacing"), Value(0.f));
        EXPECT_EQ(l->valueAt("text_color"), Value("ink"));
    }
    EXPECT_EQ(label->valueAt("text"), Value("RATE"));
    EXPECT_EQ(label->valueAt("text_size"), Value(0.125f));
    // text_size is the only difference between the two label makers here.
    EXPECT_EQ(small->valueAt("text_size"), Value(0.09f));

    // A named label takes its name and leaves the automatic names alone.
    TextLabel* named = rig.kit.addLabel(Text("ratio"), Vec2(2.f, 3.f), Text("seq-ratio-label"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(rig.background(Path("seq-ratio-label")), named);
    EXPECT_EQ(named->valueAt("text_size"), Value(0.125f));
    rig.kit.addSmallLabel(Text("next"), Vec2(2.f, 3.f));
    // The labels so far are label A, small label B and the named label. The next unnamed one is
    // therefore "C", showing that the named label took no automatic name.
    EXPECT_NE(rig.background(Path("C")), nullptr) << "the third automatic name";

    // The section rect is read as x, y, width, height: here 4, 1, 2 and 3.
    const Rect section(4.f, 1.f, 2.f, 3.f);
    TextLabel* top = rig.kit.addSectionTitle(Text("LFO"), section, false);
    TextLabel* bottom = rig.kit.addSectionTitle(Text("WAVEGUIDE / DELAY"), section, true);
    ASSERT_NE(top, nullptr);
    ASSERT_NE(bottom, nullptr);
    EXPECT_EQ(rig.background(Path("LFO")), top);
    // The expected path for a title containing '/' is built element by element, so each element
    // keeps its surrounding space.
    Path twoElements(Symbol("WAVEGUIDE "));
    twoElements = twoElements + Path(Symbol(" DELAY"));
    EXPECT_EQ(rig.background(twoElements), bottom) << "split at '/', spaces kept";
    // A top title sits 0.07 below the section top (1.07). A bottom title ends 0.07 above the
    // section bottom: 1 + 3 - 0.07 - 0.25 = 3.68.
    expectFloats(top->valueAt("bounds"), {4.f, 1.07f, 2.f, 0.25f}, "top title");
    expectFloats(bottom->valueAt("bounds"), {4.f, 4.f - 0.07f - 0.25f, 2.f, 0.25f}, "bottom");
    EXPECT_EQ(bottom->valueAt("text"), Value("WAVEGUIDE / DELAY"));
    EXPECT_EQ(top->valueAt("text_size"), Value(0.14f));
    EXPECT_EQ(top->valueAt("text_spacing"), Value(0.25f));
    EXPECT_EQ(top->valueAt("text_color"), Value("section_color"));
    EXPECT_EQ(top->valueAt("font"), Value("revozursansexp"));
}

// A label the view finds again keeps its name and leaves the automatic
// names to the others; an empty name is no name.
TEST(ViewWidgetKitLabels, NamedLabels)
{
    KitRig rig;
    TextLabel* named = rig.kit.addLabel(Text("rate"), Vec2(2.f, 3.f), Text("seq-rate-label"));
    TextLabel* next = rig.kit.addLabel(Text("ratio"), Vec2(2.f, 3.f));
    TextLabel* unnamed = rig.kit.addLabel(Text("steps"), Vec2(2.f, 3.f), Text(""));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(rig.background(Path("seq-rate-label")), named);
    EXPECT_EQ(rig.background(Path("A")), next);
    EXPECT_EQ(rig.background(Path("B")), unnamed);
    EXPECT_EQ(named->valueAt("text_size"), Value(0.125f));
    // A named label gets the same geometry as an automatic one.
    expectFloats(named->valueAt("bounds"), {1.75f, 3.f - 0.0025f, 0.5f, 0.125f}, "named label");
}

TEST(ViewWidgetKitLines, SeparatorBoxesAndOrientation)
{
    // Each case gives the two endpoints, the box both separators should get, and the vert flag the
    // thin one should write.
    struct Case
    {
        Vec2 p1, p2;
        std::vector<float> bounds;
        int vert;
    };
    // The box spans the longer axis exactly and pads the other by 0.125 on each side. Example:
    // (1,1)–(2,2) has equal spans, so it is taken as horizontal, giving x 1, width 1, y 1 - 0.125,
    // height 1 + 0.25.
    const Case cases[] = {
        {{1.f, 2.f}, {1.f, 5.f}, {0.875f, 2.f, 0.25f, 3.f}, 1},
        {{1.f, 2.f}, {4.f, 2.f}, {1.f, 1.875f, 3.f, 0.25f}, 0},
        {{1.f, 1.f}, {2.f, 2.f}, {1.f, 0.875f, 1.f, 1.25f}, 0}, // equal spans: horizontal
        {{1.f, 5.f}, {1.f, 2.f}, {0.875f, 2.f, 0.25f, 3.f}, 1}, // either order
        {{4.f, 2.f}, {1.f, 2.f}, {1.f, 1.875f, 3.f, 0.25f}, 0},
    };
    for (const Case& k : cases)
    {
        KitRig rig;
        rig.kit.addSeparator(k.p1, k.p2);
        rig.kit.addThinSeparator(k.p1, k.p2);
        Widget* thick = rig.background(Path("A"));
        Widget* thin = rig.background(Path("B"));
        ASSERT_NE(thick, nullptr);
        ASSERT_NE(thin, nullptr);
        expectFloats(thick->valueAt("bounds"), k.bounds, "separator");
        expectFloats(thin->valueAt("bounds"), k.bounds, "thin separator");
        // Only the thin separator writes vert; the thick one leaves it out.
        EXPECT_FALSE(thick->has(Path("vert")));
        EXPECT_EQ(thin->valueAt("vert"), Value(k.vert));
        EXPECT_EQ(thick->valueAt("stroke_width"), Value(1.f / 48.f));
        EXPECT_EQ(thin->valueAt("stroke_width"), Value(1.f / 96.f));
    }
}

TEST(ViewWidgetKitLines, Arrows)
{
    KitRig rig;
    // The arrow keeps x = 2, starts 0.135 below the given point (3.135), and stops 0.03375 short
    // of the second argument.
    rig.kit.addDownArrow(Vec2(2.f, 3.f), 4.f);
    auto* down = dynamic_cast<Line*>(rig.background(Path("A")));
    ASSERT_NE(down, nullptr);
    ASSERT_EQ(down->pointCount, 2);
    EXPECT_NEAR(down->points[0].y(), 3.135f, 1e-5f);
    EXPECT_NEAR(down->points[1].y(), 4.f - 0.03375f, 1e-5f);
    EXPECT_EQ(down->points[1].x(), 2.f);
    EXPECT_EQ(down->valueAt("arrowhead_end"), Value(1));
    EXPECT_EQ(down->valueAt("arrowhead_size"), Value(0.075f));
    EXPECT_EQ(down->valueAt("arrowhead_width"), Value(0.05f));
    EXPECT_EQ(down->valueAt("stroke_width"), Value(1.f / 96.f));

    KitRig env;
    // Columns sit 0.25 apart from x = 0.375. Odd columns put their dial at y 1.67 and even ones at
    // 2.125; every destination is at y 2.5.
    auto dial = [](int i) { return Vec2(0.375f + 0.25f * float(i), i % 2 ? 1.67f : 2.125f); };
    auto destination = [](int i) { return Vec2(0.375f + 0.25f * float(i), 2.5f); };
    env.kit.addEnvelopeArrows(dial, destination);
    // Four lines are drawn for this geometry, named A to D in creation order.
    ASSERT_EQ(env.backgroundCount(), 4u);
    std::vector<Line*> lines;
    for (const char* n : {"A", "B", "C", "D"})
        lines.push_back(dynamic_cast<Line*>(env.background(Path(n))));
    for (Line* l : lines)
        ASSERT_NE(l, nullptr);
    // The second line alone has no arrowhead.
    const int heads[] = {1, 0, 1, 1};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(lines[i]->valueAt("arrowhead_end"), Value(heads[i])) << i;
    // Column 1: dial top to below its module dial.
    EXPECT_NEAR(lines[0]->points[0].y(), 2.5f - 0.135f, 1e-5f);
    // The first line runs upward from 0.135 above the destination to 0.215 below the odd-column
    // dial at 1.67.
    EXPECT_NEAR(lines[0]->points[1].y(), 1.67f + 0.215f, 1e-5f);
    // Column 3: a gap of 0.185 at the height of column 2's dial.
    const float g = 2.125f + 0.01734375f;
    EXPECT_NEAR(lines[1]->points[1].y(), g + 0.185f, 1e-5f);
    EXPECT_NEAR(lines[2]->points[0].y(), g, 1e-5f);
    EXPECT_NEAR(lines[2]->points[1].y(), 1.67f + 0.215f, 1e-5f);
    // The last line starts at column 5: 0.375 + 5 × 0.25 = 1.625.
    EXPECT_NEAR(lines[3]->points[0].x(), 0.375f + 1.25f, 1e-5f);
}

TEST(ViewWidgetKitJacks, JackProperties)
{
    KitRig rig;
    // The jack class is a parameter of the maker; a plain widget stands in.
    Widget* in =
        rig.kit.addPatcherInput<Widget>(Text("env1-out"), 9, Vec2(0.5f, 0.25f), Vec2(2.f, 1.f),
                                        Value("env1_color"), Value("env1_indicator_color"));
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(rig.main("env1-out"), in);
    // The jack is centred on the sum of its two vectors, (2 + 0.5, 1 + 0.25), in a 0.17 square:
    // 2.5 - 0.085 = 2.415.
    expectFloats(in->valueAt("bounds"), {2.5f - 0.085f, 1.25f - 0.085f, 0.17f, 0.17f}, "input");
    EXPECT_EQ(in->valueAt("color"), Value("env1_color"));
    EXPECT_EQ(in->valueAt("indicator"), Value("env1_indicator_color"));
    // cord_color is derived from the colour name by the rule tested in CordColours.
    EXPECT_EQ(in->valueAt("cord_color"), Value("env1_cord_color"));
    // The jack number feeds two names: "patcher9" for patcher_in and "patcher_in_9" for
    // signal_name.
    EXPECT_EQ(in->valueAt("patcher_in"), Value("patcher9"));
    EXPECT_EQ(in->valueAt("signal_name"), Value("patcher_in_9"));
    EXPECT_EQ(in->valueAt("visible"), Value(1));

    Widget* plain = rig.kit.addPatcherInput<Widget>(Text("x"), 16, Vec2(), Vec2(),
                                                    floats({1.f, 1.f, 1.f, 1.f}), Value());
    ASSERT_NE(plain, nullptr);
    // A float-array colour has no name to derive from, so cord_color is not written at all.
    EXPECT_FALSE(plain->has(Path("cord_color"))) << "no cord colour for a float array";

    Widget* trig =
        rig.kit.addTrigInput<Widget>(Text("env2/trig_p"), Vec2(3.f, 2.f), Value("mark"), 15);
    ASSERT_NE(trig, nullptr);
    EXPECT_EQ(rig.main("env2-trig_p"), trig);
    // The trig box is 0.1 square, centred in x (3 - 0.05 = 2.95). It ends at the given y, so its
    // top is at 2 - 0.1 = 1.9.
    expectFloats(trig->valueAt("bounds"), {2.95f, 1.9f, 0.1f, 0.1f}, "trig");
    EXPECT_EQ(trig->valueAt("patcher_out"), Value("patcher15"));
    EXPECT_EQ(trig->valueAt("points_up"), Value(1));
    EXPECT_EQ(trig->valueAt("color"), Value("mark"));
}

TEST(ViewWidgetKitHelpers, CordColours)
{
    // A cord colour exists only for text that ends in "_color". That suffix is replaced by
    // "_cord_color", and anything before it is kept, even nothing. A bare "color", the suffix in
    // mid-text, a float array, an empty value and an integer all give an empty Value.
    const struct
    {
        Value color;
        Value cord;
    } cases[] = {
        {Value("env1_color"), Value("env1_cord_color")},
        {Value("_color"), Value("_cord_color")},
        {Value("mark"), Value()},
        {Value("color"), Value()},
        {Value("env1_color_x"), Value()},
        {floats({1.f, 0.f, 0.f, 1.f}), Value()},
        {Value(), Value()},
        {Value(3), Value()},
    };
    for (const auto& k : cases)
        EXPECT_EQ(makeCordColor(k.color), k.cord) << k.color.getTextValue().toString();
}

TEST(ViewWidgetKitHelpers, WidenKeepingCenter)
{
    Widget withAdjust{{"bounds", floats({1.f, 2.f, 0.5f, 0.5f})},
                      {"center_adjust", floats({0.1f, 0.04f})}};
    // Widening adds 0.2 to the width (0.5 → 0.7) and leaves x alone. Instead it moves
    // center_adjust's x back by half the amount (0.1 - 0.1 = 0), so the drawn centre stays put
    // while y is kept.
    widenKeepingCenter(withAdjust, 0.2f);
    expectFloats(withAdjust.valueAt("bounds"), {1.f, 2.f, 0.7f, 0.5f}, "bounds");
    expectFloats(withAdjust.valueAt("center_adjust"), {0.f, 0.04f}, "adjust");

    // A missing, scalar or text center_adjust is treated as (0, 0), so widening by 0.3 yields
    // (-0.15, 0) every time.
    for (Value adjust : {Value(), Value(2.f), Value("x")})
    {
        Widget w{{"bounds", floats({0.f, 0.f, 1.f, 1.f})}};
        if (adjust) w.setProperty(Path("center_adjust"), adjust);
        widenKeepingCenter(w, 0.3f);
        expectFloats(w.valueAt("center_adjust"), {-0.15f, 0.f}, "from nothing");
    }
}

TEST(ViewWidgetKitNoRoot, MakersMakeNothing)
{
    NameMaker names;
    ViewLayoutConstants layout;
    // With no root view, the makers that return a widget return null, and the void makers must
    // simply return without effect.
    ViewWidgetKit kit(nullptr, names, layout);
    kit.addHugeDial(Text("a"), Text("a/b"), Vec2(), Value(), Value(), 0);
    kit.addDestinationDial(Text("a/b"), Vec2(), Value(), Value(), 1);
    EXPECT_EQ(kit.addLabel(Text("x"), Vec2()), nullptr);
    EXPECT_EQ(kit.addSectionTitle(Text("x"), Rect(), false), nullptr);
    kit.addThinSeparator(Vec2(), Vec2(1.f, 1.f));
    kit.addEnvelopeArrows([](int) { return Vec2(); }, [](int) { return Vec2(); });
    EXPECT_EQ(kit.addPatcherInput<Widget>(Text("x"), 1, Vec2(), Vec2(), Value(), Value()), nullptr);
}

} // namespace

namespace
{

TEST(ViewWidgetKitSections, PositionsOfColumns)
{
    // All positions are offset by this origin, so the expected values are origin plus the local
    // geometry.
    const Vec2 origin(2.f, 1.f);
    struct Case
    {
        int i;
        Vec2 zigzag, row;
    };
    // Envelope geometry: x0 0.375, dx 0.25, rows 1.75 / 2.125, destinations at 2.5.
    for (const Case& k :
         {Case{0, {2.375f, 3.125f}, {2.375f, 3.5f}}, Case{1, {2.625f, 2.67f}, {2.625f, 3.5f}},
          Case{4, {3.375f, 3.125f}, {3.375f, 3.5f}}, Case{5, {3.625f, 2.67f}, {3.625f, 3.5f}}})
    {
        const Vec2 z = ViewWidgetKit::zigzagPosition(origin, 0.375f, 0.25f, 1.75f, 2.125f, k.i);
        const Vec2 r = ViewWidgetKit::rowPosition(origin, 0.375f, 0.25f, 2.5f, k.i);
        EXPECT_NEAR(z.x(), k.zigzag.x(), 1e-5f) << k.i;
        EXPECT_NEAR(z.y(), k.zigzag.y(), 1e-5f) << k.i;
        EXPECT_NEAR(r.x(), k.row.x(), 1e-5f) << k.i;
        EXPECT_NEAR(r.y(), k.row.y(), 1e-5f) << k.i;
    }
}

TEST(ViewWidgetKitSections, ColumnSeparatorBentArrowAndSideLabels)
{
    KitRig rig;
    const Vec2 o(2.f, 1.f);
    // The rule is centred on x = o.x + 0.5 with width 0.25 (left edge 2.375). It runs from o.y + 1
    // to o.y + 3, giving height 2, and it is marked vertical.
    rig.kit.addColumnSeparator(o, 3.f, 0.5f, 1.f);
    Widget* rule = rig.background(Path("A"));
    ASSERT_NE(rule, nullptr);
    expectFloats(rule->valueAt("bounds"), {2.375f, 2.f, 0.25f, 2.f}, "column rule");
    EXPECT_EQ(rule->valueAt("vert"), Value(1));

    // Down to a = 1, then towards (x2, b) = (1.5, 2), stopping at c = 1.5.
    rig.kit.addBentArrow(o, 1.f, 2.f, 1.5f, 0.5f, 0.2f, 1.5f);
    auto* bent = dynamic_cast<Line*>(rig.background(Path("B")));
    ASSERT_NE(bent, nullptr);
    ASSERT_EQ(bent->pointCount, 3);
    // The first point is o + (0.5, 0.2) and the bend is at o.y + a = 2. The slant heads for (o.x +
    // 1.5, o.y + 2) = (3.5, 3) and stops at y = o.y + c = 2.5. That is halfway down the slant, so
    // x = 3.
    const float expected[3][2] = {{2.5f, 1.2f}, {2.5f, 2.f}, {3.f, 2.5f}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(bent->points[size_t(i)].x(), expected[i][0], 1e-5f) << i;
        EXPECT_NEAR(bent->points[size_t(i)].y(), expected[i][1], 1e-5f) << i;
    }
    EXPECT_EQ(bent->valueAt("arrowhead_end"), Value(1));
    // No slant height: finite points, ending straight below.
    rig.kit.addBentArrow(o, 1.f, 1.f, 1.5f, 0.5f, 0.2f, 1.5f);
    auto* flat = dynamic_cast<Line*>(rig.background(Path("C")));
    ASSERT_NE(flat, nullptr);
    EXPECT_NEAR(flat->points[2].x(), 2.5f, 1e-5f);
    EXPECT_NEAR(flat->points[2].y(), 2.5f, 1e-5f);

    const ViewWidgetKit::SideLabelRows rows{
        o, Rect(1.f, 0.f, 2.f, 1.f), 0.08f, 0.5f, Vec2(0.f, 0.5f), 0.1f, 0.2f, 0.05f};
    TextLabel* left = rig.kit.addSideLabel(Text("in"), 2, true, rows);
    TextLabel* right = rig.kit.addSideLabel(Text("out"), 0, false, rows);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    // The side labels follow A, B and C in the background list, so the first one is named "D".
    EXPECT_EQ(rig.background(Path("D")), left);
    // Labels are 0.5 × 0.125 and centred vertically on their row (0.0625 is half the height). A
    // left label ends 0.08 before the rect's left edge: 2 + 1 - 0.5 - 0.08 = 2.42.
    expectFloats(left->valueAt("bounds"),
                 {2.42f, 1.f + 0.5f + 0.1f + 0.1f + 0.5f - 0.0625f, 0.5f, 0.125f}, "left label");
    // A right label starts 0.08 past the rect's right edge, 2 + 1 + 2 + 0.08 = 5.08. Row 0 is
    // centred at y 1.7.
    expectFloats(right->valueAt("bounds"), {5.08f, 1.7f - 0.0625f, 0.5f, 0.125f}, "right label");
    // Alignment faces the rect, so labels on the left align right and labels on the right align
    // left.
    EXPECT_EQ(left->valueAt("h_align"), Value("right"));
    EXPECT_EQ(right->valueAt("h_align"), Value("left"));
    EXPECT_EQ(right->valueAt("text_size"), Value(0.09f));
    EXPECT_EQ(right->valueAt("text_color"), Value("ink"));
}

} // namespace
