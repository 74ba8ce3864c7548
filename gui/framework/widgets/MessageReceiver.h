#pragma once

#include <utility>

#include "core/messages/Message.h"

namespace kq
{

// Something that takes messages. Its first virtual operation opens the widget's
// table of operations.
struct MessageReceiver
{
    // Handles one message; replies, if any, are appended to the list when one
    // is given (it may be null).
    virtual void handleMessage(Message message, MessageList* replies) = 0;
    virtual ~MessageReceiver() = default;

    // Hands the message over without a reply list.
    void sendMessage(Message message) { handleMessage(std::move(message), nullptr); }
};

} // namespace kq
