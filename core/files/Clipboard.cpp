/*
 * Routes clipboard text reads and writes to the installed backend when one is set, else to the
 * platform's, and turns any exception a backend throws into an empty string or 0.
 */
#include "core/files/Clipboard.h"

#include <atomic>

namespace kq
{

namespace
{
// Written by setClipboardBackend on the main thread; null means the platform's backend.
std::atomic<ClipboardBackend*> gInstalledBackend{nullptr};

ClipboardBackend& currentBackend()
{
    ClipboardBackend* installed = gInstalledBackend.load(std::memory_order_acquire);
    // The pointer is loaded on each call, so a backend swapped in takes effect on the next read or
    // write.
    return installed ? *installed : platformClipboard();
}
} // namespace

ClipboardBackend* setClipboardBackend(ClipboardBackend* backend)
{
    return gInstalledBackend.exchange(backend, std::memory_order_acq_rel);
}

std::string getClipboardText()
{
    try
    {
        return currentBackend().getText();
    }
    catch (...)
    {
        return {};
    }
}

int setClipboardText(const std::string& text)
{
    try
    {
        return currentBackend().setText(text) ? 1 : 0;
    }
    catch (...)
    {
        return 0;
    }
}

} // namespace kq
