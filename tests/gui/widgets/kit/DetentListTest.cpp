#include "gui/widgets/kit/DetentList.h"

#include <gtest/gtest.h>

namespace kq
{
namespace
{

DetentList detents(std::initializer_list<float> realValues, const char* range = nullptr)
{
    ParameterTree params;
    const Path p("x");
    if (range) params.addDescription(p, makeValueTree({{"range", Value({0.f, 10.f})}}));
    PropertyTree widget;
    if (realValues.size() || range) widget.setProperty(Path("detents"), Value(std::vector<float>(realValues)));
    DetentList d;
    d.rebuild(widget, params, p);
    return d;
}

TEST(DetentList, BuiltThroughTheProjectionAndSorted)
{
    const DetentList d = detents({10.f, 0.f, 5.f, 2.5f}, "range 0..10");
    EXPECT_EQ(d.values(), (std::vector<float>{0.f, 0.25f, 0.5f, 1.f}));
    // No description: the default (identity) projection is installed.
    ParameterTree params;
    PropertyTree widget = makeValueTree({{"detents", Value({0.7f, 0.2f})}});
    DetentList e;
    e.rebuild(widget, params, Path("y"));
    EXPECT_EQ(e.values(), (std::vector<float>{0.2f, 0.7f}));
    // A "detents" that is not a float array gives none.
    widget = makeValueTree({{"detents", "0.5"}});
    e.rebuild(widget, params, Path("y"));
    EXPECT_TRUE(e.empty());
}

TEST(DetentList, SnapAndStepStayInsideTheList)
{
    const DetentList none = detents({});
    EXPECT_EQ(none.snap(0.3f), 0.3f);
    EXPECT_EQ(none.stepFrom(0.3f, 1), 0.3f);
    EXPECT_EQ(none.dragByIndex(0.3f, 1.f).value, 0.3f);
    EXPECT_EQ(none.indexPosition(0.3f), 0.f);

    const DetentList one = detents({0.4f});
    EXPECT_EQ(one.snap(0.9f), 0.4f);
    EXPECT_EQ(one.stepFrom(0.9f, -1), 0.4f);

    const DetentList three = detents({0.f, 0.5f, 1.f});
    EXPECT_EQ(three.snap(0.3f), 0.5f);
    EXPECT_EQ(three.snap(0.25f), 0.f); // equal distances: the lower
    const DetentList quarters = detents({0.f, 0.25f, 0.5f});
    EXPECT_EQ(quarters.stepFrom(0.3f, 1), 0.5f);  // nearest 0.25, next
    EXPECT_EQ(quarters.stepFrom(0.3f, -1), 0.f);  // nearest 0.25, previous
    EXPECT_EQ(quarters.stepFrom(0.5f, 1), 0.5f);  // at the end: stays
    EXPECT_EQ(quarters.stepFrom(-1.f, -1), 0.f);
}

TEST(DetentList, IndexDragCrossesEveryGapAlike)
{
    struct Case
    {
        float w, delta, working, value;
    };
    const DetentList d = detents({0.f, 0.5f, 1.f});
    const Case cases[] = {
        {0.f, 1.f, 0.5f, 0.5f},     // 100 px of a 200 px sweep: one index
        {0.f, 0.49f, 0.245f, 0.f},  // round(0.49) = 0
        {0.f, 0.5f, 0.25f, 0.5f},   // halves round away from zero
        {0.5f, 0.5f, 0.75f, 1.f},   // quarter of the width from 0.5
        {0.75f, 5.f, 1.f, 1.f},     // clamped at the last
        {0.75f, -5.f, 0.f, 0.f},    // and at the first
        {1.f, 0.f, 1.f, 1.f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "w " << c.w << " delta " << c.delta);
        const DetentList::IndexDrag r = d.dragByIndex(c.w, c.delta);
        EXPECT_NEAR(r.working, c.working, 1e-6f);
        EXPECT_EQ(r.value, c.value);
    }
    // Uneven gaps: the middle of the second gap is index 1.5.
    const DetentList uneven = detents({0.f, 0.1f, 0.9f});
    EXPECT_NEAR(uneven.indexPosition(0.5f), 1.5f, 1e-6f);
    // Coincident detents: a zero gap gives its lower index.
    const DetentList twin = detents({0.f, 0.5f, 0.5f, 1.f});
    EXPECT_NEAR(twin.indexPosition(0.5f), 1.f, 1e-6f);
}

} // namespace
} // namespace kq
