#pragma once

#include <string>

namespace kq
{

// One way of reaching the desktop clipboard with UTF-8 text. The platform supplies one
// (platformClipboard); tests and headless hosts install another with setClipboardBackend.
class ClipboardBackend
{
public:
    virtual ~ClipboardBackend() = default;

    // The clipboard's text as UTF-8; empty when the clipboard cannot be reached or holds no text.
    // [main-thread]
    virtual std::string getText() = 0;

    // Replaces the clipboard's content with the text; false when the clipboard could not be taken.
    // [main-thread]
    virtual bool setText(const std::string& utf8) = 0;
};

// The platform's backend, made on first use and kept until releasePlatformClipboard. [main-thread]
ClipboardBackend& platformClipboard();
// Destroys the platform's backend (its connections and threads) and takes back what it
// installed process-wide; the next platformClipboard makes a new one. [main-thread]
void releasePlatformClipboard();

// Routes getClipboardText and setClipboardText to the backend (not owned; it must outlive its
// use); null goes back to platformClipboard. Returns the backend that was installed before,
// null for the platform's. [main-thread]
ClipboardBackend* setClipboardBackend(ClipboardBackend* backend);

// The clipboard's text as UTF-8, or the empty string. Never throws. [main-thread]
std::string getClipboardText();

// Replaces the clipboard's content with the UTF-8 text: non-zero on success, 0 when the clipboard
// could not be taken. Never throws. [main-thread]
int setClipboardText(const std::string& text);

} // namespace kq
