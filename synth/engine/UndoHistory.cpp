/*
 * Turns parameter messages into undo steps kept in a deque with a cursor. record() takes each
 * value's old value from knownState, or from the engine when knownState has none, and gathers
 * old/new pairs per path in gestureOld/gestureNew until the gesture ends. commitGesture() then
 * diffs them into one entry, and push() drops the redo tail, appends the entry and trims by count
 * and bytes. Bulk changes skip record and instead diff two full snapshots. Undo and redo write
 * values through the engine and into knownState, so later messages see the restored values as
 * their old values.
 */
#include "synth/engine/UndoHistory.h"

#include <utility>

#include "core/params/ParameterGroups.h"
#include "core/text/Symbol.h"
#include "synth/engine/ProcessorStateBlob.h"
#include "synth/engine/RodezEruvi.h"

namespace
{
constexpr kq::Symbol kSetParam = kq::Symbol::hashOnly("set_param");

const kq::Path kHistoryPush("do/history_push");
const kq::Path kHistoryMark("do/history_mark");
const kq::Path kHistoryPop("do/history_pop");
const kq::Path kHistoryRedo("do/history_redo");
const kq::Path kHistoryState("do/history_state");
} // namespace

// Two passes: the first finds changed and added paths, the second finds removed ones. A path that
// has a value on both sides appears only once, from the first pass. Example: before {a:1, b:2} and
// after {a:1, c:3} give (c, undefined, 3), then (b, 2, undefined).
std::vector<ValueChange> diffValueTrees(const kq::PropertyTree& before,
                                        const kq::PropertyTree& after)
{
    std::vector<ValueChange> changes;
    for (auto it = after.begin(); it != after.end(); ++it)
    {
        if (!*it) continue;
        const kq::Path path = it.getCurrentPath();
        const kq::Value& b = before.valueAt(path);
        if (b != *it) changes.push_back({path, b, *it});
    }
    for (auto it = before.begin(); it != before.end(); ++it)
    {
        if (!*it) continue;
        const kq::Path path = it.getCurrentPath();
        // Only paths with no value in after are added here; paths present in both sides were
        // handled by the first pass.
        if (!after.valueAt(path)) changes.push_back({path, *it, kq::Value()});
    }
    return changes;
}

kq::PropertyTree UndoHistory::snapshotProcessorState(RodezEruvi& engine)
{
    return processorStateValues(engine);
}

kq::Value UndoHistory::currentRealValue(RodezEruvi& engine, const kq::Path& path) const
{
    return engine.params.getRealValue(path);
}

void UndoHistory::sendHistoryMessage(RodezEruvi& engine, const kq::Path& address,
                                     const std::vector<float>& floats)
{
    if (!engine.listener) return;
    engine.sendMessage(kq::Message(address, kq::Value(floats), kq::Message::kProcessorUpdate));
}

void UndoHistory::record(RodezEruvi& engine, const kq::Message& message)
{
    // Messages flagged as processor updates are ignored, and so is everything inside a bulk
    // change, whose step comes from endBulkChange's snapshot diff instead.
    if (message.address.empty() || message.address.first() != kSetParam) return;
    if (message.isProcessorUpdate() || inBulkChange) return;

    const kq::Path path = message.address.tail();
    const kq::ParameterDescription* description = engine.params.findDescription(path);
    // Only parameters in the processor-state group become steps; unknown paths and other groups
    // leave no trace.
    if (!description || !kq::paramIsInGroup(*description, kq::kProcessorStateGroup)) return;

    const kq::Value& known = knownState.valueAt(path);
    // knownState is written with the new value just below, so the next message for the same path
    // takes this message's value as its old value.
    const kq::Value oldValue = known ? known : currentRealValue(engine, path);
    const kq::Value& newValue = message.value;
    knownState.setProperty(path, newValue);

    if (message.beginsGesture())
    {
        // A begin first commits any gesture still open as its own step, so two gestures never
        // merge.
        commitGesture(engine);
        gestureOld.setProperty(path, oldValue);
        gestureNew.setProperty(path, newValue);
        gestureOpen = true;
        if (message.endsGesture()) commitGesture(engine); // a typed value is one step
    }
    else if (gestureOpen)
    {
        // Only the first value seen for a path keeps its old value; later ones only move the new
        // value. A drag 0.2 → 0.3 → 0.5 thus becomes one step 0.2 → 0.5.
        if (!gestureOld.has(path)) gestureOld.setProperty(path, oldValue);
        gestureNew.setProperty(path, newValue);
        if (message.endsGesture()) commitGesture(engine);
    }
    else if (!message.endsGesture())
    {
        // A lone value without a begin is a step by itself.
        gestureOld.setProperty(path, oldValue);
        gestureNew.setProperty(path, newValue);
        gestureOpen = true;
        commitGesture(engine);
    }
    // An end without an open gesture only updates the known state.
}

