#pragma once

#include <cstdint>
#include <memory>

#include "core/params/ParameterProjection.h"
#include "core/text/Path.h"
#include "core/values/PropertyTree.h"
#include "core/values/Tree.h"
#include "core/values/Value.h"

namespace kq
{

// Owned descriptions by parameter path; nodes on the way to a deeper path hold null.
using ParameterDescriptionTree = Tree<std::unique_ptr<ParameterDescription>>;

// Projection pairs by parameter path; nodes never given a pair hold the default
// (identity, identity).
class ProjectionTree : public Tree<ParameterProjection>
{
public:
    // Moves the pair into the node at the path, creating missing nodes; an existing
    // pair is replaced. An empty path stores nothing.
    void add(const Path& path, ParameterProjection&& pair);
};

// The first described parameter in pre-order (siblings in ascending symbol-hash
// order); stepping the iterator visits every described parameter once.
ParameterDescriptionTree::ConstIterator
descriptionTreeBegin(const ParameterDescriptionTree& descriptions);

// A set of parameters addressed by path: for each an owned copy of its description,
// the projection pair built from it, a normalized value (what hosts automate,
// nominally 0..1) and a real value (in the parameter's units), kept in step by the
// set operations. Values at paths without a description are stored as given.
// Every value write goes through this class and is counted (changeCount), so a
// follower can tell at a glance whether anything changed since it last looked.
// No lock: one thread at a time. The engine's owner keeps the audio-thread writer
// (host automation) and the main-thread writers apart. Conversions and sets on
// existing paths allocate nothing, except for lists whose items are numbers
// (their item text is split on every conversion).
// [main-thread] or [audio-thread], never both at once
class ParameterTree
{
public:
    ParameterTree() = default;
    ParameterTree(const ParameterTree&) = delete;
    ParameterTree& operator=(const ParameterTree&) = delete;
    ParameterTree(ParameterTree&& other) noexcept = default;
    // Counts as a change: every value may differ.
    ParameterTree& operator=(ParameterTree&& other) noexcept;

    // Builds the projection pair, stores it and an owned copy of the description,
    // replacing any earlier ones at the path. Values are not touched.
    void addDescription(const Path& path, const ParameterDescription& description);
    // The description at the path, null when there is none. Creates nothing.
    const ParameterDescription* findDescription(const Path& path) const;
    // The owning slot at the path, its nodes created (holding null) when absent.
    std::unique_ptr<ParameterDescription>& descriptionSlot(const Path& path);
    // Stores the description at the path, deleting any one there. An empty path
    // stores nothing (the given description is deleted).
    void insertDescription(const Path& path, std::unique_ptr<ParameterDescription> description);

    // The pair at the path; for an absent path one shared default pair (identity,
    // identity), made once. [thread-safe] for the shared pair.
    const ParameterProjection& findProjection(const Path& path) const;
    // The pair at the path, its nodes created with the default pair when absent.
    ParameterProjection& projectionSlot(const Path& path);

    // Conversions, read only. Without a description: 0. For a list whose items are
    // numbers ("use_list_values_as_int") the real value is the chosen item's number;
    // the projected item index is clamped to the item list.
    float normalizedToReal(const Path& path, Value normalized) const;
    float realToNormalized(const Path& path, Value real) const;
    // A non-float value comes back unchanged; a float without a description gives
    // an undefined value; "integer_values" gives an int (truncated toward zero).
    Value realValueFromNormalized(const Path& path, Value normalized) const;

    // Stores the real value and its normalized value (floats and ints projected;
    // undefined stays undefined; text, blob and float arrays stored unchanged in
    // both). With "zero_thresh", a normalized 0 stores the real value of
    // normalized 0 (0 plus the offset) in place of the given one.
    void setFromRealValue(const Path& path, Value real);
    // Stores the normalized value and the real value derived from it.
    void setFromNormalizedValue(const Path& path, Value normalized);
    // setFromRealValue for every valued node of the tree, in tree order.
    void setFromValueTree(const PropertyTree& realValues);
    // Stores both values as they are given, with no projection: for a pair that
    // is already consistent (taken from another tree) or a value no description covers.
    void storeValues(const Path& path, Value real, Value normalized);

    // The stored values; the shared undefined value when absent.
    const Value& getRealValue(const Path& path) const { return mRealValues.valueAt(path); }
    const Value& getNormalizedValue(const Path& path) const
    {
        return mNormalizedValues.valueAt(path);
    }
    const PropertyTree& realValues() const { return mRealValues; }
    const PropertyTree& normalizedValues() const { return mNormalizedValues; }

    // The value nodes at the path, created (undefined) when absent; their
    // addresses stay valid while the path lives. Writes through them are not
    // counted: only for a tree that nobody follows by its count, such as the
    // audio thread's copy whose writer keeps the addresses.
    Value& realValueNode(const Path& path) { return mRealValues[path]; }
    Value& normalizedValueNode(const Path& path) { return mNormalizedValues[path]; }

    // Grows by one with every value write (or more); never goes back.
    uint64_t changeCount() const { return mChangeCount; }

    ParameterDescriptionTree descriptions;
    ProjectionTree projections;

private:
    PropertyTree mNormalizedValues;
    PropertyTree mRealValues;
    uint64_t mChangeCount{0};
};

// The parameter's normalized default: "default" (a text beginning "!BLOB!" is
// decoded from base64 into a blob), else "real_default" through realToNormalized,
// else 0.5 when it has a "range", else undefined. Not clamped. Undefined for a
// path without a description.
Value getParameterDefault(const ParameterTree& tree, const Path& path);

} // namespace kq
