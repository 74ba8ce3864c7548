// Every popup tells its parent view what to repaint: each frame step stores
// the area the popup covered since the step before as "previous_bounds" and
// marks the popup dirty while that area or its "bounds" is not empty, through
// the last frame of a closing and a closing ordered from outside, so no part
// of a closed popup stays on screen.
#include <gtest/gtest.h>

#include "gui/popups/files/PopupFiles.h"
#include "gui/popups/message/PopupMessage.h"
#include "gui/popups/param/PopupParamUtils.h"
#include "gui/popups/trees/PopupTreePicker.h"
#include "tests/support/PopupRig.h"

using namespace kq;
using kq::test::rectValue;

namespace
{

const Rect kContent(4.f, 1.f, 3.f, 2.f);
const Rect kTarget(1.f, 4.f, 0.5f, 0.5f);

bool covers(const Rect& outer, const Rect& inner)
{
    const float e = 1e-5f;
    return inner.x() >= outer.x() - e && inner.y() >= outer.y() - e && inner.right() <= outer.right() + e &&
           inner.bottom() <= outer.bottom() + e;
}

bool isEmpty(const Rect& r) { return r.width() <= 0.f || r.height() <= 0.f; }

template <class P> class PopupCoveredAreaTest : public ::testing::Test
{
protected:
    test::PopupRig<P> rig{"popup", {{"bounds", rectValue(Rect(0, 0, 0, 0))}, {"z", -2}}, 80.f, Vec2(800.f, 560.f)};

    Rect bounds() { return Widget::getBoundsProperty(*rig.popup); }
    Rect previous() { return Rect::fromValue(rig.popup->valueAt(Path("previous_bounds"))); }
    // One frame; the popup must mark for repainting every area it covered
    // before and after it.
    void checkedFrame(const Rect& coveredBefore)
    {
        rig.popup->setDirty(false);
        rig.frames(1);
        const Rect after = bounds();
        if (isEmpty(coveredBefore) && isEmpty(after)) return;
        EXPECT_TRUE(rig.popup->dirty) << rig.state();
        if (!isEmpty(coveredBefore))
        {
            EXPECT_TRUE(covers(previous(), coveredBefore)) << rig.state();
        }
    }
};

using Popups = ::testing::Types<PopupParamUtils, PopupMessage, PopupTreePicker, PopupFiles>;
TYPED_TEST_SUITE(PopupCoveredAreaTest, Popups);

TYPED_TEST(PopupCoveredAreaTest, EveryFrameOfOpeningAndClosingMarksWhatItCovered)
{
    auto& rig = this->rig;
    rig.set("content_bounds", rectValue(kContent));
    rig.set("target_bounds", rectValue(kTarget));
    rig.set("state", Value("opening"));
    for (int i = 0; i < 30; ++i)
        this->checkedFrame(this->bounds());
    ASSERT_EQ(rig.state(), "open");

    rig.command("close");
    Rect last = this->bounds();
    for (int i = 0; i < 12 && rig.state() != "closed"; ++i)
    {
        last = this->bounds();
        this->checkedFrame(last);
    }
    ASSERT_EQ(rig.state(), "closed");
    EXPECT_TRUE(isEmpty(this->bounds()));
    EXPECT_TRUE(rig.popup->dirty) << "the frame that closes repaints what the popup left";
    EXPECT_TRUE(covers(this->previous(), last));

    // Once repainted, a closed popup asks for nothing more.
    rig.popup->setDirty(false);
    rig.frames(1);
    EXPECT_FALSE(rig.popup->dirty);
}

TYPED_TEST(PopupCoveredAreaTest, AClosingOrderedBetweenFramesRepaintsTheOpenArea)
{
    auto& rig = this->rig;
    rig.openAt(kContent, kTarget, 30);
    rig.frames(1);
    const Rect open = this->bounds();
    rig.set("state", Value("closed"));
    EXPECT_TRUE(isEmpty(this->bounds()));
    this->checkedFrame(open);
    EXPECT_TRUE(rig.popup->dirty);
}

} // namespace
