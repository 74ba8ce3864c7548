/*
 * Checks real values read from storage against the parameter descriptions before they are used.
 * checkedStoredValue decides one value by its description: numbers are kept inside a list or
 * range, and other kinds must match the kind of the parameter's real default. checkedStoredValues
 * runs that check over a whole tree. It drops values no description covers, replaces rejected ones
 * with the real default and reports through the warning callback. collectPersistentValues gathers
 * the stored values to save.
 */
#include "core/params/StoredValueChecks.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/params/ParameterGroups.h"
#include "core/text/Text.h"
#include "core/text/TextUtils.h"

namespace kq
{

namespace
{

bool isNumber(const Value& v)
{
    return v.getType() == Value::kFloat || v.getType() == Value::kInt;
}

// The number as a float; ints convert exactly up to 2^24, which covers every range here.
float numberOf(const Value& v)
{
    return v.getType() == Value::kInt ? static_cast<float>(v.getIntValue()) : v.getFloatValue();
}

// A value of the input's kind: an int stays an int.
Value sameKind(const Value& input, float x)
{
    return input.getType() == Value::kInt ? Value(floatToIntTruncated(x)) : Value(x);
}

Value checkedListValue(const ParameterDescription& description, const Value& value, float x,
                       bool& moved)
{
    static const Path kListItems("listitems"), kAsInt("use_list_values_as_int");
    const std::vector<Text> items = splitText(description.textAt(kListItems), U'/');
    // For items that are numbers, the nearest item's number wins, and ties keep the earlier item
    // because the comparison is strict. Example: items 1/2/4/8 and x 5 give distances 4, 3, 1 and
    // 3, so the result is 4 and moved is set.
    if (description.boolAt(kAsInt, false) && !items.empty())
    {
        float best = static_cast<float>(textToNaturalNumber(items[0]));
        for (const Text& item : items)
        {
            const float n = static_cast<float>(textToNaturalNumber(item));
            if (std::fabs(n - x) < std::fabs(best - x)) best = n;
        }
        moved = best != x;
        return sameKind(value, best);
    }
    // an item index, kept in the list; the projection of a plain list does not round
    const float last = items.size() >= 2 ? static_cast<float>(items.size() - 1) : 0.f;
    const float index = std::clamp(x, 0.f, last);
    moved = index != x;
    return sameKind(value, index);
}

} // namespace

Value realParameterDefault(const ParameterTree& tree, const Path& path)
{
    // The normalized default goes through the real projection. A default that is not a float comes
    // back as it is, and no default gives undefined.
    const Value normalized = getParameterDefault(tree, path);
    if (!normalized) return Value();
    return tree.realValueFromNormalized(path, normalized);
}

Value checkedStoredValue(const ParameterTree& tree, const Path& path, const Value& value,
                         bool* clamped)
{
    static const Path kUnits("units"), kRange("range"), kIntegerValues("integer_values"),
        kZeroThresh("zero_thresh");
    static const Text kList("list");
    // The flag is reset first so it never reports an earlier call's result, whichever way this
    // call returns.
    if (clamped) *clamped = false;
    const ParameterDescription* description = tree.findDescription(path);
    // A value that tests false, or a path no description covers, is rejected.
    if (!description || !value) return Value();

    const bool list = description->textAt(kUnits) == kList;
    if (list || description->has(kRange))
    {
        // Lists and ranged parameters accept only finite numbers.
        if (!isNumber(value)) return Value();
        const float x = numberOf(value);
        if (!std::isfinite(x)) return Value();
        bool moved = false;
        Value out;
        if (list)
        {
            out = checkedListValue(*description, value, x, moved);
        }
        else if (x == 0.f && description->boolAt(kZeroThresh, false))
        {
            out = value; // the switched-off value below the range
        }
        else
        {
            // The range ends may come in either order, and an absent range reads (0, 1). Example:
            // range (20, 20000) and x 5 give 20 with moved set. With integer_values, 12.7 gives
            // 12, which is a float 12 for a float input.
            const Interval range = description->intervalAt(kRange, Interval{0.f, 1.f});
            const float low = std::min(range.first, range.second);
            const float high = std::max(range.first, range.second);
            const float y = std::clamp(x, low, high);
            moved = y != x;
            out = sameKind(value, description->boolAt(kIntegerValues, false) ? std::trunc(y) : y);
        }
        if (clamped) *clamped = moved;
        return out;
    }

    // A parameter with neither a list nor a range takes the kind of its real default. Without any
    // default the switch falls to the number case.
    const Value fallback = realParameterDefault(tree, path);
    switch (fallback.getType())
    {
    case Value::kText:
        return value.getType() == Value::kText && value.size() <= kMaxStoredTextBytes ? value
                                                                                      : Value();
    case Value::kBlob:
        return value.getType() == Value::kBlob && value.size() <= kMaxStoredBlobBytes ? value
                                                                                      : Value();
    case Value::kFloatArray:
    {
        // A float array must match the default's length and hold only finite, positive entries.
        if (value.getType() != Value::kFloatArray ||
            value.getFloatArraySize() != fallback.getFloatArraySize())
            return Value();
        const float* f = value.getFloatArrayPtr();
        for (size_t i = 0; i < value.getFloatArraySize(); ++i)
            if (!(std::isfinite(f[i]) && f[i] > 0.f)) return Value();
        return value;
    }
    default:
        return isNumber(value) && std::isfinite(numberOf(value)) ? value : Value();
    }
}

PropertyTree checkedStoredValues(const ParameterTree& tree, const PropertyTree& values,
                                 const char* context, const StoredValueWarning& warn)
{
    static const Path kPersistent("persistent");
    const std::string where = context ? context : "values";
    PropertyTree kept;
    size_t unknown = 0, clampedCount = 0;
    std::string firstUnknown, firstClamped;
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        const Value& value = *it;
        // Values that test false are skipped without a warning.
        if (!value) continue;
        const Path path = it.getCurrentPath();
        const ParameterDescription* description = tree.findDescription(path);
        if (!description)
        {
            // Only the first unknown path is named; the rest are counted for one summary warning
            // after the loop.
            if (unknown++ == 0) firstUnknown = path.toText('/').toString();
            continue;
        }
        // A parameter counts as persistent unless its description says otherwise; non-persistent
        // ones are left out silently.
        if (!description->boolAt(kPersistent, true)) continue;
        bool clamped = false;
        const Value checked = checkedStoredValue(tree, path, value, &clamped);
        if (checked)
        {
            kept.setProperty(path, checked);
            if (clamped && clampedCount++ == 0) firstClamped = path.toText('/').toString();
            continue;
        }
        // A rejected value is reported by its path and replaced by the real default. With no
        // default, the path is left out of the result.
        if (warn)
            warn(where + ": " + path.toText('/').toString() +
                 " holds no usable value, set to its default");
        const Value fallback = realParameterDefault(tree, path);
        if (fallback) kept.setProperty(path, fallback);
    }
    // The summaries come after the loop, one per kind, so many bad paths give at most two summary
    // warnings rather than one each.
    if (warn && unknown > 0)
        warn(where + ": left out " + std::to_string(unknown) +
             " value(s) no parameter describes, the first " + firstUnknown);
    if (warn && clampedCount > 0)
        warn(where + ": moved " + std::to_string(clampedCount) +
             " value(s) into their parameter's range, the first " + firstClamped);
    return kept;
}

PropertyTree collectPersistentValues(const ParameterTree& tree)
{
    static const Path kPersistent("persistent");
    PropertyTree kept;
    for (auto it = tree.realValues().begin(); it != tree.realValues().end(); ++it)
    {
        const Path path = it.getCurrentPath();
        const ParameterDescription* description = tree.findDescription(path);
        // Only the stored real values of described, persistent parameters are gathered; values at
        // undescribed paths stay behind.
        if (description && description->boolAt(kPersistent, true)) kept.setProperty(path, *it);
    }
    return kept;
}

} // namespace kq
