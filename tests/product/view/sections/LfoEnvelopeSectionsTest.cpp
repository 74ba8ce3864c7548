// The LFO and the two envelope sections as the main view builds them, at the
// rectangles the view gives them: every widget of the main tree (class,
// bounds, parameter, colours, jacks, the widened and precise dials) and every
// label and arrow of the background tree in creation order, with the arrows'
// points. Absolute grid units throughout: LFO origin (4, 0.5), envelope 1
// (5, 0.5), envelope 2 (7.5, 0.5).
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "gui/widgets/controls/Dial.h"
#include "gui/widgets/controls/ToggleButton.h"
#include "gui/widgets/decor/Line.h"
#include "gui/widgets/labels/TextLabel.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "product/panels/displays/EnvelopeDisplay.h"
#include "product/panels/patcher/PatcherInput.h"
#include "product/panels/patcher/TrigInput.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/ValuePrinting.h"

namespace
{
using kq::Path;
using kq::Value;
using kq::Widget;

constexpr float kTolerance = 2e-5f;

// The three rectangles sit side by side: each x is the previous x plus its width (4 + 1 = 5, 5 +
// 2.5 = 7.5), so the envelope 2 rows are the envelope 1 rows moved right by 2.5.
const kq::Rect kLfoRect(4.f, 0.5f, 1.f, 2.5f);
const kq::Rect kEnv1Rect(5.f, 0.5f, 2.5f, 2.5f);
const kq::Rect kEnv2Rect(7.5f, 0.5f, 2.5f, 2.5f);

// The widget class a main row expects; kindName and isKind each need a case for every enumerator.
enum class Kind
{
    dial,
    chooser,
    toggle,
    display,
    patcherInput,
    trigInput
};

// Used only to word failure messages; "?" is reached only for a value outside the enumerators.
const char* kindName(Kind k)
{
    switch (k)
    {
    case Kind::dial:
        return "Dial";
    case Kind::chooser:
        return "ItemChooser";
    case Kind::toggle:
        return "ToggleButton";
    case Kind::display:
        return "EnvelopeDisplay";
    case Kind::patcherInput:
        return "PatcherInput";
    case Kind::trigInput:
        return "TrigInput";
    }
    return "?";
}

// dynamic_cast means a subclass of the expected class also counts as that kind.
bool isKind(Widget& w, Kind k)
{
    switch (k)
    {
    case Kind::dial:
        return dynamic_cast<kq::Dial*>(&w) != nullptr;
    case Kind::chooser:
        return dynamic_cast<ItemChooser*>(&w) != nullptr;
    case Kind::toggle:
        return dynamic_cast<ToggleButton*>(&w) != nullptr;
    case Kind::display:
        return dynamic_cast<EnvelopeDisplay*>(&w) != nullptr;
    case Kind::patcherInput:
        return dynamic_cast<PatcherInput*>(&w) != nullptr;
    case Kind::trigInput:
        return dynamic_cast<TrigInput*>(&w) != nullptr;
    }
    return false;
}

// An expected property; an undefined value means the property is absent.
using Props = std::vector<std::pair<std::string, Value>>;

// name is the widget's path text in view.widgets, bounds is x, y, width, height, and props are
// checked one by one in their listed order.
struct MainRow
{
    std::string name;
    Kind kind;
    std::vector<float> bounds;
    Props props;
};

// Floats and float arrays within kTolerance, everything else exactly.
void expectValue(const Value& actual, const Value& expected, const std::string& what)
{
    // The comparison is chosen by the expected value's type; an undefined expected value falls
    // through to EXPECT_EQ, which is how absence is checked. A failed ASSERT here returns only
    // from expectValue, so the caller goes on with the next property.
    if (expected.getType() == Value::kFloat)
    {
        ASSERT_EQ(actual.getType(), Value::kFloat) << what;
        EXPECT_NEAR(actual.getFloatValue(), expected.getFloatValue(), kTolerance) << what;
    }
    else if (expected.getType() == Value::kFloatArray)
    {
        ASSERT_EQ(actual.getType(), Value::kFloatArray) << what;
        ASSERT_EQ(actual.getFloatArraySize(), expected.getFloatArraySize()) << what;
        // The sizes were asserted equal above, so indexing both arrays by the expected size stays
        // in range.
        for (size_t i = 0; i < expected.getFloatArraySize(); ++i)
            EXPECT_NEAR(actual.getFloatArrayPtr()[i], expected.getFloatArrayPtr()[i], kTolerance)
                << what << " [" << i << "]";
    }
    else
        EXPECT_EQ(actual, expected) << what;
}

// ---------------------------------------------------------------- rows

// The module dials of the sections; "precision" and "signal_name" are listed
// so that a dial without them is checked to have none.
MainRow moduleDial(const std::string& name, const std::string& param, std::vector<float> bounds,
                   const std::string& module, std::vector<float> centerAdjust,
                   Value precision = Value(), Value signal = Value())
{
    // Colours come from the module name, e.g. "lfo" gives "lfo_color" and "lfo_indicator_color".
    // Every module dial expects no ticks, a drawn number and no patcher output jack.
    return {name,
            Kind::dial,
            bounds,
            {{"param", Value(param.c_str())},
             {"color", Value((module + "_color").c_str())},
             {"indicator", Value((module + "_indicator_color").c_str())},
             {"ticks", Value(0)},
             {"draw_number", Value(1)},
             {"center_adjust", Value(centerAdjust)},
             {"precision", precision},
             {"signal_name", signal},
             {"patcher_out", Value()}}};
}

// The widget name is the parameter with its first '/' turned into '-', e.g. "env1/delay_p" becomes
// "env1-delay_p", so param must contain a '/'. Every destination dial shares the top 2.865 and the
// 0.27 square, which fixes where the arrows start.
MainRow destinationDial(const std::string& param, float x, const std::string& module, int jack)
{
    std::string name = param;
    name[name.find('/')] = '-';
    return {name,
            Kind::dial,
            {x, 2.865f, 0.27f, 0.27f},
            {{"param", Value(param.c_str())},
             {"color", Value((module + "_color").c_str())},
             {"indicator", Value((module + "_indicator_color").c_str())},
             {"bipolar", Value(1)},
             {"z", Value(-1)},
             {"patcher_out", Value(("patcher" + std::to_string(jack)).c_str())}}};
}

// The same jack number goes into both the input name and the signal name, e.g. jack 13 gives
// "patcher13" and "patcher_in_13".
MainRow patcherInput(const std::string& name, float x, const std::string& module, int jack)
{
    const std::string n = std::to_string(jack);
    return {name,
            Kind::patcherInput,
            {x, 2.915f, 0.17f, 0.17f},
            {{"color", Value((module + "_color").c_str())},
             {"indicator", Value((module + "_indicator_color").c_str())},
             {"cord_color", Value((module + "_cord_color").c_str())},
             {"patcher_in", Value(("patcher" + n).c_str())},
             {"signal_name", Value(("patcher_in_" + n).c_str())}}};
}

// Name and parameter are both built from module and param, e.g. ("env2", "xenv1") gives
// "env2-xenv1" and "env2/xenv1".
MainRow toggle(const std::string& module, const std::string& param, std::vector<float> bounds)
{
    return {module + "-" + param,
            Kind::toggle,
            bounds,
            {{"param", Value((module + "/" + param).c_str())},
             {"size", Value(0.125f)},
             {"color", Value((module + "_color").c_str())},
             {"indicator", Value((module + "_indicator_color").c_str())}}};
}

// The chooser row lists only its own properties, so none of the dial properties is checked on it.
// For lfo-freq the widened box keeps the centre: 4.125 + 0.75 / 2 = 4.5 = 4.25 + 0.5 / 2. The test
// checks that this list has eight entries.
std::vector<MainRow> lfoRows()
{
    const std::vector<float> plain{0.f, 0.02f};
    return {
        {"lfo-shape",
         Kind::chooser,
         {4.0875f, 0.835f, 0.825f, 0.25f},
         {{"param", Value("lfo/shape")},
          {"item_width", Value(0.675f)},
          {"item_height", Value(0.140625f)},
          {"font", Value("rarozovivez")},
          {"text_size", Value(0.17f)}}},
        moduleDial("lfo-noise", "lfo/noise", {4.25f, 1.1855f, 0.5f, 0.549f}, "lfo", plain),
        moduleDial("lfo-level", "lfo/level", {4.25f, 1.788f, 0.5f, 0.549f}, "lfo", plain),
        // Widened to 0.75 about the same centre; the centre adjustment stays.
        moduleDial("lfo-freq", "lfo/freq", {4.125f, 2.3505f, 0.75f, 0.549f}, "lfo", plain, Value(3),
                   Value("lfo/freq/meter")),
        destinationDial("lfo/level_p", 4.0525f, "lfo", 5),
        destinationDial("lfo/freq_p", 4.365f, "lfo", 6),
        patcherInput("lfo-out-1", 4.665f, "lfo", 13),
        patcherInput("lfo-out-2", 4.79f, "lfo", 14),
    };
}

// Envelope 1 as given; envelope 2 the same shifted by dx, with its own jack
// numbers and its "x env1" switch.
std::vector<MainRow> envelopeRows(const std::string& m, float dx, int trigJack,
                                  int firstDestination, int outJack)
{
    // The widened dials are 0.54 instead of 0.46 wide; half the extra 0.08 is the -0.04 in their
    // centre adjustment, which moves the knob back over the plain dial's centre.
    const std::vector<float> plain{0.f, 0.01f}, widened{-0.04f, 0.01f};
    // Only x depends on dx; every y, width and height is the same for both envelopes.
    std::vector<MainRow> rows = {
        {m + "-display",
         Kind::display,
         {5.25f + dx, 0.875f, 2.f, 0.9578124f},
         {{"param", Value(m.c_str())}, {"color", Value("mark")}}},
        moduleDial(m + "-delay", m + "/delay", {5.145f + dx, 2.413f, 0.46f, 0.484f}, m, plain),
        moduleDial(m + "-repeat", m + "/repeat", {5.395f + dx, 1.958f, 0.46f, 0.484f}, m, plain),
        moduleDial(m + "-attack", m + "/attack", {5.645f + dx, 2.413f, 0.54f, 0.484f}, m, widened,
                   Value(3)),
        moduleDial(m + "-decay", m + "/decay", {5.895f + dx, 1.958f, 0.54f, 0.484f}, m, widened,
                   Value(3)),
        moduleDial(m + "-sustain", m + "/sustain", {6.145f + dx, 2.413f, 0.46f, 0.484f}, m, plain),
        moduleDial(m + "-release", m + "/release", {6.395f + dx, 1.958f, 0.54f, 0.484f}, m, widened,
                   Value(3)),
        moduleDial(m + "-level", m + "/level", {6.645f + dx, 2.413f, 0.46f, 0.484f}, m, plain),
        toggle(m, "xvel", {7.02f + dx, 2.453f, 0.46f, 0.424f}),
        {m + "-trig_p",
         Kind::trigInput,
         {5.075f + dx, 2.9f, 0.1f, 0.1f},
         {{"color", Value((m + "_color").c_str())},
          {"patcher_out", Value(("patcher" + std::to_string(trigJack)).c_str())},
          {"points_up", Value(1)}}},
        patcherInput(m + "-out", 7.165f + dx, m, outJack),
    };
    // Destination dials step 0.25 from 5.24 in this stage order, taking jacks firstDestination to
    // firstDestination + 6: 8 to 14 for envelope 1 and 16 to 22 for envelope 2.
    const char* stages[] = {"delay", "repeat", "attack", "decay", "sustain", "release", "level"};
    for (int i = 0; i < 7; ++i)
        rows.push_back(destinationDial(m + "/" + stages[i] + "_p", 5.24f + 0.25f * float(i) + dx, m,
                                       firstDestination + i));
    return rows;
}

// textSize is read only for labels and points and arrowhead only for arrows; an empty text marks a
// row as an arrow, so a label with empty text cannot be expressed here.
struct BackgroundRow
{
    std::string text; // a label's text; empty for an arrow
    std::vector<float> bounds;
    float textSize;
    std::vector<kq::Vec2> points; // an arrow's points
    bool arrowhead;
};

// Every label gets a 0.5 by 0.125 box; only the "trig" label passes a smaller text size (0.09).
BackgroundRow label(const char* text, float x, float y, float size = 0.125f)
{
    return {text, {x, y, 0.5f, 0.125f}, size, {}, false};
}

// An arrow's bounds are never checked, so they are left empty.
BackgroundRow arrow(std::vector<kq::Vec2> points, bool head)
{
    return {"", {}, 0.f, std::move(points), head};
}

// The arrow starts at the top centre of the lfo/level_p destination dial: 4.0525 + 0.27 / 2 =
// 4.1875 at y 2.865. Its last step moves 0.09375 both right and up, hence the 45 degrees.
std::vector<BackgroundRow> lfoBackground()
{
    return {
        label("noise", 4.25f, 1.145f),
        label("level", 4.25f, 1.7475f),
        label("freq", 4.25f, 2.31f),
        // Up from the level destination, then 45 degrees towards the level dial.
        arrow({{4.1875f, 2.865f}, {4.1875f, 2.25775f}, {4.28125f, 2.164f}}, true),
    };
}

// Stage labels zigzag between the rows 1.9175 (odd columns) and 2.3725 (even
// columns) of box tops; arrows rise from the destinations of columns 1, 3 and
// 5, column 3's broken where it passes the widened attack dial.
std::vector<BackgroundRow> envelopeBackground(float dx, bool envelope1Switch)
{
    // Each label sits 0.02 left of its dial (5.125 against 5.145 for delay) and steps 0.25 per
    // column.
    std::vector<BackgroundRow> rows = {
        label("delay", 5.125f + dx, 2.3725f),   label("repeat", 5.375f + dx, 1.9175f),
        label("attack", 5.625f + dx, 2.3725f),  label("decay", 5.875f + dx, 1.9175f),
        label("sustain", 6.125f + dx, 2.3725f), label("release", 6.375f + dx, 1.9175f),
        label("level", 6.625f + dx, 2.3725f),
    };
    // The optional switch label comes before "x vel", so every later background widget of envelope
    // 2 gets a name one step further along than in envelope 1.
    if (envelope1Switch) rows.push_back(label("x env1", 7.f + dx, 1.9175f));
    rows.push_back(label("x vel", 7.f + dx, 2.3725f));
    rows.push_back(label("trig", 4.875f + dx, 2.7475f, 0.09f));
    // x 5.625 is the centre of destination dial 1: 5.24 + 0.25 + 0.135. The other arrows use
    // columns 3 (6.125) and 5 (6.625) the same way.
    rows.push_back(arrow({{5.625f + dx, 2.865f}, {5.625f + dx, 2.385f}}, true));
    // The gap from 2.8273438 to 2.6423438 is 0.185 long; only the upper piece carries the
    // arrowhead.
    rows.push_back(arrow({{6.125f + dx, 2.865f}, {6.125f + dx, 2.8273438f}}, false));
    rows.push_back(arrow({{6.125f + dx, 2.6423438f}, {6.125f + dx, 2.385f}}, true));
    rows.push_back(arrow({{6.625f + dx, 2.865f}, {6.625f + dx, 2.385f}}, true));
    return rows;
}

// ---------------------------------------------------------------- checks

struct Sections : ::testing::Test
{
    // Each TEST_F gets a new fixture, so each test starts with an empty view and its own name
    // counter.
    RodezEruviView view{nullptr};

