// Every popup of the editor opened over the whole editor as the plug-in builds
// it (a real engine behind it), drawn with real NanoVG the way the plug-in's
// window draws: one full paint, then each frame only while something is
// dirty, over the pixels the layer kept. Each popup open is written under
// test-drawings/ for a look; once closed and its animation waited out, the
// kept pixels must equal those of an editor that never opened it, in both
// themes, with every animation and with none.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/widgets/controls/Dial.h"
#include "tests/product/panels/settings/EditorRig.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using kq::test::EditorRig;
using kq::test::PixelImage;

namespace
{

// The editor at its own size (800 x 560) for the pictures; at half that size
// (40 pixels per grid unit) where every frame is drawn.
constexpr float kSmallWidth = 400.f, kSmallHeight = 280.f;

struct PopupCase
{
    const char* label;
    const char* popup;
    const char* opener;  // the widget that asks for it; null: the first dial
    int modifiers;       // GUIEvent bits of the press (a right click is kControl)
};

const PopupCase kPopups[] = {
    {"param", "param_popup", nullptr, GUIEvent::kControl},
    {"message", "message_popup", "masthead", 0},
    {"preset_tree", "preset_tree_popup", "preset", 0},
    {"scales_tree", "scales_tree_popup", "input-scale", 0},
    {"files", "files_popup", "file", 0},
    {"header", "header_popup", "header-more", 0},
    {"input", "input_popup", "input-more", 0},
    {"seq", "seq_popup", "seq-more", 0},
    {"output", "output_popup", "output-more", 0},
};

// The editor in a window: a kept layer that is painted whole once and then
// only where the editor says it is dirty, as the plug-in's window does.
class EditorWindow
{
public:
    EditorWindow(NVGcontext* vg, int theme, int animation, bool small) : rig(vg)
    {
        if (small) rig.view.viewResized(vg, Vec2(kSmallWidth, kSmallHeight), 1.f);
        rig.view.applyTheme(Value(theme));
        rig.view.setAnimationFlags(animation);
    }

    bool anythingDirty()
    {
        if (rig.view.rootView->dirty) return true;
        bool dirty = false;
        rig.view.widgets.forEachWidget([&dirty](const Widget& w) { dirty = dirty || w.dirty; });
        return dirty;
    }

    Widget& opener(const PopupCase& c)
    {
        if (c.opener) return rig.widget(c.opener);
        Widget* dial = nullptr;
        rig.view.widgets.forEachWidget([&dial](Widget& w) {
            if (!dial && dynamic_cast<Dial*>(&w) && w.boolAt(Path("visible"), true)) dial = &w;
        });
        EXPECT_NE(dial, nullptr);
        return dial ? *dial : rig.widget("masthead");
    }

    void press(Vec2 p, int modifiers)
    {
        for (const char* type : {"down", "up"})
        {
            GUIEvent e;
            e.type = Symbol(type);
            e.position = p;
            e.modifiers = modifiers;
            e.time = 1.0;
            rig.view.preFilterEvent(e);
            for (Message& m : rig.view.rootView->processGUIEvent(rig.view.coordinates, e, rig.context()))
                rig.view.handleWidgetMessage(std::move(m));
            if (std::string(type) == "down") rig.frames(1);
        }
    }

    EditorRig rig;
};

class EditorPopupsDrawingTest : public kq::test::PixelDrawingTest
{
protected:
    void TearDown() override
    {
        for (auto& w : windows)
            w->rig.view.clearResources();
        windows.clear();
        PixelDrawingTest::TearDown();
    }

    EditorWindow& makeWindow(int theme, int animation, bool small = false)
    {
        windows.push_back(std::make_unique<EditorWindow>(vg(), theme, animation, small));
        return *windows.back();
    }

