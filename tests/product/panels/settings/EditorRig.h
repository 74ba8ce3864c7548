#pragma once

// The whole editor as the plug-in builds it (makeWidgets, signal subscription,
// initialize, every engine value broadcast to the widgets) over an engine that
// tests can play, with user folders in a scratch folder; 16 ms animate frames
// and pointer presses routed as the view's frame step routes them, their
// messages handled by the view. What the view passes on to the plug-in is
// kept in toController. Header only.

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "product/panels/settings/SettingsPopupFrame.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/EngineRig.h"
#include "tests/support/ScratchFolder.h"

namespace kq::test
{

class EditorRig
{
public:
    static constexpr float kUnit = 80.f; // pixels per grid unit: 800 x 560

    // With a NanoVG context the view loads its fonts, images and icons first.
    explicit EditorRig(NVGcontext* vg = nullptr)
    {
        engine.engine->publishing.store(true);
        if (vg) view.createResources(vg);
        view.viewResized(vg, Vec2(10.f * kUnit, 7.f * kUnit), 1.f);
        view.makeWidgets();
        view.subscribeWidgetSignals(engine.engine->params);
        view.initialize();
        view.controllerCallback = [this](Message m) { toController.push_back(std::move(m)); };
        engine.engine->listener = [this](Message m) { view.handleWidgetMessage(std::move(m)); };
        engine.engine->broadcastParams();
        engine.engine->listener = nullptr;
        toController.clear();
    }

    DrawContext context()
    {
        DrawContext dc;
        dc.coordinates = view.coordinates;
        dc.resources = &view.resources;
        dc.drawingProperties = &view.resources.drawingProperties;
        return dc;
    }
    void frames(int count)
    {
        for (int i = 0; i < count; ++i)
            for (Message& m : view.rootView->animate(16, context()))
                view.handleWidgetMessage(std::move(m));
    }
    // One pointer event at a point in grid units.
    void pointer(const char* type, Vec2 p)
    {
        GUIEvent e;
        e.type = Symbol(type);
        e.position = p;
        e.time = 1.0;
        view.preFilterEvent(e);
        for (Message& m : view.rootView->processGUIEvent(view.coordinates, e, context()))
            view.handleWidgetMessage(std::move(m));
    }
    // Presses and releases the widget at the path inside the open popup,
    // offset from its centre; then one frame.
    void press(const char* popupName, const char* path, Vec2 offset = Vec2(0.f, 0.f))
    {
        const Rect panel = frame(popupName).lifeCycle().contentRect;
        const Rect b = Widget::getBoundsProperty(widget((std::string(popupName) + "/" + path).c_str()));
        const Vec2 p(panel.x() + b.center().x() + offset.x(), panel.y() + b.center().y() + offset.y());
        pointer("down", p);
        pointer("up", p);
        frames(1);
    }
    // Presses the button that asks for the popup and lets the popup open.
    void open(const char* button, const char* popupName)
    {
        const Rect b = Widget::getBoundsProperty(widget(button));
        pointer("down", b.center());
        frames(1);
        pointer("up", b.center());
        frames(20);
        ASSERT_EQ(state(popupName), "open") << button;
    }
    // The page behind the command ("do/gui") of the open popup, after its slide.
    void goTo(const char* popupName, const char* button)
    {
        press(popupName, button);
        frames(25);
    }
    void close(const char* popupName)
    {
        press(popupName, "title/close");
        frames(12);
    }

    Widget& widget(const char* path)
    {
        Widget* w = view.widgets.widgetAt(Path(path));
        EXPECT_NE(w, nullptr) << path;
        static Widget none;
        return w ? *w : none;
    }
    SettingsPopupFrame& frame(const char* popupName) { return dynamic_cast<SettingsPopupFrame&>(widget(popupName)); }
    std::string state(const char* popupName) { return widget(popupName).textAt(Path("state")).toString(); }

    ScratchFolder scratch;
    ScopedEnvironment home{"HOME", (scratch.path() / "home").c_str()};
    ScopedEnvironment xdgDataHome{"XDG_DATA_HOME", (scratch.path() / "data").c_str()};
    EngineRig engine{48000.};
    RodezEruviView view{engine.engine.get()};
    std::vector<Message> toController;
};

} // namespace kq::test
