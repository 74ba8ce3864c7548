#pragma once

// Reader of the old XML patch form: one start tag <Rovov ...> whose attributes
// carry every setting under its old name (see synth/OldPatchUpgrade.h for the
// old names and matrix). Only the start tag is read; what follows it is ignored.
// The text is outside input: a malformed tag (see synth/XmlStartTag.h), a
// number that does not fit a float, a version that does not fit 32 bits or an
// oversized tag gives an empty tree, never an exception.
// Pure functions of their arguments; an attribute name is registered only when
// the upgrade knows it (takeOldPatchName), others read back as "?": [main-thread].

#include <array>
#include <cstdint>

#include "core/values/PropertyTree.h"

// Versions from this one on write the patcher matrix in its final layout.
inline constexpr uint32_t kOldPatcherLayoutVersion = 0x10300; // 66304

// True when, after white space (space, tab, line feed, vertical tab, form feed,
// carriage return), the text begins with "<Rovov" followed by a space, tab,
// line feed, carriage return, '/' or '>'. A null text is false.
bool isOldXMLPatch(const char* text);

// The settings of an old XML patch as a tree of old names: the defaults of the
// old version, the 32 sequencer step values at 0, then every attribute
// ("scaleName" read as "key_scale", "seq_retrig" as "seq_trig"; presets, folders
// and "editor_" settings left out), "app_version" and, when the patch has
// patcher columns or a version, "patcher_matrix/data". Empty when the text is
// not a well-formed old XML patch.
kq::PropertyTree readOldXMLPatch(const char* text);

// Where the patcher columns of a version go: the matrix column of the
// attribute "patcher_input_N" (N 1 to 14) and the matrix row of each character
// of its value (0 to 30). Positions past the matrix (14 or more, 31 or more)
// are dropped by the reader.
struct OldPatcherIndexMaps
{
    std::array<int, 15> columnOfInput{}; // by N; index 0 unused
    std::array<int, 31> rowOfCharacter{};
};
OldPatcherIndexMaps oldPatcherIndexMaps(uint32_t version);
