// The tree picker over a generated folder tree: its collection requests, the
// picks and notices that leave it, its commands and replies, the close box,
// events by state and its timing.
#include "gui/popups/trees/PopupTreePicker.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "gui/widgets/lists/TreeView.h"
#include "tests/support/PopupRig.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;

namespace
{

// Pixels per grid unit, used both by coordinates() and by the rig built in the constructor.
constexpr float kUnit = 100.f;
// The content box the tests open the picker into: 4 × 6 units with its corner at (3, 1). rowPoint
// and the test points are all derived from it.
const Rect kContent(3.f, 1.f, 4.f, 6.f);
const Rect kTarget(1.f, 1.5f, 1.f, 0.5f);
// The tree's rows: text size 0.2 gives a header of 0.33 and rows of 0.28.
constexpr float kHeader = 0.33f;
// For example, rowPoint(1) lies at y = 1 + 0.33 + 1.5 × 0.28 = 1.75, the middle of the second row.
constexpr float kRow = 0.28f;

using test::addresses;
using test::Names;
using test::rectValue;
using test::str;
// A pointer to the helper, so send can pass a type and a Vec2 point.
const auto event = &test::pointerEvent;

GUICoordinates coordinates()
{
    // The same pixels per unit and view size that the constructor gives the rig, so events and
    // frames use one geometry.
    return GUICoordinates{kUnit, Vec2(1000.f, 800.f), 1.f, Vec2(0.f, 0.f)};
}

// The folder of presets the picker lists; it outlives the picker.
struct PresetFolder
{
    // Declared before collection, so the folder exists when the collection's path is built from
    // scratch.path().
    test::ScratchFolder scratch;
    FileCollection collection{fromNativePathText(Text((scratch.path() / "presets").string().c_str())),
                              Symbol("kqpreset")};
};

// PresetFolder comes before PopupRig in the base list, so the folder is constructed before the
// picker and destroyed after it.
class PopupTreePickerTest : public ::testing::Test, protected PresetFolder, protected test::PopupRig<PopupTreePicker>
{
protected:
    // The picker starts closed, with zero bounds and a placeholder content size. The first test
    // shows that content_size no longer holds the placeholder once SetUp has run.
    PopupTreePickerTest()
        : PopupRig("preset_tree_popup",
                   {{"param", "current_patch"},
                    {"collection", "presets"},
                    {"bounds", rectValue(Rect(0, 0, 0, 0))},
                    {"z", -2},
                    {"state", "closed"},
                    {"content_size", rectValue(Rect(1, 1, 1, 1))}},
                   kUnit, Vec2(1000.f, 800.f))
    {
    }
    // The files are written before scan(), so the collection sees two presets in Bass and one at
    // the root. The tree built by setupParams therefore lists Bass/ and lead.
    void SetUp() override
    {
        scratch.write("presets/Bass/deep.kqpreset");
        scratch.write("presets/Bass/round.kqpreset");
        scratch.write("presets/lead.kqpreset");
        collection.scan();
        picker().setCollection(&collection);
        picker().setupParams();
    }

