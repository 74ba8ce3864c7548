// The engine's message handler: editor parameter changes (recorded in the undo
// history) and the editor's "do" commands (presets, clipboard, locks, undo).
// [main-thread] throughout, from the actor timer's drain of the message ring.

#include <string>
#include <utility>

#include "core/files/Clipboard.h"
#include "core/files/SafeRelativePath.h"
#include "core/text/Symbol.h"
#include "synth/params/MeterParamTable.h"
#include "synth/params/ParamLocks.h"
#include "synth/engine/Presets.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "synth/engine/RodezEruvi.h"
#include "synth/engine/UndoHistory.h"

namespace
{
// The message heads and "do" commands below are matched against these symbols, which carry only
// the hash of their text.
constexpr kq::Symbol kSetParam = kq::Symbol::hashOnly("set_param");
constexpr kq::Symbol kDo = kq::Symbol::hashOnly("do");
constexpr kq::Symbol kSeq = kq::Symbol::hashOnly("seq");

constexpr kq::Symbol kRequestHistory = kq::Symbol::hashOnly("request_history");
constexpr kq::Symbol kRedoGesture = kq::Symbol::hashOnly("redo_gesture");
constexpr kq::Symbol kUndoGesture = kq::Symbol::hashOnly("undo_gesture");
constexpr kq::Symbol kSeqClearLfos = kq::Symbol::hashOnly("seq_clear_lfos");
constexpr kq::Symbol kSaveAs = kq::Symbol::hashOnly("save_as");
constexpr kq::Symbol kSetLock = kq::Symbol::hashOnly("set_lock");
constexpr kq::Symbol kRevertToSaved = kq::Symbol::hashOnly("revert_to_saved");
constexpr kq::Symbol kSaveVersion = kq::Symbol::hashOnly("save_version");
constexpr kq::Symbol kSaveGuiDefaults = kq::Symbol::hashOnly("save_gui_defaults");
constexpr kq::Symbol kPasteFromClipboard = kq::Symbol::hashOnly("paste_from_clipboard");
constexpr kq::Symbol kLock = kq::Symbol::hashOnly("lock");
constexpr kq::Symbol kClearLocks = kq::Symbol::hashOnly("clear_locks");
constexpr kq::Symbol kSaveOver = kq::Symbol::hashOnly("save_over");

// Built once, on the first call, and shared by every later call.
const kq::Path& currentPatchPath()
{
    static const kq::Path path("current_patch");
    return path;
}

const kq::Path& scaleFilePath()
{
    static const kq::Path path("scale_file");
    return path;
}

// Reads the main-thread tree `params`, not `audioParams`, so it sees a name set earlier on this
// thread even before the next sync.
kq::Text currentPatchName(const RodezEruvi& engine)
{
    return engine.params.getRealValue(currentPatchPath()).getTextValue();
}

// The address without its first n elements.
kq::Path dropElements(const kq::Path& address, size_t n)
{
    // For "do/set_lock/osc/pitch" with n = 2 the result is "osc/pitch"; an address of n elements
    // or fewer gives an empty path.
    kq::Path rest;
    for (size_t i = n; i < address.size(); ++i)
        rest.append(address[i]);
    return rest;
}

// After undo, redo, a paste or a preset load: the audio side and the host
// follow the new values.
void afterManyChanged(RodezEruvi& engine)
{
    // The scale goes to the audio thread through its hand-over, the learn map is rebuilt at the
    // next beginVector, and syncParams pushes the new values into `audioParams`.
    engine.loadScale();
    engine.learnMapRebuildRequested.store(true);
    engine.syncParams();
}
} // namespace

bool RodezEruvi::savePresetAs(const kq::Text& name)
{
    // A refused name or a file not written leaves "current_patch", the history
    // and the listener untouched: nothing may claim a save that did not happen.
    const kq::TextPath relative = kq::safeRelativePath(name);
    // An empty relative path means safeRelativePath refused the name.
    if (relative.empty()) return false;
    if (!writeProcessorStatePreset(*this, kq::Text(kMakerName), kq::Text(kPresetProductName),
                                   relative))
        return false;
    // The name is stored as given, not as its cleaned relative path.
    params.setFromRealValue(currentPatchPath(), kq::Value(name));
    undoHistory->updateTrackedValue(*this);
    undoHistory->mark(*this);
    sendParam(currentPatchPath());
    sendUpdateCollection();
    return true;
}

void RodezEruvi::programChangeStep()
{
    // A program is loaded once a period has passed without a newer one, so a
    // burst of program changes loads only its last.
    const int program = pendingProgram.exchange(-1);
    // With a 20 ms timer, programs 3 and then 5 on two ticks hold 3, then 5; the third tick finds
    // nothing pending and loads 5.
    if (program >= 0)
    {
        heldProgram = program;
        return;
    }
    if (heldProgram < 0) return;
    const int last = heldProgram;
    heldProgram = -1;
    programChange(*this, last);
}

