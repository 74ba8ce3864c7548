// The product view's record and lifecycle: grid settings, the resource step
// with a real NanoVG context (fonts, background images, icons, drawing
// properties), theme switching, the first-show step with the engine's stored
// settings, the frame step's MIDI-learn capture and keypad mode, outside
// clicks, popup routing, and the engine writes of editor settings. Also
// writes the empty editor at 800 x 560 in both themes as PNGs.

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "nanovg.h"

#include "gui/popups/trees/PopupTreePicker.h"
#include "gui/widgets/buttons/SVGImage.h"
#include "gui/widgets/lists/TreeView.h"
#include "gui/widgets/labels/TextLabel.h"
#include "core/files/FileAccess.h"
#include "core/files/UserFileLocations.h"
#include "product/view/main/RodezEruviView.h"
#include "product/view/resources/ProductResources.h"
#include "product/view/theme/ThemeColors.h"
#include "synth/engine/Presets.h"
#include "tests/product/panels/settings/EditorRig.h"
#include "tests/support/SandboxedEngine.h"
#include "tests/support/drawing/PixelDrawingTest.h"

namespace
{
using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Symbol;
using kq::Text;
using kq::Value;
using kq::Widget;
using kq::test::PixelImage;
using kq::test::RGBA;

// A popup stand-in: keeps "state" and records what it receives.
class RecordingPopup : public Widget
{
public:
    // The popup starts "closed" with content bounds of 3 × 2 grid units at the origin, so the
    // view's popup routing can act on it like any other popup.
    RecordingPopup() : Widget({{"state", "closed"}, {"content_size", Value({0.f, 0.f, 3.f, 2.f})}}) {}
    // Records the path text and value of every message before passing it on to Widget's own
    // handling, so a state change such as "do/close" still takes effect.
    void handleMessage(Message m, MessageList* replies) override
    {
        received.push_back({kq::pathText(m.address).getText(), m.value});
        Widget::handleMessage(std::move(m), replies);
    }
    std::vector<std::pair<std::string, Value>> received;
};

// Turns a float colour from the drawing properties into an opaque RGBA pixel. Only the first three
// entries are read, so the vector needs at least three; alpha is always 255.
RGBA rgba(const std::vector<float>& c)
{
    // Each channel is scaled to 0–255 and rounded to nearest, e.g. 0.203 gives 51.765, so 52, and
    // 0.515 gives 131.325, so 131.
    auto level = [](float v) { return static_cast<uint8_t>(std::lround(v * 255.f)); };
    return {level(c[0]), level(c[1]), level(c[2]), 255};
}

TEST(RodezEruviView, ConstructionSetsTheTenBySevenGridAtEightyPixels)
{
    RodezEruviView view(nullptr);
    // 10 × 7 grid units at the default 80 pixels per unit give the 800 × 560 editor checked below.
    // The limits of 40 and 240 per unit bound the window to 400 × 280 and 2400 × 1680.
    EXPECT_EQ(view.gridUnits, kq::Vec2(10.f, 7.f));
    EXPECT_EQ(view.defaultPixelsPerUnit, 80u);
    EXPECT_EQ(view.minPixelsPerUnit, 40u);
    EXPECT_EQ(view.maxPixelsPerUnit, 240u);
    EXPECT_TRUE(view.fixedRatio);
    EXPECT_EQ(view.popupController.appView, &view);
    EXPECT_EQ(view.popupController.viewSize, kq::Vec2(10.f, 7.f));
    EXPECT_TRUE(view.popupController.navigationOrder.empty());
    EXPECT_EQ(view.gridUnits.x() * float(view.defaultPixelsPerUnit), 800.f);
    EXPECT_EQ(view.gridUnits.y() * float(view.defaultPixelsPerUnit), 560.f);
    // A tiny size is raised to the minimum and a huge one lowered to the maximum, both keeping the
    // 10 : 7 ratio.
    EXPECT_EQ(view.constrainSize(kq::Vec2(1.f, 1.f)), kq::Vec2(400.f, 280.f));
    EXPECT_EQ(view.constrainSize(kq::Vec2(9000.f, 9000.f)), kq::Vec2(2400.f, 1680.f));
    // Layout constants derived in the constructor, in single precision.
    EXPECT_FLOAT_EQ(view.labelCapOffset, 0.038f);
    // Compared exactly because the same float subtraction is written here, giving about -0.0025.
    EXPECT_EQ(view.labelBoxTop, 0.06f - 0.0625f);
    EXPECT_FLOAT_EQ(view.chooserBounds.height(), 0.424f);
    EXPECT_FLOAT_EQ(view.smallDialBounds.height(), 0.484f);
    EXPECT_FLOAT_EQ(view.mediumDialBounds.height(), 0.549f);
    EXPECT_FLOAT_EQ(view.largeDialBounds.height(), 0.674f);
    EXPECT_FLOAT_EQ(view.hugeDialBounds.height(), 0.924f);
    EXPECT_EQ(view.toggleBounds, view.chooserBounds);
}

TEST(RodezEruviView, ResourcesWithoutAContextStayEmpty)
{
    RodezEruviView view(nullptr);
    view.createResources(nullptr);
    // With no context nothing is loaded, so lookups give their "not found" answers: -1 for a font,
    // 0 for an image id, null for an SVG.
    EXPECT_EQ(view.resources.findFontId(Path("rarozovivez")), -1);
    EXPECT_EQ(view.resources.findImageId(Path("background")), 0);
    EXPECT_EQ(view.resources.findSVGImage(Path("sine")), nullptr);
    EXPECT_FALSE(view.resources.drawingProperties.has(Path("background")));
    EXPECT_FALSE(view.resources.drawingProperties.has(Path("anim_lfos")));
}

TEST(RodezEruviView, ThemeNumberComesFromIntsAsTheyAreAndFloatsRoundedHalfAway)
{
    struct Case
    {
        const char* what;
        Value value;
        bool dark;
    };
    // Ints are taken as they are, so only 1 is dark and 2 is not. Floats are rounded half away
    // from zero: 0.5 becomes 1 (dark), 0.49 becomes 0, 1.4 becomes 1, and -0.5 becomes -1 (not
    // dark). Text and undefined values fall back to the light theme.
    const Case cases[] = {
        {"float 0.5", Value(0.5f), true},   {"float 0.49", Value(0.49f), false},
        {"int 1", Value(1), true},          {"int 2", Value(2), false},
        {"float 1.4", Value(1.4f), true},   {"text", Value("1"), false},
        {"undefined", Value(), false},      {"float -0.5", Value(-0.5f), false},
    };
    RodezEruviView view(nullptr);
    // A plain child widget lets the test see that a theme change marks widgets dirty.
    auto child = std::make_unique<Widget>(std::initializer_list<kq::NamedValue>{{"bounds", Value({0.f, 0.f, 1.f, 1.f})}});
    Widget* w = child.get();
    view.widgets.add(Path("dial"), std::move(child));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared before each case so the dirty flag checked below comes from this case's
        // applyTheme alone.
        w->setDirty(false);
        view.applyTheme(c.value);
        const kq::PropertyTree& dp = view.resources.drawingProperties;
        EXPECT_EQ(dp.valueAt(Path("background_image")).getTextValue(),
                  Text(c.dark ? "background_dark" : "background"));
        // The first channel of the background colour tells the themes apart: 0.203 in the dark
        // theme, 0.515 in the light one.
        EXPECT_FLOAT_EQ(dp.valueAt(Path("background")).getFloatVector()[0], c.dark ? 0.203f : 0.515f);
        EXPECT_TRUE(w->dirty) << "every widget redraws with the new colours";
    }
}

