#pragma once

// A popup's copy of the theme's drawing properties with the popup overrides
// applied: every word of the theme's text "popup/keys" names a key whose value
// the popup takes from "popup/" followed by that key (so with "background" in
// the list, the popup reads popup/background wherever it reads background).
// Rebuilt only when the theme's "theme_generation" value changes. One per
// popup. [main-thread]

#include "core/values/PropertyTree.h"
#include "core/values/Value.h"

namespace kq
{

class PopupThemeCache
{
public:
    // Brings the copy up to date with the theme and returns it; the popup draws
    // with the returned tree. Copies nothing while the cache is built from the
    // same generation (an absent generation counts as one value too).
    const PropertyTree& update(const PropertyTree& theme);

    const PropertyTree& properties() const { return mProperties; }
    bool isBuilt() const { return mBuilt; }

private:
    PropertyTree mProperties;
    Value mGeneration;
    bool mBuilt = false;
};

} // namespace kq
