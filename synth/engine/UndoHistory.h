#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"

class RodezEruvi;

// One change of one parameter. An undefined oldValue: the parameter had no value
// before; an undefined newValue: it has none after. Undo and redo skip undefined values.
struct ValueChange
{
    kq::Path path;
    kq::Value oldValue;
    kq::Value newValue;
};

// One undo step.
struct HistoryEntry
{
    int32_t kind{0};   // 0: exactly one change in path/oldValue/newValue; 1: in changes
    int32_t marked{0}; // 1 when the state after this step was saved to or loaded from a file
    kq::Path path;
    kq::Value oldValue;
    kq::Value newValue;
    std::vector<ValueChange> changes; // kind 1, each path at most once
    kq::Value trackedValue;           // the tracked parameter's value after this step
};

// The changes that turn `before` into `after`: first every path holding a value in
// after whose value differs in before (before's value undefined when absent), in
// after's order; then every path of before that after lacks, with an undefined new value.
std::vector<ValueChange> diffValueTrees(const kq::PropertyTree& before,
                                        const kq::PropertyTree& after);

// Undo history of the processor-state parameters (persistent, not view) of one
// engine. Editor "set_param" messages become steps: a gesture from begin to end is
// one step, a bulk change (preset load, paste) is one step. Keeps at most
// kMaxEntries steps and about kMaxBytes of memory; every step also remembers one tracked parameter's value
// ("current_patch") so undo shows the patch name that belonged to a state.
// Every operation takes the engine whose parameter tree it reads and writes and
// whose listener receives the history messages (float arrays, processor-update flag).
// [main-thread] only: never touch from the audio thread.
class UndoHistory
{
public:
    static constexpr size_t kMaxEntries = 200;
    // Memory the kept steps may hold (approximately, by entryBytes); the oldest
    // steps go first, the newest one always stays.
    static constexpr size_t kMaxBytes = 16u << 20;

    // Memory one step holds: its records and the heap bytes of its values.
    static size_t entryBytes(const HistoryEntry& entry);
    size_t bytes() const { return totalBytes; }

    // Records one "set_param" message before the handler stores its value.
    void record(RodezEruvi& engine, const kq::Message& message);
    // Steps back / forward; false (and nothing sent) when there is nothing to do.
    bool undo(RodezEruvi& engine);
    bool redo(RodezEruvi& engine);
    // Sends "do/history_state".
    void sendState(RodezEruvi& engine);
    // Marks the current step as saved; nothing at cursor 0.
    void mark(RodezEruvi& engine);
    // Stores the tracked parameter's current value as the current step's tracked value.
    void updateTrackedValue(RodezEruvi& engine);
    // A bulk change becomes one step; markFlag 1 marks it (a preset load).
    void beginBulkChange(RodezEruvi& engine);
    void endBulkChange(RodezEruvi& engine, int markFlag);
    // Takes the current state as the known state; keeps the entries.
    void restart(RodezEruvi& engine);

    // The processor-state parameters' current real values from the engine's tree.
    static kq::PropertyTree snapshotProcessorState(RodezEruvi& engine);

    // Read access, for tests and the editor's strip.
    size_t size() const { return entries.size(); }
    uint64_t getCursor() const { return cursor; }
    const HistoryEntry& entry(size_t i) const { return entries[i]; }
    bool isInBulkChange() const { return inBulkChange; }
    bool isGestureOpen() const { return gestureOpen; }

    kq::Path trackedPath; // the engine sets it to "current_patch"; empty: none

private:
    void commitGesture(RodezEruvi& engine);
    void push(RodezEruvi& engine, HistoryEntry entry);
    void applyValue(RodezEruvi& engine, const kq::Path& path, const kq::Value& value);
    void restoreTrackedValue(RodezEruvi& engine);
    void sendHistoryMessage(RodezEruvi& engine, const kq::Path& address,
                            const std::vector<float>& floats);
    kq::Value currentRealValue(RodezEruvi& engine, const kq::Path& path) const;

    kq::Value baseTrackedValue;       // the tracked value before the oldest kept step
    std::deque<HistoryEntry> entries; // oldest first
    size_t totalBytes{0};             // entryBytes summed over entries
    uint64_t cursor{0};               // steps applied; entries at cursor and above can be redone
    kq::PropertyTree gestureOld;      // per touched path, its value before the open gesture
    kq::PropertyTree gestureNew;      // per touched path, its latest value
    bool gestureOpen{false};
    kq::PropertyTree bulkBefore;
    kq::Value bulkTrackedBefore;
    bool inBulkChange{false};
    kq::PropertyTree knownState; // processor-state real values as last known here
};
