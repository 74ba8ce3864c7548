#pragma once

// Upgrade of patches written by earlier versions of the instrument.
//
// An old patch is a value tree of single-element names such as "osc_index"
// (read from the old JSON form, or from the old XML form by readOldXMLPatch),
// with a float "app_version" and, when it has connections, the old patcher
// matrix at "patcher_matrix/data": 31 destination rows by 16 source columns of
// floats, row-major, a value above 0.5 meaning connected (columns 0 to 13 used).
// upgradeOldPatch renames its values to the current parameter paths, fills
// what the old versions did not have, converts envelope settings and
// modulation amounts and rebuilds the patcher matrix as the current
// "patcher_matrix" blob (64 little-endian words, word s for modulation source
// s, bit i for patcher input i).
//
// Old patches are outside input: an unusable one gives an empty tree, never an
// exception. Pure functions of their arguments (they register the symbols of
// the paths they write): [main-thread].

#include <array>
#include <cstddef>
#include <cstdint>

#include <string_view>

#include "core/values/PropertyTree.h"
#include "core/text/Text.h"
#include "core/values/Value.h"

inline constexpr int kOldPatcherRows = 31;        // destinations
inline constexpr int kOldPatcherColumns = 16;     // sources, row length
inline constexpr int kOldPatcherUsedColumns = 14; // columns 0 to 13
inline constexpr int kOldPatcherValues = kOldPatcherRows * kOldPatcherColumns; // 496
inline constexpr int kPatcherMatrixWords = 64;

using PatcherMatrixWords = std::array<uint64_t, kPatcherMatrixWords>;

// The current patcher input of each old destination row ("seq/rate_p" is input 1 ...).
extern const std::array<int, kOldPatcherRows> kOldPatcherRowInputs;
// The current source word of each used old column: 0-6 keep their number,
// 7-11 become 8-12, 12 becomes 14 and 13 becomes 15.
extern const std::array<int, kOldPatcherUsedColumns> kOldPatcherColumnWords;

// Steps of the old sequencer: "seq_value0" ... "seq_value15".
inline constexpr int kOldSeqSteps = 16;

// For readers of patch files, which keep only the names the program knows: true
// for a name the upgrade reads, an old name it renames, "key_scale",
// "seq_local", "app_version", or a step setting of a step below kOldSeqSteps
// ("seq_value3", "seq_pulse5", "seq_pulse_tie7", "seq_pulse_accent0"). The
// name is then registered, so that the upgrade can read its text; any other
// name registers nothing.
bool takeOldPatchName(std::string_view name);

// True when "app_version" holds a float and "patcher_matrix/data" a float
// array: the marks of an old JSON patch.
bool isOldJSONPatch(const kq::PropertyTree& tree);

// The old patch in current parameter paths and meanings. An old tree without a
// valued node, or one holding a non-finite float among its names or in its
// matrix, gives an empty tree (no patch); any other tree, even one without a
// known name, gives at least the values the current version needs.
kq::PropertyTree upgradeOldPatch(const kq::PropertyTree& oldPatch);

// The scale file of an old scale name: "12-equal.scl" for the empty name, the
// name unchanged when it ends in ".scl" (case sensitive), else name + ".scl".
kq::Text oldScaleFileName(const kq::Text& name);

// Sets, for every connected entry (row r < 31, column c < 14, index r * 16 + c
// below count), bit kOldPatcherRowInputs[r] of word kOldPatcherColumnWords[c].
void oldPatcherMatrixToMasks(const float* values, size_t count, PatcherMatrixWords& words);

// The modulation depth of a patcher input: 2 when its bit is set in word 14 or
// 15 (the envelope sources), else 1.
int patcherInputDepth(int input, const PatcherMatrixWords& words);

// An old envelope-time modulation amount m (in seconds, added to the time) as
// the current amount (a fraction of ln(300000), applied as a factor):
// ln(clamp(d*m + t) / t) / (ln(300000) * d), limited to -1..1, with time t and
// the sum clamped to 0.0002..60 s and d the input's depth.
float convertEnvelopeModAmount(float amount, float time, int depth);
