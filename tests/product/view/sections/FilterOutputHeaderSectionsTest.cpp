// The filter and output sections, the patcher strip and the header, built on their grid
// rectangles: every widget of both trees with its class, name, bounds and the
// properties the builders set (exact property lists for the widgets they make
// directly), the continuation of automatic names across builders, the
// header's fixed places, and the sections drawn in both themes.

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton2.h"
#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/decor/Line.h"
#include "gui/widgets/decor/Separator.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "gui/widgets/lists/UndoWidget.h"
#include "product/panels/displays/OutputPan.h"
#include "product/panels/displays/OutputScope.h"
#include "product/panels/patcher/Patcher.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/ValuePrinting.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace
{
using kq::Path;
using kq::Rect;
using kq::Value;
using kq::Vec2;
using kq::Widget;

// Rectangles are x, y, width and height in the view's units. At the 800 by 560 pixel size used by
// the drawing test, one unit is 80 pixels, so the 10-unit width fills the image and the filter and
// output bottoms at y 7 reach its lower edge.
const Rect kHeader(0.f, 0.f, 10.f, 0.5f);
const Rect kPatcherStrip(0.f, 3.f, 10.f, 1.5f);
// The filter and output sit side by side from y 4.5, the filter over x 7 to 8.5 and the output
// over x 8.5 to 10, so the filter's right edge is the output's left edge.
const Rect kFilter(7.f, 4.5f, 1.5f, 2.5f);
const Rect kOutput(8.5f, 4.5f, 1.5f, 2.5f);

// True when w's dynamic type is T or derives from T, and false for a null w. As a plain function
// it fits Expected::isClass, so each table row carries its own class check.
template <class T> bool isA(const Widget* w)
{
    return dynamic_cast<const T*>(w) != nullptr;
}

// Builds the four-float array that bounds and popup_size hold, in x, y, width, height order;
// sameValue compares such arrays element by element.
Value rect(float x, float y, float w, float h)
{
    return Value({x, y, w, h});
}

// A property the widget must hold; an undefined value means it must not.
struct Prop
{
    const char* key;
    Value value;
};

// One golden row. name is the widget's path text in its tree, and className is used only in the
// failure message; isClass does the actual check.
struct Expected
{
    const char* name;
    const char* className;
    bool (*isClass)(const Widget*);
    std::vector<Prop> props;
    // The widget holds exactly these properties (for widgets a builder makes
    // directly from a property list).
    bool exact{false};
    std::vector<Vec2> points{}; // for lines
};

::testing::AssertionResult sameValue(const Value& got, const Value& want)
{
    // The types must match before any value is compared, so an int 8 never matches a float 8.f.
    // This is why the tables write Value(8.f) or Value(2) with care.
    if (got.getType() != want.getType())
        return ::testing::AssertionFailure()
               << ::testing::PrintToString(got) << " is not of the type of "
               << ::testing::PrintToString(want);
    bool same = true;
    // Floats and float arrays compare within 1e-5, because the builders reach bounds by
    // arithmetic, such as 4.5 + 0.1169134 + 0.0575. Other types use Value's own equality.
    if (want.getType() == Value::kFloat)
        same = std::fabs(got.getFloatValue() - want.getFloatValue()) <= 1e-5f;
    else if (want.getType() == Value::kFloatArray)
    {
        // The size is compared first, and the loop stops at the first mismatch because same is
        // part of its condition.
        same = got.getFloatArraySize() == want.getFloatArraySize();
        for (size_t i = 0; same && i < want.getFloatArraySize(); ++i)
            same = std::fabs(got.getFloatArrayPtr()[i] - want.getFloatArrayPtr()[i]) <= 1e-5f;
    }
    else
        same = got == want;
    if (same) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ::testing::PrintToString(got) << " instead of " << ::testing::PrintToString(want);
}

// Walks every node of the property tree and keeps only the nodes whose value tests true, keyed by
// path text. The exact check therefore sees the properties a widget holds and not the empty inner
// nodes.
std::map<std::string, Value> flatten(const kq::PropertyTree& tree)
{
    std::map<std::string, Value> out;
    for (auto it = tree.begin(); it != tree.end(); ++it)
        if (*it) out[kq::pathText(it.getCurrentPath()).toString()] = *it;
    return out;
}

std::map<std::string, Widget*> widgetsByName(const kq::WidgetTree& tree)
{
    std::map<std::string, Widget*> out;
    tree.forEachWidget([&](Widget& w, const Path& p) { out[kq::pathText(p).toString()] = &w; });
    return out;
}

// Every widget of the tree is in the table, and is as the table says.
void expectTree(const kq::WidgetTree& tree, const std::vector<Expected>& table,
                const char* treeName)
{
    // Each widget is looked up by its path text, so the order of rows in a table does not matter.
    const std::map<std::string, Widget*> found = widgetsByName(tree);
    std::map<std::string, bool> listed;
    for (const Expected& e : table)
    {
        // Every failure below is tagged with the tree and the widget name.
        SCOPED_TRACE(std::string(treeName) + " " + e.name);
        listed[e.name] = true;
        auto it = found.find(e.name);
        // ASSERT_NE returns from expectTree, so a missing widget also skips the later rows and the
        // check for unexpected widgets.
        ASSERT_NE(it, found.end()) << "missing";
        const Widget* w = it->second;
        EXPECT_TRUE(e.isClass(w)) << "not a " << e.className;
        for (const Prop& p : e.props)
        {
            const Value& got = w->valueAt(p.key);
            // An undefined expected value asserts that the property is absent. For example,
            // filter-q's precision row demands that the builder leaves precision unset.
            if (!p.value)
                EXPECT_FALSE(got) << p.key << " is set: " << ::testing::PrintToString(got);
            else
                EXPECT_TRUE(sameValue(got, p.value)) << p.key;
        }
        // Exact rows need both directions: no property outside the table, and equal counts. The
        // count check also fails when a table lists one key twice.
        if (e.exact)
        {
            std::map<std::string, bool> keys;
            for (const Prop& p : e.props)
                keys[p.key] = true;
            for (const auto& [key, value] : flatten(*w))
                EXPECT_TRUE(keys.count(key)) << "unexpected property " << key;
            EXPECT_EQ(flatten(*w).size(), e.props.size());
        }
        // A row with points must be a Line with the same point count, and each point must lie
        // within 1e-5 on both axes.
        if (!e.points.empty())
        {
            const auto* line = dynamic_cast<const Line*>(w);
            ASSERT_NE(line, nullptr);
            ASSERT_EQ(line->pointCount, static_cast<int>(e.points.size()));
            for (size_t i = 0; i < e.points.size(); ++i)
            {
                EXPECT_NEAR(line->points[i].x(), e.points[i].x(), 1e-5f) << "point " << i;
                EXPECT_NEAR(line->points[i].y(), e.points[i].y(), 1e-5f) << "point " << i;
            }
        }
    }
    // The reverse check: every widget the builder made must have a row, so an extra widget fails
    // even when all listed widgets are correct.
    for (const auto& [name, w] : found)
        EXPECT_TRUE(listed.count(name)) << treeName << ": unexpected widget " << name;
}

// ---- golden tables ----

Expected label(const char* name, const char* text, float x, float y, float textSize = 0.125f)
{
    // A label half a unit wide and 0.125 tall, whose top-left corner is at (x, y), centred, with
    // text size 0.125 by default. It is not exact, so the label may hold other properties.
    return {name,
            "TextLabel",
            isA<TextLabel>,
            {{"text", Value(text)},
             {"bounds", rect(x, y, 0.5f, 0.125f)},
             {"text_size", Value(textSize)},
             {"h_align", Value("center")},
             {"text_color", Value("ink")}}};
}

// The default stroke of 1/96 is half the 1/48 used by separators. The arrowhead is stored as the
// int 1 or 0.
Expected arrow(const char* name, std::vector<Vec2> points, bool head, float stroke = 1.f / 96.f)
{
    return {name,
            "Line",
            isA<Line>,
            {{"stroke_width", Value(stroke)},
             {"arrowhead_end", Value(head ? 1 : 0)},
             {"arrowhead_size", Value(0.075f)},
             {"arrowhead_width", Value(0.05f)}},
            false,
            std::move(points)};
}

// The colour names come from the module, so "filter" gives "filter_color" and
// "filter_indicator_color". The extra props in more are appended after the four common ones, and
// the row is not exact.
Expected moduleDial(const char* name, const char* param, Value bounds, const char* module,
                    std::vector<Prop> more)
{
    const std::string c = std::string(module) + "_color";
    const std::string i = std::string(module) + "_indicator_color";
    std::vector<Prop> props{{"param", Value(param)},
                            {"bounds", std::move(bounds)},
                            {"color", Value(c.c_str())},
                            {"indicator", Value(i.c_str())}};
    props.insert(props.end(), more.begin(), more.end());
    return {name, "Dial", isA<kq::Dial>, std::move(props)};
}

// An amount dial centred on (cx, cy) that is output jack n of the patcher.
Expected jack(const char* name, const char* param, float cx, float cy, const char* module, int n)
{
    // Jack n is named by number: n 39 gives patcher_out "patcher39". The bounds are centred
    // because 0.135 is half of 0.27. For example, centre (7.375, 4.5) gives (7.24, 4.365, 0.27,
    // 0.27).
    const std::string jackName = "patcher" + std::to_string(n);
    return moduleDial(name, param, rect(cx - 0.135f, cy - 0.135f, 0.27f, 0.27f), module,
                      {{"patcher_out", Value(jackName.c_str())},
                       {"bipolar", Value(1)},
                       {"size", Value(0.12f)},
                       {"z", Value(-1)}});
}

std::vector<Expected> filterMainTree()
{
    // All nine rows use module "filter" for their colour names: four dials, then five jacks
    // centred on the section's top edge at y 4.5.
    const char* f = "filter";
    return {
        moduleDial("filter-mode", "filter/mix", rect(7.0625f, 4.788f, 0.625f, 0.674f), f,
                   {{"signal_name", Value("filter/mix/meter")},
                    {"size", Value(0.185f)},
                    {"draw_number", Value(0)},
                    {"ticks", Value(3)},
                    {"center_adjust", Value({0.f, 0.04f})}}),
        moduleDial("filter-cutoff", "filter/cutoff", rect(7.3125f, 5.67925f, 0.875f, 0.924f), f,
                   {{"signal_name", Value("filter/cutoff/meter")},
                    {"precision", Value(0)},
                    {"size", Value(0.475f)},
                    {"ticks", Value(0)},
                    {"draw_number", Value(1)}}),
        moduleDial("filter-q", "filter/q", rect(7.8125f, 4.788f, 0.625f, 0.674f), f,
                   {{"signal_name", Value("filter/q/meter")},
                    {"size", Value(0.33f)},
                    {"ticks", Value(0)},
                    {"precision", Value()}}),
        moduleDial("filter-out", "filter/out", rect(8.365f, 5.8025f, 0.27f, 0.27f), f,
                   {{"signal_name", Value("filter/out/meter")},
                    {"bipolar", Value()},
                    {"patcher_out", Value()},
                    {"size", Value(0.12f)}}),
        // Numbered by the patcher's destination table: 39, 40, 48, 41, then 47.
        jack("filter-mix_p", "filter/mix_p", 7.375f, 4.5f, f, 39),
        jack("filter-cutoff_p", "filter/cutoff_p", 7.625f, 4.5f, f, 40),
        jack("filter-cutoff2_p", "filter/cutoff2_p", 7.875f, 4.5f, f, 48),
        jack("filter-q_p", "filter/q_p", 8.125f, 4.5f, f, 41),
        jack("filter-out_p", "filter/out_p", 8.5f, 4.5f, f, 47),
    };
}

// This table holds nine of the view's automatic names, A to J, which is right for a fresh view
// where the filter builds first.
std::vector<Expected> filterBackgroundTree()
{
    // The cutoff jacks' rims 30 degrees off straight down: r sin 30 = 0.0675,
    // r cos 30 = 0.1169134 for the jack radius r = 0.135; the V's point lies
    // half the legs' horizontal span below, so that both fall at 45 degrees.
    const float rimY = 4.5f + 0.1169134f;
    // The V's point is at x 7.75, midway between the legs. It lies 0.0575 below the rims, which is
    // half the 0.115 span.
    const Vec2 m(7.75f, rimY + 0.0575f);
    return {
        label("A", "mode", 7.125f, 4.7475f),
        label("B", "LP", 6.92f, 5.2675f, 0.09f),
        label("C", "HP", 7.04f, 4.8875f, 0.09f),
        label("D", "BP", 7.39f, 5.1075f, 0.09f),
        label("E", "cutoff", 7.5f, 5.63875f),
        label("F", "Q", 7.875f, 4.7475f),
        arrow("G", {Vec2(7.6925f, rimY), m, Vec2(7.8075f, rimY)}, false),
        arrow("H", {m, Vec2(7.75f, 5.6075f)}, true),
        // The output jack's arrow is as thick as a separator.
        arrow("I", {Vec2(8.5f, 4.635f), Vec2(8.5f, 5.8025f)}, true, 1.f / 48.f),
        // From the output dial's centre to the section's bottom right corner.
        {"J",
         "Separator",
         isA<Separator>,
         {{"bounds", rect(8.375f, 5.9375f, 0.25f, 1.0625f)}, {"stroke_width", Value(1.f / 48.f)}}},
    };
}

// The output's thirteen main widgets: five dials, the settings button, the pan and scope displays,
// and five jacks along y 4.5.
std::vector<Expected> outputMainTree()
{
    const char* o = "output";
    return {
        moduleDial("output-size", "out/reverb_size", rect(8.77f, 4.788f, 0.46f, 0.484f), o,
                   {{"precision", Value(1)}, {"size", Value(0.185f)}, {"ticks", Value(0)}}),
        moduleDial("output-y", "out/pan_y", rect(9.27f, 4.788f, 0.46f, 0.484f), o,
                   {{"precision", Value(1)}}),
        // The one output dial that keeps the dial's own precision.
        moduleDial("output-rev", "out/reverb", rect(8.52f, 5.243f, 0.46f, 0.484f), o,
                   {{"precision", Value()}}),
        moduleDial("output-x", "out/pan_x", rect(9.02f, 5.243f, 0.46f, 0.484f), o,
                   {{"precision", Value(1)}}),
        moduleDial("output-level", "out/gain", rect(9.52f, 5.243f, 0.46f, 0.484f), o,
                   {{"precision", Value(0)}}),
        {"output-more",
         "SVGButton",
         isA<SVGButton>,
         {{"tint", Value("module_menu_color")},
          {"tint_replaces_opacity", Value(1)},
          {"bounds", rect(8.4375f, 6.6175f, 0.375f, 0.375f)},
          {"image", Value("ellipsis_small")},
          {"popup", Value("output_popup")},
          {"float_side", Value("center")}},
         true},
        {"out-pan",
         "OutputPan",
         isA<OutputPan>,
         {{"bounds", rect(8.75f, 5.75f, 1.f, 0.45f)},
          {"color", Value("mark")},
          {"signal_name", Value("out/pan_x/meter")},
          {"signal_name_2", Value("out/pan_y/meter")},
          {"signal_name_3", Value("out/reverb/meter")},
          {"signal_name_4", Value("out/reverb_size/meter")},
          {"signal_name_5", Value("out/pan_x/scope")},
          {"signal_name_6", Value("out/pan_y/scope")},
          {"signal_name_7", Value("out/reverb/scope")},
          {"signal_name_8", Value("out/reverb_size/scope")},
          // A float, not an int.
          {"scope_voices", Value(8.f)},
          {"scope_voices_param", Value("input/voices")}},
         true},
        {"out-scope",
         "OutputScope",
         isA<OutputScope>,
         {{"bounds", rect(8.75f, 6.25f, 1.f, 0.375f)},
          {"color", Value("mark")},
          {"signal_name", Value("out_scope")}},
         true},
        jack("out-reverb_p", "out/reverb_p", 8.75f, 4.5f, o, 42),
        jack("out-reverb_size_p", "out/reverb_size_p", 9.f, 4.5f, o, 43),
        jack("out-pan_x_p", "out/pan_x_p", 9.25f, 4.5f, o, 44),
        jack("out-pan_y_p", "out/pan_y_p", 9.5f, 4.5f, o, 45),
        jack("out-gain_p", "out/gain_p", 9.75f, 4.5f, o, 46),
    };
}

// A narrow 0.1875 label set beside the scope. FL at x 8.53125 ends at 8.71875, just left of the
// scope's edge at 8.75, and FR starts at 9.78125, past the right edge at 9.75. It is exact, unlike
// label.
Expected sideLabel(const char* name, const char* text, float x, float y, const char* align)
{
    return {name,
            "TextLabel",
            isA<TextLabel>,
            {{"text", Value(text)},
             {"bounds", rect(x, y, 0.1875f, 0.125f)},
             {"text_size", Value(0.09f)},
             {"h_align", Value(align)},
             {"v_align", Value("middle")},
             {"font", Value("vavodivudavururavo")},
             {"text_spacing", Value(0.f)},
             {"text_color", Value("ink")}},
            true};
}

// The y values put the side labels' centres at 6.34375 and 6.53125, which are one quarter and
// three quarters down the scope's span from 6.25 to 6.625.
std::vector<Expected> outputBackgroundTree()
{
    // The arrows start at 4.635, the bottom rim of jacks centred on y 4.5 (4.5 + 0.135). They end
    // at 5.17125, above the labels that begin at 5.2025.
    return {
        label("A", "size", 8.75f, 4.7475f),
        label("B", "y", 9.25f, 4.7475f),
        label("C", "rev", 8.5f, 5.2025f),
        label("D", "x", 9.f, 5.2025f),
        label("E", "level", 9.5f, 5.2025f),
        // The scope's four traces: front left and right, then rear.
        sideLabel("F", "FL", 8.53125f, 6.28125f, "right"),
        sideLabel("G", "FR", 9.78125f, 6.28125f, "left"),
        sideLabel("H", "RL", 8.53125f, 6.46875f, "right"),
        sideLabel("I", "RR", 9.78125f, 6.46875f, "left"),
        // From the reverb, pan x and gain jacks down to their labels.
        arrow("J", {Vec2(8.75f, 4.635f), Vec2(8.75f, 5.17125f)}, true),
        arrow("K", {Vec2(9.25f, 4.635f), Vec2(9.25f, 5.17125f)}, true),
        arrow("L", {Vec2(9.75f, 4.635f), Vec2(9.75f, 5.17125f)}, true),
    };
}

// All five header rows are exact, and their bounds are absolute. The test that passes other
// rectangles expects these same values.
std::vector<Expected> headerMainTree()
{
    return {
        {"masthead",
         "TextButton2",
         isA<TextButton2>,
         {{"bounds", rect(0.1f, 0.05f, 1.f, 0.5f)},
          {"text", Value("Rovov")},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.3f)},
          {"h_align", Value("left")},
          {"v_align", Value("top")},
          {"text_color", Value("ink")},
          {"text2", Value("by Revozur Labs")},
          {"font2", Value("vavodivudavururavo")},
          {"text_size2", Value(0.1f)},
          {"h_align2", Value("left")},
          {"v_align2", Value("bottom")},
          {"text_offset2", Value({0.f, -0.125f})},
          {"text_color2", Value("ink")},
          {"popup", Value("message_popup")},
          {"editor_message", Value("do/display_version")},
          {"float_side", Value("center")}},
         true},
        {"undo",
         "UndoWidget",
         isA<UndoWidget>,
         {{"bounds", rect(2.25f, 0.09375f, 0.5f, 0.3125f)}, {"stroke_width", Value(0.025f)}},
         true},
        {"preset",
         "ItemChooser",
         isA<ItemChooser>,
         {{"bounds", rect(3.f, 0.0625f, 4.f, 0.375f)},
          {"param", Value("current_patch")},
          {"collection", Value("presets")},
          {"font", Value("rarozovivez")},
          {"feature_scale", Value(2.f)},
          {"text_size", Value(0.24f)},
          {"popup", Value("preset_tree_popup")},
          {"popup_size", rect(0.f, 0.f, 5.f, 4.f)},
          {"float_side", Value("center")},
          {"short_names_only", Value(1)}},
         true},
        {"file",
         "SVGButton",
         isA<SVGButton>,
         {{"tint", Value("header_icon_color")},
          {"bounds", rect(7.125f, 0.f, 0.375f, 0.5f)},
          {"image", Value("file")},
          {"popup", Value("files_popup")},
          {"float_side", Value("center")}},
         true},
        {"header-more",
         "SVGButton",
         isA<SVGButton>,
         {{"tint", Value("header_icon_color")},
          {"bounds", rect(7.5f, 0.f, 0.25f, 0.5f)},
          {"image", Value("ellipsis")},
          {"popup", Value("header_popup")},
          {"float_side", Value("center")}},
         true},
    };
}

