#pragma once

#include <utility>
#include <vector>

#include "core/text/Path.h"
#include "core/values/Value.h"

namespace kq
{

// A command or parameter change: an address whose first element is the verb
// ("set_param", "set_prop", "do"), one value and flag bits. A default message
// (empty address) stands for "no message". Moving leaves the source with an
// empty address and an undefined value; the flags stay. No locking.
// Copying allocates only when the value exceeds its 48-byte local buffer:
// audio-thread code keeps messages small.
struct Message
{
    // Gesture bits 0 and 1: 1 begins, 2 ends, 3 a single complete change, 0 a
    // change inside a gesture or no gesture meaning.
    static constexpr int kGestureBegin = 1;
    static constexpr int kGestureEnd = 2;
    static constexpr int kGestureSingle = kGestureBegin | kGestureEnd;
    // Bit 2: the value comes from the processor or the host; applied to the view
    // and never sent back to the host.
    static constexpr int kProcessorUpdate = 4;

    Path address;
    Value value;
    int flags{0};

    Message() = default;
    Message(Path a, Value v = Value(), int f = 0) : address(a), value(std::move(v)), flags(f) {}

    bool beginsGesture() const { return (flags & kGestureBegin) != 0; }
    bool endsGesture() const { return (flags & kGestureEnd) != 0; }
    bool isProcessorUpdate() const { return (flags & kProcessorUpdate) != 0; }
    // The address has at least one element (an empty one means "no message").
    bool hasAddress() const { return !address.empty(); }
};

// Messages in the order they were appended; push_back moves a message in.
class MessageList : public std::vector<Message>
{
public:
    using std::vector<Message>::vector;
    void pushCopy(const Message& m) { push_back(m); }
    // Some message's address is exactly "busy": the receiver cannot take a
    // command now.
    bool hasBusyReply() const
    {
        for (const Message& m : *this)
            if (m.address.size() == 1 && m.address[0] == "busy"_sym) return true;
        return false;
    }
};

} // namespace kq
