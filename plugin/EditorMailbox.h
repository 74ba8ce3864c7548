#pragma once

// Where the engine's listener hands messages to the open editor. The audio
// thread pushes host automation here while the main thread may be closing the
// editor; the two never overlap:
//
// - A push announces itself (one atomic increment), then reads the editor
//   pointer and, when there is an editor, copies the message into its
//   incoming queue (the queue's audio-side ring: no lock, no allocation for
//   small values), then withdraws (one atomic decrement). It never waits.
// - detach() clears the pointer, then waits until no push that may have read
//   the old pointer is still inside. Every operation is sequentially
//   consistent, so a push either sees the cleared pointer or is counted before
//   detach reads the count: no push reaches a deleted editor. The wait polls
//   the count (no sleeping on a signal that could be missed) and is bounded by
//   one queue write.
//
// attach and detach: [main-thread]. push: [thread-safe], one audio thread and
// the main thread at a time, as the editor's incoming queue allows.

#include <atomic>

#include "core/messages/Message.h"

namespace kq
{
class AppView;
}

class EditorMailbox
{
public:
    EditorMailbox() = default;
    EditorMailbox(const EditorMailbox&) = delete;
    EditorMailbox& operator=(const EditorMailbox&) = delete;

    // The editor that takes messages from now on. [main-thread]
    void attach(kq::AppView* view);
    // No push reaches the editor once this returns. [main-thread]
    void detach();

    // Queues the message in the editor's incoming queue (its full-queue hook
    // runs when the queue refuses it); false without an editor. [thread-safe]
    bool push(const kq::Message& message);

    // A hint for callers that would build a message first. [thread-safe]
    bool hasEditor() const { return mView.load(std::memory_order_relaxed) != nullptr; }

private:
    std::atomic<kq::AppView*> mView{nullptr}; // written by the main thread
    std::atomic<int> mPushing{0};             // pushes inside right now
};
