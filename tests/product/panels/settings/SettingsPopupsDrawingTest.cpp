// The four settings popups opened over the whole editor as the parameter-popup
// controller opens them, drawn with real NanoVG in both themes; every picture
// is written under test-drawings/ for a look.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "product/panels/settings/RovovPopupHeader.h"
#include "product/panels/settings/RovovPopupInput.h"
#include "product/panels/settings/RovovPopupOutput.h"
#include "product/panels/settings/RovovPopupSeq.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using kq::test::PixelImage;
using kq::test::RGBA;

namespace
{

constexpr float kWidth = 800.f, kHeight = 560.f;

struct PopupShot
{
    const char* popup;
    const char* button; // the widget that asks for it
    Rect fallbackTarget; // where that button is when the editor has none
    const char* page;    // a command that shows a further page, or null
};

const PopupShot kShots[] = {
    {"header_popup", "header-more", {7.5f, 0.f, 0.25f, 0.5f}, nullptr},
    {"header_popup", "header-more", {7.5f, 0.f, 0.25f, 0.5f}, "do/gui"},
    {"header_popup", "header-more", {7.5f, 0.f, 0.25f, 0.5f}, "do/system"},
    {"input_popup", "input-more", {0.6875f, 0.5075f, 0.375f, 0.375f}, nullptr},
    {"seq_popup", "seq-more", {3.6875f, 0.5075f, 0.375f, 0.375f}, nullptr},
    {"output_popup", "output-more", {8.4375f, 6.6175f, 0.375f, 0.375f}, nullptr},
};

class SettingsPopupsDrawingTest : public kq::test::PixelDrawingTest
{
protected:
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        view.createResources(vg());
        view.viewResized(vg(), Vec2(kWidth, kHeight), 1.f);
        view.makeWidgets();
        // The popups as the main view builds them, for an editor that lacks them.
        const std::vector<NamedValue> props = {{"bounds", Value({0.f, 0.f, 0.f, 0.f})}, {"visible", 0}, {"z", -2}};
        if (!view.widgets.widgetAt(Path("header_popup")))
            view.rootView->addWidget<RovovPopupHeader>(Path("header_popup"), props);
        if (!view.widgets.widgetAt(Path("input_popup")))
            view.rootView->addWidget<RovovPopupInput>(Path("input_popup"), props);
        if (!view.widgets.widgetAt(Path("seq_popup")))
            view.rootView->addWidget<RovovPopupSeq>(Path("seq_popup"), props);
        if (!view.widgets.widgetAt(Path("output_popup")))
            view.rootView->addWidget<RovovPopupOutput>(Path("output_popup"), props);
        view.subscribeWidgetSignals(rig.engine.params);
        view.initialize();
        // As the plug-in does once the window shows: every value to the widgets.
        rig.engine.listener = [this](Message m) { view.handleWidgetMessage(std::move(m)); };
        rig.engine.broadcastParams();
        rig.engine.listener = nullptr;
    }
    void TearDown() override
    {
        view.clearResources();
        PixelDrawingTest::TearDown();
    }

    DrawContext context()
    {
        DrawContext dc;
        dc.coordinates = view.coordinates;
        dc.resources = &view.resources;
        dc.drawingProperties = &view.resources.drawingProperties;
        return dc;
    }
    // 16 ms frames of the widgets, their messages handled by the view.
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            for (Message& m : view.rootView->animate(16, context()))
                view.handleWidgetMessage(std::move(m));
    }
    void send(const Message& m) { view.handleWidgetMessage(m); }
    // As the "more" button asks for the popup on release.
    void open(const PopupShot& shot)
    {
        Rect target = shot.fallbackTarget;
        if (const Widget* button = view.widgets.widgetAt(Path(shot.button)))
            target = Widget::getBoundsProperty(*button);
        send(Message(Path("do/set_popup_widget"), Value(shot.popup)));
        send(Message(Path("do/set_popup_prop/modal_param"), Value(Text())));
        send(Message(Path("do/set_popup_prop/target_bounds"),
                     Value({target.x(), target.y(), target.width(), target.height()})));
        send(Message(Path("do/set_popup_prop/float_side"), Value("center")));
        send(Message(Path("do/set_popup_prop/text_color"), Value("ink")));
        send(Message(Path("do/request_popup"), Value(1)));
        frames(20);
        if (shot.page)
        {
            popup(shot.popup).handleMessage(Message(Path(shot.page)), nullptr);
            frames(25);
        }
    }
    void close(const char* name)
    {
        popup(name).handleMessage(Message(Path("do/close")), nullptr);
        frames(12);
    }
    Widget& popup(const char* name) { return *view.widgets.widgetAt(Path(name)); }
    std::string state(const char* name) { return popup(name).textAt(Path("state")).getText(); }

    PixelImage draw(const std::string& label)
    {
        view.rootView->setDirty(true);
        PixelImage image = render(label, static_cast<int>(kWidth), static_cast<int>(kHeight), nvgRGBf(1, 0, 1),
                                  [&](NVGcontext* nvg) {
                                      nvgSave(nvg);
                                      view.draw(nvg);
                                      nvgRestore(nvg);
                                  });
        kq::test::writeTestImage(image, label);
        return image;
    }
    // The popup's paper colour in the current theme.
    RGBA paper()
    {
        PopupThemeCache cache;
        const NVGcolor c = colorFromValue(cache.update(view.resources.drawingProperties).valueAt(Path("paper")));
        auto level = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.f)); };
        return {level(c.r), level(c.g), level(c.b), 255};
    }

    kq::test::SandboxedEngine rig;
    RodezEruviView view{&rig.engine};
};

TEST_F(SettingsPopupsDrawingTest, EachPopupOpensOverTheEditorInBothThemes)
{
    for (const int theme : {0, 1})
    {
        view.applyTheme(Value(theme));
        for (const PopupShot& shot : kShots)
        {
            const std::string label = std::string(shot.popup) + (shot.page ? "_" + std::string(shot.page + 3) : "") +
                                      (theme ? "_dark" : "_classic");
            SCOPED_TRACE(label);
            open(shot);
            ASSERT_EQ(state(shot.popup), "open");
            const PixelImage image = draw(label);
            // The title bar between its buttons shows the popup's paper.
            const float u = view.coordinates.pixelsPerGridUnit;
            const Rect box = dynamic_cast<SettingsPopupFrame&>(popup(shot.popup)).lifeCycle().contentRect;
            EXPECT_TRUE(kq::test::pixelNear(image, static_cast<int>((box.x() + box.width() / 2.f) * u),
                                            static_cast<int>((box.y() + 0.08f) * u), paper(), 6))
                << "panel at " << box.x() << ", " << box.y() << ", " << box.width() << " x " << box.height();
            close(shot.popup);
            EXPECT_EQ(state(shot.popup), "closed");
        }
    }
}

} // namespace
