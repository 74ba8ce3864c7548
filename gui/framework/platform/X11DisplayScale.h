#pragma once

// The display scale of an X screen: the "Xft.dpi" resource / 96, else 1.

struct _XDisplay;

namespace kq
{

// From a resource-manager string ("Xft.dpi:\t144\n..."): Xft.dpi / 96 when it
// holds a positive number, else 1. Null or empty gives 1. [main-thread]
float displayScaleFromResources(const char* resources);

// The scale from the resources the connection read when it opened
// (XResourceManagerString); 1 for a null display. [main-thread]
float getX11DisplayScale(_XDisplay* display);

} // namespace kq
