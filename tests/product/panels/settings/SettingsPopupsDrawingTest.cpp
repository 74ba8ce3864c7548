// The four settings popups opened over the whole editor by their buttons and
// drawn with real NanoVG in both themes, and the editor after the dark theme
// was chosen in the header popup; every picture is written under
// test-drawings/ for a look.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/framework/drawing/PropertyReaders.h"
#include "gui/framework/popups/PopupThemeCache.h"
#include "tests/product/panels/settings/EditorRig.h"
#include "tests/support/drawing/PixelDrawingTest.h"

using namespace kq;
using kq::test::PixelImage;
using kq::test::RGBA;

namespace
{

constexpr int kWidth = 800, kHeight = 560;

struct PopupShot
{
    const char* popup;
    const char* button; // the button that asks for it
    const char* page;   // the home page's button to a further page, or null
};

const PopupShot kShots[] = {
    {"header_popup", "header-more", nullptr},
    {"header_popup", "header-more", "menu/home/gui"},
    {"header_popup", "header-more", "menu/home/system"},
    {"input_popup", "input-more", nullptr},
    {"seq_popup", "seq-more", nullptr},
    {"output_popup", "output-more", nullptr},
};

class SettingsPopupsDrawingTest : public kq::test::PixelDrawingTest
{
protected:
    void SetUp() override
    {
        PixelDrawingTest::SetUp();
        ed = std::make_unique<kq::test::EditorRig>(vg());
    }
    void TearDown() override
    {
        ed->view.clearResources();
        ed.reset();
        PixelDrawingTest::TearDown();
    }

    PixelImage draw(const std::string& label)
    {
        ed->view.rootView->setDirty(true);
        PixelImage image = render(label, kWidth, kHeight, nvgRGBf(1, 0, 1), [&](NVGcontext* nvg) {
            nvgSave(nvg);
            ed->view.draw(nvg);
            nvgRestore(nvg);
        });
        kq::test::writeTestImage(image, label);
        return image;
    }
    RGBA themeColour(const char* key, bool popupCopy)
    {
        PopupThemeCache cache;
        const PropertyTree& dp = ed->view.resources.drawingProperties;
        const NVGcolor c = colorFromValue((popupCopy ? cache.update(dp) : dp).valueAt(Path(key)));
        auto level = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.f)); };
        return {level(c.r), level(c.g), level(c.b), 255};
    }
    // The pixel in the middle of the title bar of the open popup.
    std::pair<int, int> titleMiddle(const char* popup)
    {
        const Rect box = ed->frame(popup).lifeCycle().contentRect;
        const float u = kq::test::EditorRig::kUnit;
        return {static_cast<int>((box.x() + box.width() / 2.f) * u), static_cast<int>((box.y() + 0.08f) * u)};
    }

    std::unique_ptr<kq::test::EditorRig> ed;
};

TEST_F(SettingsPopupsDrawingTest, EachPopupOpensOverTheEditorInBothThemes)
{
    for (const int theme : {0, 1})
    {
        ed->view.applyTheme(Value(theme));
        for (const PopupShot& shot : kShots)
        {
            std::string label = std::string(shot.popup) + (theme ? "_dark" : "_classic");
            if (shot.page) label += std::string("_") + (shot.page + 10);
            SCOPED_TRACE(label);
            ed->open(shot.button, shot.popup);
            if (shot.page) ed->goTo(shot.popup, shot.page);
            const PixelImage image = draw(label);
            // The title bar between its buttons shows the popup's paper.
            const auto [x, y] = titleMiddle(shot.popup);
            EXPECT_TRUE(kq::test::pixelNear(image, x, y, themeColour("paper", true), 6));
            ed->close(shot.popup);
            EXPECT_EQ(ed->state(shot.popup), "closed");
        }
    }
}

TEST_F(SettingsPopupsDrawingTest, DarkThemeChosenInTheHeaderPopup)
{
    ed->open("header-more", "header_popup");
    ed->goTo("header_popup", "menu/home/gui");
    const PixelImage before = draw("before");
    const RGBA classicPaper = themeColour("paper", true);
    const auto [x, y] = titleMiddle("header_popup");
    EXPECT_TRUE(kq::test::pixelNear(before, x, y, classicPaper, 6));

    // The theme chooser's right bracket: "classic" to "dark".
    ed->press("header_popup", "menu/gui/theme", Vec2(0.75f / 2.f - 0.05f, 0.f));
    ed->frames(20);
    const PixelImage after = draw("after");
    EXPECT_FALSE(kq::test::pixelNear(after, x, y, classicPaper, 6)) << "the popup takes the dark paper";
    EXPECT_TRUE(kq::test::pixelNear(after, x, y, themeColour("paper", true), 6));
    // A corner of the editor far from every widget shows the darker background.
    EXPECT_LT(static_cast<int>(after.at(2, kHeight - 3).r), static_cast<int>(before.at(2, kHeight - 3).r) - 30);
}

} // namespace
