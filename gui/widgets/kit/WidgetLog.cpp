/*
 * Holds the installed log function in one function-local static; writes go through it only when
 * one is set.
 */
#include "gui/widgets/kit/WidgetLog.h"

namespace kq
{

namespace
{
WidgetLogFunction& logFunction()
{
    // A function-local static is built on first use, so it exists whenever setWidgetLog or
    // writeWidgetLog first runs.
    static WidgetLogFunction f;
    return f;
}
} // namespace

void setWidgetLog(WidgetLogFunction log)
{
    logFunction() = std::move(log);
}

void writeWidgetLog(const char* text)
{
    // No installed function or a null text writes nothing.
    if (const WidgetLogFunction& f = logFunction(); f && text) f(text);
}

} // namespace kq
