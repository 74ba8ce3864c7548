#pragma once

#include <cstdint>

#include "core/messages/Message.h"
#include "core/messages/MessageRing.h"
#include "core/messages/Timer.h"

namespace kq
{

// Receives messages asynchronously: a sender pushes a copy into the actor's ring
// and returns at once; the actor's timer, once its owner starts it, drains the
// ring on the thread that runs the shared timers and hands each message to
// handleMessage. Destruction stops the timer before the ring goes, so no drain
// runs on a destroyed actor; queued messages are discarded unhandled.
class Actor
{
public:
    static constexpr int kQueueCapacity = 128; // 256 slots, 255 messages

    Actor() = default;
    virtual ~Actor() = default;
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    // Called when a push into the ring is refused; the message is dropped.
    virtual void queueFull() {}
    virtual void handleMessage(Message m) = 0;

    // Pushes a copy of m, or calls queueFull when the ring is full. True when
    // queued. [one producer thread]
    bool enqueueMessage(const Message& m);

    // Handles the messages waiting at the moment of the call, oldest first;
    // messages pushed meanwhile (also by the handlers) wait for the next call.
    // [the shared timers' thread]
    void handleQueuedMessages();

    // Starts the timer that calls handleQueuedMessages every periodMs until
    // stopped. [main-thread]
    void startMessageTimer(int64_t periodMs);
    void stopMessageTimer() { mTimer.stop(); }

    MessageRing& getMessageQueue() { return mMessageQueue; }
    Timer& getTimer() { return mTimer; }

protected:
    // Member order: the timer is destroyed (stopped, leaving the shared driver)
    // before the ring.
    MessageRing mMessageQueue{kQueueCapacity};
    Timer mTimer;

private:
    Message mDrained; // pop target, reused so that draining reuses its storage
};

} // namespace kq