    PopupTreePicker& picker() { return *popup; }
    TreeView& tree() { return *picker().tree(); }
    // Each pass advances the animation by 16 ms and keeps every message in order. The caller's
    // context keeps its other fields, such as drawingProperties, and only the coordinates are
    // replaced.
    MessageList frames(int count, DrawContext dc = {})
    {
        dc.coordinates = coordinates();
        MessageList all;
        for (int i = 0; i < count; ++i)
            for (Message& m : picker().animate(16, dc))
                all.push_back(std::move(m));
        return all;
    }
    // Opens with kContent as the content box and kTarget as the target, which the row and
    // close-box points rely on.
    void open() { openAt(kContent, kTarget, 16); }
    // Events carry the shared coordinates and an empty draw context.
    MessageList send(const char* type, Vec2 p) { return picker().processGUIEvent(coordinates(), event(type, p), {}); }
    // The centre of the tree's row i in the parent's grid units.
    Vec2 rowPoint(int i) const
    {
        return Vec2(kContent.x() + 1.f, kContent.y() + kHeader + (static_cast<float>(i) + 0.5f) * kRow);
    }
    // The replies to the press come first, then those to the release.
    MessageList click(Vec2 p)
    {
        MessageList all = send("down", p);
        for (Message& m : send("up", p))
            all.push_back(std::move(m));
        return all;
    }
};

TEST_F(PopupTreePickerTest, ConstructionMakesTheTreeForTheParameter)
{
    EXPECT_EQ(state(), "closed");
    EXPECT_EQ(picker().valueAt(Path("content_size")), Value({0.f, 0.f, 4.f, 6.f}));
    EXPECT_EQ(str(tree().textAt(Path("param"))), "current_patch");
    EXPECT_EQ(tree().floatAt(Path("text_size"), 0.f), 0.2f);
    EXPECT_EQ(str(tree().textAt(Path("font"))), "rarozovivez");
    EXPECT_TRUE(picker().knowsParam(Path("current_patch")));
    EXPECT_FALSE(picker().knowsParam(Path("scale_file")));
    // A folder counts as one row, so the two Bass presets do not appear at the root.
    EXPECT_EQ(tree().getRows().size(), 2u); // Bass/, lead
}

TEST_F(PopupTreePickerTest, PreOpenAsksForTheCollectionOnceAfterRebuildingTheList)
{
    set("target_bounds", rectValue(kTarget));
    // Without a collection name the request carries an empty text.
    set("state", Value("pre_open"));
    // The first pre_open frame already sends the request.
    MessageList first = frames(1);
    ASSERT_EQ(addresses(first), Names{"do/update_collection"});
    EXPECT_EQ(str(first[0].value.getTextValue()), "");
    set("state", Value("cancel"));
    // Twenty cancel frames, 320 ms, are enough to reach closed.
    frames(20);
    ASSERT_EQ(state(), "closed");

    scratch.write("presets/new.kqpreset");
    collection.scan();
    set("collection", Value("presets"));
    set("state", Value("pre_open"));
    // Switching to pre_open rebuilds the rows at once, before any frame, so the newly scanned file
    // is a third row.
    EXPECT_EQ(tree().getRows().size(), 3u); // rebuilt at once
    // Two frames give a single request, so the request is not repeated on later frames.
    const MessageList next = frames(2);
    ASSERT_EQ(addresses(next), Names{"do/update_collection"});
    EXPECT_EQ(str(next[0].value.getTextValue()), "presets");
    // pre_open paints nothing and lasts 2000 ms.
    EXPECT_FALSE(picker().lifeCycle().showContent);
    // After frames(2) and 123 more, 125 frames × 16 ms = 2000 ms and the state is still pre_open.
    // The next frame, at 2016 ms, moves it to opening.
    frames(123);
    EXPECT_EQ(state(), "pre_open");
    frames(1);
    EXPECT_EQ(state(), "opening");
}

TEST_F(PopupTreePickerTest, APickLeavesAsTheTreeMadeItAndFolderNoticesStayInside)
{
    open();
    // Rows at the root: Bass/ (0), lead (1).
    EXPECT_EQ(addresses(click(rowPoint(0))), Names{"ack"}); // into Bass: the notice stays inside
    EXPECT_EQ(str(tree().getFolderPath().toText('/')), "Bass");
    // Inside Bass, row 1 is round, as the expected pick shows.
    const MessageList picked = click(rowPoint(1));
    ASSERT_EQ(addresses(picked), (Names{"ack", "view/set_param/current_patch"}));
    EXPECT_EQ(str(picked[1].value.getTextValue()), "Bass/round.kqpreset");
    EXPECT_EQ(picked[1].flags, 3);
    EXPECT_EQ(state(), "open"); // the picker does not close on a pick

    // "set_param" for the picker's parameter reaches the tree; another does not.
    picker().handleMessage(Message(Path("set_param/current_patch"), Value("lead.kqpreset")), nullptr);
    EXPECT_TRUE(tree().getFolderPath().empty());
    EXPECT_EQ(tree().getMarkedRow(), 1);
    // The folder stays at the root, so the other parameter's value was not applied.
    picker().handleMessage(Message(Path("set_param/scale_file"), Value("Bass/deep.kqpreset")), nullptr);
    EXPECT_TRUE(tree().getFolderPath().empty());
}

TEST_F(PopupTreePickerTest, MoveOutGoesUpAFolderOrClosesAtTheTop)
{
    // While closed, move_out answers busy and close answers ack without changing state.
    EXPECT_EQ(addresses(command("move_out")), Names{"busy"});
    EXPECT_EQ(addresses(command("close")), Names{"ack"}); // closed: stays closed
    EXPECT_EQ(state(), "closed");
    set("state", Value("closing"));
    set("state", Value("cancel"));
    EXPECT_EQ(state(), "closed");

    open();
    click(rowPoint(0));
    // 0 here means the click left the tree inside Bass.
    ASSERT_EQ(tree().valueAt(Path("at_root")), Value(0));
    EXPECT_EQ(addresses(command("move_out")), Names{"ok"});
    EXPECT_TRUE(tree().isAtRoot());
    EXPECT_EQ(state(), "open");
    // At the root, move_out closes the picker and replies both ack and ok.
    EXPECT_EQ(addresses(command("move_out")), (Names{"ack", "ok"}));
    EXPECT_EQ(state(), "closing");
    // While closing, move_out is refused.
    EXPECT_EQ(addresses(command("move_out")), Names{"busy"});
    // Nine frames finish closing, and the notice is sent only once.
    EXPECT_EQ(addresses(frames(9)), Names{"do/popup_closed"});
    EXPECT_EQ(state(), "closed");
}

TEST_F(PopupTreePickerTest, TheCloseBoxClosesOnlyWhenReleasedInside)
{
    open();
    // The box point is (6.85, 1.15), just inside the top-right corner. The away point (2, 4) lies
    // left of the content.
    const Vec2 box(kContent.right() - 0.15f, kContent.y() + 0.15f);
    const Vec2 away(kContent.x() - 1.f, kContent.y() + 3.f);
    EXPECT_EQ(addresses(send("down", box)), Names{"ack"});
    EXPECT_TRUE(picker().isClosePressed());
    EXPECT_EQ(addresses(send("drag", away)), Names{"ack"});
    EXPECT_EQ(addresses(send("up", away)), Names{"ack"});
    EXPECT_FALSE(picker().isClosePressed());
    EXPECT_EQ(state(), "open");

    send("down", box);
    EXPECT_EQ(addresses(send("up", box)), Names{"ack"});
    EXPECT_EQ(state(), "closing");
}

TEST_F(PopupTreePickerTest, EventsByStateAndTiming)
{
    const Vec2 inside(kContent.x() + 1.f, kContent.y() + 3.f);
    const Vec2 outside(0.5f, 6.5f);
    // While closed, an event gets no reply at all, not even ack.
    EXPECT_EQ(addresses(send("down", inside)), Names{}); // closed
    set("content_bounds", rectValue(kContent));
    set("target_bounds", rectValue(kTarget));
    set("state", Value("opening"));
    // Setting opening hides the tree before any frame.
    EXPECT_TRUE(tree().floatAt(Path("opacity"), 1.f) == 0.f);
    frames(1);
    EXPECT_EQ(addresses(send("drag", inside)), Names{"ack"});
    // Outside the content, a press gets no reply, while a drag inside is acknowledged.
    EXPECT_EQ(addresses(send("down", outside)), Names{});
    // Opening: eased over 250 ms, the tree laid out at the box's size and faded in.
    const float u = 16.f / 250.f, e = 1.f - (1.f - u) * (1.f - u);
    EXPECT_NEAR(picker().lifeCycle().opacity, e, 1e-5f);
    EXPECT_NEAR(tree().floatAt(Path("opacity"), 0.f), e, 1e-5f);
    EXPECT_EQ(Widget::getBoundsProperty(tree()), Rect(0.f, 0.f, 4.f, 6.f));
    // Fifteen frames are 240 ms, still opening; the sixteenth reaches 256 ms and the state becomes
    // open.
    frames(14);
    EXPECT_EQ(state(), "opening");
    frames(1);
    EXPECT_EQ(state(), "open");

    EXPECT_EQ(addresses(send("down", outside)), Names{});
    EXPECT_EQ(addresses(send("scroll", outside)), Names{});
    // Outside the content, only the drag is acknowledged.
    EXPECT_EQ(addresses(send("drag", outside)), Names{"ack"});

    // With "bounce_popups" off the panel neither hops nor rocks.
    frames(100);
    EXPECT_EQ(picker().lifeCycle().bounceOffset, Vec2(0.f, 0.f));
    EXPECT_EQ(picker().lifeCycle().bounceAngle, 0.f);
    PropertyTree bouncy;
    bouncy.setBoolProperty(Path("bounce_popups"), true);
    DrawContext dc;
    dc.drawingProperties = &bouncy;
    // The same picker starts to bounce once the drawing properties turn bounce_popups on.
    frames(10, dc);
    EXPECT_NE(picker().lifeCycle().bounceOffset, Vec2(0.f, 0.f));

    // While closed no frame marks the picker dirty.
    command("close");
    frames(10);
    ASSERT_EQ(state(), "closed");
    // Dirty is cleared by hand, so only frames taken while closed could set it again.
    picker().setDirty(false);
    frames(3);
    EXPECT_FALSE(picker().dirty);
}

class PopupTreePickerPixelTest : public test::PixelDrawingTest
{
};

TEST_F(PopupTreePickerPixelTest, PaperFrameTreeAndCloseBox)
{
    test::ScratchFolder scratch;
    // The list includes a subfolder, a name with a space and a name longer than the panel.
    for (const char* f : {"Bass/deep.kqpreset", "Keys/e piano.kqpreset", "lead.kqpreset",
                          "pad with a name far too long for the panel.kqpreset", "zap.kqpreset"})
        scratch.write(std::string("presets/") + f);
    FileCollection collection(fromNativePathText(Text((scratch.path() / "presets").string().c_str())),
                              Symbol("kqpreset"));
    collection.scan();
    WidgetTree widgets;
    View root{&widgets, {}};
    PopupTreePicker* picker = root.addWidget<PopupTreePicker>(
        Path("preset_tree_popup"), {{"param", "current_patch"}, {"collection", "presets"}});
    picker->setCollection(&collection);
    // Each property is set through a set_prop/<name> message, as the view would send it.
    auto set = [&](const char* p, Value v)
    { picker->handleMessage(Message(Path("set_prop") + Path(p), std::move(v)), nullptr); };
    set("content_bounds", Value({0.5f, 0.25f, 3.f, 2.5f}));
    set("target_bounds", Value({0.1f, 0.1f, 0.2f, 0.2f}));
    picker->setupParams();
    // Marks lead before opening, so the drawing shows a marked row.
    picker->handleMessage(Message(Path("set_param/current_patch"), Value("lead.kqpreset")), nullptr);
    set("state", Value("opening"));

    ViewResources resources;
    // The font slot's name matches the tree's font property checked in the first test.
    resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
    PropertyTree theme;
    theme.setProperty(Path("mark"), Value({0.1f, 0.1f, 0.1f, 1.f}));
    theme.setProperty(Path("paper"), Value({1.f, 1.f, 1.f, 1.f}));
    theme.setProperty(Path("ink"), Value({0.1f, 0.1f, 0.4f, 1.f}));
    theme.setProperty(Path("common_stroke_width"), Value(0.02f));
    DrawContext dc;
    dc.resources = &resources;
    dc.drawingProperties = &theme;
    dc.coordinates = GUICoordinates{kUnit, Vec2(400.f, 300.f), 1.f, Vec2(0.f, 0.f)};
    // Seventeen frames are 272 ms, past the 250 ms opening, so the assert below finds the picker
    // open.
    for (int i = 0; i < 17; ++i)
        picker->animate(16, dc);
    ASSERT_EQ(str(picker->textAt(Path("state"))), "open");
    const Rect bounds = Widget::getBoundsProperty(*picker);
    const test::PixelImage image = render("picker", 400, 300, nvgRGBAf(0.6f, 0.6f, 0.7f, 1.f),
                                          [&](NVGcontext* vg)
                                          {
                                              dc.vg = vg;
                                              // The drawing is shifted by the picker's bounds in
                                              // pixels, so the panel lands where the view would
                                              // place it.
                                              nvgTranslate(vg, bounds.x() * kUnit, bounds.y() * kUnit);
                                              picker->draw(dc);
                                          });
    // The image is written out only when that environment variable is set.
    if (std::getenv("ROVOV_WRITE_DRAWINGS")) test::writeTestImage(image, "picker");
    // Paper in the panel's empty lower part; the background outside it.
    EXPECT_TRUE(test::pixelNear(image, 300, 260, {255, 255, 255, 255}, 4));
    // The background 0.6, 0.6, 0.7 becomes 153, 153 and 178.5, which rounds to 179.
    EXPECT_TRUE(test::pixelNear(image, 20, 280, {153, 153, 179, 255}, 4));
}

} // namespace
