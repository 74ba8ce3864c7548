#pragma once

#include <string>

#include "core/files/Clipboard.h"

namespace kq
{

// A clipboard held in memory, for tests and for hosts without a desktop. It can be made
// unreachable to exercise the failure paths of its users. [main-thread]
class MemoryClipboard : public ClipboardBackend
{
public:
    std::string getText() override { return reachable_ ? text_ : std::string(); }

    bool setText(const std::string& utf8) override
    {
        if (!reachable_) return false;
        text_ = utf8;
        return true;
    }

    // While unreachable, reads give the empty string and writes fail, leaving the text unchanged.
    void setReachable(bool reachable) { reachable_ = reachable; }

    // The text held, whether reachable or not.
    const std::string& heldText() const { return text_; }

private:
    std::string text_;
    bool reachable_ = true;
};

} // namespace kq
