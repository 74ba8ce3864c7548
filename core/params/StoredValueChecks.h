#pragma once

// Checks for parameter values that come from outside the running program: host
// states, presets, pasted patches and old patches. Nothing read from a file may
// store a value the engine was not made for, nor carry keys no parameter
// describes into the next save.
// [main-thread] (the main-thread parameter tree and its descriptions only)

#include <cstddef>
#include <functional>
#include <string>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/values/Value.h"

namespace kq
{

// Longest text and largest blob a stored parameter value may hold. Names and
// file paths stay far below the first, the patcher matrix (512 bytes) below the
// second; together they bound every saved state well under what a load accepts.
inline constexpr size_t kMaxStoredTextBytes = 4096;
inline constexpr size_t kMaxStoredBlobBytes = 65536;

// Receives one warning line.
using StoredValueWarning = std::function<void(const std::string& text)>;

// The parameter's real default (its normalized default through the projection);
// undefined when the description gives none.
Value realParameterDefault(const ParameterTree& tree, const Path& path);

// The value as the described parameter may store it, or undefined when it is
// unusable. Numbers: non-finite ones are unusable; a list of numbers
// ("use_list_values_as_int") snaps to its nearest item's number, any other list
// keeps its item index inside the list; a "range" clamps, "integer_values" truncates toward zero (an int
// stays an int, a float a float). Without a list or range the default's type decides: a text of at most
// kMaxStoredTextBytes, a blob of at most kMaxStoredBlobBytes, a float array of
// the default's length holding finite values above 0, else a finite number
// stored as given. clamped (when given) tells whether a number was moved.
Value checkedStoredValue(const ParameterTree& tree, const Path& path, const Value& value,
                         bool* clamped = nullptr);

// The persistent described values of the tree, each through checkedStoredValue.
// An unusable value gives the parameter's default and one warning naming it
// ("<context>: <path> ..."); values without a description are left out with one
// warning for them all; numbers moved into range are reported in one line.
// Non-persistent values are left out silently. The warning may be empty.
PropertyTree checkedStoredValues(const ParameterTree& tree, const PropertyTree& values,
                                 const char* context, const StoredValueWarning& warn);

// The tree's real values of its persistent described parameters, in the order
// of its value tree: what a save writes.
PropertyTree collectPersistentValues(const ParameterTree& tree);

} // namespace kq
