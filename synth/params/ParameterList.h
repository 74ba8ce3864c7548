#pragma once

#include <initializer_list>
#include <memory>
#include <vector>

#include "core/values/PropertyTree.h"

// The synthesizer's complete, fixed list of parameter descriptions, in their
// stored order. Paths and order must never change: presets, the plug-in state
// and host automation refer to them.
using ParameterDescriptionList = std::vector<std::unique_ptr<kq::PropertyTree>>;

inline constexpr int kNumParameterDescriptions = 861;

// A new owned description built from a literal list (later names replace earlier ones).
std::unique_ptr<kq::PropertyTree> makeDescriptionTree(std::initializer_list<kq::NamedValue> values);

// The 861 descriptions, built anew on each call; registers every path's symbols.
// [main-thread] (symbol registration takes the registry's lock)
ParameterDescriptionList makeParameterDescriptions();
