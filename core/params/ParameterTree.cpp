/*
 * Keeps each parameter's description, its projection pair and its two stored values in step.
 * Descriptions enter through addDescription, which builds the pair before storing a copy of the
 * description. The conversions look up both, and for lists whose items are numbers they go through
 * an item index. The set operations turn one value into the other and end in storeValues, the one
 * place that writes both value trees and steps the change count. getParameterDefault reads the
 * description alone to give a normalized default.
 */
#include "core/params/ParameterTree.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "core/text/Text.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{

const Path& listItemsKey()
{
    static const Path key("listitems");
    return key;
}

bool usesListValuesAsInt(const ParameterDescription& description)
{
    static const Path key("use_list_values_as_int");
    return description.boolAt(key, false);
}

std::vector<Text> listItems(const ParameterDescription& description)
{
    return splitText(description.textAt(listItemsKey()), U'/');
}

float itemNumber(const Text& item)
{
    return static_cast<float>(textToNaturalNumber(item));
}

// The item index selected by a projected value: truncated toward zero and kept
// inside the list (out-of-range normalized values must not read past it).
size_t clampedItemIndex(float projected, size_t count)
{
    if (!(projected >= 1.f)) return 0; // below 1, and NaN
    // count must be at least 1, so callers return early on an empty list. Example with count 4:
    // 2.7 gives 2, 3.2 and 9 give 3, and 0.4 and -1 give 0.
    const float last = static_cast<float>(count - 1);
    if (projected >= last) return count - 1;
    return static_cast<size_t>(projected);
}

} // namespace

void ProjectionTree::add(const Path& path, ParameterProjection&& pair)
{
    // An empty path names no parameter, so the pair is dropped.
    if (path.empty()) return;
    Tree<ParameterProjection>::add(path, std::move(pair));
}

ParameterDescriptionTree::ConstIterator
descriptionTreeBegin(const ParameterDescriptionTree& descriptions)
{
    return descriptions.begin();
}

ParameterTree& ParameterTree::operator=(ParameterTree&& other) noexcept
{
    if (this == &other) return *this;
    descriptions = std::move(other.descriptions);
    projections = std::move(other.projections);
    mNormalizedValues = std::move(other.mNormalizedValues);
    mRealValues = std::move(other.mRealValues);
    // Taking the larger count plus one keeps the count from going back and still marks a change:
    // with 5 here and 3 in other the result is 6. The moved-from tree keeps its own count.
    mChangeCount = std::max(mChangeCount, other.mChangeCount) + 1;
    return *this;
}

void ParameterTree::addDescription(const Path& path, const ParameterDescription& description)
{
    // The pair is built from the caller's description before the copy is made; both replace
    // whatever the path held.
    ParameterProjection pair = makeParameterProjection(description);
    projectionSlot(path) = std::move(pair);
    insertDescription(path, std::make_unique<ParameterDescription>(description));
}

const ParameterDescription* ParameterTree::findDescription(const Path& path) const
{
    return descriptions.valueAt(path).get();
}

std::unique_ptr<ParameterDescription>& ParameterTree::descriptionSlot(const Path& path)
{
    return descriptions[path];
}

void ParameterTree::insertDescription(const Path& path,
                                      std::unique_ptr<ParameterDescription> description)
{
    if (path.empty()) return;
    descriptions[path] = std::move(description);
}

const ParameterProjection& ParameterTree::findProjection(const Path& path) const
{
    // Absent paths share this one pair, so callers get a reference that never dangles and no nodes
    // are created.
    static const ParameterProjection kDefaultPair;
    const auto* node = projections.findNode(path);
    return node ? node->getValue() : kDefaultPair;
}

ParameterProjection& ParameterTree::projectionSlot(const Path& path)
{
    return projections[path];
}

float ParameterTree::normalizedToReal(const Path& path, Value normalized) const
{
    const float x = normalized.getFloatValue();
    const ParameterDescription* description = findDescription(path);
    if (!description) return 0.f;
    const ParameterProjection& pair = findProjection(path);
    if (usesListValuesAsInt(*description))
    {
        // The pair maps x to an item index (x * (n - 1)), which is clamped before its item's
        // number is read. Example: items 10/20/40 and x 0.6 give 0.6 * 2 = 1.2, index 1, result
        // 20.
        const std::vector<Text> items = listItems(*description);
        if (items.empty()) return 0.f;
        return itemNumber(items[clampedItemIndex(pair.normalizedToReal(x), items.size())]);
    }
    return pair.normalizedToReal(x);
}