class RodezEruviViewDrawing : public kq::test::PixelDrawingTest
{
protected:
    // Draws the whole editor at 800 x 560 as the window's frame does.
    PixelImage renderView(RodezEruviView& view, const std::string& label)
    {
        // Sizing to 800 × 560 at scale 1 gives 80 pixels per grid unit. The root is marked dirty
        // so the draw paints everything rather than only what changed.
        view.viewResized(vg(), kq::Vec2(800.f, 560.f), 1.f);
        view.rootView->setDirty(true);
        // The render's background colour is magenta, nvgRGBf(1, 0, 1).
        return render(label, 800, 560, nvgRGBf(1, 0, 1), [&](NVGcontext* nvg) {
            nvgSave(nvg);
            view.draw(nvg);
            nvgRestore(nvg);
        });
    }
};

TEST_F(RodezEruviViewDrawing, ResourcesLoadUnderTheirNamesWithValidIdsAndSizes)
{
    RodezEruviView view(nullptr);
    view.createResources(vg());
    const kq::ViewResources& r = view.resources;

    for (const char* font : {"rarozovivez", "vavodivudavururavo", "revozursansexp"})
        EXPECT_GE(r.findFontId(Path(font)), 0) << font;
    EXPECT_NE(r.findFontId(Path("rarozovivez")), r.findFontId(Path("vavodivudavururavo")));
    // Asking for "d_din" resolves to the same loaded face as "rarozovivez" rather than a separate
    // font.
    EXPECT_EQ(r.findFontId(Path("d_din")), r.findFontId(Path("rarozovivez"))) << "alias of a default font";

    for (const char* image : {"background", "background_dark"})
    {
        SCOPED_TRACE(image);
        const kq::RasterImage* record = r.images.valueAt(Path(image)).get();
        ASSERT_NE(record, nullptr);
        EXPECT_GT(record->id, 0);
        // The background images are 2000 × 1400, 2.5 times the 800 × 560 editor in each direction.
        EXPECT_EQ(record->width, 2000);
        EXPECT_EQ(record->height, 1400);
        EXPECT_EQ(record->vg, vg());
    }
    EXPECT_NE(r.findImageId(Path("background")), r.findImageId(Path("background_dark")));

    struct Icon
    {
        const char* name;
        float w, h;
    };
    // Every icon is 128 × 128 except "infinity", which is 120 × 60.
    for (const Icon& icon : {Icon{"ellipsis", 128, 128}, Icon{"ellipsis_small", 128, 128},
                             Icon{"infinity", 120, 60}, Icon{"file", 128, 128}, Icon{"square", 128, 128},
                             Icon{"sine", 128, 128}, Icon{"saw", 128, 128}, Icon{"x2", 128, 128},
                             Icon{"div2", 128, 128}, Icon{"random", 128, 128}})
    {
        const kq::SVGImage* svg = r.findSVGImage(Path(icon.name));
        ASSERT_NE(svg, nullptr) << icon.name;
        EXPECT_EQ(svg->width, icon.w) << icon.name;
        EXPECT_EQ(svg->height, icon.h) << icon.name;
        EXPECT_FALSE(svg->empty()) << icon.name;
    }

    const kq::PropertyTree& dp = r.drawingProperties;
    EXPECT_EQ(dp.valueAt(Path("anim_lfos")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("anim_signals")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("bounce_popups")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("draw_dial_numbers")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("reverse_dial_scroll")), Value(0));
    EXPECT_EQ(dp.valueAt(Path("dial_text_size")), Value(0.5f));
    EXPECT_EQ(dp.valueAt(Path("lock_badge_height")), Value(0.078125f));
    EXPECT_EQ(dp.valueAt(Path("label_fs")), Value(0.2f));
    EXPECT_EQ(dp.valueAt(Path("background_image")).getTextValue(), Text("background"));

    view.clearResources();
    // The reference r still points into the view, so after clearResources the lookup shows the
    // image gone, giving 0 as with no context.
    EXPECT_EQ(r.findImageId(Path("background")), 0);
}

