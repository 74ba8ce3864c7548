// The INPUT and SEQUENCER sections drawn by the product view with its own
// resources and the engine's parameter values, in both themes, at 80 pixels
// per grid unit: every control shows up where the layout puts it. Writes
// the two sections (grid x 0 to 4, y 0.5 to 3.125, the jacks' lower half
// included) as PNGs.

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "core/params/ParameterTree.h"
#include "product/view/main/RodezEruviView.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace
{
using kq::Message;
using kq::Path;
using kq::Rect;
using kq::Value;
using kq::Widget;
using kq::test::PixelImage;

constexpr float kUnit = 80.f; // pixels per grid unit at 800 x 560

class InputSequencerSectionsDrawing : public kq::test::PixelDrawingTest
{
protected:
    PixelImage renderView(RodezEruviView& view, const std::string& label)
    {
        view.viewResized(vg(), kq::Vec2(800.f, 560.f), 1.f);
        view.rootView->setDirty(true);
        return render(label, 800, 560, nvgRGBf(1, 0, 1),
                      [&](NVGcontext* nvg)
                      {
                          nvgSave(nvg);
                          view.draw(nvg);
                          nvgRestore(nvg);
                      });
    }

    // Every engine value reaches the widgets, as when the editor opens.
    void sendEngineValues(RodezEruviView& view)
    {
        const kq::ParameterTree& params = sandbox.engine.params;
        for (auto it = kq::descriptionTreeBegin(params.descriptions); !it.atEnd(); ++it)
        {
            const kq::ParameterDescription* d = it->get();
            if (!d) continue;
            const Value& name = d->valueAt(Path("name"));
            if (name.getType() != Value::kText) continue;
            const Path path = kq::pathFromText(name.getTextValue());
            if (const Value& v = params.getRealValue(path))
                view.handleWidgetMessage(
                    Message(Path("set_param") + path, v, Message::kProcessorUpdate));
        }
    }

    kq::test::SandboxedEngine sandbox;
};

PixelImage crop(const PixelImage& image, int x0, int y0, int w, int h)
{
    PixelImage out(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            out.set(x, y, image.at(x0 + x, y0 + y));
    return out;
}

// Pixels inside the widget's bounds that differ visibly between the images
// (the voice meter's resting cells are close to the panel's colour).
int changedPixels(const PixelImage& a, const PixelImage& b, const Widget& w)
{
    const Rect r = Widget::getBoundsProperty(w);
    int n = 0;
    for (int y = static_cast<int>(r.y() * kUnit); y < static_cast<int>(r.bottom() * kUnit); ++y)
        for (int x = static_cast<int>(r.x() * kUnit); x < static_cast<int>(r.right() * kUnit); ++x)
            n += kq::test::channelDistance(a.at(x, y), b.at(x, y)) > 12;
    return n;
}

TEST_F(InputSequencerSectionsDrawing, EveryControlAndJackShowsInBothThemes)
{
    for (int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        const std::string themeName = theme ? "dark" : "light";
        RodezEruviView empty(&sandbox.engine);
        empty.createResources(vg());
        empty.applyTheme(Value(theme));
        const PixelImage background = renderView(empty, themeName + "_empty");
        empty.clearResources();

        RodezEruviView view(&sandbox.engine);
        view.createResources(vg());
        view.applyTheme(Value(theme));
        view.makeInputSection(Rect(0.f, 0.5f, 1.f, 2.5f));
        view.makeSequencerSection(Rect(1.f, 0.5f, 3.f, 2.5f));
        view.subscribeWidgetSignals(sandbox.engine.params);
        sendEngineValues(view);
        const PixelImage drawn = renderView(view, themeName);
        ASSERT_FALSE(drawn.empty());

        // The hidden ratio pair lies under the rate pair; every other
        // widget of the main tree leaves its mark inside its bounds.
        view.widgets.forEachWidget(
            [&](Widget& w, const Path& p)
            {
                const std::string name = kq::pathText(p).getText();
                if (name == "seq-ratio") return;
                EXPECT_GT(changedPixels(drawn, background, w), 20) << name;
            });
        view.rootView->backgroundWidgets.forEachWidget(
            [&](Widget& w, const Path& p)
            {
                const std::string name = kq::pathText(p).getText();
                if (name == "seq-ratio-label") return;
                EXPECT_GT(changedPixels(drawn, background, w), 5) << name;
            });
        kq::test::writeTestImage(crop(drawn, 0, 40, 320, 210), "sections_" + themeName);
        view.clearResources();
    }
}

} // namespace
