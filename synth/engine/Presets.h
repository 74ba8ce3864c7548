#pragma once

// Preset names and files, editor defaults, and parameter defaults.
//
// A preset name is a path relative to the product's presets folder, elements
// joined by '/'. Names come from outside (the editor, a pasted patch, a host
// project through "current_patch"), so every name is resolved through
// kq::getSafeUserFilePath: a name with an empty, "." or "..", absolute or NUL
// element addresses no file and nothing is read or written for it.
// [main-thread] throughout.

#include <cstdint>
#include <functional>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/text/Text.h"
#include "core/text/TextPath.h"

class RodezEruvi;

namespace kq
{
class SignalProcessor;

// ---- parameter defaults ----

// Stores the parameter's default normalized value (getParameterDefault) and the
// real value its projection gives. A path without a description is left alone.
void resetToDefault(ParameterTree& tree, const Path& path);
// resetToDefault for every described parameter, in description-tree order.
void resetAllToDefaults(ParameterTree& tree);

} // namespace kq

// Maker and product names of the user folders.
inline constexpr const char* kMakerName = "Revozur Labs";
inline constexpr const char* kPresetProductName = "Rovov 2"; // the presets folder
inline constexpr const char* kDefaultsProductName = "Rovov"; // defaults and scales
inline constexpr const char* kPresetExtension = "kqpreset";
inline constexpr const char* kMidiProgramsFolder = "MIDI Programs";

// The name unchanged when the extension of its last '/'-separated element is
// exactly "kqpreset", else the name followed by ".kqpreset".
kq::Text presetFileName(const kq::Text& name);

// The full file path of a preset name, or the empty path when the name is
// refused (see above) or the presets folder cannot be found.
kq::TextPath presetFilePath(const kq::Text& maker, const kq::Text& product, const kq::Text& name);

// The name with its trailing run of decimal digits raised by one ("bass 3" ->
// "bass 4", "preset" -> "preset1"). A number past 32 bits keeps counting in
// 64 bits; past that the whole run is treated as 0.
kq::Text bumpTrailingNumber(kq::Text name);

// The next free numbered version of the current patch path ("preset" when it is
// empty), relative to the presets folder, extension "kqpreset". Tests at most
// 100 candidates; the empty path when none of them is free or the name is refused,
// so no existing preset is ever overwritten.
kq::TextPath nextFreePresetPath(const kq::Text& maker, const kq::Text& product,
                                const kq::TextPath& currentPatch);

// Writes the engine's processor-state blob to the preset file at the relative
// path (".kqpreset" added when missing), creating its folders. True only when
// the file was written completely; false for an empty or refused path.
bool writeProcessorStatePreset(kq::SignalProcessor& engine, const kq::Text& maker,
                               const kq::Text& product, const kq::TextPath& path);

// ---- patches ----

// Reads patch text (JSON, old XML patch, raw or base64 processor-state blob)
// into out; false, out untouched, when it yields no value of a parameter of
// the sound (a "processor_state" parameter).
bool readPatchText(RodezEruvi& engine, const kq::Text& text, kq::PropertyTree& out);
bool readPatchBytes(RodezEruvi& engine, const std::vector<uint8_t>& bytes, kq::PropertyTree& out);

// Sets the engine's persistent, unlocked parameters from a patch; an old
// "lfo/shape" above 3.5 becomes shape 0 with "lfo/noise" 1.
void applyPatch(RodezEruvi& engine, const kq::PropertyTree& patch);

// Loads a preset from a file's bytes as one undo step (mark flag: saved);
// false, and nothing changed, when the bytes hold no patch.
bool loadPresetData(RodezEruvi& engine, const kq::Text& name, const std::vector<uint8_t>& bytes,
                    bool saved);
// Largest preset file that is read at all (real presets hold some 25 KB).
inline constexpr uint64_t kMaxPresetFileBytes = 4u << 20;

// Loads the preset file of the name; false when the name is refused, the file
// is larger than kMaxPresetFileBytes (refused before reading), cannot be read
// or holds no patch.
bool loadPresetByName(RodezEruvi& engine, const kq::Text& name, bool saved);

// "MIDI Programs" followed by the relative path's elements, joined by '/'.
kq::Text programPresetName(const kq::TextPath& relative);
// Loads program number `program` of the "MIDI Programs" folder; nothing for a
// negative number or one past the last file.
void programChange(RodezEruvi& engine, int program);

// ---- editor defaults ----

// The accepted editor settings ("gui/numbers", "gui/scroll", "gui/animation",
// "gui/theme": finite whole numbers >= 0; "view_size": two finite floats > 0).
kq::PropertyTree selectEditorDefaults(const kq::PropertyTree& tree);
void applyEditorDefaults(RodezEruvi& engine, const kq::PropertyTree& tree);
// Largest editor-defaults file read at all: it holds five small settings, some
// 150 bytes as saved.
inline constexpr uint64_t kMaxEditorDefaultsBytes = 64u << 10;

// Reads the defaults file; nothing when it is missing or does not parse. A file
// larger than kMaxEditorDefaultsBytes is refused unread, with a warning line.
void loadEditorDefaults(RodezEruvi& engine);
// Writes the accepted editor settings of the engine; false when the file could
// not be written.
bool saveEditorDefaults(RodezEruvi& engine);
