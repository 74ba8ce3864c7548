#pragma once

#include <mutex>

#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Tree.h"

namespace kq
{

class Actor;

// Actors by path (non-owning pointers; null in nodes without an actor). At most
// one registry exists in the process: each send by path joins it (creating it
// for the first user) and leaves it (the last user destroys it), under a spin
// flag held only for the count and the pointer.
class ActorRegistry
{
public:
    ActorRegistry() = default;

    // The actor pointer slot at the path, missing nodes made with null.
    Actor*& slotAt(const Path& path);
    // The actor pointer at the path (null when none); missing nodes are made.
    Actor* actorAt(Path path);

    // Makes every missing node along the path and sets the final node's pointer
    // to null even when it existed; the empty path returns the root's slot and
    // changes nothing.
    Actor*& addNodesAlongPath(const Path& path);

    // Joins the process-wide registry, creating it for the first user.
    // [thread-safe]
    static ActorRegistry* acquire();
    // Drops one reference to the process-wide registry; the last destroys it.
    // [thread-safe]
    static void release();
    // The process-wide registry, null when no send is under way. [thread-safe]
    static ActorRegistry* current();

    std::mutex& mutex() { return mMutex; }

private:
    Tree<Actor*> mTree;
    std::mutex mMutex; // guards mTree during lookups
};

// Queues a copy of m with the actor registered at the path (queueFull when its
// ring is full); drops it when there is none. [main-thread]
void sendMessageToActor(const Path& actorPath, Message m);

} // namespace kq
