/*
 * Derives the display scale from an X resource-manager string. The string is parsed into a
 * temporary Xrm database, Xft.dpi is looked up, and its value is divided by 96. getX11DisplayScale
 * only supplies the resource string the connection holds.
 */
#include "gui/framework/platform/X11DisplayScale.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kq
{

float displayScaleFromResources(const char* resources)
{
    if (!resources || !*resources) return 1.f;
    XrmInitialize();
    const XrmDatabase database = XrmGetStringDatabase(resources);
    if (!database) return 1.f;
    float scale = 1.f;
    char* type = nullptr;
    XrmValue value{};
    if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr && value.size > 0)
    {
        // The value's size may count a trailing NUL, which is dropped. For example, "144\0" of
        // size 4 becomes "144", which gives 1.5.
        const std::string text(value.addr, value.size - (value.addr[value.size - 1] == '\0' ? 1 : 0));
        char* end = nullptr;
        const double dpi = std::strtod(text.c_str(), &end);
        // Text with no number, an infinite or NaN value, and zero or a negative dpi all keep the
        // scale at 1.
        if (end != text.c_str() && std::isfinite(dpi) && dpi > 0.0) scale = static_cast<float>(dpi / 96.0);
    }
    XrmDestroyDatabase(database);
    return scale;
}

float getX11DisplayScale(Display* display)
{
    if (!display) return 1.f;
    return displayScaleFromResources(XResourceManagerString(display));
}

} // namespace kq