void UndoHistory::commitGesture(RodezEruvi& engine)
{
    if (!gestureOpen) return;
    // The moved-from trees are cleared explicitly, so the next gesture starts from empty trees.
    const kq::PropertyTree oldValues = std::move(gestureOld);
    const kq::PropertyTree newValues = std::move(gestureNew);
    gestureOld.clear();
    gestureNew.clear();
    gestureOpen = false;

    std::vector<ValueChange> changes;
    for (auto it = newValues.begin(); it != newValues.end(); ++it)
    {
        if (!*it) continue;
        const kq::Path path = it.getCurrentPath();
        const kq::Value& oldValue = oldValues.valueAt(path);
        if (oldValue != *it) changes.push_back({path, oldValue, *it});
    }
    // Only paths in newValues are compared; every path touched by a gesture is written to both
    // trees, so none is lost.
    if (changes.empty()) return; // a gesture that ended where it began leaves no trace

    HistoryEntry entry;
    // A single change is stored inline as kind 0; two or more go into changes as kind 1.
    if (changes.size() == 1)
    {
        entry.kind = 0;
        entry.path = changes[0].path;
        entry.oldValue = std::move(changes[0].oldValue);
        entry.newValue = std::move(changes[0].newValue);
    }
    else
    {
        entry.kind = 1;
        entry.changes = std::move(changes);
    }
    push(engine, std::move(entry));
}

size_t UndoHistory::entryBytes(const HistoryEntry& entry)
{
    // Values stored locally add nothing beyond sizeof(HistoryEntry); others add their size(). The
    // changes vector counts its capacity, not its length.
    auto heap = [](const kq::Value& v) { return v.isStoredLocally() ? size_t{0} : v.size(); };
    size_t n = sizeof(HistoryEntry) + heap(entry.oldValue) + heap(entry.newValue) +
               heap(entry.trackedValue) + entry.changes.capacity() * sizeof(ValueChange);
    for (const ValueChange& change : entry.changes)
        n += heap(change.oldValue) + heap(change.newValue);
    return n;
}

void UndoHistory::push(RodezEruvi& engine, HistoryEntry entry)
{
    // Pushing after an undo discards the redo tail, meaning every entry at cursor and above, after
    // subtracting its bytes.
    for (size_t i = static_cast<size_t>(cursor); i < entries.size(); ++i)
        totalBytes -= entryBytes(entries[i]);
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(cursor), entries.end());
    if (!trackedPath.empty()) entry.trackedValue = currentRealValue(engine, trackedPath);
    // Read before the entry is moved into the deque.
    const float marked = entry.marked ? 1.f : 0.f;
    totalBytes += entryBytes(entry);
    entries.push_back(std::move(entry));
    // The oldest kept step's tracked value becomes the base for undoing to the start.
    while (entries.size() > kMaxEntries || (totalBytes > kMaxBytes && entries.size() > 1))
    {
        baseTrackedValue = entries.front().trackedValue;
        totalBytes -= entryBytes(entries.front());
        entries.pop_front();
    }
    // The new entry is the latest applied step, so nothing is left to redo. The message carries
    // marked, the entry count and 0.
    cursor = entries.size();
    sendHistoryMessage(engine, kHistoryPush, {marked, static_cast<float>(entries.size()), 0.f});
}

void UndoHistory::applyValue(RodezEruvi& engine, const kq::Path& path, const kq::Value& value)
{
    // An undefined value means the path had no value on that side; the parameter then keeps its
    // current value.
    if (!value) return;
    engine.params.setFromRealValue(path, value);
    // Keeps knownState matching the engine, so the next record() takes the restored value as its
    // old value.
    knownState.setProperty(path, value);
    engine.sendParam(path);
}

void UndoHistory::restoreTrackedValue(RodezEruvi& engine)
{
    if (trackedPath.empty()) return;
    // At cursor 0 the base value applies; otherwise the value stored with the last applied entry
    // is used.
    const kq::Value& v = cursor == 0 ? baseTrackedValue : entries[cursor - 1].trackedValue;
    if (!v) return;
    engine.params.setFromRealValue(trackedPath, v);
    engine.sendParam(trackedPath);
}

