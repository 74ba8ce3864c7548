// The product view's message and key-command handling: what concerns the
// product (popups, MIDI learn, sequencer fill, undo strip, clipboard, save as,
// version and MTS-ESP texts, locks, editor settings, patcher) is answered
// here; everything else goes on to the app view.
// [main-thread] throughout.

#include <exception>
#include <string>
#include <vector>

#include "core/files/FileAccess.h"
#include "core/files/FileDialogs.h"
#include "core/files/SafeRelativePath.h"
#include "core/files/UserFileLocations.h"
#include "core/text/TextUtils.h"
#include "product/view/main/RodezEruviView.h"
#include "synth/engine/Presets.h"
#include "synth/engine/ProcessorStateBlob.h"

using kq::Message;
using kq::MessageList;
using kq::Path;
using kq::Symbol;
using kq::Text;
using kq::TextPath;
using kq::Value;
using kq::Widget;
using namespace kq::literals;

namespace
{
constexpr const char* kVersion = "2.0.3";
constexpr const char* kArchitecture = "x86_64";
constexpr const char* kSaveFilter = "Preset files:kqpreset";
constexpr const char* kDefaultPresetName = "new_preset";

// What the editor says when a save did not happen.
constexpr const char* kNothingChosen = "The preset was not saved: no file was chosen.";
constexpr const char* kPathRefused = "The preset was not saved: that file name cannot be used.";
constexpr const char* kWriteFailed = "The preset could not be written to that file.";
constexpr const char* kCopyFailed = "The patch could not be copied to the clipboard.";

const Path kSetParam("set_param");
const Path kPatcher("patcher");
const Path kUndo("undo");
const Path kSeqValues("seq-values");
const Path kInputScale("input-scale");
const Path kMessagePopup("message_popup");
const Path kScaleFile("scale_file");
const Path kMtsEspParam("input/mts_esp");
const Path kSeqHostParam("seq/host");
const Path kCurrentPatch("current_patch");
const Path kStatePath("state");
const Path kVisible("visible");
const Path kTriggerPopup("trigger_popup");

bool isExactly(const Path& address, Symbol verb)
{
    return address.size() == 1 && address[0] == verb;
}

bool above(const Value& v)
{
    return v.getFloatValue() > 0.5f;
}

TextPath presetsFolder()
{
    return kq::getUserDataFolder(Text(kMakerName), Text(kPresetProductName), Symbol("presets"));
}

// isDirectory throws when the file system cannot answer; that is "no".
bool isFolder(const TextPath& path)
{
    try
    {
        return !path.empty() && kq::isDirectory(path);
    }
    catch (const std::exception&)
    {
        return false;
    }
}

// Every element of the folder, in order, at the start of the path, byte for
// byte; both absolute or both relative.
bool liesIn(const TextPath& folder, const TextPath& path)
{
    if (folder.empty() || folder.hasRoot() != path.hasRoot() || path.size() < folder.size())
        return false;
    for (size_t i = 0; i < folder.size(); ++i)
        if (folder[i] != path[i]) return false;
    return true;
}

const char* adapterName(int kind)
{
    switch (kind)
    {
    case 1:
        return "AU";
    case 2:
        return "AUv3";
    case 3:
        return "VST3";
    case 4:
        return "AAX";
    default:
        return "CLAP";
    }
}
} // namespace

// ---- messages ----

void RodezEruviView::handleWidgetMessage(Message message)
{
    handleMessage(std::move(message));
}

void RodezEruviView::handleMessage(Message message)
{
    if (!message.address.empty() && message.address[0] == "view"_sym)
        message.address = message.address.tail();
    const Path& a = message.address;
    // An empty address is no message: nothing goes to the plug-in for it.
    if (a.empty()) return;
    switch (a[0].getHash())
    {
    case "do"_hash:
        if (a.size() < 2)
            kq::AppView::handleWidgetMessage(std::move(message));
        else
            handleCommand(std::move(message));
        return;
    case "set_param"_hash:
        handleParamMessage(std::move(message));
        return;
    case "patcher"_hash:
        sendToWidget(kPatcher, Message(a.tail(), message.value, message.flags));
        return;
    default:
        kq::AppView::handleWidgetMessage(std::move(message));
        return;
    }
}

