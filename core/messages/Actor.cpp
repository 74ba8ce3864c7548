/*
 * Queues messages and, on each timer tick, passes them to handleMessage.
 */
#include "core/messages/Actor.h"

namespace kq
{

bool Actor::enqueueMessage(const Message& m)
{
    if (mMessageQueue.push(m)) return true;
    queueFull();
    return false;
}

void Actor::handleQueuedMessages()
{
    // Only messages already queued when the loop starts are handled this tick.
    const size_t n = mMessageQueue.size();
    for (size_t i = 0; i < n; ++i)
    {
        if (!mMessageQueue.pop(mDrained)) mDrained = Message();
        handleMessage(mDrained);
    }
}

void Actor::startMessageTimer(int64_t periodMs)
{
    mTimer.start([this] { handleQueuedMessages(); }, periodMs);
}

} // namespace kq
