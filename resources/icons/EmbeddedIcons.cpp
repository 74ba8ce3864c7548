/*
 * Lists the editor's icons in loading order, each pairing its resource name with the SVG bytes
 * embedded at build time and the document's size; embeddedIcons returns a view of this constant
 * table.
 */
#include "resources/icons/EmbeddedIcons.h"

extern const EmbeddedFile embeddedIcon_ellipsis;
extern const EmbeddedFile embeddedIcon_ellipsis_small;
extern const EmbeddedFile embeddedIcon_infinity;
extern const EmbeddedFile embeddedIcon_file;
extern const EmbeddedFile embeddedIcon_square;
extern const EmbeddedFile embeddedIcon_sine;
extern const EmbeddedFile embeddedIcon_saw;
extern const EmbeddedFile embeddedIcon_x2;
extern const EmbeddedFile embeddedIcon_div2;
extern const EmbeddedFile embeddedIcon_random;

namespace
{
// The sizes are the documents' own width and height in px: 128 by 128 for every icon except
// infinity, which is 120 by 60.
const EmbeddedIcon kIcons[] = {
    {"ellipsis", &embeddedIcon_ellipsis, 128.f, 128.f},
    {"ellipsis_small", &embeddedIcon_ellipsis_small, 128.f, 128.f},
    {"infinity", &embeddedIcon_infinity, 120.f, 60.f},
    {"file", &embeddedIcon_file, 128.f, 128.f},
    {"square", &embeddedIcon_square, 128.f, 128.f},
    {"sine", &embeddedIcon_sine, 128.f, 128.f},
    {"saw", &embeddedIcon_saw, 128.f, 128.f},
    {"x2", &embeddedIcon_x2, 128.f, 128.f},
    {"div2", &embeddedIcon_div2, 128.f, 128.f},
    {"random", &embeddedIcon_random, 128.f, 128.f},
};
} // namespace

std::span<const EmbeddedIcon> embeddedIcons()
{
    return kIcons;
}
