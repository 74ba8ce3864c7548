// ItemChooser's model: items from "listitems", from a file collection and from
// "do/add_item" / "do/clear_items", the value it shows and sends, the 250 ms
// throttle, the insertion animation and "do/override".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/FileCollection.h"
#include "gui/widgets/lists/ItemChooser.h"
#include "tests/support/ScratchFolder.h"

using namespace kq;

namespace
{

const Path kParam("lfo1/shape");

std::vector<std::string> labels(const ItemChooser& c)
{
    std::vector<std::string> out;
    for (const ItemChooser::Item& i : c.items)
        out.push_back(i.label.toString());
    return out;
}

// A list chooser as the view sets one up: the description copied in, the
// value delivered, then setupParams.
void setUpList(ItemChooser& c, const char* items, float normalized)
{
    c.params.addDescription(kParam, makeValueTree({{"units", "list"}, {"listitems", items}}));
    c.params.setFromNormalizedValue(kParam, Value(normalized));
    c.setupParams();
}

MessageList animateFor(ItemChooser& c, int total, int frame = 10)
{
    MessageList out;
    for (int t = 0; t < total; t += frame)
    {
        MessageList m = c.animate(frame, DrawContext());
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}

TEST(ItemChooserModel, ListItemsAndTheShownItemOfAListParameter)
{
    struct Case
    {
        const char* items;
        float normalized;
        int index;
        const char* shown;
    };
    const Case cases[] = {
        {"one/two/three", 0.5f, 1, "two"},
        {"one/two/three", 0.f, 0, "one"},
        {"one/two/three", 1.f, 2, "three"},
        {"one/two/three", 0.74f, 1, "two"},   // 1.48 rounds to 1
        {"one/two/three", 0.75f, 2, "three"}, // 1.5 rounds away from zero
        {"one/two/three", 1.7f, 2, "three"},  // clamped to the last item
        {"one/two/three", -0.4f, 0, "one"},   // clamped to the first
        {"//a//b/", 1.f, 1, "b"},             // empty parts skipped
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(std::string(k.items) + " at " + std::to_string(k.normalized));
        ItemChooser c{{"param", "lfo1/shape"}};
        setUpList(c, k.items, k.normalized);
        EXPECT_EQ(c.index(), k.index);
        EXPECT_FLOAT_EQ(c.position(), float(k.index));
        ASSERT_NE(c.currentItem(), nullptr);
        EXPECT_EQ(c.currentItem()->label.toString(), k.shown);
    }
}

TEST(ItemChooserModel, SetParamFollowsTheValueAndClampsToTheList)
{
    ItemChooser c{{"param", "lfo1/shape"}};
    setUpList(c, "a/b/c/d/e", 0.f);

    // The real value of a list is the item index.
    c.handleMessage(Message(Path("set_param/lfo1/shape"), Value(3.f)), nullptr);
    EXPECT_EQ(c.index(), 3);
    EXPECT_FLOAT_EQ(c.position(), 3.f);
    EXPECT_FLOAT_EQ(c.currentValue().getFloatValue(), 3.f);

    // 7.4 is stored as it is and shows the last item.
    c.handleMessage(Message(Path("set_param/lfo1/shape"), Value(7.4f)), nullptr);
    EXPECT_FLOAT_EQ(c.params.getRealValue(kParam).getFloatValue(), 7.4f);
    EXPECT_EQ(c.index(), 4);

    // Another parameter's value is not this chooser's.
    c.handleMessage(Message(Path("set_param/lfo2/shape"), Value(1.f)), nullptr);
    EXPECT_EQ(c.index(), 4);

    // During a spring the index follows but the position does not jump.
    c.scroller.position = 4.f;
    c.scroller.kinetics.startSpring(0.5f, 0.f, 4.f, 20.f);
    c.handleMessage(Message(Path("set_param/lfo1/shape"), Value(1.f)), nullptr);
    EXPECT_EQ(c.index(), 1);
    EXPECT_FLOAT_EQ(c.position(), 4.f);
}

// Begin and end messages leave at once unless a changed value left less than
// 250 ms ago; then they wait for animate, and a waiting begin and end merge.
TEST(ItemChooserModel, ThrottleMergesWaitingBeginAndEndIntoOneChange)
{
    ItemChooser c{{"param", "lfo1/shape"}};
    setUpList(c, "one/two/three", 0.5f);

    MessageList out;
    c.sendValue(out, Value(1.f), Message::kGestureBegin);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].flags, 1);
    EXPECT_EQ(out[0].address, Path("set_param/lfo1/shape"));
    EXPECT_EQ(c.msSinceChange, ItemChooser::kThrottleMs) << "the begin carried no change";