float ParameterTree::realToNormalized(const Path& path, Value real) const
{
    const float y = real.getFloatValue();
    const ParameterDescription* description = findDescription(path);
    if (!description) return 0.f;
    const ParameterProjection& pair = findProjection(path);
    if (usesListValuesAsInt(*description))
    {
        const std::vector<Text> items = listItems(*description);
        // Each item's number is compared exactly with y, and the first match wins on duplicates.
        // Its index goes back through the pair, so 40 in 10/20/40 gives index 2 and normalized 1.
        // A number not in the list gives 0.
        for (size_t i = 0; i < items.size(); ++i)
            if (itemNumber(items[i]) == y) return pair.realToNormalized(static_cast<float>(i));
        return 0.f;
    }
    return pair.realToNormalized(y);
}

Value ParameterTree::realValueFromNormalized(const Path& path, Value normalized) const
{
    static const Path kIntegerValues("integer_values");
    // Ints, text, blobs and undefined values pass straight through without projection.
    if (normalized.getType() != Value::kFloat) return normalized;
    const ParameterDescription* description = findDescription(path);
    if (!description) return Value();
    const float r = normalizedToReal(path, normalized);
    // Example: 3.9 becomes the int 3, and -3.9 becomes -3.
    if (description->boolAt(kIntegerValues, false)) return Value(floatToIntTruncated(r));
    return Value(r);
}

void ParameterTree::setFromRealValue(const Path& path, Value real)
{
    static const Path kZeroThresh("zero_thresh");
    Value normalized;
    // Ints are projected like floats. Other kinds are stored unchanged in both trees, so they
    // round-trip as given.
    switch (real.getType())
    {
    case Value::kUndefined:
        break;
    case Value::kFloat:
    case Value::kInt:
        normalized = Value(realToNormalized(path, real));
        break;
    default:
        normalized = real;
        break;
    }
    // Only a float normalized value of exactly 0 can snap.
    const bool snapToZero =
        normalized.getType() == Value::kFloat && normalized.getFloatValue() == 0.f;
    const ParameterDescription* description = findDescription(path);
    // With zero_thresh the given real value is replaced by whatever normalized 0 maps back to, so
    // a value at or below the threshold is stored as the switched-off value and both trees agree.
    if (snapToZero && description && description->boolAt(kZeroThresh, false))
        real = realValueFromNormalized(path, Value(0.f));
    storeValues(path, std::move(real), std::move(normalized));
}

void ParameterTree::setFromNormalizedValue(const Path& path, Value normalized)
{
    Value real = realValueFromNormalized(path, normalized);
    storeValues(path, std::move(real), std::move(normalized));
}

void ParameterTree::storeValues(const Path& path, Value real, Value normalized)
{
    // Both trees are written before the single count step, so one pair of writes counts as one
    // change.
    mNormalizedValues.setProperty(path, std::move(normalized));
    mRealValues.setProperty(path, std::move(real));
    ++mChangeCount;
}

void ParameterTree::setFromValueTree(const PropertyTree& values)
{
    // Every value is taken as real, so its normalized value is derived from the description at its
    // path.
    for (auto it = values.begin(); it != values.end(); ++it)
        setFromRealValue(it.getCurrentPath(), *it);
}

Value getParameterDefault(const ParameterTree& tree, const Path& path)
{
    static const Path kDefault("default"), kRealDefault("real_default"), kRange("range");
    static constexpr char kBlobPrefix[] = "!BLOB!";
    static constexpr size_t kBlobPrefixLength = sizeof(kBlobPrefix) - 1;

    const ParameterDescription* description = tree.findDescription(path);
    if (!description) return Value();
    // "default" is already normalized and wins over "real_default" and "range".
    if (description->has(kDefault))
    {
        const Value& v = description->valueAt(kDefault);
        // A text default that starts with the prefix carries base64 after it, and the rest of the
        // text is decoded into a blob.
        if (v.getType() == Value::kText && v.size() >= kBlobPrefixLength &&
            std::memcmp(v.data(), kBlobPrefix, kBlobPrefixLength) == 0)
        {
            const Text encoded(reinterpret_cast<const char*>(v.data()) + kBlobPrefixLength,
                               v.size() - kBlobPrefixLength);
            const std::vector<uint8_t> bytes = base64Decode(encoded);
            // An empty decode still passes a non-null pointer, which gives an empty blob.
            static constexpr uint8_t kNoBytes = 0;
            return Value(bytes.empty() ? &kNoBytes : bytes.data(), bytes.size());
        }
        return v;
    }
    if (description->has(kRealDefault))
        return Value(tree.realToNormalized(path, description->valueAt(kRealDefault)));
    // A ranged parameter with no default sits in the middle of its normalized span.
    if (description->has(kRange)) return Value(0.5f);
    return Value();
}

} // namespace kq
