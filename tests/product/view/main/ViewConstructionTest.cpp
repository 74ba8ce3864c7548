// The main view's construction: separators and section titles, the nine
// popups and the resize grip, the popup navigation order, and the walks that
// register the patcher jacks, give parameter widgets their popup defaults
// and wire the meter scopes.

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/popups/files/PopupFiles.h"
#include "gui/popups/message/PopupMessage.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/popups/trees/PopupTreePicker.h"
#include "gui/widgets/buttons/Resizer.h"
#include "gui/widgets/decor/Separator.h"
#include "gui/widgets/labels/TextLabel.h"
#include "product/panels/patcher/Patcher.h"
#include "product/panels/patcher/PatcherInput.h"
#include "product/panels/patcher/TrigInput.h"
#include "product/panels/settings/RovovPopupHeader.h"
#include "product/panels/settings/RovovPopupInput.h"
#include "product/panels/settings/RovovPopupOutput.h"
#include "product/panels/settings/RovovPopupSeq.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/ValuePrinting.h"

namespace
{
using kq::Path;
using kq::Rect;
using kq::Text;
using kq::Value;
using kq::Widget;

// Asserts that the property is a float array of the expected length, then compares each element
// within 1e-5. The ASSERTs stop at the first type or size mismatch, so the element loop never
// reads past a short array.
void expectFloats(const Value& v, std::vector<float> expected, const std::string& what)
{
    ASSERT_EQ(v.getType(), Value::kFloatArray) << what;
    ASSERT_EQ(v.getFloatArraySize(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(v.getFloatArrayPtr()[i], expected[i], 1e-5f) << what << " [" << i << "]";
}

// Returns the property's text, or a fixed marker for any other type. A comparison against an
// expected title then fails readably instead of reading text out of a non-text value.
std::string text(const Value& v)
{
    return v.getType() == Value::kText ? v.getTextValue().toString() : std::string("<not text>");
}

TEST(ViewConstruction, SeparatorsRunAlongTheSectionEdges)
{
    // A null engine is enough here, because these checks read only properties that makeWidgets
    // sets on the widgets.
    RodezEruviView view(nullptr);
    view.makeWidgets();
    // Separators and titles are looked up among the root view's background widgets, not in
    // view.widgets.
    const kq::WidgetTree& background = view.rootView->backgroundWidgets;
    // The first ten automatic names: the ten separators, boxes grown 0.125
    // across their lines.
    const struct
    {
        const char* name;
        std::vector<float> bounds;
    } cases[] = {
        {"A", {0.f, 0.375f, 10.f, 0.25f}},  {"B", {0.875f, 0.5f, 0.25f, 2.5f}},
        {"C", {3.875f, 0.5f, 0.25f, 2.5f}}, {"D", {4.875f, 0.5f, 0.25f, 2.5f}},
        {"E", {7.375f, 0.5f, 0.25f, 2.5f}}, {"F", {0.f, 2.875f, 10.f, 0.25f}},
        {"G", {0.f, 4.375f, 10.f, 0.25f}},  {"H", {2.875f, 4.5f, 0.25f, 2.5f}},
        {"I", {3.875f, 4.5f, 0.25f, 2.5f}}, {"J", {6.875f, 4.5f, 0.25f, 2.5f}},
    };
    // Each expected box is the line grown 0.125 on both sides, so it is a strip 0.25 thick. For
    // example, "A" spans y 0.375 to 0.625 around a horizontal line at 0.5, and "B" spans x 0.875
    // to 1.125 around a vertical line at 1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The ASSERT on the dynamic_cast rejects both a missing widget (null) and a widget of
        // another class, before any property is read.
        Widget* w = background.widgetAt(Path(c.name));
        ASSERT_NE(dynamic_cast<Separator*>(w), nullptr);
        expectFloats(w->valueAt("bounds"), c.bounds, "bounds");
        // Every separator draws with the same stroke of 1/48 of a unit.
        EXPECT_FLOAT_EQ(w->valueAt("stroke_width").getFloatValue(), 1.f / 48.f);
    }
}

TEST(ViewConstruction, TitlesStandAtTheTopOfTheUpperRowAndTheBottomOfTheLowerRow)
{
    RodezEruviView view(nullptr);
    view.makeWidgets();
    const kq::WidgetTree& background = view.rootView->backgroundWidgets;
    // The upper titles share y 0.57 and the lower ones y 6.68. Their x and width follow the
    // section columns across the ten-unit width, for example SEQUENCER from 1 to 4 and ENVELOPE 2
    // from 7.5 to 10.
    const struct
    {
        const char* title;
        std::vector<float> bounds;
    } cases[] = {
        {"INPUT", {0.f, 0.57f, 1.f, 0.25f}},
        {"SEQUENCER", {1.f, 0.57f, 3.f, 0.25f}},
        {"LFO", {4.f, 0.57f, 1.f, 0.25f}},
        {"ENVELOPE 1", {5.f, 0.57f, 2.5f, 0.25f}},
        {"ENVELOPE 2", {7.5f, 0.57f, 2.5f, 0.25f}},
        {"COMPLEX OSCILLATOR", {0.f, 6.68f, 3.f, 0.25f}},
        {"GATE", {3.f, 6.68f, 1.f, 0.25f}},
        {"WAVEGUIDE / DELAY", {4.f, 6.68f, 3.f, 0.25f}},
        {"FILTER", {7.f, 6.68f, 1.5f, 0.25f}},
        {"OUTPUT", {8.5f, 6.68f, 1.5f, 0.25f}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Titles are named after their own text, so the lookup path is built from the title
        // through pathFromText rather than from a fixed name.
        Widget* w = background.widgetAt(kq::pathFromText(Text(c.title)));
        ASSERT_NE(dynamic_cast<TextLabel*>(w), nullptr);
        EXPECT_EQ(text(w->valueAt("text")), c.title);
        expectFloats(w->valueAt("bounds"), c.bounds, "bounds");
    }
}

TEST(ViewConstruction, BuildsTheNinePopupsClosedOrHiddenAboveTheModules)
{
    RodezEruviView view(nullptr);
    view.makeWidgets();
    struct Case
    {
        const char* name;
        // A plain function pointer: the capture-less lambdas in the table convert to it, so each
        // row can carry its own class check.
        bool (*isRightClass)(Widget*);
        // Properties a popup starts with, beside "bounds" (0, 0, 0, 0) and "z" -2.
        std::vector<kq::NamedValue> properties;
    };
    // The three PopupTreePicker rows differ only in param and collection, and only the preset
    // picker also has send_text_params set.
    const Case cases[] = {
        {"param_popup",
         [](Widget* w) { return dynamic_cast<kq::PopupParamUtils*>(w) != nullptr; },
         {{"state", "closed"}}},
        {"preset_tree_popup",
         [](Widget* w) { return dynamic_cast<kq::PopupTreePicker*>(w) != nullptr; },
         {{"state", "closed"},
          {"param", "current_patch"},
          {"collection", "presets"},
          {"send_text_params", 1}}},
        {"scales_tree_popup",
         [](Widget* w) { return dynamic_cast<kq::PopupTreePicker*>(w) != nullptr; },
         {{"state", "closed"}, {"param", "scale_file"}, {"collection", "scales"}}},
        {"files_popup",
         [](Widget* w) { return dynamic_cast<kq::PopupFiles*>(w) != nullptr; },
         {{"state", "closed"}, {"param", "current_patch"}}},
        {"message_popup",
         [](Widget* w) { return dynamic_cast<PopupMessage*>(w) != nullptr; },
         {{"visible", 0}}},
        {"header_popup",
         [](Widget* w) { return dynamic_cast<kq::RovovPopupHeader*>(w) != nullptr; },
         {{"visible", 0}, {"content_size", Value({0.f, 0.f, 2.25f, 2.875f})}}},
        // The view asks for 3 x 2; the popup keeps its own size.
        {"input_popup",
         [](Widget* w) { return dynamic_cast<kq::RovovPopupInput*>(w) != nullptr; },
         {{"visible", 0}, {"content_size", Value({0.f, 0.f, 2.25f, 2.25f})}}},
        {"seq_popup",
         [](Widget* w) { return dynamic_cast<kq::RovovPopupSeq*>(w) != nullptr; },
         {{"visible", 0}, {"content_size", Value({0.f, 0.f, 2.25f, 2.25f})}}},
        {"output_popup",
         [](Widget* w) { return dynamic_cast<kq::RovovPopupOutput*>(w) != nullptr; },
         {{"visible", 0}, {"content_size", Value({0.f, 0.f, 2.f, 2.f})}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Popups are looked up in view.widgets, unlike the separators and titles, which are
        // background widgets.
        Widget* w = view.widgets.widgetAt(Path(c.name));
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(c.isRightClass(w));
        EXPECT_EQ(w->valueAt("z"), Value(-2));
        expectFloats(w->valueAt("bounds"), {0.f, 0.f, 0.f, 0.f}, "bounds");
        // Only the properties listed in each row are checked, so a popup may carry others without
        // failing the test.
        for (const kq::NamedValue& p : c.properties)
            EXPECT_EQ(w->valueAt(p.name), p.value) << kq::pathText(p.name).getText();
    }
}

TEST(ViewConstruction, ResizeGripKeepsTheRatioInTheBottomRightCorner)
{
    RodezEruviView view(nullptr);
    view.makeWidgets();
    Widget* w = view.widgets.widgetAt(Path("resizer"));
    ASSERT_NE(dynamic_cast<Resizer*>(w), nullptr);
    // The bounds start at 9.7 and 6.7 and are 0.3 wide and high, so they end exactly at the 10 x 7
    // corner.
    expectFloats(w->valueAt("bounds"), {9.7f, 6.7f, 0.3f, 0.3f}, "bounds");
    // 10 / 7 = 1.4285715, the width-to-height ratio of the 10 x 7 unit view that the popup
    // controller also records.
    EXPECT_EQ(w->valueAt("fix_ratio"), Value(1.4285715f));
    EXPECT_EQ(w->valueAt("z"), Value(-3));
    EXPECT_EQ(w->valueAt("fixed_size"), Value(1));
    // fixed_bounds of -16 to 16 with anchor (1, 1) goes with the resize check below, which expects
    // a square 16 pixels wide at the bottom-right corner.
    expectFloats(w->valueAt("fixed_bounds"), {-16.f, -16.f, 16.f, 16.f}, "fixed_bounds");
    expectFloats(w->valueAt("anchor"), {1.f, 1.f}, "anchor");

    // Placed 16 pixels from the corner at any size.
    view.viewResized(nullptr, kq::Vec2(1600.f, 1120.f), 1.f);
    // At 1600 x 1120 pixels the 10 x 7 view has 160 pixels per unit. The 16-pixel grip is
    // therefore 16 / 160 = 0.1 units wide, and its right and bottom edges land on 10 and 7.
    const Rect b = Widget::getBoundsProperty(*w);
    EXPECT_NEAR(b.right(), 10.f, 1e-4f);
    EXPECT_NEAR(b.bottom(), 7.f, 1e-4f);
    EXPECT_NEAR(b.width(), 16.f / 160.f, 1e-4f);
}

TEST(ViewConstruction, NavigationOrderListsTheEightyEightParametersOfTheSections)
{
    RodezEruviView view(nullptr);
    // A stale entry set before makeWidgets must be gone afterwards, which shows the order is
    // replaced rather than appended to; with appending, the size check would see 89 entries.
    view.popupController.navigationOrder = {Path("stale")};
    view.makeWidgets();
    const std::vector<Path>& order = view.popupController.navigationOrder;
    ASSERT_EQ(order.size(), 88u);
    EXPECT_EQ(order.front(), Path("scale_file"));
    EXPECT_EQ(order.back(), Path("out/gain"));
    // Indices 14 to 29 hold the sixteen sequencer values, seq/value0 to seq/value15, in step
    // order.
    EXPECT_EQ(order[14], Path("seq/value0"));
    EXPECT_EQ(order[29], Path("seq/value15"));
    // A pairwise check of 88 · 87 / 2 = 3828 comparisons that reports both indices of any
    // duplicate.
    for (size_t i = 0; i < order.size(); ++i)
        for (size_t j = i + 1; j < order.size(); ++j)
            EXPECT_NE(order[i], order[j]) << i << " " << j;
    // makeWidgets also hands the popup controller the view size and a back pointer to the view.
    EXPECT_EQ(view.popupController.viewSize, kq::Vec2(10.f, 7.f));
    EXPECT_EQ(view.popupController.appView, &view);
}

TEST(ViewConstruction, NavigationPathsAreParametersOfTheEngine)
{
    kq::test::SandboxedEngine rig;
    // makeNavigationOrder is static, so it is checked against an engine's parameter descriptions
    // without building a view. Every listed path must have a description.
    for (const Path& p : RodezEruviView::makeNavigationOrder())
        EXPECT_NE(rig.engine.params.findDescription(p), nullptr) << kq::pathText(p).getText();
}

TEST(ViewConstruction, JackNumbersAreTheFirstDigitsAndThePatcherTheTextBeforeTheLastDigits)
{
    // The parser returns the first run of digits as the number and writes the text before the last
    // run of digits into the out path. So "p2x13" gives number 2 but patcher "p2x". Text with no
    // digits, or empty text, gives 0 and the whole text. Leading zeros read as decimal (007 gives
    // 7). A run too long for an int yields 65, a number the registration test shows stays
    // unregistered.
    const struct
    {
        const char* text;
        int number;
        const char* patcher;
    } cases[] = {
        {"patcher7", 7, "patcher"},
        {"patcher64", 64, "patcher"},
        {"patcher65", 65, "patcher"},
        {"patcher0", 0, "patcher"},
        {"patcher", 0, "patcher"},
        {"patcher007", 7, "patcher"},
        {"panel/patcher12", 12, "panel/patcher"},
        {"p2x13", 2, "p2x"},
        {"patcher99999999999999999999", 65, "patcher"},
        {"", 0, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        // The out path starts as "stale", so each row proves the parser overwrites it, even when
        // there are no digits.
        Path patcher("stale");
        EXPECT_EQ(RodezEruviView::parsePatcherJack(Text(c.text), patcher), c.number);
        EXPECT_EQ(patcher, kq::pathFromText(Text(c.patcher)));
    }
}

TEST(ViewConstruction, JacksAreRegisteredWithThePatcherByNumber)
{
    RodezEruviView view(nullptr);
    kq::View& root = *view.rootView;
    // makeWidgets is not called, so the patcher is added by hand at "patcher" to give
    // collectPopupParamLists something to register jacks into.
    Patcher* patcher = root.addWidget<Patcher>(Path("patcher"), {});
    ASSERT_NE(patcher, nullptr);
    // kit() returns the helper the sections use, and the widgets it adds land in the same root
    // view.
    ViewWidgetKit kit = view.kit();
    // Made as the sections make them: input jacks, a trigger jack and a
    // destination dial.
    Widget* in1 = kit.addPatcherInput<PatcherInput>(Text("in1"), 1, kq::Vec2(1.f, 3.5f), kq::Vec2(),
                                                    Value("env1_color"), Value());
    Widget* in64 = kit.addPatcherInput<PatcherInput>(Text("in64"), 64, kq::Vec2(2.f, 3.5f),
                                                     kq::Vec2(), Value("env1_color"), Value());
    // in1 and in64 are the two ends of the range that gets registered, 1 to 64. in65 here and in0
    // below fall outside it.
    kit.addPatcherInput<PatcherInput>(Text("in65"), 65, kq::Vec2(3.f, 3.5f), kq::Vec2(),
                                      Value("env1_color"), Value());
    kit.addPatcherInput<PatcherInput>(Text("in0"), 0, kq::Vec2(4.f, 3.5f), kq::Vec2(),
                                      Value("env1_color"), Value());
    Widget* trig =
        kit.addTrigInput<TrigInput>(Text("seq/trig_p"), kq::Vec2(1.f, 2.f), Value("mark"), 1);
    // The dial is made with number 23. Its widget name has the slash of its path text turned into
    // a dash, hence the lookup of "osc-index_p".
    kit.addDestinationDial(Text("osc/index_p"), kq::Vec2(1.f, 4.f), Value("osc_color"), Value(),
                           23);
    Widget* dial = view.widgets.widgetAt(Path("osc-index_p"));
    // A widget may carry both ends; one of another patcher goes nowhere.
    Widget* both = root.addWidget<Widget>(
        Path("both"), {{"patcher_in", "patcher5"}, {"patcher_out", "patcher40"}});
    root.addWidget<Widget>(Path("mixer"), {});
    // "both" registers as input 5 and output 40 from its two properties. "elsewhere" names mixer3,
    // whose prefix is an existing widget but not a Patcher, so its jack is dropped.
    root.addWidget<Widget>(Path("elsewhere"), {{"patcher_in", "mixer3"}});

    // Jack registration happens in this walk over the root view's widgets.
    view.collectPopupParamLists();

    // Jack numbers start at 1 and slots at 0: input 1 goes to slot [0], patcher5 to [4] and 64 to
    // [63]. The test expects 64 input slots and 40 output slots.
    ASSERT_EQ(patcher->inputJacks.size(), 64u);
    EXPECT_EQ(patcher->inputJacks[0], in1);
    EXPECT_EQ(patcher->inputJacks[4], both);
    EXPECT_EQ(patcher->inputJacks[63], in64);
    EXPECT_EQ(patcher->inputJacks[2], nullptr) << "mixer is no patcher";
    int inputs = 0;
    // Counting non-null slots catches stray registrations anywhere in the 64, not only at the
    // indices checked above.
    for (Widget* w : patcher->inputJacks)
        inputs += w ? 1 : 0;
    EXPECT_EQ(inputs, 3) << "65 and 0 are not registered";

    ASSERT_EQ(patcher->outputJacks.size(), 40u);
    // The trigger jack was made with number 1 and so takes output slot 0; the dial's 23 takes slot
    // 22.
    EXPECT_EQ(patcher->outputJacks[0], trig);
    EXPECT_EQ(patcher->outputJacks[22], dial);
    EXPECT_EQ(patcher->outputJacks[39], both);
}

// ---- with an engine ----

class ViewConstructionEngineTest : public ::testing::Test
{
protected:
    // Declared before the view, so the engine is built before the view that holds its address and
    // is destroyed after it.
    kq::test::SandboxedEngine rig;
    RodezEruviView view{&rig.engine};

    // Adds a plain Widget straight into view.widgets at the given path and returns a raw pointer.
    // The tree owns the widget after the move.
    Widget* addWidget(const char* path, std::vector<kq::NamedValue> properties)
    {
        auto w = std::make_unique<Widget>(properties);
        Widget* raw = w.get();
        view.widgets.add(kq::pathFromText(Text(path)), std::move(w));
        return raw;
    }
};

TEST_F(ViewConstructionEngineTest, PopupDefaultsFollowTheParameterAndThePlace)
{
    // The lower centre is y 5 + 0.135 = 5.135 and the upper centre is 1.135, on either side of the
    // 3.5 midline of the 7-unit height. Below the midline the popup floats "top"; above it,
    // "bottom".
    const Value lower = Value({1.f, 5.f, 0.27f, 0.27f});
    const Value upper = Value({1.f, 1.f, 0.27f, 0.27f});
    struct Case
    {
        const char* what;
        std::vector<kq::NamedValue> properties;
        // Expected afterwards; an undefined value: absent.
        Value trigger, side, signal, scope, voices, voicesParam, points;
    };
    // Meter-capable parameters get signal names of the form param + "/meter" and param + "/scope",
    // plus 32 scope points. osc/index and lfo/freq get 8 voices tied to input/voices; seq/pw gets
    // one voice and no voices parameter.
    const Case cases[] = {
        {"LFO-able, eight meter channels, lower half",
         {{"param", "osc/index"}, {"bounds", lower}},
         Value(1),
         Value("top"),
         Value("osc/index/meter"),
         Value("osc/index/scope"),
         Value(8.f),
         Value("input/voices"),
         Value(32.f)},
        {"one meter channel, upper half",
         {{"param", "seq/pw"}, {"bounds", upper}},
         Value(1),
         Value("bottom"),
         Value("seq/pw/meter"),
         Value("seq/pw/scope"),
         Value(1.f),
         Value(),
         Value(32.f)},
        {"centre exactly at 3.5 counts as lower",
         {{"param", "lfo/freq"}, {"bounds", Value({1.f, 3.f, 1.f, 1.f})}},
         Value(1),
         Value("top"),
         Value("lfo/freq/meter"),
         Value("lfo/freq/scope"),
         Value(8.f),
         Value("input/voices"),
         Value(32.f)},
        {"popup switched off by its builder",
         {{"param", "osc/index"}, {"bounds", lower}, {"trigger_popup", 0}},
         Value(0),
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value()},
        {"side given by its builder",
         {{"param", "osc/index"}, {"bounds", lower}, {"float_side", "center"}},
         Value(1),
         Value("center"),
         Value("osc/index/meter"),
         Value("osc/index/scope"),
         Value(8.f),
         Value("input/voices"),
         Value(32.f)},
        {"lockable only",
         {{"param", "seq/loop"}, {"bounds", upper}},
         Value(1),
         Value("bottom"),
         Value(),
         Value(),
         Value(),
         Value(),
         Value()},
        {"an editor setting, in neither list",
         {{"param", "view_size"}, {"bounds", upper}},
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value()},
        {"no parameter of the engine",
         {{"param", "nothing/here"}, {"bounds", upper}},
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value()},
        {"no parameter at all",
         {{"bounds", upper}},
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value(),
         Value()},
    };
    // Widgets are named w0, w1 and so on, so each case is a separate top-level widget. All of them
    // are added before the single walk.
    std::vector<Widget*> made;
    for (size_t i = 0; i < std::size(cases); ++i)
        made.push_back(addWidget(("w" + std::to_string(i)).c_str(), cases[i].properties));
    // One walk sets the defaults. A builder's trigger_popup 0 is kept and blocks every other
    // default, while a given float_side "center" is kept and the signal defaults are still added.
    view.collectPopupParamLists();
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const Widget& w = *made[i];
        // An undefined expected Value stands for an absent property, so equality also checks that
        // nothing extra was added.
        EXPECT_EQ(w.valueAt("trigger_popup"), c.trigger);
        EXPECT_EQ(w.valueAt("float_side"), c.side);
        EXPECT_EQ(w.valueAt("signal_name"), c.signal);
        EXPECT_EQ(w.valueAt("signal_name_2"), c.scope);
        EXPECT_EQ(w.valueAt("scope_voices"), c.voices);
        EXPECT_EQ(w.valueAt("scope_voices_param"), c.voicesParam);
        EXPECT_EQ(w.valueAt("scope_points"), c.points);
    }
}

TEST_F(ViewConstructionEngineTest, OnlyTopLevelWidgetsGetPopupDefaultsButScopesAreWiredAtAnyDepth)
{
    // The popup view carries a param itself, yet neither it nor its child gets defaults.
    // group/dial is nested under a plain path and is skipped too.
    view.rootView->addWidget<kq::View>(Path("some_popup"), {{"param", "osc/index"}});
    Widget* inPopup = addWidget("some_popup/dial", {{"param", "osc/index"}});
    Widget* nested = addWidget("group/dial", {{"param", "osc/ratio"}});
    // A popup's own meter display, named by its builder.
    Widget* meter =
        addWidget("some_popup/meter", {{"param", "osc/index"}, {"signal_name", "osc/index/meter"}});
    view.collectPopupParamLists();

    Widget* popup = view.widgets.widgetAt(Path("some_popup"));
    ASSERT_NE(popup, nullptr);
    // EXPECT_FALSE on a Value relies on an absent property testing false.
    for (Widget* w : {popup, inPopup, nested})
    {
        EXPECT_FALSE(w->valueAt("trigger_popup"));
        EXPECT_FALSE(w->valueAt("float_side"));
        EXPECT_FALSE(w->valueAt("signal_name"));
    }
    // The meter inside the popup still gets its scope name and 8 voices, because scope wiring
    // reaches every depth, while trigger_popup stays absent.
    EXPECT_EQ(meter->valueAt("signal_name_2"), Value("osc/index/scope"));
    EXPECT_EQ(meter->valueAt("scope_voices"), Value(8.f));
    EXPECT_FALSE(meter->valueAt("trigger_popup"));
}

TEST_F(ViewConstructionEngineTest, WithoutAnEngineNoWidgetGetsPopupDefaults)
{
    // With no engine the dial gets no popup defaults, yet the meter still gets its scope name from
    // its /meter signal name.
    RodezEruviView bare(nullptr);
    auto dial = std::make_unique<Widget>(std::initializer_list<kq::NamedValue>{
        {"param", "osc/index"}, {"bounds", Value({1.f, 5.f, 0.27f, 0.27f})}});
    Widget* w = dial.get();
    bare.widgets.add(Path("dial"), std::move(dial));
    auto meter = std::make_unique<Widget>(std::initializer_list<kq::NamedValue>{
        {"param", "osc/index"}, {"signal_name", "osc/index/meter"}});
    Widget* m = meter.get();
    bare.widgets.add(Path("meter"), std::move(meter));
    bare.collectPopupParamLists();
    EXPECT_FALSE(w->valueAt("trigger_popup"));
    EXPECT_FALSE(w->valueAt("signal_name"));
    EXPECT_EQ(m->valueAt("signal_name_2"), Value("osc/index/scope")) << "scopes are wired anyway";
}

TEST_F(ViewConstructionEngineTest, ScopesNeedAMeterSignalAndMeterChannels)
{
    // Popups off, so that the defaults leave the signal names as they are.
    Widget* notMeter = addWidget(
        "a", {{"param", "osc/index"}, {"signal_name", "osc/index/level"}, {"trigger_popup", 0}});
    // The four ways to miss are: a signal not ending in /meter, a parameter without meter channels
    // (seq/loop is lockable only in the defaults test), no param at all, and a signal name that is
    // a number rather than text.
    Widget* noChannels = addWidget("b", {{"param", "seq/loop"}, {"signal_name", "seq/loop/meter"}});
    Widget* noParam = addWidget("c", {{"signal_name", "osc/index/meter"}});
    Widget* notText =
        addWidget("d", {{"param", "osc/index"}, {"signal_name", 3.f}, {"trigger_popup", 0}});
    view.collectPopupParamLists();
    for (Widget* w : {notMeter, noChannels, noParam, notText})
    {
        EXPECT_FALSE(w->valueAt("signal_name_2"));
        EXPECT_FALSE(w->valueAt("scope_voices"));
        EXPECT_FALSE(w->valueAt("scope_points"));
    }
}

TEST_F(ViewConstructionEngineTest, TheBuiltEditorConnectsItsJacksDialsPopupsAndScopes)
{
    // The full build with an engine: jacks, popup defaults and scopes all come out of makeWidgets.
    view.makeWidgets();

    auto* patcher = dynamic_cast<Patcher*>(view.widgets.widgetAt(Path("patcher")));
    ASSERT_NE(patcher, nullptr);
    // Counts non-null slots, since unregistered numbers leave nulls in the vectors.
    auto count = [](const std::vector<Widget*>& jacks)
    {
        int n = 0;
        for (Widget* w : jacks)
            n += w ? 1 : 0;
        return n;
    };
    EXPECT_EQ(count(patcher->inputJacks), 16);
    // 3 trigger jacks + 45 amount dials = 48 output jacks.
    EXPECT_EQ(count(patcher->outputJacks), 48) << "three trigger jacks and 45 amount dials";

    Widget* index = nullptr;
    // Looks for the widget showing osc/index. If several match, the last one visited is kept.
    view.widgets.forEachChild(
        [&](Widget& w)
        {
            if (text(w.valueAt("param")) == "osc/index") index = &w;
        });
    ASSERT_NE(index, nullptr);
    // Same expectations as the lower-half row of the defaults test, now reached through
    // makeWidgets.
    EXPECT_EQ(index->valueAt("trigger_popup"), Value(1));
    EXPECT_EQ(index->valueAt("float_side"), Value("top"));
    EXPECT_EQ(index->valueAt("signal_name"), Value("osc/index/meter"));
    EXPECT_EQ(index->valueAt("signal_name_2"), Value("osc/index/scope"));
    EXPECT_EQ(index->valueAt("scope_voices"), Value(8.f));
    EXPECT_EQ(index->valueAt("scope_voices_param"), Value("input/voices"));
    EXPECT_EQ(index->valueAt("scope_points"), Value(32.f));
}

} // namespace
