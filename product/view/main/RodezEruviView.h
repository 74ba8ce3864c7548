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
#include "core/text/Text.h"
#include "core/text/TextPath.h"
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
    // Every message of the frame (and every reply a widget gives the app
    // view) goes through handleMessage.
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

    // ---- messages and key commands (ViewMessages.cpp) ----

    // The save dialog: start folder, default file name, filter text
    // ("Preset files:kqpreset"); the chosen path, or the empty path when
    // nothing was chosen, with cancelled set true when the user cancelled
    // (false when no dialog could be shown). Blocks the calling thread while
    // it shows.
    using SaveFileDialog = std::function<kq::TextPath(const kq::TextPath&, const kq::Text&,
                                                      const kq::Text&, bool& cancelled)>;

    // A leading "view" is dropped; then "do" commands (popups, MIDI learn,
    // sequencer fill, undo strip, clipboard, save as, version and MTS-ESP
    // texts), "set_param" (modal "*", locks, editor settings, learn sources)
    // and "patcher" are handled here, everything else by the app view.
    void handleMessage(kq::Message message);
    // Undo and redo to the plug-in, moves and keypad keys to the popup in
    // use, delete to the patcher. 1 while the popup in use answers "busy"
    // (the command waits for the next frame), else 0.
    int handleKeyCommand(kq::Symbol command) override;
    // The "do" commands; the address has at least two elements.
    void handleCommand(kq::Message message);
    // "set_param" followed by a parameter path.
    void handleParamMessage(kq::Message message);
    // To the popup in use with a reply list: 1 when it answered "busy" (its
    // replies are then dropped), else 0 after its other replies went to
    // handleMessage; 0 when no popup is in use.
    int sendToCurrentPopup(const kq::Message& message);
    // To the widget at the path of the main widget tree, without replies;
    // nothing when no widget is there.
    void sendToWidget(const kq::Path& path, const kq::Message& message);
    // Stores a real value in the engine's parameter tree and hands it to the
    // audio side through the parameter sync. Nothing without an engine.
    static void setEngineRealValue(RodezEruvi* engine, const kq::Path& path, float value);
    // The folder elements and the name without extension of a preset path
    // ("Bass/Deep.kqpreset" gives Bass and Deep); an empty or nameless text
    // gives the name "new_preset".
    struct PresetPathParts
    {
        kq::TextPath folder;
        kq::Text name;
    };
    static PresetPathParts splitPresetPath(const kq::Text& text);
    // "do/save_as": the save dialog at the current patch's folder (the
    // presets folder when that is missing), run as a job.
    void saveAs();
    // The job of "save as" (no view needed): the dialog's choice as
    // "do/save_as_path" with the native path text; an empty message when the
    // user cancelled (the choice is theirs: nothing to say); else
    // "do/save_as_failed" with the text that tells the user nothing was saved.
    static kq::Message saveAsJob(const kq::TextPath& start, const kq::Text& name,
                                 const SaveFileDialog& dialog);
    // "do/save_as_path": a file in the presets folder is saved by the engine
    // under its relative name; any other file gets the processor-state blob.
    // A refused path or a failed write is reported and changes nothing.
    void saveAsPath(const kq::Text& nativePath);
    // Shows a short text in the message popup, centred in the editor.
    void showEditorMessage(const kq::Text& text);
    // "Rovov 2.0.3 (<adapter>, x86_64)".
    kq::Text versionText() const;
    // Host sync shows the sequencer's ratio dial and its label, otherwise its
    // rate dial; nothing without a "seq-rate" widget.
    void updateSeqRateVisibility(bool hostSync);
    // The MTS-ESP line of the message popup; empty without an engine.
    kq::Text showMtsEspStatus() const;
    // Refreshes the MTS-ESP text of the message popup while it shows it for
    // the scale chooser.
    void showScaleMessage();

    // Empty: the platform's dialog (kq::showSaveFileDialog).
    SaveFileDialog saveFileDialog;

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
