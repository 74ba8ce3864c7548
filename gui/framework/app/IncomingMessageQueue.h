#pragma once

// The app view's queue of messages from the engine and the plug-in. It has two
// producers: the engine's listener runs on the audio thread for host
// automation and on the main thread otherwise. Each producer has a
// single-producer ring of its own, so neither ever waits for the other, and
// every push draws a number from one shared atomic counter; the consumer takes
// the messages of both rings in the order of those numbers. Messages of the
// two threads that are visible to the consumer when it begins come out in the
// order they were pushed; the audio thread's push is one atomic increment and
// one ring write, no lock.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "core/messages/Message.h"
#include "gui/framework/app/RecordRing.h"

namespace kq
{

class IncomingMessageQueue
{
public:
    // Each producer's ring is made for count messages (slots: the smallest
    // power of two greater than count; one less than that fits). The thread
    // that constructs the queue is taken as the main thread.
    explicit IncomingMessageQueue(int count);
    IncomingMessageQueue(const IncomingMessageQueue&) = delete;
    IncomingMessageQueue& operator=(const IncomingMessageQueue&) = delete;

    // The thread whose pushes use the main ring; every other thread uses the
    // other ring, one of them at a time (the host's audio threads never run
    // the plug-in's processing concurrently). [main-thread]
    void setMainThread(std::thread::id id);

    // Copies the message into the calling thread's ring; false when that ring
    // is full (the message is not queued). Allocates nothing for messages
    // whose value fits its 48-byte local buffer.
    // [main-thread] or [audio-thread]: one caller per ring at a time.
    bool push(const Message& message);

    // Messages waiting in both rings. [thread-safe], a snapshot
    size_t size() const;
    bool empty() const { return size() == 0; }

    // Appends to out the messages that were waiting when it began (each ring's
    // count read once), in push order; returns how many. Messages pushed
    // meanwhile stay for the next call. [consumer]
    template <class List> size_t takeWaiting(List& out)
    {
        size_t mainLeft = mMain.size();
        size_t otherLeft = mOther.size();
        const size_t total = mainLeft + otherLeft;
        while (mainLeft + otherLeft > 0)
        {
            const Entry* a = mainLeft ? mMain.front() : nullptr;
            const Entry* b = otherLeft ? mOther.front() : nullptr;
            const bool takeMain = a && (!b || a->sequence < b->sequence);
            if (takeMain)
            {
                out.push_back(a->message);
                mMain.dropFront();
                --mainLeft;
            }
            else
            {
                out.push_back(b->message);
                mOther.dropFront();
                --otherLeft;
            }
        }
        return total;
    }

    // Drops everything waiting. [consumer]
    void clear();

    // How many messages each producer's ring holds at most.
    size_t capacityPerProducer() const { return mMain.maxSize(); }

private:
    struct Entry
    {
        Message message;
        uint64_t sequence{0};
    };

    RecordRing<Entry> mMain;  // producer: the main thread
    RecordRing<Entry> mOther; // producer: the audio thread (any non-main thread)
    std::atomic<uint64_t> mNextSequence{0};
    std::atomic<std::thread::id> mMainThread; // written by the main thread
};

} // namespace kq
