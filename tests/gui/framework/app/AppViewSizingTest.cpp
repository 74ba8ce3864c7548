/*
 * Tests how an AppView turns a window size into a grid size and a pixel scale, and how it indexes
 * widgets and holds drawing resources. The sizing cases mostly use the ProductGrid fixture. Its 10
 * × 7 grid gives a smallest size of 400 × 280 and a largest of 2400 × 1680 at scale 1. viewResized
 * is checked for the pixels per unit it picks, the root widget's bounds in grid units, and where
 * fixed-size widgets land from their anchor. The resource tests count live textures and
 * framebuffer deletions to show what is freed only while its NanoVG context is live.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "core/params/ParameterTree.h"
#include "core/values/PropertyTree.h"
#include "gui/framework/drawing/LiveNanoVGContexts.h"
#include "gui/framework/drawing/ViewResources.h"
#include "tests/gui/framework/app/RecordingAppView.h"
#include "tests/support/drawing/RecordingNanoVG.h"

using namespace kq;
using kq::test::RecordingAppView;
using kq::test::RecordingWidget;

namespace
{

// The product's grid: 10 × 7 units, 40 to 240 pixels per unit, fixed ratio.
struct ProductGrid : ::testing::Test
{
    RecordingAppView view;
    ProductGrid()
    {
        view.gridUnits = Vec2(10.f, 7.f);
        view.minPixelsPerUnit = 40;
        view.defaultPixelsPerUnit = 80;
        view.maxPixelsPerUnit = 240;
        view.fixedRatio = true;
    }
};

struct RatioCase
{
    float w, h, scale;
    float expectW, expectH;
};

TEST_F(ProductGrid, ConstrainSizeToRatio)
{
    // At scale 1 the limits are 400 × 280 and 2400 × 1680. The side that binds first sets the
    // other. For 1000 × 600 the height binds, so the width becomes 600 × 10 / 7 = 857.14, expected
    // as 857. Small departures from 10 : 7, such as 1000 × 701, snap back to the size the width
    // gives.
    const RatioCase cases[] = {
        {1000, 700, 1, 1000, 700},
        {1000, 600, 1, 857, 600},
        {1000, 701, 1, 1000, 700},
        {1000, 702, 1, 1000, 700},
        {801, 560, 1, 801, 560}, // within the tolerance of (1.43 + 1) / 2 pixels
        {100, 100, 1, 400, 280},
        {399, 279, 1, 400, 280},
        {3000, 2100, 1, 2400, 1680},
        {2400, 1681, 1, 2400, 1680},
        {1000, 600, 2, 857, 600},
        {1000, 600, 0, 857, 600},   // a scale of 0 counts as 1
        {100, 100, 2, 800, 560},    // the limits grow with the scale
        {6000, 6000, 2, 4800, 3360},
    };
    for (const RatioCase& c : cases)
    {
        const Vec2 r = view.constrainSizeToRatio(Vec2(c.w, c.h), c.scale);
        EXPECT_EQ(r.x(), c.expectW) << c.w << "x" << c.h << " at " << c.scale;
        EXPECT_EQ(r.y(), c.expectH) << c.w << "x" << c.h << " at " << c.scale;
    }
}

// With a zero grid there is no ratio to keep, and both sides come out as 0. With a real grid, a
// side of 0 is raised to its minimum while the other side stays as given.
TEST_F(ProductGrid, ConstrainSizeToRatioWithoutGridClampsEachSide)
{
    view.gridUnits = Vec2(0.f, 0.f);
    const Vec2 r = view.constrainSizeToRatio(Vec2(123.4f, 56.6f), 1.f);
    EXPECT_EQ(r.x(), 0.f);
    EXPECT_EQ(r.y(), 0.f);
    view.gridUnits = Vec2(10.f, 7.f);
    const Vec2 z = view.constrainSizeToRatio(Vec2(0.f, 500.f), 1.f); // a zero side: clamped alone
    EXPECT_EQ(z.x(), 400.f);
    EXPECT_EQ(z.y(), 500.f);
}

TEST_F(ProductGrid, ConstrainSizeClampsWithoutScale)
{
    // Without a scale the scale-1 limits apply to each side on its own, with no ratio kept: 100 is
    // raised to 400 and 5000 is lowered to 1680.
    const Vec2 r = view.constrainSize(Vec2(100.f, 5000.f));
    EXPECT_EQ(r.x(), 400.f);
    EXPECT_EQ(r.y(), 1680.f);
}

TEST_F(ProductGrid, ViewResizedWithFixedRatio)
{
    view.gridUnits = Vec2(10.f, 7.f);
    // An 800-pixel width over 10 units gives 80 pixels per unit. The 700-pixel height becomes 700
    // / 80 = 8.75 units, so the root bounds follow the window and not the 10 : 7 ratio.
    view.viewResized(nullptr, Vec2(800.f, 700.f), 1.f);
    EXPECT_FLOAT_EQ(view.coordinates.pixelsPerGridUnit, 80.f);
    const Rect b = Widget::getBoundsProperty(*view.rootView);
    EXPECT_FLOAT_EQ(b.width(), 10.f);
    EXPECT_FLOAT_EQ(b.height(), 8.75f);
    EXPECT_EQ(view.resizes, 1);
    EXPECT_TRUE(view.rootView->dirty);
}

TEST(AppViewSizing, ViewResizedWithFreeRatioSetsTheGrid)
{
    RecordingAppView view;
    view.defaultPixelsPerUnit = 60;
    // With a free ratio the grid follows the window. At scale 2 the default 60 becomes 120 pixels
    // per unit, so 1200 × 600 gives 10 × 5 units.
    view.viewResized(nullptr, Vec2(1200.f, 600.f), 2.f);
    EXPECT_FLOAT_EQ(view.coordinates.pixelsPerGridUnit, 120.f);
    EXPECT_FLOAT_EQ(view.gridUnits.x(), 10.f);
    EXPECT_FLOAT_EQ(view.gridUnits.y(), 5.f);
    EXPECT_FLOAT_EQ(view.coordinates.displayScale, 2.f);
}

TEST(AppViewSizing, ViewResizedWithoutGridOrScaleStaysFinite)
{
    RecordingAppView view;
    view.fixedRatio = true; // grid (0, 0): no ratio to keep
    // A scale of 0 is stored as 1. The 600-pixel width at 60 pixels per unit then gives 10 units,
    // and nothing is divided by the zero grid.
    view.viewResized(nullptr, Vec2(600.f, 400.f), 0.f);
    EXPECT_FLOAT_EQ(view.coordinates.pixelsPerGridUnit, 60.f);
    EXPECT_FLOAT_EQ(view.coordinates.displayScale, 1.f);
    const Rect b = Widget::getBoundsProperty(*view.rootView);
    EXPECT_FLOAT_EQ(b.width(), 10.f);
}

TEST(AppViewSizing, FixedSizeWidgetsKeepTheirPixelsFromTheAnchor)
{
    RecordingAppView view;
    view.gridUnits = Vec2(10.f, 7.f);
    view.fixedRatio = true;
    // The grip's fixed_bounds are in pixels around its anchor at the bottom right corner, while
    // the plain widget's bounds stay in grid units.
    auto* grip = view.rootView->addWidget<RecordingWidget>(
        Path("grip"), {{"fixed_size", Value(0)}, // any defined value counts, also 0
                       {"anchor", Value({1.f, 1.f})},
                       {"fixed_bounds", Value({-16.f, -16.f, 16.f, 16.f})}});
    auto* plain = view.rootView->addWidget<RecordingWidget>(
        Path("plain"), {{"bounds", Value({1.f, 1.f, 2.f, 2.f})}, {"anchor", Value({1.f, 1.f})}});
    view.viewResized(nullptr, Vec2(1000.f, 700.f), 2.f); // 100 px per unit
    const Rect g = Widget::getBoundsProperty(*grip);
    // x = ((1000 / 2 × 1 − 16) × 2 − 0) / 100
    EXPECT_FLOAT_EQ(g.x(), 9.68f);
    // y follows the same rule: (700 / 2 − 16) × 2 / 100 = 6.68. The 32-pixel sides become 32 × 2 /
    // 100 = 0.32 units.
    EXPECT_FLOAT_EQ(g.y(), 6.68f);
    EXPECT_FLOAT_EQ(g.width(), 0.32f);
    EXPECT_FLOAT_EQ(g.height(), 0.32f);
    const Rect p = Widget::getBoundsProperty(*plain);
    EXPECT_FLOAT_EQ(p.x(), 1.f);
    EXPECT_FLOAT_EQ(p.width(), 2.f);
}

// Builds the smallest description the engine's tree is given here: a name and a range of 0 to 1.
ParameterDescription describe(const char* name)
{
    ParameterDescription d;
    d.setProperty(Path("name"), Value(name));
    d.setProperty(Path("range"), Value({0.f, 1.f}));
    return d;
}

TEST(AppViewSubscribe, IndexesParamsCollectionsAndSignals)
{
    RecordingAppView view;
    std::vector<Message> sent;
    view.controllerCallback = [&](Message m) { sent.push_back(m); };
    auto* dial = view.rootView->addWidget<RecordingWidget>(Path("dial"), {{"param", Value("osc/index")}});
    auto* chooser =
        view.rootView->addWidget<RecordingWidget>(Path("chooser"), {{"collection", Value("presets")}});
    auto* scope = view.rootView->addWidget<RecordingWidget>(
        Path("sub/scope"),
        {{"signal_name", Value("out_scope")}, {"signal_name_3", Value("seq_step")},
         {"signal_name_10", Value("never")}});
    auto* third = view.rootView->addWidget<RecordingWidget>(Path("third"),
                                                             {{"signal_name_3", Value("seq_step")}});

    ParameterTree engine;
    engine.addDescription(Path("osc/index"), describe("osc/index"));
    engine.addDescription(Path("env1/attack"), describe("env1/attack"));

    // Two rounds must give the same lists and the same three requests, so each call rebuilds the
    // indexes instead of adding to them.
    for (int round = 0; round < 2; ++round)
    {
        sent.clear();
        view.subscribeWidgetSignals(engine);
        // dial is indexed under its param, and its params can then find that description.
        // env1/attack has a description but no widget, so its list is empty.
        EXPECT_EQ(view.paramWidgets.listAt(Path("osc/index")), std::vector<Widget*>{dial});
        EXPECT_TRUE(view.paramWidgets.listAt(Path("env1/attack")).empty());
        EXPECT_NE(dial->params.findDescription(Path("osc/index")), nullptr);
        EXPECT_EQ(view.collectionWidgets.listAt(Path("presets")), std::vector<Widget*>{chooser});
        EXPECT_EQ(view.signalWidgets.listAt(Path("out_scope")), std::vector<Widget*>{scope});
        // In the widget tree's walk order (by symbol hash).
        EXPECT_THAT(view.signalWidgets.listAt(Path("seq_step")),
                    ::testing::UnorderedElementsAre(scope, third));
        // The test expects a widget's signal_name_10 key to be ignored, so never gets no
        // subscriber.
        EXPECT_TRUE(view.signalWidgets.listAt(Path("never")).empty());
        // One request per key and widget, every time.
        ASSERT_EQ(sent.size(), 3u);
        for (const Message& m : sent)
            EXPECT_EQ(m.address, Path("do/subscribe_to_signal"));
        std::vector<std::string> texts;
        for (const Message& m : sent)
            texts.push_back(test::addressText(pathFromText(m.value.getTextValue())));
        // seq_step appears twice because scope and third each ask for it.
        EXPECT_THAT(texts, ::testing::UnorderedElementsAre("out_scope", "seq_step", "seq_step"));
    }
}

TEST(AppViewResources, SlotsLookupsAndReleaseWhileTheContextIsLive)
{
    test::RecordingNanoVG recorder;
    const int before = recorder.liveTextures();
    {
        ViewResources resources;
        addLiveNanoVGContext(recorder.vg());
        const int a = recorder.createImage(4, 4);
        resources.imageSlot("icons/a") = std::make_unique<RasterImage>(recorder.vg(), a, 4, 4);
        // imageSlot returns the same slot for the same name, so assigning through it stores the
        // image under that name.
        EXPECT_EQ(&resources.imageSlot("icons/a"), &resources.imageSlot("icons/a"));
        EXPECT_EQ(resources.findImageId(Path("icons/a")), a);
        // A name with no image reads as id 0.
        EXPECT_EQ(resources.findImageId(Path("icons/b")), 0);

        // Replacing deletes the old image while its context is live.
        const int b = recorder.createImage(4, 4);
        assignRasterImage(resources.imageSlot("icons/a"),
                          std::make_unique<RasterImage>(recorder.vg(), b, 4, 4));
        // Two images were created and one was deleted, so one more texture is live than at the
        // start.
        EXPECT_EQ(recorder.liveTextures(), before + 1);
        EXPECT_EQ(resources.findImageId(Path("icons/a")), b);

        resources.fontSlot("sans") = std::make_unique<int>(3);
        EXPECT_EQ(resources.findFontId(Path("sans")), 3);
        // A name with no font reads as -1.
        EXPECT_EQ(resources.findFontId(Path("serif")), -1);
        resources.drawingProperties.setProperty(Path("ink"), Value(1.f));

        // clearStores frees images and fonts but keeps drawingProperties.
        resources.clearStores();
        EXPECT_EQ(recorder.liveTextures(), before);
        EXPECT_EQ(resources.findFontId(Path("sans")), -1);
        EXPECT_TRUE(resources.drawingProperties.valueAt(Path("ink")));

        // Once the context is gone, records are freed without touching it.
        const int c = recorder.createImage(4, 4);
        resources.imageSlot("late") = std::make_unique<RasterImage>(recorder.vg(), c, 4, 4);
        resources.imageSlot("none") = std::make_unique<RasterImage>(recorder.vg(), -1);
        removeLiveNanoVGContext(recorder.vg());
    }
    // The late texture stays counted: its record was freed only after its context was removed, so
    // the texture was not deleted.
    EXPECT_EQ(recorder.liveTextures(), before + 1);
    EXPECT_FALSE(isNanoVGContextLive(nullptr));
}

TEST(AppViewResources, LayersAreDeletedOnlyWhileTheirContextIsLive)
{
    // The counter is static so the captureless deleter lambdas can reach it. It is reset because a
    // static keeps its value across runs.
    static int deleted = 0;
    deleted = 0;
    test::RecordingNanoVG recorder;
    int fb = 0;
    {
        ViewResources resources;
        addLiveNanoVGContext(recorder.vg());
        auto layer = std::make_unique<ViewLayer>();
        layer->vg = recorder.vg();
        layer->framebuffer = &fb;
        layer->deleteFramebuffer = [](void*) { ++deleted; };
        resources.layers.add(Path("offscreen"), std::move(layer));
        resources.clearStores();
        EXPECT_EQ(deleted, 1);

        auto kept = std::make_unique<ViewLayer>();
        kept->vg = recorder.vg();
        kept->framebuffer = &fb;
        kept->deleteFramebuffer = [](void*) { ++deleted; };
        resources.layers.add(Path("offscreen"), std::move(kept));
        removeLiveNanoVGContext(recorder.vg());
    }
    // The second layer was destroyed with resources after its context was removed, so its deleter
    // never ran.
    EXPECT_EQ(deleted, 1);
}

} // namespace