    c.sendValue(out, Value(2.f), Message::kGestureEnd);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[1].flags, 2);
    EXPECT_EQ(c.msSinceChange, 0);

    // A second gesture 100 ms later: nothing leaves until 250 ms have passed.
    animateFor(c, 100);
    out.clear();
    c.sendValue(out, Value(2.f), Message::kGestureBegin);
    c.sendValue(out, Value(1.f), 0);
    c.sendValue(out, Value(0.f), Message::kGestureEnd);
    EXPECT_TRUE(out.empty());
    MessageList later = animateFor(c, 140);
    EXPECT_TRUE(later.empty());
    later = animateFor(c, 20);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_EQ(later[0].flags, 3);
    EXPECT_EQ(later[0].value, Value(0.f));

    // A waiting end is flushed before a new begin, never merged into it.
    animateFor(c, 100);
    out.clear();
    c.sendValue(out, Value(1.f), Message::kGestureEnd);
    EXPECT_TRUE(out.empty());
    c.sendValue(out, Value(1.f), Message::kGestureBegin);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].flags, 2);
}

TEST(ItemChooserModel, AddedItemsGrowInOneByOneInLabelOrder)
{
    ItemChooser c{{"param", "osc/learn/source"}, {"send_values_from_list", 1}};
    c.params.addDescription(Path("osc/learn/source"), makeValueTree({{"real_default", 0.f}}));
    c.setupParams();
    EXPECT_TRUE(c.items.empty());

    c.handleMessage(Message(Path("do/add_item/cc74"), Value(74)), nullptr);
    ASSERT_EQ(labels(c), (std::vector<std::string>{"cc74"}));
    EXPECT_EQ(c.insertIndex, 0);
    // The same message again adds nothing; a new one during the run is queued.
    c.handleMessage(Message(Path("do/add_item/cc74"), Value(74)), nullptr);
    c.handleMessage(Message(Path("do/add_item/bend"), Value(128), 4), nullptr);
    EXPECT_EQ(c.items.size(), 1u);
    EXPECT_EQ(c.queuedItems.size(), 1u);

    const MessageList first = c.animate(16, DrawContext());
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].address, Path("set_param/osc/learn/source"));
    EXPECT_EQ(first[0].value, Value(74));
    EXPECT_EQ(first[0].flags, 3);
    EXPECT_EQ(first[1].value, Value(128));
    EXPECT_EQ(first[1].flags, 3 | 4) << "a processor update stays one";

    // The grow-in takes 200 ms, then the queued item gets its own run.
    animateFor(c, 180, 10);
    EXPECT_EQ(c.items.size(), 1u);
    animateFor(c, 10, 10);
    EXPECT_EQ(labels(c), (std::vector<std::string>{"bend", "cc74"}));
    EXPECT_EQ(c.insertIndex, 0);
    animateFor(c, 200);
    EXPECT_EQ(c.insertIndex, -1);
    EXPECT_EQ(c.index(), 0);

    // The description follows the list, so values map onto the items.
    const ParameterDescription* d = c.params.findDescription(Path("osc/learn/source"));
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->valueAt(Path("num_items")), Value(2));
}

TEST(ItemChooserModel, LabelsSortWithCaseIgnored)
{
    ItemChooser c{{"param", "p"}};
    c.setupParams();
    for (const char* label : {"bass", "Alto", "cello"})
    {
        c.handleMessage(Message(Path(std::string("do/add_item/").append(label).c_str()),
                                Value(Text(label))),
                        nullptr);
        animateFor(c, 200);
    }
    EXPECT_EQ(labels(c), (std::vector<std::string>{"Alto", "bass", "cello"}));
}

// A list filled by messages describes itself with "num_items", so its
// parameter values reach the right item (and a value stored at insertion
// maps back onto the inserted item).
TEST(ItemChooserModel, MessageListsMapValuesOntoTheirItems)
{
    ItemChooser c{{"param", "p"}};
    c.setupParams();
    for (const char* label : {"a", "b", "c", "d"})
    {
        c.handleMessage(Message(Path(std::string("do/add_item/").append(label).c_str()),
                                Value(Text(label))),
                        nullptr);
        animateFor(c, 200);
    }
    EXPECT_EQ(c.index(), 3);
    c.handleMessage(Message(Path("set_param/p"), Value(2.f)), nullptr);
    EXPECT_EQ(c.index(), 2);
    EXPECT_EQ(c.currentItem()->label.toString(), "c");
    EXPECT_EQ(c.indexFromParam(), 2);

    c.handleMessage(Message(Path("do/clear_items")), nullptr);
    EXPECT_TRUE(c.items.empty());
    EXPECT_EQ(c.params.findDescription(Path("p"))->valueAt(Path("num_items")), Value(0));
}