    // The whole editor painted from scratch.
    PixelImage paintWhole(EditorWindow& w, const std::string& label)
    {
        w.rig.view.rootView->setDirty(true);
        const Vec2 size = w.rig.view.coordinates.viewSizeInPixels;
        return render(label, static_cast<int>(size.x()), static_cast<int>(size.y()), nvgRGBf(1, 0, 1),
                      [&](NVGcontext* nvg) {
            nvgSave(nvg);
            w.rig.view.draw(nvg);
            nvgRestore(nvg);
        });
    }
    // One frame step and, when anything is dirty, a paint over the kept pixels.
    void frame(EditorWindow& w, const std::string& label)
    {
        w.rig.frames(1);
        if (!w.anythingDirty()) return;
        kept = renderAgain(label, [&](NVGcontext* nvg) {
            nvgSave(nvg);
            w.rig.view.draw(nvg);
            nvgRestore(nvg);
        });
    }
    void frames(EditorWindow& w, int count, const std::string& label)
    {
        for (int i = 0; i < count; ++i)
            frame(w, label);
    }
    std::vector<std::unique_ptr<EditorWindow>> windows;
    PixelImage kept;
};

int differingPixels(const PixelImage& a, const PixelImage& b)
{
    int n = 0;
    if (a.width() != b.width() || a.height() != b.height()) return a.width() * a.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
        {
            const auto p = a.at(x, y), q = b.at(x, y);
            if (p.r != q.r || p.g != q.g || p.b != q.b || p.a != q.a) ++n;
        }
    return n;
}

const char* themeName(int theme) { return theme ? "dark" : "classic"; }

TEST_F(EditorPopupsDrawingTest, EachPopupOpenOverTheWholeEditor)
{
    for (const int theme : {0, 1})
        for (const PopupCase& c : kPopups)
        {
            const std::string label = std::string("editor_open_") + c.label + "_" + themeName(theme);
            SCOPED_TRACE(label);
            EditorWindow& w = makeWindow(theme, 0);
            const Rect b = Widget::getBoundsProperty(w.opener(c));
            w.press(b.center(), c.modifiers);
            w.rig.frames(40);
            ASSERT_EQ(w.rig.state(c.popup), "open");
            kq::test::writeTestImage(paintWhole(w, label), label);
            w.rig.view.clearResources();
            windows.clear();
        }
}

// One popup of each kind: the parameter popup, the message popup, a tree
// picker, the files popup and a settings popup.
const PopupCase* const kOneOfEachKind[] = {&kPopups[0], &kPopups[1], &kPopups[2], &kPopups[4],
                                           &kPopups[5]};

TEST_F(EditorPopupsDrawingTest, AClosedPopupLeavesNoTrace)
{
    constexpr int kOpenFrames = 24, kCloseFrames = 12;
    for (const int animation : {3, 0})
        for (const int theme : {0, 1})
        {
            // The same frames for an editor that never opens a popup.
            const std::string setting = std::string(themeName(theme)) + (animation ? "_all" : "_none");
            EditorWindow& never = makeWindow(theme, animation, true);
            never.rig.frames(1 + kOpenFrames + kCloseFrames);
            const PixelImage reference = paintWhole(never, "editor_never_" + setting);
            never.rig.view.clearResources();
            windows.clear();

            for (const PopupCase* c : kOneOfEachKind)
            {
                const std::string label = std::string("editor_closed_") + c->label + "_" + setting;
                SCOPED_TRACE(label);
                EditorWindow& w = makeWindow(theme, animation, true);
                kept = paintWhole(w, label);
                const Rect b = Widget::getBoundsProperty(w.opener(*c));
                w.press(b.center(), c->modifiers);
                frames(w, kOpenFrames, label);
                ASSERT_EQ(w.rig.state(c->popup), "open");
                MessageList replies;
                w.rig.widget(c->popup).handleMessage(Message(Path("do/close")), &replies);
                for (Message& m : replies)
                    w.rig.view.handleWidgetMessage(std::move(m));
                frames(w, kCloseFrames, label);
                ASSERT_EQ(w.rig.state(c->popup), "closed");
                const int differing = differingPixels(kept, reference);
                EXPECT_EQ(differing, 0) << "pixels the closed popup left";
                if (differing) kq::test::writeTestImage(kept, label);
                w.rig.view.clearResources();
                windows.clear();
            }
        }
}

} // namespace
