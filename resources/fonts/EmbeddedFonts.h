#pragma once

// The editor's font faces, built into the program (DejaVu Sans, its oblique
// and its bold, from Debian's DejaVu packages), under the resource names the
// widgets and the main view ask for. [thread-safe] constant data.

#include <span>

#include "resources/EmbeddedFile.h"

// The three faces in loading order: "rarozovivez" (regular), "vavodivudavururavo"
// (oblique) and "revozursansexp" (the wide face of section titles).
std::span<const EmbeddedResource> embeddedFonts();

// A font name that some widget uses by default but the editor never loads,
// and the loaded face it stands for, so that no widget falls back to drawing
// no text at all.
struct FontAlias
{
    const char* alias;
    const char* face; // one of the names of embeddedFonts()
};
std::span<const FontAlias> fontAliases();