    // The order matches the view's build order, which is what makes the automatic background names
    // continue across the sections.
    void build()
    {
        view.makeLfoSection(kLfoRect);
        view.makeEnvelope1Section(kEnv1Rect);
        view.makeEnvelope2Section(kEnv2Rect);
    }

    // A set, so a name that appears twice counts once in the size and equality checks.
    std::set<std::string> mainNames() const
    {
        std::set<std::string> names;
        view.widgets.forEachWidget([&](Widget&, const Path& p)
                                   { names.insert(kq::pathText(p).getText()); });
        return names;
    }

    void checkMainRows(const std::vector<MainRow>& rows)
    {
        for (const MainRow& row : rows)
        {
            SCOPED_TRACE(row.name);
            Widget* w = view.widgets.widgetAt(kq::pathFromText(kq::Text(row.name.c_str())));
            ASSERT_NE(w, nullptr);
            EXPECT_TRUE(isKind(*w, row.kind)) << "expected a " << kindName(row.kind);
            expectValue(w->valueAt("bounds"), Value(row.bounds), "bounds");
            for (const auto& [key, value] : row.props)
                expectValue(w->valueAt(Path(key.c_str())), value, key);
            // Checked for every main widget, on top of the row's listed properties.
            EXPECT_EQ(w->valueAt("visible"), Value(1)) << "drawn by the root view";
        }
    }

