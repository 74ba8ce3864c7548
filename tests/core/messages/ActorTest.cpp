/*
 * Checks Actor's message queue, the timer that drains it, and ActorRegistry. RecordingActor
 * records each handled value, and on "do/echo" it queues a message to itself. That shows
 * handleQueuedMessages handles only what was waiting when it started. The queue holds 255
 * messages; the next is refused and reported through queueFull. The registry tests cover sending
 * with no registry alive, resetting an existing slot, and the reference count of the shared
 * registry.
 */
#include "core/messages/Actor.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/messages/ActorRegistry.h"
#include "core/messages/Timers.h"
#include "tests/support/ValuePrinting.h"

namespace kq
{
namespace
{

class RecordingActor : public Actor
{
public:
    void queueFull() override { ++fullCalls; }
    void handleMessage(Message m) override
    {
        handled.push_back(m.value.getIntValue());
        if (m.address == Path("do/echo")) enqueueMessage(Message("do/echoed", Value(-1)));
    }
    std::vector<int> handled;
    int fullCalls = 0;
};

TEST(ActorTest, DrainHandlesWhatWaitedInOrderAndFullRingCallsQueueFull)
{
    RecordingActor actor;
    // 255 messages fit, so the 256th enqueue below fails and calls queueFull exactly once.
    for (int i = 0; i < 255; ++i)
        EXPECT_TRUE(actor.enqueueMessage(Message("do/x", Value(i))));
    EXPECT_FALSE(actor.enqueueMessage(Message("do/x", Value(255))));
    EXPECT_EQ(actor.fullCalls, 1);
    actor.handleQueuedMessages();
    ASSERT_EQ(actor.handled.size(), 255u);
    for (int i = 0; i < 255; ++i)
        EXPECT_EQ(actor.handled[i], i);
    // A second drain on an empty queue handles nothing.
    actor.handleQueuedMessages(); // nothing waiting
    EXPECT_EQ(actor.handled.size(), 255u);
}

TEST(ActorTest, MessageSentToItselfDuringDrainWaitsForNextDrain)
{
    RecordingActor actor;
    actor.enqueueMessage(Message("do/echo", Value(1)));
    actor.handleQueuedMessages();
    EXPECT_EQ(actor.handled, (std::vector<int>{1}));
    actor.handleQueuedMessages();
    EXPECT_EQ(actor.handled, (std::vector<int>{1, -1}));
}

TEST(ActorTest, DestroyingWithQueuedMessagesHandlesNone)
{
    int handled = 0;
    struct CountingActor : Actor
    {
        explicit CountingActor(int& n) : count(n) {}
        void handleMessage(Message) override { ++count; }
        int& count;
    };
    {
        CountingActor actor(handled);
        const std::string big(100, 'x');
        // A queued message still waiting when the actor is destroyed is freed without being
        // handled.
        actor.enqueueMessage(
            Message("do/x", Value(big.c_str()))); // heap value freed unhandled (ASan)
        actor.enqueueMessage(Message("do/y"));
    }
    EXPECT_EQ(handled, 0);
}

TEST(ActorTest, TimerDrainsTheRing)
{
    Timers* driver = acquireSharedTimers();
    int64_t now = 0;
    // A fake clock under test control: moving now forward by 16 ms worth of ticks makes the
    // actor's 16 ms message timer due.
    driver->setClock([&] { return now; });
    driver->start(true);
    {
        RecordingActor actor;
        actor.startMessageTimer(16);
        actor.enqueueMessage(Message("do/x", Value(7)));
        now += 16 * Timers::kTicksPerMs;
        // Runs due timers on this thread, and the actor's timer drains its queue; the actor leaves
        // scope before the shared timers are released.
        Timers::tickMainThreadDriver();
        EXPECT_EQ(actor.handled, (std::vector<int>{7}));
    }
    releaseSharedTimers();
    // The last release destroys the shared timers, so none remain afterwards.
    EXPECT_EQ(sharedTimers(), nullptr);
}

TEST(ActorRegistryTest, SendToAnyPathQueuesNothingAndLeavesNoRegistry)
{
    // With no registry alive, sending finds no actor and does not create a registry.
    sendMessageToActor(Path("controller"), Message("do/stop_learn"));
    sendMessageToActor(Path(), Message("do/x", Value(1)));
    EXPECT_EQ(ActorRegistry::current(), nullptr);
}

TEST(ActorRegistryTest, AddNodesAlongPathClearsAnExistingPointer)
{
    ActorRegistry registry;
    RecordingActor actor;
    registry.slotAt(Path("a/b")) = &actor;
    EXPECT_EQ(registry.actorAt(Path("a/b")), &actor);
    // addNodesAlongPath returns the slot reset to null even when an actor was stored there, and
    // the root path also gives a null slot.
    Actor*& slot = registry.addNodesAlongPath(Path("a/b"));
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(registry.actorAt(Path("a/b")), nullptr);
    EXPECT_EQ(registry.actorAt(Path("new/path")), nullptr);
    Actor*& root = registry.addNodesAlongPath(Path());
    EXPECT_EQ(root, nullptr);
}

TEST(ActorRegistryTest, SharedRegistryIsReferenceCounted)
{
    ActorRegistry* a = ActorRegistry::acquire();
    ActorRegistry* b = ActorRegistry::acquire();
    EXPECT_EQ(a, b);
    // The registry stays alive until the number of releases matches the number of acquires.
    ActorRegistry::release();
    EXPECT_EQ(ActorRegistry::current(), a);
    ActorRegistry::release();
    EXPECT_EQ(ActorRegistry::current(), nullptr);
}

} // namespace
} // namespace kq
