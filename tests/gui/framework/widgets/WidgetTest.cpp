/*
 * Checks the base widget's contract. It covers how property pairs given at construction fill its
 * property tree, and how "set_param" and "set_prop" messages update parameters or properties and
 * raise the dirty flag. It also checks how the "bounds" property is read from and written to a
 * property tree, and which parameter path a widget claims. The last tests show that parameter
 * setup and the parameter setters keep descriptions and mark the widget dirty. Each test builds
 * its own widgets, so no state is shared between tests.
 */
#include <gtest/gtest.h>

#include "gui/framework/widgets/Widget.h"

using namespace kq;

TEST(Widget, LaterPropertyPairReplacesEarlierAndEmptyPathStoresNothing)
{
    // Of the two pairs for "text", the later one wins; the pair with an empty path is dropped
    // instead of being stored at the root.
    Widget w{{"text", "first"}, {"text", "second"}, {"", 3}};
    EXPECT_EQ(w.textAt(Path("text")), Text("second"));
    // Nothing but the one valued node.
    int valued = 0;
    // Counts every valued node through the const iterator; a stored root value or a second text
    // node would push the count above one.
    for (auto it = w.cbegin(); !it.atEnd(); ++it)
        ++valued;
    EXPECT_EQ(valued, 1);
    // A newly built widget starts dirty, while engaged and redrawMark start false.
    EXPECT_TRUE(w.dirty);
    EXPECT_FALSE(w.engaged);
    EXPECT_FALSE(w.redrawMark);
}

TEST(Widget, BaseMessageHandling)
{
    Widget w;
    // Cleared first, so the check below proves the message itself raised the flag.
    w.dirty = false;
    // The "set_param" verb is stripped from the address, so the value lands at "osc/index" in
    // params.
    w.sendMessage(Message(Path("set_param/osc/index"), Value(0.25f), Message::kProcessorUpdate));
    EXPECT_EQ(w.params.getRealValue(Path("osc/index")), Value(0.25f));
    EXPECT_TRUE(w.dirty);

    w.dirty = false;
    MessageList replies;
    // "set_prop" writes the property named by the rest of the address and, as the empty reply list
    // shows, sends no answer.
    w.handleMessage(Message(Path("set_prop/text"), Value("hello")), &replies);
    EXPECT_EQ(w.textAt(Path("text")), Text("hello"));
    EXPECT_TRUE(w.dirty);
    EXPECT_TRUE(replies.empty());

    // Other verbs and the empty address change nothing, not even the flag.
    w.dirty = false;
    w.handleMessage(Message(Path("do/undo"), Value(1)), &replies);
    w.handleMessage(Message(Path(), Value(1)), &replies);
    EXPECT_FALSE(w.dirty || replies.size());
}

TEST(Widget, BoundsPropertyReading)
{
    // Each case has a label for failure output, the value stored under "bounds" (an empty Value
    // means nothing is stored) and the rectangle expected back.
    struct Case
    {
        const char* what;
        Value bounds;
        Rect expected;
    };
    // A list of three or more floats gives a rectangle, with a missing height read as 0 and
    // entries past the fourth ignored; text, a single float or no value give the default Rect.
    const Case cases[] = {
        {"four floats", Value({1.f, 2.f, 3.f, 4.f}), Rect(1, 2, 3, 4)},
        {"three floats: height 0", Value({1.f, 2.f, 3.f}), Rect(1, 2, 3, 0)},
        {"six floats: extra ignored", Value({1.f, 2.f, 3.f, 4.f, 5.f, 6.f}), Rect(1, 2, 3, 4)},
        {"text", Value("1 2 3 4"), Rect()},
        {"float", Value(2.f), Rect()},
        {"absent", Value(), Rect()},
    };
    for (const Case& c : cases)
    {
        PropertyTree p;
        // An empty Value tests false, so the "absent" case leaves the tree without a "bounds"
        // node.
        if (c.bounds) p.setProperty(Path("bounds"), c.bounds);
        EXPECT_EQ(Widget::getBoundsProperty(p), c.expected) << c.what;
    }
    PropertyTree p;
    // Writing stores the four coordinates as a float list in x, y, width, height order, the same
    // shape the reader accepts.
    Widget::setBoundsProperty(p, Rect(0.5f, 1.5f, 2.f, 3.f));
    EXPECT_EQ(p.valueAt("bounds"), Value({0.5f, 1.5f, 2.f, 3.f}));
    Widget w{{"bounds", Value({1.f, 1.f, 2.f, 2.f})}};
    // getBounds returns the widget's own "bounds" whatever path it is given.
    EXPECT_EQ(w.getBounds(Path("any/param")), Rect(1, 1, 2, 2));
}

TEST(Widget, KnowsOnlyItsOwnParameterPath)
{
    Widget w{{"param", "env1/attack"}};
    // knowsParam matches only the exact "param" text as a path: neither a prefix nor a longer path
    // counts.
    EXPECT_TRUE(w.knowsParam(Path("env1/attack")));
    EXPECT_FALSE(w.knowsParam(Path("env1")));
    EXPECT_FALSE(w.knowsParam(Path("env1/attack/lock")));
    Widget none;
    // With no "param", or a "param" that is not text, the widget's parameter path is empty, so
    // only the empty path matches.
    EXPECT_TRUE(none.knowsParam(Path()));
    EXPECT_FALSE(none.knowsParam(Path("env1")));
    Widget notText{{"param", 3}};
    EXPECT_TRUE(notText.knowsParam(Path()));
}

TEST(Widget, SetupParamsAddsAnEmptyDescriptionOnce)
{
    Widget w{{"param", "osc/index"}};
    EXPECT_EQ(w.params.findDescription(Path("osc/index")), nullptr);
    w.setupParams();
    // setupParams adds a description only when none exists; the pointer comparison below shows the
    // second call keeps the same object.
    const ParameterDescription* first = w.params.findDescription(Path("osc/index"));
    ASSERT_NE(first, nullptr);
    w.setupParams();
    EXPECT_EQ(w.params.findDescription(Path("osc/index")), first);

    // A description handed out before is kept.
    Widget given{{"param", "osc/pitch"}};
    given.params.addDescription(Path("osc/pitch"), makeValueTree({{"range", Value({0.f, 10.f})}}));
    given.setupParams();
    // The "range" is still there, so setupParams did not replace the earlier description.
    EXPECT_TRUE(given.params.findDescription(Path("osc/pitch"))->has(Path("range")));

    Widget none;
    none.setupParams();
    // A widget without a parameter adds nothing, not even under the empty path.
    EXPECT_EQ(none.params.findDescription(Path()), nullptr);
}

TEST(Widget, ParameterSettersMarkDirty)
{
    Widget w{{"param", "osc/index"}};
    // The range 0..10 maps normalized 0.5 to real 5 and real 2 to normalized 0.2, the values
    // checked below.
    w.params.addDescription(Path("osc/index"),
                            makeValueTree({{"range", Value({0.f, 10.f})}}));
    w.dirty = false;
    w.setParamFromNormalizedValue(Path("osc/index"), Value(0.5f));
    EXPECT_TRUE(w.dirty);
    EXPECT_FLOAT_EQ(w.params.getRealValue(Path("osc/index")).getFloatValue(), 5.f);
    w.dirty = false;
    w.setParamFromRealValue(Path("osc/index"), Value(2.f));
    EXPECT_TRUE(w.dirty);
    EXPECT_FLOAT_EQ(w.params.getNormalizedValue(Path("osc/index")).getFloatValue(), 0.2f);
}
