/*
 * Keeps one process-wide actor registry alive only while sends use it. acquire and release count
 * users under a spin lock, creating the registry for the first user and deleting it with the last.
 * sendMessageToActor brackets its lookup with that pair, holds the registry's mutex only for the
 * tree lookup, and enqueues after unlocking.
 */
#include "core/messages/ActorRegistry.h"

#include <atomic>
#include <thread>

#include "core/messages/Actor.h"
#include "core/messages/SpinLock.h"

namespace kq
{

namespace
{

SpinLock gSpin;
ActorRegistry* gRegistry = nullptr;
int gUsers = 0;

} // namespace

Actor*& ActorRegistry::slotAt(const Path& path)
{
    return mTree[path];
}

Actor* ActorRegistry::actorAt(Path path)
{
    return mTree[path];
}

Actor*& ActorRegistry::addNodesAlongPath(const Path& path)
{
    if (path.empty()) return mTree.getValue();
    return mTree.add(path, nullptr).getValue();
}

ActorRegistry* ActorRegistry::acquire()
{
    SpinLockGuard guard(gSpin);
    if (gUsers == 0 || !gRegistry)
    {
        gRegistry = new ActorRegistry(); // std::bad_alloc leaves the count untouched
    }
    ++gUsers;
    return gRegistry;
}

void ActorRegistry::release()
{
    ActorRegistry* last = nullptr;
    {
        SpinLockGuard guard(gSpin);
        if (gUsers <= 0) return;
        if (--gUsers == 0)
        {
            last = gRegistry;
            gRegistry = nullptr;
        }
    }
    // Deleted after the spin lock is released, so the destructor never runs under it; last stays
    // null, and nothing is deleted, while other users remain.
    delete last;
}

ActorRegistry* ActorRegistry::current()
{
    SpinLockGuard guard(gSpin);
    return gRegistry;
}

void sendMessageToActor(const Path& actorPath, Message m)
{
    ActorRegistry* registry = ActorRegistry::acquire();
    // The local destructor releases the reference on every way out of the function, including a
    // throw from the lookup or the enqueue.
    struct Leave
    {
        ~Leave() { ActorRegistry::release(); }
    } leave;
    Actor* actor;
    {
        std::lock_guard<std::mutex> lock(registry->mutex());
        actor = registry->slotAt(actorPath);
    }
    if (actor) actor->enqueueMessage(m);
}

} // namespace kq