    // The background widgets in creation order: the view's automatic names
    // counted afresh.
    void checkBackground(const std::vector<BackgroundRow>& rows)
    {
        // A new NameMaker yields the same sequence as the view's, so the i-th expected row is
        // looked up under the i-th generated name; this relies on the view having created nothing
        // else in the background tree.
        kq::NameMaker names;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            const BackgroundRow& row = rows[i];
            const std::string name = names.nextName().getText();
            SCOPED_TRACE(name + (row.text.empty() ? " (arrow)" : " \"" + row.text + "\""));
            Widget* w = view.rootView->backgroundWidgets.widgetAt(Path(name.c_str()));
            ASSERT_NE(w, nullptr);
            if (!row.text.empty())
            {
                ASSERT_NE(dynamic_cast<TextLabel*>(w), nullptr);
                EXPECT_EQ(w->valueAt("text"), Value(row.text.c_str()));
                expectValue(w->valueAt("bounds"), Value(row.bounds), "bounds");
                expectValue(w->valueAt("text_size"), Value(row.textSize), "text_size");
                // Labels skip the line checks below.
                continue;
            }
            auto* line = dynamic_cast<Line*>(w);
            ASSERT_NE(line, nullptr);
            // The count is asserted before indexing points, so a short line fails here instead of
            // reading past its points.
            ASSERT_EQ(line->pointCount, static_cast<int>(row.points.size()));
            for (size_t j = 0; j < row.points.size(); ++j)
            {
                EXPECT_NEAR(line->points[j].x(), row.points[j].x(), kTolerance) << "point " << j;
                EXPECT_NEAR(line->points[j].y(), row.points[j].y(), kTolerance) << "point " << j;
            }
            EXPECT_EQ(w->valueAt("arrowhead_end"), Value(row.arrowhead ? 1 : 0));
        }
        // Counting after the per-row checks catches background widgets beyond the expected rows,
        // which the lookups alone cannot detect.
        size_t count = 0;
        view.rootView->backgroundWidgets.forEachWidget([&](Widget&) { ++count; });
        EXPECT_EQ(count, rows.size());
    }
};

