// The sequencer's command popup: its 3 x 5 grid of buttons and lines at the
// default size, the commands its buttons pass up with the flash behind the
// button, the title without a back button, and the fills reaching the step
// sliders as sixteen values when the view hands them on.
#include "product/panels/settings/RovovPopupSeq.h"

#include <gtest/gtest.h>

#include "gui/widgets/buttons/SVGButton.h"
#include "gui/widgets/buttons/TextButton.h"
#include "gui/widgets/decor/GridSeparator.h"
#include "product/panels/sequencer/MultiSlider.h"
#include "tests/product/panels/settings/SettingsPopupRig.h"

using namespace kq;
using namespace kq::test;

namespace
{

struct Button
{
    const char* name;
    const char* command;
    Rect bounds; // at 2.25 x 2.25
};
// Icon cells are 2/3 x 0.3 less 0.0075 on each side; text rows span the grid
// less 1/32 on each side.
const Button kButtons[] = {
    {"square", "do/seq_fill/square", {0.1325f, 0.3825f, 0.651667f, 0.285f}},
    {"sine", "do/seq_fill/sine", {0.799167f, 0.3825f, 0.651667f, 0.285f}},
    {"saw", "do/seq_fill/saw", {1.465833f, 0.3825f, 0.651667f, 0.285f}},
    {"x2", "do/seq_fill/x2", {0.1325f, 0.6825f, 0.651667f, 0.285f}},
    {"div2", "do/seq_fill/div2", {0.799167f, 0.6825f, 0.651667f, 0.285f}},
    {"random", "do/seq_fill/random", {1.465833f, 0.6825f, 0.651667f, 0.285f}},
    {"normalize", "do/seq_fill/normalize", {0.15625f, 1.00625f, 1.9375f, 0.2375f}},
    {"invert", "do/seq_fill/invert", {0.15625f, 1.30625f, 1.9375f, 0.2375f}},
    {"clear_lfos", "do/seq_clear_lfos", {0.15625f, 1.60625f, 1.9375f, 0.2375f}},
};

std::string home(const char* name)
{
    return std::string("menu/home/") + name;
}

bool near(float a, float b)
{
    return std::fabs(a - b) < 1e-4f;
}

class RovovPopupSeqTest : public ::testing::Test
{
protected:
    SettingsPopupRig<RovovPopupSeq> rig{"seq_popup"};
};

TEST_F(RovovPopupSeqTest, ButtonsAndLinesOnTheGrid)
{
    EXPECT_EQ(rig.contentSize(), Rect(0.f, 0.f, 2.25f, 2.25f));
    rig.set("content_bounds", rectValue(Rect(1.f, 1.f, 2.25f, 2.25f)));
    for (const Button& b : kButtons)
    {
        SCOPED_TRACE(b.name);
        EXPECT_TRUE(test::near(rig.bounds(home(b.name).c_str()), b.bounds));
        EXPECT_EQ("do/" + rig.text(home(b.name).c_str(), "action"), b.command);
    }
    for (const char* icon : {"square", "sine", "saw", "x2", "div2", "random"})
    {
        EXPECT_NE(dynamic_cast<SVGButton*>(&rig.child(home(icon).c_str())), nullptr) << icon;
        EXPECT_EQ(rig.text(home(icon).c_str(), "image"), icon);
        EXPECT_EQ(rig.text(home(icon).c_str(), "tint"), "icon_color");
    }
    EXPECT_EQ(rig.text("menu/home/clear_lfos", "text"), "clear all LFOs");
    EXPECT_NE(dynamic_cast<TextButton*>(&rig.child("menu/home/normalize")), nullptr);

    // The title: a close button and no back button.
    EXPECT_FALSE(rig.has("title/back"));
    EXPECT_TRUE(test::near(rig.bounds("title/close"), Rect(1.875f, 0.f, 0.375f, 0.375f)));

    // Lines between the cells: the two icon rows divided in three, then full
    // rows; never the grid's border.
    EXPECT_TRUE(test::near(rig.bounds("menu/home/separator"), Rect(0.125f, 0.375f, 2.f, 1.5f)));
    auto& grid = dynamic_cast<GridSeparator&>(rig.child("menu/home/separator"));
    int across = 0, down = 0;
    for (const GridSegment& s : grid.segments)
    {
        if (near(s.start.y(), s.end.y()))
        {
            ++across;
            EXPECT_TRUE(near(s.end.x() - s.start.x(), 2.f)) << "rows are divided over the full width";
        }
        else
        {
            ++down;
            EXPECT_TRUE(near(s.end.y() - s.start.y(), 0.6f)) << "columns divide the two icon rows only";
        }
    }
    EXPECT_EQ(across, 4);
    EXPECT_EQ(down, 2);
}

TEST_F(RovovPopupSeqTest, EachButtonPassesItsCommandUpOnceAndFlashes)
{
    rig.open();
    for (const Button& b : kButtons)
    {
        SCOPED_TRACE(b.name);
        EXPECT_EQ(addresses(rig.press(home(b.name).c_str())), Names{b.command});
        EXPECT_TRUE(rig.child("flash_panel").boolAt(Path("enabled"), false));
        EXPECT_TRUE(test::near(rig.bounds("flash_panel"), b.bounds));
        rig.frames(16);
        // Grown by a quarter of the button's height on each side, faded, and
        // the popup stays open.
        EXPECT_TRUE(test::near(rig.bounds("flash_panel"), grow(b.bounds, b.bounds.height() / 4.f)));
        EXPECT_FALSE(rig.child("flash_panel").boolAt(Path("enabled"), true));
        EXPECT_EQ(rig.state(), "open");
    }
    EXPECT_TRUE(near(kButtons[1].bounds.height() / 4.f, 0.07125f));

    // A second command within the flash restarts it from the second button.
    rig.press("menu/home/sine");
    rig.frames(4);
    rig.press("menu/home/saw");
    EXPECT_TRUE(test::near(rig.bounds("flash_panel"), kButtons[2].bounds));
    rig.frames(12);
    EXPECT_TRUE(rig.child("flash_panel").boolAt(Path("enabled"), false)) << "250 ms from the second press";
    rig.frames(4);
    EXPECT_FALSE(rig.child("flash_panel").boolAt(Path("enabled"), true));

    // "do/back" and "do/update_paths" are not the sequencer popup's commands.
    EXPECT_TRUE(rig.command("do/back").empty());
    EXPECT_TRUE(rig.command("do/update_paths").empty());
    EXPECT_EQ(rig.popup->lifeCycle().pageStack, std::vector<Path>{Path("menu/home")});
    // A bare or unknown fill goes up and flashes nothing.
    rig.frames(16);
    EXPECT_EQ(addresses(rig.command("do/seq_fill")), Names{"do/seq_fill"});
    EXPECT_EQ(addresses(rig.command("do/seq_fill/nonsense")), Names{"do/seq_fill/nonsense"});
    EXPECT_FALSE(rig.child("flash_panel").boolAt(Path("enabled"), true));

    // The close button closes it.
    EXPECT_EQ(addresses(rig.press("title/close")), Names{});
    rig.frames(9);
    EXPECT_EQ(rig.state(), "closed");
}

TEST_F(RovovPopupSeqTest, FillsReachTheStepSlidersAsSixteenValues)
{
    MultiSlider steps({{"bounds", Value({0.f, 0.f, 4.f, 1.f})}, {"param", "seq/value"}, {"num_sliders", 16}});
    steps.setupParams();
    rig.open();
    for (const char* fill : {"square", "sine", "saw", "x2", "div2", "random", "normalize", "invert"})
    {
        SCOPED_TRACE(fill);
        const MessageList up = rig.press(home(fill).c_str());
        ASSERT_EQ(up.size(), 1u);
        // The main view hands "do/seq_fill/<name>" on to the sliders as "do/fill/<name>".
        MessageList values;
        steps.handleMessage(Message(Path("do/fill") + Path(up.front().address.last())), &values);
        ASSERT_EQ(values.size(), 16u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(values[static_cast<size_t>(i)].address, Path("set_param") + steps.sliderPath(i));
    }
}

} // namespace
