/*
 * Implements the editor view on top of the framework's CLAP app view. The constructor fixes the
 * grid and seeds the popup controller, createResources fills the drawing property tree, and
 * initialize registers the presets and scales collections before copying the editor settings
 * stored in the engine over the drawing defaults. Each frame, onFrame passes a controller number
 * caught by the engine to the parameter popup's learn menu and updates keypad mode before the base
 * frame step. Popup commands arrive as "do/..." messages and routePopupMessage hands them to the
 * popup controller, setting or clearing the engine's MIDI-learn target along the way. Writes from
 * the editor to the engine go through writeEngineParam, which follows each write with a parameter
 * sync.
 */
#include "product/view/main/RodezEruviView.h"

#include <cmath>
#include <memory>
#include <string>

#include "core/files/FileAccess.h"
#include "core/files/FileCollection.h"
#include "core/files/UserFileLocations.h"
#include "product/view/resources/ProductResources.h"
#include "product/view/theme/ThemeColors.h"
#include "synth/engine/Presets.h"

using kq::Message;
using kq::Path;
using kq::Symbol;
using kq::Value;
using kq::Widget;

namespace
{
// Path of the parameter popup in the root view; onFrame compares the controller's popupPath with
// it to decide whether caught learn keys are taken.
const Path kParamPopup("param_popup");
// Appended to a parameter's path by writeLearnSource, so "osc/pitch" becomes
// "osc/pitch/learn/source".
const Path kLearnSource("learn/source");

// The editor settings that initialize applies, by their engine paths.
const Path kGuiNumbers("gui/numbers");
const Path kGuiScroll("gui/scroll");
const Path kGuiAnimation("gui/animation");
const Path kGuiTheme("gui/theme");

// The scales folder belongs to the maker's products as a whole.
constexpr const char* kScalesProductName = "Rovov";
} // namespace

RodezEruviView::RodezEruviView(RodezEruvi* engine) : kq::CLAPView<RodezEruvi>(engine)
{
    // A 10 x 7 grid at the default 80 pixels per unit gives an 800 x 560 pixel editor; fixedRatio
    // keeps the 10:7 shape anywhere between 40 and 240 pixels per unit.
    gridUnits = kq::Vec2(10.f, 7.f);
    defaultPixelsPerUnit = 80;
    minPixelsPerUnit = 40;
    maxPixelsPerUnit = 240;
    fixedRatio = true;
    // The widget construction sets these again with the navigation order; set
    // here too, the controller works in a view built without it.
    popupController.appView = this;
    popupController.viewSize = gridUnits;
    // The parameter popup's pages, its number field and its moves read the
    // engine's descriptions and values through this tree.
    popupController.engineParams = engine ? &engine->params : nullptr;
}

RodezEruviView::~RodezEruviView()
{
    // Clears the controller's state while this view still exists, so its back pointers to this
    // view and to the engine's tree are null from here on.
    destroyMembers();
}

void RodezEruviView::destroyMembers()
{
    // Empties the three containers, resets the held values to default Value objects and drops both
    // raw pointers; no other controller field is touched.
    popupController.navigationOrder.clear();
    popupController.pending.clear();
    popupController.queued.clear();
    popupController.popupTargetBounds = Value();
    popupController.closedTargetBounds = Value();
    popupController.moveIndicatorColor = Value();
    popupController.appView = nullptr;
    popupController.engineParams = nullptr;
}

void RodezEruviView::createResources(NVGcontext* vg)
{
    if (!vg) return;
    // Level 3 switches on all three animation flags; initialize may lower this later from the
    // engine's gui/animation setting.
    setAnimationFlags(3);
    kq::PropertyTree& dp = resources.drawingProperties;
    // Theme 0 comes first; initialize replaces it with the stored gui/theme when the engine has
    // one.
    applyThemeColors(dp, 0);

    dp.setFloatProperty(Path("lock_badge_height"), 0.078125f);
    dp.setFloatProperty(Path("lock_badge_shadow"), 0.0390625f);
    dp.setFloatProperty(Path("lock_badge_inset"), 0.f);
    dp.setFloatProperty(Path("lock_badge_press"), 0.02f);
    dp.setFloatProperty(Path("common_stroke_width"), 0.03125f);
    // dialTextSize comes from ViewLayoutConstants and is the only value in this list not written
    // as a literal.
    dp.setFloatProperty(Path("dial_text_size"), dialTextSize);
    dp.setFloatProperty(Path("dial_feature_scale"), 1.f);
    dp.setFloatProperty(Path("dial_fill_opacity"), 1.f);
    dp.setFloatProperty(Path("dial_shadow_thickness"), 0.03125f);
    // initialize overwrites these two defaults from gui/numbers and gui/scroll when the engine
    // holds values for them.
    dp.setBoolProperty(Path("draw_dial_numbers"), true);
    dp.setBoolProperty(Path("reverse_dial_scroll"), false);
    dp.setFloatProperty(Path("large_dial_size"), 1.25f);
    dp.setFloatProperty(Path("small_dial_size"), 0.75f);
    dp.setFloatProperty(Path("label_fs"), 0.2f);

    // Fonts, images and icons load after the properties, all into the same resources object.
    loadProductFonts(vg, resources);
    loadBackgroundImages(vg, resources);
    loadIcons(resources);
}