// An image NanoVG cannot decode is recorded as "no image" (-1), so the view
// draws the theme's flat background colour in its place.
TEST_F(RodezEruviViewDrawing, UndecodableBackgroundFallsBackToTheBackgroundColour)
{
    RodezEruviView view(nullptr);
    view.createResources(vg());
    static const unsigned char kBroken[] = "\x89PNG\r\n\x1a\n not really an image";
    // sizeof counts the literal's closing zero byte, so 1 is taken off to pass only the text
    // bytes.
    const EmbeddedFile broken{kBroken, sizeof kBroken - 1};
    const EmbeddedResource images[] = {{"background", &broken}};
    // Loading over the record created above replaces the "background" entry with this undecodable
    // one.
    loadBackgroundImages(vg(), view.resources, images);
    const kq::RasterImage* record = view.resources.images.valueAt(Path("background")).get();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->id, -1);
    EXPECT_EQ(record->width, -1);
    EXPECT_EQ(record->height, -1);

    const PixelImage pixels = renderView(view, "fallback");
    const RGBA expected = rgba(view.resources.drawingProperties.valueAt(Path("background")).getFloatVector());
    // Three sample points, near the top-left corner, at the centre and near the bottom-right
    // corner, are each allowed one step of difference per channel.
    for (auto [x, y] : {std::pair{5, 5}, {400, 280}, {795, 555}})
        EXPECT_TRUE(kq::test::pixelNear(pixels, x, y, expected, 1));
}

