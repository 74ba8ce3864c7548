#pragma once

// Keeps the engine's two parameter trees in step without locks.
//
// The main thread owns one tree (messages, presets, undo, state, editor
// reads); the audio thread owns a copy with the same descriptions (the vector
// processing reads it, host automation and MIDI learn write it). Nothing
// else crosses between them:
// - main -> audio: syncFromMain finds every parameter whose value differs from
//   what the audio side was last sent and stages it in a ring; the batch is
//   committed at once, so the audio side takes a preset load whole. It looks
//   only when the main tree's change count moved since its last look, so a
//   resting instance costs next to nothing.
// - audio -> main: every change on the audio side (automation, learn, and each
//   main-thread change it applied, as an acknowledgement) marks the parameter;
//   publish sends one record per marked parameter with its current value and
//   the number of main changes applied since the last record. A full ring
//   keeps the marks for the next publish, so nothing is lost, only delayed.
// - The audio side applies changes in the order it receives them, so its tree
//   is the reference. The main side adopts a record's value only when it has
//   no change of its own in flight or unsent for that parameter; once its own
//   change has been applied and acknowledged, the record carries the final
//   value. Both trees therefore end equal.
// Numbers (float and int values) travel; texts, blobs and float arrays stay on
// the main side (the engine hands over what the audio side needs of them by
// its own means).

#include <cstdint>
#include <memory>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/Tree.h"
#include "core/values/Value.h"
#include "synth/processor/ParamChangeRing.h"

namespace kq
{

class ParamSync
{
public:
    static constexpr size_t kRingCapacity = 2048;

    ParamSync();
    ~ParamSync();
    ParamSync(const ParamSync&) = delete;
    ParamSync& operator=(const ParamSync&) = delete;

    // Takes the parameter paths (the index of a path is its position), copies
    // the descriptions and current values of main into audio (replacing its
    // content) and starts with both sides equal. Allocates. [main-thread,
    // processing stopped]
    void init(const std::vector<Path>& paths, const ParameterTree& main, ParameterTree& audio);

    int size() const { return static_cast<int>(mPaths.size()); }
    const Path& pathOf(int index) const { return mPaths[static_cast<size_t>(index)]; }
    // Index of a parameter path, -1 when it is not one. Allocates nothing.
    // [thread-safe after init]
    int indexOf(const Path& path) const;

    // Applies what the audio side sent, then sends every changed number.
    // [main-thread]
    void syncFromMain(ParameterTree& main);

    // Applies the waiting main-thread changes to the audio tree. [audio-thread]
    void receive();
    // Sends the marked parameters' current values to the main side. [audio-thread]
    void publish();

    // Host automation: sets the normalized value and the real value derived from
    // it, allocating nothing. False for an unknown index. [audio-thread]
    bool setNormalizedFromAudio(int index, float normalized);
    // Sets a real value and the normalized value derived from it. [audio-thread]
    bool setRealFromAudio(int index, float real);

    // The audio tree's real value of a parameter as a float (0 for an unknown
    // index or a value that is not a number). Allocates nothing. [audio-thread]
    float audioFloat(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < mAudio.size()
                   ? mAudio[static_cast<size_t>(index)].real->getFloatValue()
                   : 0.f;
    }

    // Records still to be published by the audio side (full ring). [audio-thread]
    int pendingAudioChanges() const { return mDirtyCount; }

private:
    struct Change
    {
        int32_t index;
        uint32_t acks; // audio -> main: main-thread changes applied since the last record
        float normalized;
        float realFloat; // the real value when realIsInt is 0
        int32_t realInt; // the real value when realIsInt is 1
        int32_t realIsInt;
    };

    struct AudioSlot
    {
        Value* real{nullptr}; // nodes of the audio tree, fixed after init
        Value* normalized{nullptr};
        const ParameterProjection* projection{nullptr};
        std::vector<float> listNumbers; // for lists whose items are numbers
        bool listAsInt{false};
        bool integerValues{false};
        bool zeroThresh{false};
    };

    void markDirty(int index);
    void storeAudio(int index, const Value& real, float normalized);
    float realFromNormalized(const AudioSlot& slot, float normalized) const;
    float normalizedFromReal(const AudioSlot& slot, float real) const;

    std::vector<Path> mPaths;
    Tree<int> mIndexTree; // path -> index + 1

    // main thread
    std::vector<Value> mSentReal; // the values the audio side has, as far as main knows
    std::vector<Value> mSentNormalized;
    std::vector<uint32_t> mInFlight; // main changes sent but not yet acknowledged
    uint64_t mScannedCount{0};       // the main tree's change count at the last scan
    bool mScanUnfinished{false};     // the last scan stopped at a full ring

    // audio thread
    std::vector<AudioSlot> mAudio;
    std::vector<uint8_t> mDirty;
    std::vector<int32_t> mDirtyList;
    std::vector<uint32_t> mAcks;
    int mDirtyCount{0};

    ParamChangeRing<Change> mToAudio{kRingCapacity};
    ParamChangeRing<Change> mToMain{kRingCapacity};
};

} // namespace kq