TEST(FilterSection, BuildsItsDialsJacksLabelsAndArrows)
{
    // Each test builds on a fresh view, so the automatic names in the tables start from A.
    RodezEruviView view(nullptr);
    view.makeFilterSection(kFilter);
    expectTree(view.widgets, filterMainTree(), "main");
    expectTree(view.rootView->backgroundWidgets, filterBackgroundTree(), "background");
}

TEST(OutputSection, BuildsItsDialsDisplaysLabelsJacksAndArrows)
{
    RodezEruviView view(nullptr);
    view.makeOutputSection(kOutput);
    expectTree(view.widgets, outputMainTree(), "main");
    expectTree(view.rootView->backgroundWidgets, outputBackgroundTree(), "background");
}

TEST(HeaderSection, BuildsItsButtonsChooserAndUndoStripInTheMainTree)
{
    RodezEruviView view(nullptr);
    view.makeHeader(kHeader);
    expectTree(view.widgets, headerMainTree(), "main");
    // An empty table means that any background widget the header adds fails as unexpected.
    expectTree(view.rootView->backgroundWidgets, {}, "background");
}

TEST(HeaderSection, IgnoresTheRectangleItIsGiven)
{
    // The rectangles include an empty one and one of negative height. Each still yields the fixed
    // header, and the trace prints the rectangle's corner.
    for (const Rect& r : {Rect(3.f, 2.f, 4.f, 1.f), Rect(), Rect(-5.f, 9.f, 0.f, -1.f)})
    {
        SCOPED_TRACE(::testing::PrintToString(r.x()) + "," + ::testing::PrintToString(r.y()));
        RodezEruviView view(nullptr);
        view.makeHeader(r);
        expectTree(view.widgets, headerMainTree(), "main");
    }
}