// The view's own icons and faces shown through the widgets that use them: the
// icons tinted with the theme's "icon_color" (undefined in the light theme,
// where they keep their own colour), one label per face and the alias.
void addResourceSamples(RodezEruviView& view)
{
    const char* icons[] = {"ellipsis", "ellipsis_small", "infinity", "file", "square",
                           "sine", "saw", "x2", "div2", "random"};
    // Icon i sits at x = 0.25 + 0.75 i grid units and is 0.5 wide. At 80 pixels per unit that is a
    // 40-pixel box starting at 20 + 60 i pixels, the box the drawing test inspects.
    for (int i = 0; i < 10; ++i)
        view.widgets.add(Path(icons[i]), std::make_unique<SVGImage>(std::initializer_list<kq::NamedValue>{
                                             {"bounds", Value({0.25f + 0.75f * i, 0.25f, 0.5f, 0.5f})},
                                             {"image_name", icons[i]}, {"tint", "icon_color"}, {"visible", 1}}));
    const char* fonts[] = {"rarozovivez", "vavodivudavururavo", "revozursansexp", "d_din"};
    // Label i sits at y = 1 + 0.4 i units, 0.4 tall: 80 + 32 i pixels and 32 pixels high at 80 per
    // unit. The last label uses the "d_din" alias.
    for (int i = 0; i < 4; ++i)
        view.widgets.add(Path(fonts[i]), std::make_unique<TextLabel>(std::initializer_list<kq::NamedValue>{
                                             {"bounds", Value({0.25f, 1.f + 0.4f * i, 6.f, 0.4f})},
                                             {"text", "Oscillator 1  Filter  Envelope 0.25 s"},
                                             {"font", fonts[i]}, {"text_size", 0.3f},
                                             {"v_align", "middle"}, {"visible", 1}}));
}

TEST_F(RodezEruviViewDrawing, EmptyEditorInBothThemesShowsItsBackgroundArtwork)
{
    for (int theme : {0, 1})
    {
        SCOPED_TRACE(theme);
        RodezEruviView view(nullptr);
        view.createResources(vg());
        view.applyTheme(Value(theme));
        const PixelImage empty = renderView(view, theme ? "dark" : "light");
        ASSERT_FALSE(empty.empty());
        // The artwork sits close to the theme's colour in the middle and is not flat.
        const RGBA expected = rgba(view.resources.drawingProperties.valueAt(Path("background")).getFloatVector());
        // The centre pixel may differ from the theme colour by up to 8 per channel. The next check
        // needs the top-middle and bottom-left pixels more than 3 apart, so a flat fill fails.
        EXPECT_TRUE(kq::test::pixelNear(empty, 400, 280, expected, 8));
        EXPECT_GT(kq::test::channelDistance(empty.at(400, 20), empty.at(20, 540)), 3);
        kq::test::writeTestImage(empty, theme ? "empty_dark" : "empty_light");

        addResourceSamples(view);
        const PixelImage sampled = renderView(view, theme ? "sampled_dark" : "sampled_light");
        // Every icon and every face's label leaves ink where it was placed.
        auto inked = [&](int x0, int y0, int w, int h) {
            int n = 0;
            for (int x = x0; x < x0 + w; ++x)
                for (int y = y0; y < y0 + h; ++y)
                    n += kq::test::channelDistance(sampled.at(x, y), empty.at(x, y)) > 60;
            return n;
        };
        // (Icon 1, "ellipsis_small", is half transparent by design: fewer pixels pass.)
        for (int i = 0; i < 10; ++i)
            EXPECT_GT(inked(20 + 60 * i, 20, 40, 40), i == 1 ? 10 : 40) << "icon " << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_GT(inked(20, 80 + 32 * i, 300, 32), 200) << "label " << i;
        kq::test::writeTestImage(sampled, theme ? "resources_dark" : "resources_light");
    }
}

