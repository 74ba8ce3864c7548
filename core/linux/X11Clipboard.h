#pragma once

#include <memory>
#include <string>

#include "core/files/Clipboard.h"

namespace kq
{

// The X11 CLIPBOARD selection with UTF-8 text.
//
// Reading converts the selection to UTF8_STRING (STRING as Latin-1 when the owner offers no
// UTF-8), accepting incremental transfers, and waits at most kReplyTimeoutMs for the owner.
// Writing takes ownership of the selection with a hidden window of a server thread that answers
// other clients' requests until one of them takes the selection over or this object is
// destroyed. Each object has its own display connections, so two objects in one process talk to
// each other through the X server like two programs.
class X11Clipboard : public ClipboardBackend
{
public:
    static constexpr int kReplyTimeoutMs = 2000;
    // Largest text read from or served to another client, in bytes.
    static constexpr size_t kMaxTextBytes = 16u << 20;

    // displayName: the X display to use; empty means $DISPLAY.
    explicit X11Clipboard(std::string displayName = {});
    ~X11Clipboard() override;

    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    std::string getText() override;                 // [main-thread]
    bool setText(const std::string& utf8) override; // [main-thread]

    // True while this object owns the CLIPBOARD selection. [thread-safe]
    bool ownsSelection() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace kq