void RodezEruvi::handleMessage(kq::Message m)
{
    const kq::Path& address = m.address;
    if (address.empty()) return;
    const kq::Symbol head = address.first();

    if (head == kSetParam)
    {
        const kq::Path path = address.tail();
        // A new "current_patch" loads a preset instead of storing the name, and it is not recorded
        // in the undo history.
        if (path == currentPatchPath())
        {
            if (!m.value) return;
            const kq::Text newName = m.value.getTextValue();
            if (newName.empty()) return;
            const kq::Text oldName = currentPatchName(*this);
            // Typed only when every bit of kGestureSingle is set in the flags.
            const bool typed =
                (m.flags & kq::Message::kGestureSingle) == kq::Message::kGestureSingle;
            // A typed name reloads even the same file; otherwise only a name whose preset file
            // differs loads.
            if (typed || presetFileName(newName) != presetFileName(oldName))
                loadPresetByName(*this, newName, true);
            return;
        }
        // Recorded before the value changes; everything that reaches this line is recorded,
        // including an unchanged scale file.
        undoHistory->record(*this, m);
        if (path == scaleFilePath())
        {
            // The same scale file name neither sets the value nor reloads the table.
            if (m.value.getTextValue() == params.getRealValue(scaleFilePath()).getTextValue())
                return;
            params.setFromRealValue(path, m.value);
            loadScale();
            return;
        }
        params.setFromRealValue(path, m.value);
        return;
    }

    // A command needs at least "do/<command>"; any other head is ignored.
    if (head != kDo || address.size() < 2) return;
    // Commands read and write whole sets of values: take in host automation first.
    syncParams();
    const kq::Symbol command = address[1];

    if (command == kRequestHistory)
    {
        undoHistory->sendState(*this);
    }
    else if (command == kUndoGesture || command == kRedoGesture)
    {
        const bool moved =
            command == kUndoGesture ? undoHistory->undo(*this) : undoHistory->redo(*this);
        // When undo or redo has nothing to move to, nothing is synced or sent.
        if (!moved) return;
        afterManyChanged(*this);
        sendUpdateHostParams();
    }
    else if (command == kSeqClearLfos)
    {
        static const char* const kLfoKeys[] = {"lfo/shape", "lfo/sync", "lfo/rate", "lfo/ratio",
                                               "lfo/amount"};
        undoHistory->beginBulkChange(*this);
        for (const MeterParamInfo& row : MeterParamTable)
        {
            const kq::Path rowPath(row.paramPath);
            // Only rows whose path starts with "seq"; for such a row "seq/x", the five keys give
            // paths such as "seq/x/lfo/rate".
            if (rowPath.first() != kSeq) continue;
            for (const char* key : kLfoKeys)
            {
                const kq::Path path = rowPath + kq::Path(key);
                kq::resetToDefault(params, path);
                sendParam(path);
            }
        }
        // The resets sit between beginBulkChange and endBulkChange, and syncParams follows so the
        // audio side sees the defaults.
        undoHistory->endBulkChange(*this, 0);
        syncParams();
        sendUpdateHostParams();
    }
    else if (command == kSaveAs)
    {
        // The result is dropped: a refused name or failed write sends nothing back.
        savePresetAs(m.value.getTextValue());
    }
    else if (command == kSaveVersion)
    {
        const kq::Text current = currentPatchName(*this);
        // A stored name that would leave the presets folder is refused, not cleaned.
        if (!current.empty() && kq::safeRelativePath(current).empty()) return;
        const kq::TextPath next = nextFreePresetPath(
            kq::Text(kMakerName), kq::Text(kPresetProductName), kq::TextPath(current));
        if (next.empty()) return; // every numbered version taken: nothing is overwritten
        // The path's elements are joined with '/' into the name that becomes "current_patch".
        savePresetAs(next.toText('/'));
    }
    else if (command == kSaveOver)
    {
        // Writes to the current name; "current_patch" stays as it is.
        const kq::TextPath relative = kq::safeRelativePath(currentPatchName(*this));
        if (relative.empty()) return;
        if (!writeProcessorStatePreset(*this, kq::Text(kMakerName), kq::Text(kPresetProductName),
                                       relative))
            return;
        undoHistory->mark(*this);
        sendUpdateCollection();
    }
    else if (command == kRevertToSaved)
    {
        // Voices are reset only when the preset actually loaded.
        if (loadPresetByName(*this, currentPatchName(*this), true)) voiceResetRequested.store(true);
    }
    else if (command == kSaveGuiDefaults)
    {
        saveEditorDefaults(*this);
    }
    else if (command == kPasteFromClipboard)
    {
        kq::PropertyTree patch;
        const std::string text = kq::getClipboardText();
        // Unreadable clipboard text changes nothing, not even the history.
        if (!readPatchText(*this, kq::Text(text.data(), text.size()), patch)) return;
        undoHistory->beginBulkChange(*this);
        // Unlocked parameters go back to their defaults before the patch is applied, so values the
        // patch lacks do not keep their old settings; locked ones stay.
        resetProcessorStateParams(*this, makeUnlockedFilter(params));
        applyPatch(*this, patch);
        undoHistory->endBulkChange(*this, 0);
        afterManyChanged(*this);
        broadcastParams();
        sendUpdateHostParams();
    }
    else if (command == kSetLock || command == kLock)
    {
        // The parameter path follows "do/set_lock" or "do/lock".
        const kq::Path path = dropElements(address, 2);
        if (path.empty()) return;
        if (command == kSetLock)
            setParamLock(params, path, m.value.getFloatValue() > 0.5f);
        else
            toggleParamLock(params, path);
        sendParam(lockPathOf(path));
    }
    else if (command == kClearLocks)
    {
        // Each lock path that clearAllLocks returns is sent to the editor.
        for (const kq::Path& lock : clearAllLocks(params))
            sendParam(lock);
    }
}