void RodezEruviView::initialize()
{
    // Runs after makeWidgets in the lifecycle, so it reaches the widgets that the builders
    // created.
    widgets.forEachWidget([](Widget& w) { w.setIntProperty(Path("visible"), 1); });

    const kq::Text maker(kMakerName);
    const kq::TextPath presetsFolder =
        kq::getUserDataFolder(maker, kq::Text(kPresetProductName), Symbol("presets"));
    // A new user's presets folder is made here, so the preset browser opens on
    // an empty folder rather than a missing one (the first save would make it
    // anyway). A folder that cannot be made shows as missing.
    kq::createFolder(presetsFolder);
    // Presets list files with the kqpreset extension; scales list .scl files from a folder under
    // kScalesProductName instead of the preset product name.
    auto presets = std::make_unique<kq::FileCollection>(presetsFolder, Symbol("kqpreset"));
    auto scales = std::make_unique<kq::FileCollection>(
        kq::getUserDataFolder(maker, kq::Text(kScalesProductName), Symbol("scales")), Symbol("scl"));
    // A file whose name is not UTF-8 is listed under its cleaned name and still opens.
    presets->setTakesUndecodableNames(true);
    scales->setTakesUndecodableNames(true);
    // Stored by name: the tree popups built in makeWidgets find them through their "collection"
    // property, "presets" and "scales".
    kq::assignFileCollection(collections["presets"], std::move(presets));
    kq::assignFileCollection(collections["scales"], std::move(scales));
    rescanCollection(Path("presets"));
    rescanCollection(Path("scales"));

    // Without an engine the settings stay at the defaults that createResources wrote.
    if (!synth) return;
    kq::PropertyTree& dp = resources.drawingProperties;
    // Each setting is applied only when the Value returned for it tests true, so an absent setting
    // leaves its default in place.
    if (const Value& v = synth->params.getRealValue(kGuiNumbers)) dp.setProperty(Path("draw_dial_numbers"), v);
    if (const Value& v = synth->params.getRealValue(kGuiScroll)) dp.setProperty(Path("reverse_dial_scroll"), v);
    // The level is read as an int, so 2, for example, switches on LFO and signal animation but not
    // popup bounce.
    if (const Value& v = synth->params.getRealValue(kGuiAnimation)) setAnimationFlags(v.getIntValue());
    if (const Value& v = synth->params.getRealValue(kGuiTheme))
    {
        // The raw value is kept as "theme", and applyTheme also turns it into a theme number for
        // the colours.
        dp.setProperty(Path("theme"), v);
        applyTheme(v);
    }
}

void RodezEruviView::onFrame(NVGcontext* vg)
{
    if (synth && popupController.popupPath == kParamPopup)
    {
        // Taken every frame while the parameter popup is in use, so that each
        // caught key is consumed once even when the popup widget is missing.
        const int key = synth->caughtController.exchange(0);
        // Zero means nothing was caught; negative values are ignored as well.
        if (key > 0)
            if (Widget* popup = widgets.widgetAt(kParamPopup))
            {
                // Only the low byte names the menu item, so key 0x1A5 gives item "cc165", while
                // the full key 421 goes along as the value.
                const std::string item = "cc" + std::to_string(key & 0xFF);
                popup->handleMessage(Message(Path("learn_source_menu/do/add_item") + Path(item.c_str()),
                                             Value(static_cast<float>(key))),
                                     nullptr);
            }
    }

    Widget* popup = popupController.currentPopup();
    // Keypad mode follows the open popup's number_entry flag and is false when no popup is open.
    keypadMode = popup ? popup->boolAt(Path("number_entry"), false) : false;

    // The base frame step runs last, so it sees this frame's keypad mode and any learn item just
    // added.
    kq::CLAPView<RodezEruvi>::onFrame(vg);
}