TEST(PatcherStrip, OnePatcherOverTheWholeStripWithoutJacksOrCords)
{
    RodezEruviView view(nullptr);
    view.makePatcherStrip(kPatcherStrip);
    // The patcher row is exact. Its color is an RGBA float array, and z is an int, so a float 2
    // would fail sameValue.
    expectTree(view.widgets,
               {{"patcher",
                 "Patcher",
                 isA<Patcher>,
                 {{"bounds", rect(0.f, 3.f, 10.f, 1.5f)},
                  {"param", Value("patcher_matrix")},
                  {"color", Value({0.088f, 0.176f, 0.332f, 1.f})},
                  // An int: behind the other widgets, offered pointer events last.
                  {"z", Value(2)}},
                 true}},
               "main");
    expectTree(view.rootView->backgroundWidgets, {}, "background");
    // The patcher is built alone, so its cord and jack lists must all be empty.
    const auto* patcher = dynamic_cast<const Patcher*>(view.widgets.widgetAt(Path("patcher")));
    ASSERT_NE(patcher, nullptr);
    EXPECT_TRUE(patcher->cords.empty());
    EXPECT_TRUE(patcher->inputJacks.empty());
    EXPECT_TRUE(patcher->outputJacks.empty());
}

// The builders in makeWidgets' order share the view's name counter: the
// output section's automatic names follow the filter's.
TEST(FilterAndOutputSections, AutomaticNamesContinueAcrossBuilders)
{
    RodezEruviView view(nullptr);
    view.makeHeader(kHeader);
    view.makePatcherStrip(kPatcherStrip);
    view.makeFilterSection(kFilter);
    view.makeOutputSection(kOutput);
    const auto background = widgetsByName(view.rootView->backgroundWidgets);
    // 22 is the filter's ten background widgets plus the output's twelve; the header and patcher
    // strip add none.
    ASSERT_EQ(background.size(), 22u);
    // J, the tenth name, is still the filter's separator. K, the eleventh, is the output's first
    // label, and V, the 22nd, is the output's last arrow.
    EXPECT_EQ(background.at("J")->valueAt("stroke_width"), Value(1.f / 48.f))
        << "the filter's separator";
    EXPECT_EQ(background.at("K")->valueAt("text"), Value("size")) << "the output's first label";
    EXPECT_TRUE(isA<Line>(background.at("V")));
    // The count is 5 header widgets, 1 patcher, 9 filter widgets and 13 output widgets.
    EXPECT_EQ(widgetsByName(view.widgets).size(), 5u + 1u + 9u + 13u);
}