void RodezEruviView::handleCommand(Message message)
{
    const Path& a = message.address;
    switch (a[1].getHash())
    {
    case "display_version"_hash:
        popupController.addRequestMessage(Message(Path("set_prop/message"), Value(versionText())));
        return;
    case "seq_fill"_hash:
    {
        Widget* slider = widgets.widgetAt(kSeqValues);
        if (!slider) return;
        MessageList replies;
        slider->handleMessage(Message(Path("do/fill") + kq::pathWithoutFirst(a, 2)), &replies);
        for (Message& r : replies)
            if (!isExactly(r.address, "ok"_sym) && !isExactly(r.address, "busy"_sym))
                handleMessage(std::move(r));
        return;
    }
    case "lock"_hash:
        if (controllerCallback) controllerCallback(message);
        return;
    case "copy_to_clipboard"_hash:
        if (synth && !copyProcessorStateToClipboard(*synth)) showEditorMessage(Text(kCopyFailed));
        return;
    case "history_mark"_hash:
    case "history_redo"_hash:
    case "history_state"_hash:
    case "history_push"_hash:
    case "history_pop"_hash:
        sendToWidget(kUndo, message);
        return;
    case "update_mts_popup"_hash:
        showScaleMessage();
        return;
    case "update_collection"_hash:
        rescanCollection(kq::pathFromText(message.value.getTextValue()));
        return;
    case "scale_popup"_hash:
        // Aims the coming request of the scale chooser at the MTS-ESP text
        // while MTS-ESP tunes the notes; the chooser's own request opens it.
        if (!synth || !above(synth->params.getRealValue(kMtsEspParam))) return;
        popupController.setPopupWidget(Text("message_popup"));
        popupController.setPopupProp(Symbol("popup_size"), Value());
        popupController.setPopupProp(Symbol("text_color"), Value("ink"));
        popupController.setPopupProp(Symbol("modal_param"), Value("scale_file"));
        popupController.addRequestMessage(
            Message(Path("set_prop/message"), Value(showMtsEspStatus())));
        return;
    case "save_as"_hash:
        saveAs();
        return;
    case "save_as_path"_hash:
        saveAsPath(message.value.getTextValue());
        return;
    case "save_as_failed"_hash:
        showEditorMessage(message.value.getTextValue());
        return;
    default:
        if (routePopupMessage(message)) return;
        // The popups' and the undo strip's other commands go to the plug-in.
        kq::AppView::handleWidgetMessage(std::move(message));
        return;
    }
}

void RodezEruviView::handleParamMessage(Message message)
{
    Path param = message.address.tail();

    // The parameter popup's widgets address the parameter they serve as "*".
    if (!param.empty() && param[0] == "*"_sym && !popupController.modalParam.empty())
    {
        param = popupController.modalParam + param.tail();
        message.address = kSetParam + param;
    }
    const size_t n = param.size();

    if (n > 0 && param[n - 1] == "lock"_sym)
    {
        const Path locked = kq::pathWithoutLast(param);
        if (message.isProcessorUpdate())
        {
            // The engine reports the lock: every widget that shows the parameter itself shows it.
            const int on = above(message.value) ? 1 : 0;
            if (const auto* node = paramWidgets.findNode(locked))
                for (Widget* w : node->getValue())
                    if (w->getParamPath() == locked) w->setIntProperty(Path("locked"), on);
            rootView->setDirty(true);
            kq::AppView::handleWidgetMessage(std::move(message));
        }
        else if (controllerCallback)
        {
            // A widget changed the lock: the engine decides and answers.
            controllerCallback(Message(Path("do/set_lock") + locked, message.value));
        }
        return;
    }

    if (param == kMtsEspParam)
        sendToWidget(kInputScale, Message(Path("do/override"),
                                          above(message.value) ? Value("MTS-ESP") : Value()));
    if (param == kSeqHostParam) updateSeqRateVisibility(above(message.value));

    if (n > 0 && param[0] == "gui"_sym)
    {
        kq::PropertyTree& dp = resources.drawingProperties;
        if (n > 1)
        {
            const Symbol setting = param[1];
            if (setting == "scroll"_sym) dp.setProperty(Path("reverse_dial_scroll"), message.value);
            if (setting == "numbers"_sym) dp.setProperty(Path("draw_dial_numbers"), message.value);
            if (setting == "theme"_sym) dp.setProperty(Path("theme"), message.value);
            if (setting == "animation"_sym) setAnimationFlags(message.value.getIntValue());
            if (setting == "theme"_sym) applyTheme(message.value);
        }
        rootView->setDirty(true);
        // Editor settings changed in the editor are neither the host's nor the
        // undo history's business: they go into the engine's tree only.
        if (message.isProcessorUpdate())
            kq::AppView::handleWidgetMessage(std::move(message));
        else
            setEngineRealValue(synth, param, message.value.getFloatValue());
        return;
    }

    if (!synth)
    {
        kq::AppView::handleWidgetMessage(std::move(message));
        return;
    }
    if (n >= 2 && param[n - 2] == "learn"_sym && param[n - 1] == "source"_sym)
    {
        setEngineRealValue(synth, param, message.value.getFloatValue());
        synth->learnMapRebuildRequested.store(true);
        // The widgets that show the source follow; the host never sees it.
        message.flags |= Message::kProcessorUpdate;
        kq::AppView::handleWidgetMessage(std::move(message));
        return;
    }
    kq::AppView::handleWidgetMessage(std::move(message));
}