void RodezEruviView::preFilterEvent(kq::GUIEvent event)
{
    if (event.type == Symbol::hashOnly("down")) popupController.closeOnOutsideClick(event);
}

bool RodezEruviView::routePopupMessage(const Message& message)
{
    const Path& a = message.address;
    // An address shorter than two elements, or one that does not start with "do", is left to other
    // handlers by returning false.
    if (a.size() < 2 || a[0] != Symbol("do")) return false;
    const Symbol command = a[1];
    if (command == Symbol("set_popup_widget"))
        popupController.setPopupWidget(message.value.getTextValue());
    else if (command == Symbol("set_popup_prop"))
    {
        // A set_popup_prop without a key element is swallowed: it returns true so no other handler
        // sees it, but it sets nothing.
        if (a.size() < 3) return true;
        popupController.setPopupProp(a[2], message.value);
    }
    else if (command == Symbol("request_popup"))
        popupController.requestPopup(message.value.getBoolValue());
    else if (command == Symbol("cancel_popup"))
        popupController.cancelRequest();
    else if (command == Symbol("popup_closed"))
    {
        // The learn target is cleared before the controller forgets the popup, so learning stops
        // when the popup that started it closes.
        if (synth) synth->clearLearnTarget();
        popupController.onPopupClosed();
    }
    else if (command == Symbol("popup_moved"))
    {
        // The learn target follows the new parameter only when the move stayed within the
        // learnable category and the controller has a modal parameter.
        const Symbol category = popupController.onPopupMoved();
        if (synth && category == Symbol("learnable") && !popupController.modalParam.empty())
            synth->setLearnTarget(popupController.modalParam);
    }
    else if (command == Symbol("move_popup_next") || command == Symbol("move_popup_previous"))
    {
        // Without a popup, or without a text move_category, the move may reach a parameter of any
        // category.
        Symbol category("any");
        if (Widget* popup = popupController.currentPopup())
        {
            const Value& v = popup->valueAt(Path("move_category"));
            if (v.getType() == Value::kText) category = Symbol(v.getTextValue());
        }
        // Learn is cleared before a learnable move; popup_moved sets it again for the parameter
        // the move reaches.
        if (synth && category == Symbol("learnable")) synth->clearLearnTarget();
        popupController.movePopup(command == Symbol("move_popup_next") ? +1 : -1, category);
    }
    else if (command == Symbol("start_learn"))
    {
        if (synth && !popupController.modalParam.empty()) synth->setLearnTarget(popupController.modalParam);
    }
    else if (command == Symbol("stop_learn"))
    {
        if (synth) synth->clearLearnTarget();
    }
    else
        return false;
    return true;
}

void RodezEruviView::setAnimationFlags(int level)
{
    kq::PropertyTree& dp = resources.drawingProperties;
    // The levels are cumulative: 0 or below clears all three flags, and 3 or above sets all three.
    dp.setIntProperty(Path("anim_lfos"), level >= 1 ? 1 : 0);
    dp.setIntProperty(Path("anim_signals"), level >= 2 ? 1 : 0);
    dp.setIntProperty(Path("bounce_popups"), level >= 3 ? 1 : 0);
}

void RodezEruviView::applyTheme(Value value)
{
    // For example, 1.5f rounds to 2 and -1.5f to -2, while text and other types give theme 0.
    const int theme = value.getType() == Value::kInt
                          ? value.getIntValue()
                          : static_cast<int>(std::lround(value.getType() == Value::kFloat ? value.getFloatValue() : 0.f));
    applyThemeColors(resources.drawingProperties, theme);
    // Marks the root view dirty so the next frame draws with the new colours.
    rootView->setDirty(true);
}

void RodezEruviView::writeEngineParam(const Path& path, Value real)
{
    if (!synth) return;
    synth->params.setFromRealValue(path, std::move(real));
    synth->syncParams();
}

void RodezEruviView::writeLearnSource(const Path& paramPath, Value source)
{
    if (!synth) return;
    writeEngineParam(paramPath + kLearnSource, std::move(source));
    // The rebuild request is an atomic flag, stored after the source has been written and synced.
    synth->learnMapRebuildRequested.store(true);
}

void RodezEruviView::debugLog(const char* text) const
{
    // A missing sink and a null text are both dropped silently.
    if (debugLogSink && text) debugLogSink(text);
}

ViewWidgetKit RodezEruviView::kit()
{
    // The kit holds the root view pointer, the shared name maker and this view; each call builds a
    // new one.
    return ViewWidgetKit(rootView.get(), nameMaker, *this);
}
