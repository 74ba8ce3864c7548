/*
 * Routes each push to the calling thread's ring, stamped with one shared sequence number so
 * takeWaiting can merge both rings in push order.
 */
#include "gui/framework/app/IncomingMessageQueue.h"

namespace kq
{

IncomingMessageQueue::IncomingMessageQueue(int count)
    : mMain(count), mOther(count), mMainThread(std::this_thread::get_id())
{
}

void IncomingMessageQueue::setMainThread(std::thread::id id)
{
    mMainThread.store(id, std::memory_order_release);
}

bool IncomingMessageQueue::push(const Message& message)
{
    // Any thread other than the registered main thread uses the other ring.
    const bool onMain = std::this_thread::get_id() == mMainThread.load(std::memory_order_acquire);
    RecordRing<Entry>& ring = onMain ? mMain : mOther;
    return ring.pushWith(
        [&](Entry& slot)
        {
            slot.message = message;
            // Drawn only once the slot is free, so a refused push uses no number.
            slot.sequence = mNextSequence.fetch_add(1, std::memory_order_relaxed);
        });
}

size_t IncomingMessageQueue::size() const
{
    return mMain.size() + mOther.size();
}

void IncomingMessageQueue::clear()
{
    while (mMain.front())
        mMain.dropFront();
    while (mOther.front())
        mOther.dropFront();
}

} // namespace kq
