#pragma once

#include "core/values/PropertyTree.h"

namespace kq
{

// A widget's properties: values by path ("bounds", "param", "visible", "z" and
// whatever the widget class reads).
struct DrawingProperties : public PropertyTree
{
    using PropertyTree::PropertyTree;
    DrawingProperties() = default;
    explicit DrawingProperties(PropertyTree tree) : PropertyTree(std::move(tree)) {}
};

} // namespace kq