// ---- with an engine ----

class RodezEruviViewEngineTest : public ::testing::Test
{
protected:
    // Members initialise in declaration order, so the sandboxed engine exists before the reference
    // to it and before the view that is given its address.
    kq::test::SandboxedEngine rig;
    RodezEruvi& engine = rig.engine;
    RodezEruviView view{&rig.engine};

    // The widget tree takes ownership. The raw pointer stays valid for reading what the popup
    // received while the view lives.
    RecordingPopup* addPopup(const char* path)
    {
        auto popup = std::make_unique<RecordingPopup>();
        RecordingPopup* raw = popup.get();
        view.widgets.add(Path(path), std::move(popup));
        return raw;
    }
    // Makes "param_popup" the popup in use as far as the frame step and the popup controller are
    // concerned.
    void useParamPopup()
    {
        view.popupController.appView = &view;
        view.popupController.popupPath = Path("param_popup");
    }
};

TEST_F(RodezEruviViewEngineTest, InitializeAppliesTheStoredEditorSettings)
{
    // The page starts hidden so that its visible = 1 afterwards shows initialize made it visible.
    auto hidden = std::make_unique<Widget>(std::initializer_list<kq::NamedValue>{{"visible", 0}});
    Widget* inner = hidden.get();
    view.widgets.add(Path("param_popup/menu/page"), std::move(hidden));
    engine.params.setFromRealValue(Path("gui/theme"), Value(1.f));
    // Animation 1 turns on LFO animation but not signal animation, as the anim_lfos and
    // anim_signals checks below show.
    engine.params.setFromRealValue(Path("gui/animation"), Value(1.f));
    engine.params.setFromRealValue(Path("gui/numbers"), Value(0.f));
    view.initialize();
    const kq::PropertyTree& dp = view.resources.drawingProperties;
    EXPECT_EQ(inner->valueAt(Path("visible")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("theme")).getFloatValue(), 1.f);
    EXPECT_EQ(dp.valueAt(Path("background_image")).getTextValue(), Text("background_dark"));
    EXPECT_FLOAT_EQ(dp.valueAt(Path("background")).getFloatVector()[0], 0.203f);
    EXPECT_EQ(dp.valueAt(Path("anim_lfos")), Value(1));
    EXPECT_EQ(dp.valueAt(Path("anim_signals")), Value(0));
    EXPECT_EQ(dp.valueAt(Path("draw_dial_numbers")).getFloatValue(), 0.f);
    // Initialize also builds the file collections for presets and scales.
    EXPECT_NE(view.collections.find("presets"), nullptr);
    EXPECT_NE(view.collections.find("scales"), nullptr);
}

// A new user has no presets folder: the editor makes it, and its preset
// browser opens on the empty folder rather than saying "folder not found".
TEST(RodezEruviViewFirstUse, ThePresetBrowserOpensOnANewEmptyPresetsFolder)
{
    kq::test::EditorRig rig; // a scratch data folder that holds nothing
    const kq::TextPath folder =
        kq::getUserDataFolder(kq::Text(kMakerName), kq::Text(kPresetProductName), Symbol("presets"));
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path root(kq::toNativePathText(folder).getText());
    // rfind with start 0 is a prefix test: the presets folder must lie inside the rig's scratch
    // folder, so the real user folder is never touched.
    ASSERT_EQ(root.string().rfind(rig.scratch.str(), 0), 0u) << root;
    EXPECT_TRUE(std::filesystem::is_directory(root));
    EXPECT_TRUE(std::filesystem::is_empty(root));

    rig.open("preset", "preset_tree_popup");
    auto* picker = dynamic_cast<kq::PopupTreePicker*>(&rig.widget("preset_tree_popup"));
    ASSERT_NE(picker, nullptr);
    ASSERT_NE(picker->tree(), nullptr);
    // The tree behind the picker must see the folder as present even though it holds nothing.
    EXPECT_FALSE(picker->tree()->isFolderMissing());
}