// Only the size is compared for the LFO, not the names themselves as in the envelope tests.
TEST_F(Sections, LfoWidgetsAndArrow)
{
    view.makeLfoSection(kLfoRect);
    const std::vector<MainRow> rows = lfoRows();
    checkMainRows(rows);
    EXPECT_EQ(mainNames().size(), rows.size());
    checkBackground(lfoBackground());
}

TEST_F(Sections, EnvelopeOneWidgetsLabelsAndArrows)
{
    view.makeEnvelope1Section(kEnv1Rect);
    // Trigger jack 7, destinations 8 to 14, output 15.
    const std::vector<MainRow> rows = envelopeRows("env1", 0.f, 7, 8, 15);
    checkMainRows(rows);
    std::set<std::string> expected;
    for (const MainRow& r : rows)
        expected.insert(r.name);
    // Nothing else, in particular no "x env1" switch.
    EXPECT_EQ(mainNames(), expected);
    checkBackground(envelopeBackground(0.f, false));
}

TEST_F(Sections, EnvelopeTwoAddsTheEnvelopeOneSwitchAndItsOwnJacks)
{
    view.makeEnvelope2Section(kEnv2Rect);
    // Trigger jack 15, destinations 16 to 22, output 16. The extra switch is the x vel toggle
    // moved by 2.5 (7.02 + 2.5 = 9.52) and up by 0.455 to the upper row.
    std::vector<MainRow> rows = envelopeRows("env2", 2.5f, 15, 16, 16);
    rows.push_back(toggle("env2", "xenv1", {9.52f, 1.998f, 0.46f, 0.424f}));
    checkMainRows(rows);
    std::set<std::string> expected;
    for (const MainRow& r : rows)
        expected.insert(r.name);
    EXPECT_EQ(mainNames(), expected);
    checkBackground(envelopeBackground(2.5f, true));
}

