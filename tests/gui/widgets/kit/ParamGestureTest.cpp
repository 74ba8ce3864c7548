/*
 * Checks the ParamGesture.h helpers that turn widget edits into set_param messages. Begin, change
 * and end each append one message carrying the real value held in the widget's params tree, and a
 * change is sent only when the normalized value moves. The widget's engaged and dirty flags follow
 * these calls. The file also covers integer rounding, the cut of long paths, and which paths a
 * widget claims through param or scope_voices_param.
 */
#include "gui/widgets/kit/ParamGesture.h"

#include <gtest/gtest.h>

namespace kq
{
namespace
{

// A gesture's messages carry the real value the widget's tree holds after each
// change, flags 1 / 0 / 2, and the engaged flag follows begin and end.
TEST(ParamGesture, BeginChangesEndCarryTheRealValue)
{
    Widget w({{"param", "env/attack"}});
    const Path p("env/attack");
    // With a range of 0 to 10, normalized 0.5 is the real value 5 that beginParamGesture sends.
    w.params.addDescription(p, makeValueTree({{"range", Value({0.f, 10.f})}}));
    w.params.setFromNormalizedValue(p, Value(0.5f));
    MessageList m;
    beginParamGesture(w, m, p);
    EXPECT_TRUE(w.engaged);
    // Cleared so that the next check shows the change itself sets dirty.
    w.dirty = false;
    EXPECT_TRUE(changeParamNormalized(w, m, p, 0.75f));
    EXPECT_TRUE(w.dirty);
    EXPECT_FALSE(changeParamNormalized(w, m, p, 0.75f)); // no change: nothing sent
    endParamGesture(w, m, p);
    EXPECT_FALSE(w.engaged);
    ASSERT_EQ(m.size(), 3u);
    // Begin sends 5, the change to 0.75 sends 7.5, and end repeats the current 7.5.
    const float expected[] = {5.f, 7.5f, 7.5f};
    const int flags[] = {1, 0, 2};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(m[i].address, Path("set_param/env/attack"));
        EXPECT_EQ(m[i].value.getType(), Value::kFloat);
        EXPECT_FLOAT_EQ(m[i].value.getFloatValue(), expected[i]);
        EXPECT_EQ(m[i].flags, flags[i]);
    }
}

// An integer parameter is stored as an int but sent as a float; a path of 15
// elements loses its last element to the verb.
TEST(ParamGesture, IntegerValuesAreSentAsFloatsAndLongPathsAreCut)
{
    // This widget has no param property, yet it still sends messages for any described path.
    Widget w;
    const Path p("osc/octave");
    w.params.addDescription(p, makeValueTree({{"range", Value({-3.f, 3.f})}, {"integer_values", true}}));
    MessageList m;
    changeParamNormalized(w, m, p, 0.9f); // -3 + 6 × 0.9 = 2.4 → 2
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(w.params.getRealValue(p).getType(), Value::kInt);
    EXPECT_EQ(m[0].value, Value(2.f));

    const Path longPath("a/b/c/d/e/f/g/h/i/j/k/l/m/n/o");
    ASSERT_EQ(longPath.size(), 15u);
    const Message cut = makeParamMessage(w, longPath, 1);
    EXPECT_EQ(cut.address, Path("set_param/a/b/c/d/e/f/g/h/i/j/k/l/m/n"));
}

TEST(ParamGesture, KnowsParamOrScopeVoices)
{
    struct Case
    {
        const char* name;
        std::vector<NamedValue> properties;
        const char* asked;
        bool known;
    };
    // Only a whole-path match counts: a prefix does not match, and a scope_voices_param that is
    // not text is ignored.
    const Case cases[] = {
        {"own param", {{"param", "osc1/pitch"}}, "osc1/pitch", true},
        {"other param", {{"param", "osc1/pitch"}}, "osc2/pitch", false},
        {"prefix only", {{"param", "osc1/pitch"}}, "osc1", false},
        {"scope voices", {{"param", "osc1/pitch"}, {"scope_voices_param", "input/voices"}}, "input/voices", true},
        {"param beside scope voices", {{"param", "osc1/pitch"}, {"scope_voices_param", "input/voices"}}, "osc1/pitch", true},
        {"scope voices without param", {{"scope_voices_param", "input/voices"}}, "input/voices", true},
        {"neither", {}, "input/voices", false},
        {"scope voices not text", {{"scope_voices_param", 3}}, "input/voices", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Widget w(c.properties);
        EXPECT_EQ(knowsParamOrScopeVoices(w, Path(c.asked)), c.known);
    }
}

} // namespace
} // namespace kq
