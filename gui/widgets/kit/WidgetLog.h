#pragma once

// The widgets' only way to the host's log: a function the plug-in installs
// (none by default, so nothing is written). Widgets report a problem they can
// only show, such as a missing parameter or a value that is not a number, at
// most once per widget through WidgetLogOnce. Never on stdout. [main-thread]

#include <functional>

namespace kq
{

using WidgetLogFunction = std::function<void(const char* text)>;

// Replaces the log function; an empty one silences the widgets.
void setWidgetLog(WidgetLogFunction log);

// Writes one line through the installed function, if any.
void writeWidgetLog(const char* text);

// One report per holder: the first write goes to the log, later ones are dropped.
class WidgetLogOnce
{
public:
    void write(const char* text)
    {
        if (mDone) return;
        mDone = true;
        writeWidgetLog(text);
    }
    bool done() const { return mDone; }

private:
    bool mDone{false};
};

} // namespace kq