int RodezEruviView::sendToCurrentPopup(const Message& message)
{
    Widget* popup = popupController.currentPopup();
    if (!popup) return 0;
    return sendMessageToWidget(popup, message);
}

void RodezEruviView::sendToWidget(const Path& path, const Message& message)
{
    if (Widget* w = widgets.widgetAt(path)) w->handleMessage(message, nullptr);
}

void RodezEruviView::setEngineRealValue(RodezEruvi* engine, const Path& path, float value)
{
    if (!engine) return;
    engine->params.setFromRealValue(path, Value(value));
    engine->syncParams();
}

// ---- key commands ----

int RodezEruviView::handleKeyCommand(Symbol command)
{
    switch (command.getHash())
    {
    case "undo"_hash:
        if (controllerCallback) controllerCallback(Message(Path("do/undo_gesture")));
        return 0;
    case "redo"_hash:
        if (controllerCallback) controllerCallback(Message(Path("do/redo_gesture")));
        return 0;
    case "move_right"_hash:
        return sendToCurrentPopup(Message(Path("do/move_popup_next")));
    case "move_left"_hash:
        return sendToCurrentPopup(Message(Path("do/move_popup_previous")));
    case "move_out"_hash:
        return sendToCurrentPopup(Message(Path("do/move_out")));
    case "delete"_hash:
        sendToWidget(kPatcher, Message(Path("do/delete_selected")));
        return 0;
    default:
        break;
    }
    const std::string name = command.getText().toString();
    if (name.size() > 4 && name.compare(0, 4, "num_") == 0)
    {
        Path address("do/key");
        address.append(Symbol(name.c_str() + 4));
        return sendToCurrentPopup(Message(address));
    }
    return 0;
}

// ---- save as ----

RodezEruviView::PresetPathParts RodezEruviView::splitPresetPath(const Text& text)
{
    PresetPathParts parts;
    const TextPath path(text);
    for (size_t i = 0; i + 1 < path.size(); ++i)
        parts.folder.append(path[i]);
    parts.name = path.empty() ? Text() : kq::stripFileExtension(path.last());
    if (parts.name.empty()) parts.name = Text(kDefaultPresetName);
    return parts;
}

void RodezEruviView::saveAs()
{
    const TextPath presets = presetsFolder();
    const Text current = synth ? synth->params.getRealValue(kCurrentPatch).getTextValue() : Text();
    const PresetPathParts parts = splitPresetPath(current);
    // The stored name comes from presets and host projects: a folder that
    // would lead out of the presets folder is not offered.
    TextPath start = presets;
    if (!parts.folder.empty() && kq::isSafeRelativePath(parts.folder))
    {
        const TextPath inside = kq::joinTextPaths(presets, parts.folder, TextPath());
        if (isFolder(inside)) start = inside;
    }
    // The job holds copies only: it may run after this view is gone.
    const SaveFileDialog dialog = saveFileDialog;
    const Text name = parts.name;
    runJob([start, name, dialog]() { return saveAsJob(start, name, dialog); });
}

