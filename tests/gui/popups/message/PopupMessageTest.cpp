// The message popup: construction and layout, its life cycle's timing, its
// commands and replies, its events by state, and what it paints.
#include "gui/popups/message/PopupMessage.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "gui/framework/drawing/ViewResources.h"
#include "gui/framework/widgets/WidgetTree.h"
#include "tests/support/PopupRig.h"
#include "tests/support/drawing/PixelDrawingTest.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;

namespace
{

// Pixels per grid unit. The rig and coordinates() both use it, so bounds and event positions in
// these tests are in grid units.
constexpr float kUnit = 100.f;
// The content box sits at (5, 2) and is 4.5 × 1.75, so its centre is (7.25, 2.875). Children's
// bounds below are relative to its corner.
const Rect kContent(5.f, 2.f, 4.5f, 1.75f);
// The target's centre is (1.25, 1.25), six units left of the box's centre.
const Rect kTarget(1.f, 1.f, 0.5f, 0.5f); // far to the left of the box

using test::addresses;
using test::Names;
using test::rectValue;
using test::str;
// A pointer to test::pointerEvent, so calls read event("down", position).
const auto event = &test::pointerEvent;

// Uses the same unit and 1400 × 800 view size as the rig, so positions sent here agree with the
// rig's layout.
GUICoordinates coordinates()
{
    return GUICoordinates{kUnit, Vec2(1400.f, 800.f), 1.f, Vec2(0.f, 0.f)};
}

class PopupMessageTest : public ::testing::Test, protected test::PopupRig<PopupMessage>
{
protected:
    // The popup starts with zero bounds, hidden, at z -2. Its state, not these properties, later
    // decides whether it shows.
    PopupMessageTest()
        : PopupRig("message_popup", {{"bounds", rectValue(Rect(0, 0, 0, 0))}, {"visible", 0}, {"z", -2}}, kUnit,
                   Vec2(1400.f, 800.f))
    {
    }
    void placeAndOpen() { openAt(kContent, kTarget, 17); }
    // Events go straight to the popup with an empty draw context. The returned list holds every
    // reply and outgoing message.
    MessageList send(const GUIEvent& e) { return popup().processGUIEvent(coordinates(), e, {}); }
    PopupMessage& popup() { return *PopupRig::popup; }
};

// Before any content_bounds arrives, content_size already reads 4.5 × 1.75 and the label shows its
// blank text.
TEST_F(PopupMessageTest, ConstructionAndLayout)
{
    EXPECT_EQ(str(child("menu/home/message").textAt(Path("text"))), "This label is blank.");
    EXPECT_EQ(popup().valueAt(Path("content_size")), Value({0.f, 0.f, 4.5f, 1.75f}));
    EXPECT_EQ(state(), "closed");

    set("content_bounds", rectValue(kContent));
    // The label is inset 0.375 on each side (0.375 + 3.75 + 0.375 = 4.5) and spans the box's full
    // 1.75 height.
    EXPECT_EQ(Widget::getBoundsProperty(child("menu/home/message")), Rect(0.375f, 0.f, 3.75f, 1.75f));
    EXPECT_EQ(Widget::getBoundsProperty(child("title")), Rect(0.f, 0.f, 4.5f, 0.375f));
    // The close button is the title row's right-hand square: 4.5 - 0.375 = 4.125.
    EXPECT_EQ(Widget::getBoundsProperty(child("title/close")), Rect(4.125f, 0.f, 0.375f, 0.375f));
    EXPECT_EQ(Widget::getBoundsProperty(child("menu/home")), Rect(0.f, 0.f, 4.5f, 1.75f));

    set("message", Value("Tuning: 12-TET"));
    // The popup's "message" property is copied into the label's "text".
    EXPECT_EQ(str(child("menu/home/message").textAt(Path("text"))), "Tuning: 12-TET");
    set("text_color", Value("warning"));
    // The colour is passed on as a theme name, not resolved to a colour.
    EXPECT_EQ(str(child("menu/home/message").textAt(Path("text_color"))), "warning");
    set("message", Value(3.f)); // not a text: an empty one
    EXPECT_EQ(str(child("menu/home/message").textAt(Path("text"))), "");
}

// The opening lasts 250 ms whatever the distance. It is driven only by elapsed time.
TEST_F(PopupMessageTest, OpensEasedInTwoHundredFiftyMillisecondsHowEverFarTheTarget)
{
    set("content_bounds", rectValue(kContent));
    set("target_bounds", rectValue(kTarget));
    set("state", Value("opening"));
    // Setting "opening" makes the popup visible at once, before any frame runs.
    EXPECT_TRUE(popup().boolAt(Path("visible"), false));
    frames(1);
    const PopupLifeCycle& life = popup().lifeCycle();
    // easeOut(16 / 250)
    const float u = 16.f / 250.f, e = 1.f - (1.f - u) * (1.f - u);
    // With u = 0.064, e = 1 - 0.936² ≈ 0.1239. Opacity and scale both follow it.
    EXPECT_NEAR(life.opacity, e, 1e-5f);
    EXPECT_NEAR(life.scale, e, 1e-5f);
    // The box slides from the target point along the same curve.
    const Vec2 start = kTarget.center();
    // Worked: 1.25 + (7.25 - 1.25) × 0.1239 ≈ 1.993, the box centre's x after one 16 ms frame.
    EXPECT_NEAR(life.contentRect.center().x(), start.x() + (kContent.center().x() - start.x()) * e, 1e-4f);
    // Fifteen frames in all is 240 ms, short of 250, so the popup is still opening.
    frames(14); // 240 ms
    EXPECT_EQ(state(), "opening");
    frames(1); // 256 ms: the first step past 250
    EXPECT_EQ(state(), "open");
    // At rest the box is exactly at its content bounds, not merely near them.
    EXPECT_EQ(life.contentRect, kContent);
    EXPECT_EQ(life.opacity, 1.f);
}

// Each way of ending (closing after opening, or cancelling the hold) yields exactly one
// do/popup_closed, and only when its timer ends.
TEST_F(PopupMessageTest, HoldCancelAndCloseSendOnePopupClosedEach)
{
    set("target_bounds", rectValue(kTarget));
    set("state", Value("pre_open"));
    // The pre_open hold lasts longer than 124 frames (1984 ms) but no more than 126 (2016 ms).
    EXPECT_EQ(addresses(frames(124)), Names{}); // 1984 ms: still held
    EXPECT_EQ(state(), "pre_open");
    frames(2);
    EXPECT_EQ(state(), "opening");

    set("state", Value("closing"));
    // Closing takes longer than 7 frames (112 ms). The notice arrives within 9 frames (144 ms).
    EXPECT_EQ(addresses(frames(7)), Names{}); // 112 ms
    EXPECT_EQ(addresses(frames(2)), Names{"do/popup_closed"});
    EXPECT_EQ(state(), "closed");
    // Closing or cancelling a closed popup changes nothing.
    set("state", Value("closing"));
    set("state", Value("cancel"));
    EXPECT_EQ(state(), "closed");
    EXPECT_EQ(addresses(frames(20)), Names{});

    set("state", Value("pre_open"));
    set("state", Value("cancel"));
    // A cancelled hold keeps the state "cancel" for at least 240 ms. It reports closed within 272
    // ms.
    frames(15); // 240 ms
    EXPECT_EQ(state(), "cancel");
    EXPECT_EQ(addresses(frames(2)), Names{"do/popup_closed"});
    // "moving" is no state of this popup: stored, with no motion and no notice.
    set("state", Value("moving"));
    EXPECT_EQ(state(), "moving");
    EXPECT_EQ(addresses(frames(30)), Names{});
}

TEST_F(PopupMessageTest, CommandsAndReplies)
{
    // A closed popup answers move_out with "busy" and does not change state.
    EXPECT_EQ(addresses(command("move_out")), Names{"busy"});
    placeAndOpen();
    EXPECT_EQ(addresses(command("nonsense")), Names{});
    // Open at rest, move_out acknowledges, reports "ok" and starts the close.
    EXPECT_EQ(addresses(command("move_out")), (Names{"ack", "ok"}));
    EXPECT_EQ(state(), "closing");
    // Once closing, a further move_out is refused with "busy", but close is still acknowledged.
    EXPECT_EQ(addresses(command("move_out")), Names{"busy"});
    EXPECT_EQ(addresses(command("close")), Names{"ack"});

    // Other verbs pass through; "set_param" is only stored.
    MessageList replies;
    popup().handleMessage(Message(Path("view/something"), Value(1.f)), &replies);
    popup().handleMessage(Message(Path("set_param/message"), Value("x")), &replies);
    // A default Message comes back with an empty address, which reads as "".
    popup().handleMessage(Message(), &replies);
    EXPECT_EQ(addresses(replies), (Names{"view/something", ""}));
}

TEST_F(PopupMessageTest, EventsByStateAndTheCloseButton)
{
    // (0.5, 0.5) lies well outside the box. inside is (6, 3), in the message label's area.
    const Vec2 outside(0.5f, 0.5f);
    const Vec2 inside(kContent.x() + 1.f, kContent.y() + 1.f);
    // A closed popup takes no event, even one inside its box.
    EXPECT_EQ(addresses(send(event("down", inside))), Names{}); // closed
    set("content_bounds", rectValue(kContent));
    set("target_bounds", rectValue(kTarget));
    set("state", Value("opening"));
    frames(16); // 256 ms: open (the box is at its place)
    ASSERT_EQ(state(), "open");

    // While the popup is open, downs and scrolls outside are left to others. A drag outside is
    // still claimed with "ack".
    EXPECT_EQ(addresses(send(event("down", outside))), Names{});
    EXPECT_EQ(addresses(send(event("scroll", outside))), Names{});
    EXPECT_EQ(addresses(send(event("drag", outside))), Names{"ack"});
    EXPECT_EQ(addresses(send(event("down", inside))), Names{"ack"}); // the label takes nothing

    // (9.3, 2.2) is local (4.3, 0.2), inside the close button at x 4.125 to 4.5 of the title row.
    const Vec2 closeButton(kContent.x() + 4.3f, kContent.y() + 0.2f);
    EXPECT_EQ(addresses(send(event("down", closeButton))), Names{"ack"});
    // The button's do/close is consumed inside the popup, so only the ack comes out and the popup
    // moves to "closing".
    EXPECT_EQ(addresses(send(event("up", closeButton))), Names{"ack"}); // "do/close" handled here
    EXPECT_EQ(state(), "closing");
    EXPECT_EQ(addresses(send(event("drag", inside))), Names{"ack"});
    // Nine frames (144 ms) of closing produce the single closed notice.
    EXPECT_EQ(addresses(frames(9)), Names{"do/popup_closed"});
}

// Counts of the recorded fills and strokes of one draw of the open popup.
struct Painted
{
    // Number of fill calls recorded in one draw.
    size_t fills;
    // Number of stroke calls recorded in one draw.
    size_t strokes;
};

class PopupMessageDrawTest : public PopupMessageTest
{
protected:
    // Draws once into a fresh recording with only the "mark" and "paper" theme colours set, then
    // counts fills and strokes.
    Painted paint()
    {
        rec.clear();
        popup().setDirty(true); // as every frame step of a popup that is not closed
        PropertyTree theme;
        theme.setProperty(Path("mark"), Value({0.f, 0.f, 0.f, 1.f}));
        theme.setProperty(Path("paper"), Value({1.f, 1.f, 1.f, 1.f}));
        popup().draw(rec.drawContext(coordinates(), &theme));
        return {rec.callsOf(test::RecordedCall::Kind::fill).size(),
                rec.callsOf(test::RecordedCall::Kind::stroke).size()};
    }
    test::RecordingNanoVG rec{1400.f, 800.f};
};

TEST_F(PopupMessageDrawTest, PointerAndDotOnlyWithPopupTail)
{
    // Both calls draw the closed popup, and each records nothing.
    EXPECT_EQ(paint().fills + paint().strokes, 0u); // closed: nothing
    placeAndOpen();
    const Painted plain = paint();
    set("popup_tail", Value(1));
    const Painted tail = paint();
    EXPECT_EQ(tail.fills, plain.fills + 1);     // the target dot
    EXPECT_EQ(tail.strokes, plain.strokes + 1); // the pointer
    // A target inside the box has neither.
    set("target_bounds", rectValue(Rect(kContent.x() + 1.f, kContent.y() + 1.f, 0.1f, 0.1f)));
    const Painted covered = paint();
    EXPECT_EQ(covered.fills, plain.fills);
    EXPECT_EQ(covered.strokes, plain.strokes);
}

// With the tail on, the layers go dot, pointer, shadow, content, outline: the
// box's shadow falls over the pointer's base, as over the editor beneath.
TEST_F(PopupMessageDrawTest, LayersGoDotPointerShadowContentOutline)
{
    placeAndOpen();
    set("popup_tail", Value(1));
    rec.clear();
    popup().setDirty(true);
    PropertyTree theme;
    theme.setProperty(Path("mark"), Value({0.f, 0.f, 0.f, 1.f}));
    theme.setProperty(Path("paper"), Value({1.f, 1.f, 1.f, 1.f}));
    // The shadow is given a distinct red so its calls can be told from the black mark and white
    // paper.
    theme.setProperty(Path("inset_shadow"), Value({1.f, 0.f, 0.f, 1.f}));
    popup().draw(rec.drawContext(coordinates(), &theme));

    const auto& calls = rec.calls();
    // Matches a call whose paint's inner colour equals the given RGB exactly. A colour with zero
    // alpha never matches.
    const auto colourIs = [](const test::RecordedCall& c, float r, float g, float b) {
        const NVGcolor k = c.paint.innerColor;
        return k.r == r && k.g == g && k.b == b && k.a > 0.f;
    };
    // Returns the index of the first recorded call the predicate accepts, or -1 if none does.
    const auto first = [&](auto&& matches) {
        for (size_t i = 0; i < calls.size(); ++i)
            if (matches(calls[i])) return static_cast<int>(i);
        return -1;
    };
    using Kind = test::RecordedCall::Kind;
    const int dot = first([&](const test::RecordedCall& c) {
        // The dot is a black fill whose recorded bounds are under 10 across, which sets it apart
        // from larger black fills.
        return c.kind == Kind::fill && colourIs(c, 0.f, 0.f, 0.f) && c.bounds[2] - c.bounds[0] < 10.f;
    });
    // The pointer and the outline share the black stroke colour. The pointer is taken as the first
    // such stroke, the outline as the last.
    const int pointer = first([&](const test::RecordedCall& c) {
        return c.kind == Kind::stroke && colourIs(c, 0.f, 0.f, 0.f);
    });
    const int shadow = first([&](const test::RecordedCall& c) { return colourIs(c, 1.f, 0.f, 0.f); });
    const int paper = first([&](const test::RecordedCall& c) {
        return c.kind == Kind::fill && colourIs(c, 1.f, 1.f, 1.f);
    });
    int outline = -1;
    // Scans every call and keeps the index of the last black stroke, which is the outline.
    for (size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == Kind::stroke && colourIs(calls[i], 0.f, 0.f, 0.f)) outline = static_cast<int>(i);
    // If no dot were found, the order checks that follow would be meaningless.
    ASSERT_GE(dot, 0);
    EXPECT_LT(dot, pointer);
    EXPECT_LT(pointer, shadow);
    EXPECT_LT(shadow, paper);
    EXPECT_LT(paper, outline);
}

class PopupMessagePixelTest : public test::PixelDrawingTest
{
};

TEST_F(PopupMessagePixelTest, TextInAPaperBoxWithAShadowAndAPointer)
{
    // This test builds its own tree and root view with the tail on, instead of using the rig.
    WidgetTree tree;
    View root{&tree, {}};
    PopupMessage* popup = root.addWidget<PopupMessage>(Path("message_popup"), {{"popup_tail", 1}});
    // Sends set_prop/<name> to the popup with no reply list.
    auto set = [&](const char* p, Value v)
    { popup->handleMessage(Message(Path("set_prop") + Path(p), std::move(v)), nullptr); };
    set("content_bounds", Value({1.f, 0.5f, 4.5f, 1.75f}));
    set("target_bounds", Value({0.2f, 2.8f, 0.4f, 0.4f}));
    set("float_side", Value("top"));
    set("message", Value("The scale file could not be read: no notes."));
    set("state", Value("opening"));
    ViewResources resources;
    // Each named font slot is filled with the test font's handle.
    resources.fontSlot("rarozovivez") = std::make_unique<int>(testFont());
    PropertyTree theme;
    theme.setProperty(Path("mark"), Value({0.1f, 0.1f, 0.1f, 1.f}));
    theme.setProperty(Path("paper"), Value({1.f, 0.97f, 0.9f, 1.f}));
    theme.setProperty(Path("ink"), Value({0.1f, 0.1f, 0.3f, 1.f}));
    DrawContext dc;
    dc.resources = &resources;
    dc.drawingProperties = &theme;
    // A 600 × 330 pixel view at 100 pixels per unit.
    dc.coordinates = GUICoordinates{kUnit, Vec2(600.f, 330.f), 1.f, Vec2(0.f, 0.f)};
    // Twenty 16 ms frames make 320 ms, past the 250 ms opening, so the popup is at rest.
    for (int i = 0; i < 20; ++i)
        popup->animate(16, dc);
    ASSERT_EQ(str(popup->textAt(Path("state"))), "open");
    const Rect bounds = Widget::getBoundsProperty(*popup);
    const test::PixelImage image = render("message", 600, 330, nvgRGBAf(0.6f, 0.7f, 0.6f, 1.f),
                                          [&](NVGcontext* vg)
                                          {
                                              dc.vg = vg;
                                              // The popup draws in its own bounds, so the canvas
                                              // is first moved to its corner in pixels.
                                              nvgTranslate(vg, bounds.x() * kUnit, bounds.y() * kUnit);
                                              popup->draw(dc);
                                          });
    // When ROVOV_WRITE_DRAWINGS is set, the rendered image is also written out for inspection.
    if (std::getenv("ROVOV_WRITE_DRAWINGS")) test::writeTestImage(image, "message");
    // Paper inside the box, clear of the text; the background far away.
    EXPECT_TRUE(test::pixelNear(image, 120, 60, {255, 247, 230, 255}, 4));
    // The background {0.6, 0.7, 0.6} rounds to {153, 179, 153}. The corner pixel lies far from the
    // box and the pointer.
    EXPECT_TRUE(test::pixelNear(image, 590, 320, {153, 179, 153, 255}, 4));
}

} // namespace
