#pragma once

// The editor of one plug-in instance: the product's app view. On top of the
// framework's app view it sets the 10 x 7 grid with a fixed ratio, loads the
// product's drawing properties, fonts, background images and icons, applies
// the colour themes, keeps the file collections of presets and scales, owns
// the parameter-popup controller and the layout constants that the section
// builders read, and takes part in every frame (the caught MIDI-learn
// controller, the keypad mode) and every "down" (outside clicks on popups).
//
// Lifecycle (driven by the plug-in layer): construct with the engine (may be
// null), createResources with the window's NanoVG context, viewResized,
// makeWidgets, subscribeWidgetSignals, initialize; then frames; at the end
// clearResources while the context lives, and deletion.
// [main-thread] every operation. The engine's caught controller key is the
// one value shared with the audio thread, taken by atomic exchange.

#include <functional>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/text/Symbol.h"
#include "core/values/Value.h"
#include "core/text/NameMaker.h"
#include "gui/framework/app/CLAPView.h"
#include "product/view/controller/ParamPopupController.h"
#include "product/view/kit/ViewWidgetKit.h"
#include "product/view/resources/ViewLayoutConstants.h"
#include "synth/engine/RodezEruvi.h"

class RodezEruviView : public kq::CLAPView<RodezEruvi>, public ViewLayoutConstants
{
public:
    explicit RodezEruviView(RodezEruvi* engine);
    ~RodezEruviView() override;

    // Animation flags, theme 0, the drawing constants, fonts, background
    // images and icons; nothing at all with a null context.
    void createResources(NVGcontext* vg) override;
    // Every widget visible, the presets and scales collections scanned, and
    // the editor settings stored in the engine applied.
    void initialize() override;
    // The caught MIDI-learn controller (while the parameter popup is in use),
    // the keypad mode, then the signal delivery and the app view's frame step.
    void onFrame(NVGcontext* vg) override;
    // A "down" first goes to the popup controller; every event then goes on
    // to the widgets.
    void preFilterEvent(kq::GUIEvent event) override;
    // The popup requests and reports go to the controller; everything else to
    // the app view.
    void handleWidgetMessage(kq::Message message) override;

    // "anim_lfos" (level >= 1), "anim_signals" (>= 2), "bounce_popups" (>= 3), ints 0 or 1.
    void setAnimationFlags(int level);
    // The theme number of a value: an int as it is, anything else its float
    // rounded half away from zero (0 for values without one); then the theme
    // colours and every widget marked for redrawing.
    void applyTheme(kq::Value value);

    // The popup messages the controller answers ("do/set_popup_widget",
    // "do/set_popup_prop/<key>", "do/request_popup", "do/cancel_popup",
    // "do/popup_closed", "do/popup_moved", "do/move_popup_next",
    // "do/move_popup_previous", "do/start_learn", "do/stop_learn"), keeping
    // the engine's MIDI-learn target in step; false for any other message.
    bool routePopupMessage(const kq::Message& message);

    // Writes a real value straight into the engine's parameter tree (editor
    // settings under "gui", which neither the host nor the undo history sees)
    // through the engine's parameter sync: the main thread writes its own
    // tree and the sync hands the change to the audio thread's copy, so no
    // write races the audio thread. Nothing without an engine.
    void writeEngineParam(const kq::Path& path, kq::Value real);
    // The same for a parameter's "learn/source", then asks the engine to
    // rebuild its controller map.
    void writeLearnSource(const kq::Path& paramPath, kq::Value source);

    // The makers the section builders use, over the root view's two trees.
    ViewWidgetKit kit();

    // The section builders, each given its rectangle of the 10 x 7 grid.
    // They live in product/view/sections/, one file per section.
    void makeHeader(const kq::Rect& r);
    void makeInputSection(const kq::Rect& r);
    void makeSequencerSection(const kq::Rect& r);
    void makeLfoSection(const kq::Rect& r);
    void makeEnvelope1Section(const kq::Rect& r);
    void makeEnvelope2Section(const kq::Rect& r);
    void makePatcherStrip(const kq::Rect& r);
    void makeOscillatorSection(const kq::Rect& r);
    void makeGateSection(const kq::Rect& r);
    void makeDelaySection(const kq::Rect& r);
    void makeFilterSection(const kq::Rect& r);
    void makeOutputSection(const kq::Rect& r);

    // ---- construction (ViewConstruction.cpp) ----

    // Builds the whole editor, once per window, after the resources and the
    // first resize: separators and section titles, the twelve sections, the
    // nine popups, the resize grip, the controller's navigation order, then
    // collectPopupParamLists.
    void makeWidgets() override;
    // Registers the patcher jacks, gives the top-level parameter widgets
    // their popup defaults (only with an engine) and wires the meter scopes.
    void collectPopupParamLists();
    // The parameter paths along which a popup moves to the next or previous
    // parameter, in that order.
    static std::vector<kq::Path> makeNavigationOrder();
    // The jack number of a "patcher_in" / "patcher_out" text: the value of
    // its first run of decimal digits (0 when it has none; large runs give
    // a number above 64), and in `patcher` the text without its trailing
    // digits read as a path ("patcher12" gives 12 and patcher).
    static int parsePatcherJack(const kq::Text& text, kq::Path& patcher);

    // A diagnostic line for the host's log at debug level; dropped until the
    // plug-in layer sets the sink.
    void debugLog(const char* text) const;

    // Destroys the controller's paths, values, requests and navigation order.
    void destroyMembers();

    ParamPopupController popupController;
    kq::NameMaker nameMaker;
    // Set by the plug-in layer: the host's log at debug level.
    std::function<void(const char*)> debugLogSink;
};