// Built one after another as the view does: the automatic names run on across
// the sections, and the jack numbers of the three never collide.
TEST_F(Sections, AllThreeInOrderShareTheNameCounterAndKeepJacksApart)
{
    build();
    std::vector<BackgroundRow> background = lfoBackground();
    for (const BackgroundRow& r : envelopeBackground(0.f, false))
        background.push_back(r);
    for (const BackgroundRow& r : envelopeBackground(2.5f, true))
        background.push_back(r);
    checkBackground(background);

    // Outputs and inputs are kept apart, so "patcher15" may appear once in each: as env2-trig_p's
    // output and as env1-out's input.
    std::map<std::string, std::string> outputs, inputs; // jack text -> widget
    view.widgets.forEachWidget(
        [&](Widget& w, const Path& p)
        {
            const std::string name = kq::pathText(p).getText();
            // Each pair names the property to read and the map that collects it; the same loop
            // body handles both jack directions.
            for (auto [key, jacks] :
                 {std::pair{"patcher_out", &outputs}, std::pair{"patcher_in", &inputs}})
            {
                const Value& v = w.valueAt(key);
                // An undefined value means the widget has no jack of this direction.
                if (!v) continue;
                const std::string jack = v.getTextValue().toString();
                // emplace fails when a second widget has the same jack; the message then names
                // both, using operator[] on the entry that already exists.
                EXPECT_TRUE(jacks->emplace(jack, name).second)
                    << jack << " on " << name << " and " << (*jacks)[jack];
            }
        });
    // Outputs 5 and 6 (LFO), 7 to 14 (envelope 1), 15 to 22 (envelope 2);
    // inputs 13 and 14 (LFO), 15 and 16 (envelopes).
    std::set<std::string> expectedOutputs,
        expectedInputs{"patcher13", "patcher14", "patcher15", "patcher16"};
    for (int n = 5; n <= 22; ++n)
        expectedOutputs.insert("patcher" + std::to_string(n));
    std::set<std::string> gotOutputs, gotInputs;
    for (const auto& [jack, name] : outputs)
        gotOutputs.insert(jack);
    for (const auto& [jack, name] : inputs)
        gotInputs.insert(jack);
    EXPECT_EQ(gotOutputs, expectedOutputs);
    EXPECT_EQ(gotInputs, expectedInputs);
    EXPECT_EQ(outputs["patcher15"], "env2-trig_p");
    EXPECT_EQ(inputs["patcher16"], "env2-out");
}