Message RodezEruviView::saveAsJob(const TextPath& start, const Text& name,
                                  const SaveFileDialog& dialog)
{
    bool cancelled = false;
    const TextPath chosen =
        dialog ? dialog(start, name, Text(kSaveFilter), cancelled)
               : kq::showSaveFileDialog(start, name, Text(kSaveFilter), &cancelled);
    if (chosen.empty())
        return cancelled ? Message() : Message(Path("do/save_as_failed"), Value(kNothingChosen));
    return Message(Path("do/save_as_path"), Value(kq::toNativePathText(chosen)));
}

void RodezEruviView::saveAsPath(const Text& nativePath)
{
    const TextPath chosen = kq::fromNativePathText(nativePath);
    // Only a whole path names a file: a relative one would land wherever the
    // host happens to run.
    if (chosen.empty() || !chosen.hasRoot())
    {
        showEditorMessage(Text(nativePath.empty() ? kNothingChosen : kPathRefused));
        return;
    }
    const TextPath presets = presetsFolder();
    if (liesIn(presets, chosen))
    {
        const TextPath relative = kq::relativePath(presets, chosen);
        if (!kq::isSafeRelativePath(relative) || !controllerCallback)
        {
            showEditorMessage(Text(kPathRefused));
            return;
        }
        // The engine writes the preset and makes it the current patch.
        controllerCallback(Message(Path("do/save_as"), Value(relative.toText('/'))));
        return;
    }
    const std::vector<uint8_t> blob =
        synth ? makeProcessorStateBlob(*synth) : std::vector<uint8_t>();
    // An empty blob would leave an empty file where a patch was.
    if (blob.empty() || !kq::writeBinaryFile(chosen, blob)) showEditorMessage(Text(kWriteFailed));
}

// ---- texts and displays ----

void RodezEruviView::showEditorMessage(const Text& text)
{
    popupController.setPopupWidget(Text("message_popup"));
    popupController.setPopupProp(Symbol("float_side"), Value("center"));
    popupController.setPopupProp(Symbol("text_color"), Value("ink"));
    popupController.addRequestMessage(Message(Path("set_prop/message"), Value(text)));
    popupController.requestPopup(true);
}

Text RodezEruviView::versionText() const
{
    const std::string text = std::string("Rovov ") + kVersion + " (" +
                             adapterName(hostAdapterKind) + ", " + kArchitecture + ")";
    return Text(text.c_str());
}

void RodezEruviView::updateSeqRateVisibility(bool hostSync)
{
    Widget* rate = widgets.widgetAt(Path("seq-rate"));
    if (!rate) return;
    const int free = hostSync ? 0 : 1;
    const int synced = hostSync ? 1 : 0;
    // The labels belong to the background; a label made as a widget is found too.
    auto label = [this](const char* name) -> Widget*
    {
        const Path path(name);
        if (Widget* w = rootView->backgroundWidgets.widgetAt(path)) return w;
        return widgets.widgetAt(path);
    };
    rate->setIntProperty(kVisible, free);
    rate->setIntProperty(kTriggerPopup, free);
    if (Widget* w = label("seq-rate-label")) w->setIntProperty(kVisible, free);
    if (Widget* w = widgets.widgetAt(Path("seq-ratio")))
    {
        w->setIntProperty(kVisible, synced);
        w->setIntProperty(kTriggerPopup, synced);
    }
    if (Widget* w = label("seq-ratio-label")) w->setIntProperty(kVisible, synced);
    rootView->setDirty(true);
}

Text RodezEruviView::showMtsEspStatus() const
{
    if (!synth) return Text();
    if (!synth->mtsEsp.hasMaster()) return Text("MTS-ESP is on. Waiting for a server.");
    const std::string text =
        "MTS-ESP is active. Current scale: " + synth->mtsEsp.scaleName().toString() + ".";
    return Text(text.c_str());
}

void RodezEruviView::showScaleMessage()
{
    if (!synth || popupController.popupPath != kMessagePopup ||
        popupController.modalParam != kScaleFile)
        return;
    Widget* popup = widgets.widgetAt(kMessagePopup);
    if (!popup) return;
    const Text state = popup->valueAt(kStatePath).getTextValue();
    if (state != Text("pre_open") && state != Text("opening") && state != Text("open")) return;
    popup->handleMessage(Message(Path("set_prop/message"), Value(showMtsEspStatus())), nullptr);
}