// An index that no longer names an item (the list was cleared during a
// gesture, or the scroller hands out one past the end) never reads past the list.
TEST(ItemChooserModel, IndicesOutsideTheListReadNothingPastIt)
{
    ItemChooser fromList{{"param", "p"}, {"send_values_from_list", 1}};
    fromList.setupParams();
    fromList.handleMessage(Message(Path("do/add_item/x"), Value(5)), nullptr);
    animateFor(fromList, 250);
    fromList.scroller.index = 1; // one past the end
    EXPECT_EQ(fromList.currentValue(), Value(5));
    fromList.setParamFromIndex();

    // The list is emptied during an open gesture; its end still has a value.
    fromList.engaged = true;
    fromList.handleMessage(Message(Path("do/clear_items")), nullptr);
    EXPECT_EQ(fromList.currentItem(), nullptr);
    fromList.setParamFromIndex();
    const Value v = fromList.currentValue();
    EXPECT_TRUE(bool(v));
    // "do/add_item" compares with the current item, which no longer exists.
    fromList.scroller.index = 7;
    fromList.handleMessage(Message(Path("do/add_item/y"), Value(6)), nullptr);
    EXPECT_EQ(fromList.items.size(), 1u);
    fromList.handleMessage(Message(Path("do/override"), Value("busy")), nullptr);
    const MessageList out = animateFor(fromList, 300);
    EXPECT_FALSE(fromList.engaged);
    int ends = 0;
    for (const Message& m : out)
        if (m.flags == Message::kGestureEnd) ++ends;
    EXPECT_EQ(ends, 1) << "the open gesture is ended";
}

TEST(ItemChooserModel, OverrideReplacesTheItemsAndEndsAnOpenGesture)
{
    ItemChooser c{{"param", "lfo1/shape"}};
    setUpList(c, "one/two/three", 0.5f);
    c.engaged = true;
    c.pressedLeft = true;
    c.handleMessage(Message(Path("do/override"), Value("no source")), nullptr);
    EXPECT_TRUE(c.overrideOn);
    EXPECT_EQ(c.overrideText.toString(), "no source");
    EXPECT_FALSE(c.engaged);
    EXPECT_FALSE(c.pressedLeft);
    const MessageList out = c.animate(16, DrawContext());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].flags, 2);

    for (const Value& end : {Value(""), Value(3.f)})
    {
        c.handleMessage(Message(Path("do/override"), Value("again")), nullptr);
        c.handleMessage(Message(Path("do/override"), end), nullptr);
        EXPECT_FALSE(c.overrideOn);
    }
}

TEST(ItemChooserModel, FileCollectionItemsMatchWithoutExtensions)
{
    test::ScratchFolder folder;
    folder.write("folder/x.kbm");
    folder.write("b.scl");
    folder.write("A.scl");
    FileCollection files(TextPath(folder.str().c_str(), '/'), Symbol(""));
    files.scan();

    ItemChooser c{{"param", "tuning/scale"}, {"short_names_only", 1}};
    c.params.setFromRealValue(Path("tuning/scale"), Value("b.scl"));
    c.setCollection(&files);
    c.setupParams();
    ASSERT_EQ(labels(c), (std::vector<std::string>{"A.scl", "b.scl", "folder/x.kbm"}));
    EXPECT_EQ(c.items[2].value, Value("folder/x.kbm"));
    EXPECT_EQ(c.index(), 1);

    struct Case
    {
        const char* value;
        int index;
        const char* shownText;
    };
    const Case cases[] = {
        {"folder/x.scl", 2, nullptr}, // extensions ignored on both sides
        {"folder/x", 2, nullptr},
        {"a.scl", -1, "a.scl"},       // case counts
        {"folder/y.scl", -1, "folder/y.scl"},
        {"A", 0, nullptr},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.value);
        c.handleMessage(Message(Path("set_param/tuning/scale"), Value(k.value)), nullptr);
        EXPECT_EQ(c.index(), k.index);
        if (k.shownText)
        {
            EXPECT_EQ(c.shownText.toString(), k.shownText);
            EXPECT_FLOAT_EQ(c.position(), -1.f);
            EXPECT_EQ(c.currentValue(), Value(k.value));
        }
        else
        {
            // The stored value is the item's own path.
            EXPECT_EQ(c.params.getRealValue(Path("tuning/scale")),
                      c.items[static_cast<size_t>(k.index)].value);
        }
    }

    // Collection choosers take no list messages.
    c.handleMessage(Message(Path("do/clear_items")), nullptr);
    c.handleMessage(Message(Path("do/add_item/z"), Value("z")), nullptr);
    EXPECT_EQ(c.items.size(), 3u);
}

} // namespace