// The wide dials draw their knob where a plain dial of the same anchor would:
// the bounds grow to the right and the centre adjustment moves back by half.
TEST_F(Sections, WidenedDialsKeepTheirDrawnCentre)
{
    // All three sections are built so that both envelopes' widened dials are present.
    build();
    for (const char* m : {"env1", "env2"})
        for (const char* stage : {"attack", "decay", "release"})
        {
            const std::string name = std::string(m) + "-" + stage;
            SCOPED_TRACE(name);
            Widget* w = view.widgets.widgetAt(Path(name.c_str()));
            ASSERT_NE(w, nullptr);
            const kq::Rect b = Widget::getBoundsProperty(*w);
            const Value& adjust = w->valueAt("center_adjust");
            ASSERT_EQ(adjust.getFloatArraySize(), 2u);
            // e.g. env1-attack: 5.645 + 0.54 / 2 - 0.04 = 5.875, which is 5.645 + 0.23, the centre
            // of a 0.46 box at the same x.
            const float drawnCentre = b.x() + b.width() / 2.f + adjust.getFloatArrayPtr()[0];
            EXPECT_NEAR(drawnCentre, b.x() + 0.23f, kTolerance);
        }
    Widget* freq = view.widgets.widgetAt(Path("lfo-freq"));
    ASSERT_NE(freq, nullptr);
    const kq::Rect b = Widget::getBoundsProperty(*freq);
    // lfo-freq has no centre shift to check, since its box is widened on both sides: 4.125 + 0.75
    // / 2 = 4.5.
    EXPECT_NEAR(b.x() + b.width() / 2.f, 4.5f, kTolerance) << "the same centre as the 0.5 box";
}

} // namespace