TEST_F(RodezEruviViewEngineTest, PresetsWhoseNamesAreNotUTF8AreListedAndKeepTheirRealPath)
{
    const kq::TextPath folder =
        kq::getUserDataFolder(kq::Text(kMakerName), kq::Text(kPresetProductName), Symbol("presets"));
    ASSERT_FALSE(folder.empty());
    const std::filesystem::path root(kq::toNativePathText(folder).getText());
    std::filesystem::create_directories(root);
    // The name holds a byte that is not valid UTF-8, so listing it checks that the collection
    // keeps raw file names.
    const std::string odd = "caf\xe9.kqpreset"; // Latin-1, not UTF-8
    std::ofstream(root / odd) << "{}";
    std::ofstream(root / "plain.kqpreset") << "{}";
    view.initialize();
    const kq::FileCollection* presets = view.collections.find("presets");
    ASSERT_NE(presets, nullptr);
    // Both the odd-named and the plain preset are listed; neither is dropped.
    ASSERT_EQ(presets->size(), 2u);
    bool found = false;
    for (size_t i = 0; i < presets->size(); ++i)
        found |= std::string(presets->getFilePath(i).toText().getText()) == odd;
    EXPECT_TRUE(found) << "the list keeps the file's real name";
}

TEST_F(RodezEruviViewEngineTest, FrameStepDeliversAControllerCaughtWhileTheParameterPopupIsInUse)
{
    RecordingPopup* popup = addPopup("param_popup");
    addPopup("message_popup");

    // Another popup in use: the key waits in the engine.
    view.popupController.appView = &view;
    view.popupController.popupPath = Path("message_popup");
    // The caught controller is kept in the engine as an atomic; a nonzero value is a key waiting
    // to be taken.
    engine.caughtController.store(586);
    view.onFrame(nullptr);
    // With a different popup in use, the frame step leaves the key where it is for a later frame.
    EXPECT_EQ(engine.caughtController.load(), 586);
    EXPECT_TRUE(popup->received.empty());

    // Channel 2, controller 74: the item cc74 with the whole key.
    useParamPopup();
    view.onFrame(nullptr);
    // Taking the key resets the engine's value to 0.
    EXPECT_EQ(engine.caughtController.load(), 0);
    ASSERT_EQ(popup->received.size(), 1u);
    // Only the controller number, cc74, appears in the path, while the value carries the whole
    // key, 586 (2 × 256 + 74).
    EXPECT_EQ(popup->received[0].first, "learn_source_menu/do/add_item/cc74");
    EXPECT_EQ(popup->received[0].second, Value(586.f));
    // The key is now 0, so a further frame has nothing to deliver.
    view.onFrame(nullptr);
    EXPECT_EQ(popup->received.size(), 1u) << "each key is delivered once";

    // The popup gone from the tree: the key is still consumed.
    view.popupController.popupPath = Path("gone_popup");
    view.popupController.popupPath = Path("param_popup");
    view.widgets.add(Path("param_popup"), std::make_unique<Widget>());
    engine.caughtController.store(3);
    // Takes the widget out of its slot, so the path the controller names has no widget in the tree
    // during the frame. The test keeps ownership and deletes it afterwards.
    auto* keep = view.widgets.getOrCreateSlot(Path("param_popup")).release();
    view.onFrame(nullptr);
    EXPECT_EQ(engine.caughtController.load(), 0);
    delete keep;
}

TEST_F(RodezEruviViewEngineTest, KeypadModeFollowsThePopupInUse)
{
    RecordingPopup* popup = addPopup("param_popup");
    view.keypadMode = true;
    // With no popup path set, keypad mode is cleared even though it was on.
    view.onFrame(nullptr);
    EXPECT_FALSE(view.keypadMode) << "no popup in use";
    useParamPopup();
    // The popup's number_entry property decides keypad mode on each frame while it is the popup in
    // use.
    popup->setIntProperty(Path("number_entry"), 1);
    view.onFrame(nullptr);
    EXPECT_TRUE(view.keypadMode);
    popup->setIntProperty(Path("number_entry"), 0);
    view.onFrame(nullptr);
    EXPECT_FALSE(view.keypadMode);
}