// ---- drawing ----

class SectionsDrawing : public kq::test::PixelDrawingTest
{
};

TEST_F(SectionsDrawing, HeaderFilterAndOutputDrawInBothThemes)
{
    // Each theme gets its own view, so the light and dark images are built the same way.
    for (int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        RodezEruviView view(nullptr);
        // Resources are created on the test's NanoVG context before the theme is applied and
        // before any section is built.
        view.createResources(vg());
        view.applyTheme(Value(theme));
        view.makeHeader(kHeader);
        view.makeFilterSection(kFilter);
        view.makeOutputSection(kOutput);
        // Every main-tree widget is made visible, so each box checked below can have something
        // drawn in it.
        view.widgets.forEachWidget([](Widget& w) { w.setIntProperty(Path("visible"), 1); });
        // 800 by 560 pixels at scale 1 is 80 pixels per unit for the 10 by 7 layout, which matches
        // the factor 80 in varied.
        view.viewResized(vg(), Vec2(800.f, 560.f), 1.f);
        view.rootView->setDirty(true);
        const kq::test::PixelImage image =
            render(theme ? "dark" : "light", 800, 560, nvgRGBf(1, 0, 1),
                   [&](NVGcontext* nvg)
                   {
                       // Save and restore keep any NanoVG state the view changes inside the
                       // callback.
                       nvgSave(nvg);
                       view.draw(nvg);
                       nvgRestore(nvg);
                   });
        ASSERT_FALSE(image.empty());
        kq::test::writeTestImage(image, theme ? "dark" : "light");

        // Something is drawn in each widget's box: more than one colour there.
        auto varied = [&](const char* what, float x, float y, float w, float h)
        {
            // The unit box is scaled by 80 to pixels. The reference colour is the pixel one in
            // from the box's top-left corner, and more than 20 pixels must differ from it by a
            // channel distance above 40. For example, the file button covers x 570 to 600 and y 0
            // to 40, which is 1200 pixels.
            const int x0 = int(x * 80.f), y0 = int(y * 80.f);
            const kq::test::RGBA first = image.at(x0 + 1, y0 + 1);
            int differing = 0;
            for (int py = y0; py < int((y + h) * 80.f); ++py)
                for (int px = x0; px < int((x + w) * 80.f); ++px)
                    if (kq::test::channelDistance(image.at(px, py), first) > 40) ++differing;
            EXPECT_GT(differing, 20) << what;
        };
        // The height of 0.45 ends the masthead box at y 0.5, which is pixel 40 at the header's
        // bottom. Its full height of 0.5 would run to pixel 44.
        varied("masthead", 0.1f, 0.05f, 1.f, 0.45f);
        varied("preset chooser", 3.f, 0.0625f, 4.f, 0.375f);
        varied("file button", 7.125f, 0.f, 0.375f, 0.5f);
        varied("cutoff dial", 7.3125f, 5.67925f, 0.875f, 0.924f);
        varied("pan stage", 8.75f, 5.75f, 1.f, 0.45f);
        varied("output settings button", 8.4375f, 6.6175f, 0.375f, 0.375f);
    }
}

} // namespace
