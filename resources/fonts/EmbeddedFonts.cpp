#include "resources/fonts/EmbeddedFonts.h"

extern const EmbeddedFile embeddedFontRegular;
extern const EmbeddedFile embeddedFontOblique;
extern const EmbeddedFile embeddedFontBold;

namespace
{
const EmbeddedResource kFonts[] = {
    {"rarozovivez", &embeddedFontRegular},
    {"vavodivudavururavo", &embeddedFontOblique},
    {"revozursansexp", &embeddedFontBold},
};

// "d_din": the default of the item chooser and of the tree view.
const FontAlias kAliases[] = {
    {"d_din", "rarozovivez"},
};
} // namespace

std::span<const EmbeddedResource> embeddedFonts()
{
    return kFonts;
}

std::span<const FontAlias> fontAliases()
{
    return kAliases;
}