TEST_F(RodezEruviViewEngineTest, PopupMessagesReachTheControllerAndKeepTheLearnTargetInStep)
{
    RecordingPopup* popup = addPopup("param_popup");
    view.popupController.appView = &view;
    // The controller works in grid units, so the view size is the 10 × 7 grid, not pixels.
    view.popupController.viewSize = kq::Vec2(10.f, 7.f);
    const Value target({1.f, 1.f, 0.5f, 0.5f});
    // The popup is set up step by step: the widget, then its properties, then the request. The
    // request moves it from "closed" to "opening" and records the modal parameter.
    view.handleWidgetMessage(Message(Path("do/set_popup_widget"), Value("param_popup")));
    view.handleWidgetMessage(Message(Path("do/set_popup_prop/modal_param"), Value("osc/ratio")));
    view.handleWidgetMessage(Message(Path("do/set_popup_prop/target_bounds"), target));
    view.handleWidgetMessage(Message(Path("do/set_popup_prop/float_side"), Value("right")));
    view.handleWidgetMessage(Message(Path("do/request_popup"), Value(1)));
    EXPECT_EQ(popup->valueAt(Path("state")).getTextValue(), Text("opening"));
    EXPECT_EQ(view.popupController.modalParam, Path("osc/ratio"));

    // Learning takes the controller's modal parameter as the engine's learn target and sets the
    // learning flag.
    view.handleWidgetMessage(Message(Path("do/start_learn")));
    EXPECT_EQ(engine.learnTarget, Path("osc/ratio"));
    EXPECT_TRUE(engine.learning.load());

    // An outside click starts the closing; the close report clears the target.
    popup->setCStringProperty(Path("state"), "open");
    kq::GUIEvent down;
    down.type = Symbol("down");
    // (9, 6.5) in grid units is inside the 10 × 7 view.
    down.position = kq::Vec2(9.f, 6.5f);
    view.preFilterEvent(down);
    EXPECT_EQ(popup->valueAt(Path("state")).getTextValue(), Text("closing"));
    popup->setCStringProperty(Path("state"), "closed");
    // The close report ends learning, clears the target and forgets the popup path, so later
    // frames see no popup in use.
    view.handleWidgetMessage(Message(Path("do/popup_closed")));
    EXPECT_TRUE(engine.learnTarget.empty());
    EXPECT_FALSE(engine.learning.load());
    EXPECT_TRUE(view.popupController.popupPath.empty());
}

TEST_F(RodezEruviViewEngineTest, EditorSettingsAndLearnSourcesReachTheAudioSideThroughTheParameterSync)
{
    // Cleared first so the check below shows writeLearnSource set the rebuild request.
    engine.learnMapRebuildRequested.store(false);
    view.writeEngineParam(Path("gui/theme"), Value(1.f));
    view.writeLearnSource(Path("osc/ratio"), Value(586.f));
    // The editor-side parameters change at once.
    EXPECT_EQ(engine.params.getRealValue(Path("gui/theme")).getFloatValue(), 1.f);
    EXPECT_TRUE(engine.learnMapRebuildRequested.load());
    // The audio thread's copy changes only when it takes the waiting changes.
    engine.receiveParamChanges();
    EXPECT_EQ(engine.audioParams.getRealValue(Path("gui/theme")).getFloatValue(), 1.f);
    // The learn source is stored under the parameter's own "learn/source" path.
    EXPECT_EQ(engine.audioParams.getRealValue(Path("osc/ratio/learn/source")).getFloatValue(), 586.f);

    std::vector<std::string> lines;
    // With no sink set, the text is discarded; lines ends up holding only what was logged after
    // the sink was assigned.
    view.debugLog("dropped without a sink");
    view.debugLogSink = [&](const char* text) { lines.emplace_back(text); };
    view.debugLog("Patcher ins:64 outs:16");
    EXPECT_EQ(lines, (std::vector<std::string>{"Patcher ins:64 outs:16"}));
}
} // namespace
