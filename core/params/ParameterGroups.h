#pragma once

#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/text/Symbol.h"

namespace kq
{

// Group membership follows from five description flags (defaults when absent):
// "view_param" 0, "automatable" 1, "persistent" 1, "lfoable" 0, "learnable" 0.
//   "automatable":     not view_param, persistent and automatable (what the host sees)
//   "processor_state": not view_param and persistent (presets, undo, clipboard)
//   "view_state":      view_param and persistent (the editor's own stored settings)
//   "learnable", "lfoable": the flag of that name
//   "learnable_or_lfoable": either flag
inline constexpr Symbol kAutomatableGroup = Symbol::hashOnly("automatable");
inline constexpr Symbol kProcessorStateGroup = Symbol::hashOnly("processor_state");
inline constexpr Symbol kViewStateGroup = Symbol::hashOnly("view_state");
inline constexpr Symbol kLearnableGroup = Symbol::hashOnly("learnable");
inline constexpr Symbol kLfoableGroup = Symbol::hashOnly("lfoable");
inline constexpr Symbol kLearnableOrLfoableGroup = Symbol::hashOnly("learnable_or_lfoable");

// Whether the described parameter is in the group. A group outside the list above
// prints "paramIsInGroup: unknown mode! \n" to standard output and gives false.
bool paramIsInGroup(const ParameterDescription& description, Symbol group);

// The paths (parsed from each description's "name", empty when it has none) of
// all parameters in the group, in description-tree order (ascending symbol hashes).
std::vector<Path> paramsInGroup(const ParameterDescriptionTree& descriptions, Symbol group);
std::vector<Path> paramsInGroup(const ParameterTree& tree, Symbol group);

// A copy of the values without those whose description has "persistent" reading 0.
// Values without a description are kept; "view_param" is not looked at.
PropertyTree filterPersistentValues(const ParameterDescriptionTree& descriptions,
                                    const PropertyTree& values);
PropertyTree filterPersistentValues(const ParameterTree& tree, const PropertyTree& values);

} // namespace kq