bool UndoHistory::undo(RodezEruvi& engine)
{
    // An open gesture is committed first, so undo steps back over it as well.
    commitGesture(engine);
    if (cursor == 0) return false;
    const HistoryEntry& e = entries[cursor - 1];
    if (e.kind == 1)
    {
        for (const ValueChange& change : e.changes)
            applyValue(engine, change.path, change.oldValue);
    }
    else
    {
        applyValue(engine, e.path, e.oldValue);
    }
    // The cursor moves after the values are applied. Example: at cursor 3, entry 2's old values
    // are applied, the cursor becomes 2, and restoreTrackedValue reads entry 1's tracked value.
    --cursor;
    restoreTrackedValue(engine);
    // The pop message carries the new cursor and the number of steps that can be redone.
    sendHistoryMessage(engine, kHistoryPop,
                       {static_cast<float>(cursor), static_cast<float>(entries.size() - cursor)});
    return true;
}

bool UndoHistory::redo(RodezEruvi& engine)
{
    commitGesture(engine);
    if (cursor >= entries.size()) return false;
    const HistoryEntry& e = entries[cursor];
    if (e.kind == 1)
    {
        for (const ValueChange& change : e.changes)
            applyValue(engine, change.path, change.newValue);
    }
    else
    {
        applyValue(engine, e.path, e.newValue);
    }
    // The redo message carries the redone entry's marked flag, the new cursor and the number of
    // steps still redoable.
    const float marked = e.marked ? 1.f : 0.f;
    ++cursor;
    restoreTrackedValue(engine);
    sendHistoryMessage(
        engine, kHistoryRedo,
        {marked, static_cast<float>(cursor), static_cast<float>(entries.size() - cursor)});
    return true;
}

void UndoHistory::mark(RodezEruvi& engine)
{
    commitGesture(engine);
    if (cursor == 0) return;
    // Marks the entry just applied, the one whose resulting state was saved or loaded.
    entries[cursor - 1].marked = 1;
    sendHistoryMessage(engine, kHistoryMark,
                       {static_cast<float>(cursor), static_cast<float>(entries.size() - cursor)});
}

void UndoHistory::updateTrackedValue(RodezEruvi& engine)
{
    if (trackedPath.empty()) return;
    kq::Value v = currentRealValue(engine, trackedPath);
    if (cursor == 0)
        baseTrackedValue = std::move(v);
    else
    {
        HistoryEntry& e = entries[cursor - 1];
        // Bytes are re-counted around the change, because the new tracked value may hold a
        // different heap size.
        totalBytes -= entryBytes(e);
        e.trackedValue = std::move(v);
        totalBytes += entryBytes(e);
    }
}

void UndoHistory::beginBulkChange(RodezEruvi& engine)
{
    commitGesture(engine);
    bulkBefore = snapshotProcessorState(engine);
    if (!trackedPath.empty()) bulkTrackedBefore = currentRealValue(engine, trackedPath);
    inBulkChange = true;
}

void UndoHistory::endBulkChange(RodezEruvi& engine, int markFlag)
{
    // An end without a begin does nothing.
    if (!inBulkChange) return;
    inBulkChange = false;
    // record() ignored every message during the bulk change, so knownState is replaced as a whole.
    knownState = snapshotProcessorState(engine);

    HistoryEntry entry;
    entry.kind = 1;
    entry.marked = markFlag;
    // A second snapshot is taken for the diff; bulkBefore is released right after.
    entry.changes = diffValueTrees(bulkBefore, snapshotProcessorState(engine));
    bulkBefore.clear();

    const bool trackedChanged =
        !trackedPath.empty() && currentRealValue(engine, trackedPath) != bulkTrackedBefore;
    // A step is also pushed when only the tracked value changed, even though no processor-state
    // value differs.
    if (!entry.changes.empty() || trackedChanged) push(engine, std::move(entry));
}

void UndoHistory::restart(RodezEruvi& engine)
{
    // Entries and cursor are kept; only the known state and the base tracked value are renewed.
    knownState = snapshotProcessorState(engine);
    if (!trackedPath.empty()) baseTrackedValue = currentRealValue(engine, trackedPath);
}

void UndoHistory::sendState(RodezEruvi& engine)
{
    // Layout: cursor, number of redoable steps, then one marked flag per entry, oldest first.
    std::vector<float> floats;
    floats.reserve(2 + entries.size());
    floats.push_back(static_cast<float>(cursor));
    floats.push_back(static_cast<float>(entries.size() - cursor));
    for (const HistoryEntry& e : entries)
        floats.push_back(e.marked ? 1.f : 0.f);
    sendHistoryMessage(engine, kHistoryState, floats);
}
