/*
 * Builds the host's flat parameter list from the tree's automatable parameters and converts values
 * between host and engine units. build gathers each path's module, group position, id and
 * normalization kind into sort entries and sorts them into host order. It then keeps the first
 * parameter for each id and fills in its range, list items and item numbers. Lookups by id go
 * through a hash map, and lookups by path go through a path tree that holds the index plus one.
 * The conversions read only a HostParam and the tree's projections, trying item numbers, plain
 * list index, clamped real value and normalized value in that order.
 */
#include "plugin/HostParamList.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/params/ParameterGroups.h"
#include "core/text/Text.h"
#include "core/text/TextOrder.h"
#include "core/text/TextUtils.h"
#include "core/values/Value.h"

namespace
{

// One past the last of the 20 module groups (positions 0 to 19), so parameters of unknown modules
// sort after all known ones.
constexpr int64_t kNoGroup = 20;

const kq::Path& hostGroupKey()
{
    static const kq::Path key("host_group");
    return key;
}

std::string toStdString(const kq::Text& text)
{
    return std::string(text.getText(), text.lengthInBytes());
}

bool isList(const kq::ParameterDescription& description)
{
    static const kq::Path kUnits("units");
    static const kq::Path kListItems("listitems");
    static const kq::Text kList("list");
    return description.textAt(kUnits) == kList && description.has(kListItems);
}

std::string moduleOf(const kq::ParameterDescription& description, const kq::Path& path)
{
    // An explicit "host_group" wins even when it is not text, in which case the module is empty.
    if (description.has(hostGroupKey()))
    {
        const kq::Value& v = description.valueAt(hostGroupKey());
        return v.getType() == kq::Value::kText ? toStdString(v.getTextValue()) : std::string();
    }
    // Otherwise the module is the path without its last element: "osc/lfos/rate" gives "osc/lfos",
    // and a one-element path gives the empty module.
    if (path.size() < 2) return {};
    kq::Path parent;
    for (size_t i = 0; i + 1 < path.size(); ++i)
        parent.append(path[i]);
    return toStdString(parent.toText('/'));
}

bool isHostNormalized(const kq::ParameterDescription& description)
{
    static const kq::Path kUnits("units");
    static const kq::Path kLog("log");
    static const kq::Path kBisquare("bisquare");
    static const kq::Text kList("list");
    // A list is never normalized, even with "log" or "bisquare" set.
    if (description.textAt(kUnits) == kList) return false;
    return description.boolAt(kLog, false) || description.boolAt(kBisquare, false);
}

} // namespace

uint32_t hostParamId(std::string_view name)
{
    uint32_t h = 0x811c9dc5u;
    for (const char c : name)
    {
        h ^= static_cast<uint32_t>(static_cast<unsigned char>(c));
        h *= 0x01000193u;
    }
    return h & 0x7fffffffu;
}

std::vector<std::string> hostModuleGroups()
{
    return {"input",       "seq", "seq/lfos", "lfo",   "lfo/lfos",  "env1",  "env1/lfos",  "env2",
            "env2/lfos",   "osc", "osc/lfos", "gate",  "gate/lfos", "delay", "delay/lfos", "filter",
            "filter/lfos", "out", "out/lfos", "master"};
}

bool hostParamLess(const HostParamSortEntry& a, const HostParamSortEntry& b)
{
    // The group position decides first, so parameters of one module group stay together.
    if (a.group != b.group) return a.group < b.group;
    if (a.module != b.module)
    {
        // std::string compares as unsigned bytes (char_traits<char>::compare is memcmp)
        return a.module < b.module;
    }
    return kq::naturalTextLess(std::string_view(a.name), std::string_view(b.name));
}

void HostParamList::build(const kq::ParameterTree& tree, const IndexOf& indexOf, const Log& log)
{
    const std::vector<std::string> groups = hostModuleGroups();
    const std::vector<kq::Path> paths = kq::paramsInGroup(tree, kq::kAutomatableGroup);

    std::vector<HostParamSortEntry> sorted;
    sorted.reserve(paths.size());
    for (const kq::Path& path : paths)
    {
        const kq::ParameterDescription* description = tree.findDescription(path);
        // Paths without a description are skipped.
        if (!description) continue;
        HostParamSortEntry e;
        e.path = path;
        e.module = moduleOf(*description, path);
        e.name = toStdString(path.toText('/'));
        const auto g = std::find(groups.begin(), groups.end(), e.module);
        e.group = g == groups.end() ? kNoGroup : static_cast<int64_t>(g - groups.begin());
        e.id = hostParamId(e.name);
        e.hostNormalized = isHostNormalized(*description);
        sorted.push_back(std::move(e));
    }
    // Sorting happens before the id check, so of two colliding paths the one earlier in host order
    // is kept.
    std::sort(sorted.begin(), sorted.end(), hostParamLess);

    mParams.clear();
    mIdMap.clear();
    mPathIndex.clear();
    mParams.reserve(sorted.size());
    static const kq::Path kListItems("listitems");
    static const kq::Path kAsInt("use_list_values_as_int");
    for (HostParamSortEntry& e : sorted)
    {
        const auto known = mIdMap.find(e.id);
        if (known != mIdMap.end())
        {
            if (log)
            {
                const HostParam& kept = mParams[static_cast<size_t>(known->second)];
                log(3, "host param ID collision: " + e.name + " and " +
                           toStdString(kept.path.toText('/')));
            }
            continue;
        }
        const int index = static_cast<int>(mParams.size());
        mIdMap.emplace(e.id, index);
        // Stored as index plus one because 0 means no host parameter in the path tree.
        mPathIndex.add(e.path, index + 1);

        HostParam p;
        p.path = e.path;
        p.id = e.id;
        p.module = std::move(e.module);
        p.hostNormalized = e.hostNormalized;
        p.paramIndex = indexOf ? indexOf(e.path) : -1;
        const kq::ParameterDescription* description = tree.findDescription(e.path);
        if (description)
        {
            static const kq::Path kRange("range");
            // A reversed range is put in order, so (1, 0) gives low 0 and high 1.
            const kq::Interval range = description->intervalAt(kRange, kq::Interval{0.f, 1.f});
            p.rangeLow = std::min(range.first, range.second);
            p.rangeHigh = std::max(range.first, range.second);
            static const kq::Path kIntegerValues("integer_values");
            p.integerValues = description->boolAt(kIntegerValues, false);
        }
        if (description && isList(*description))
        {
            // Items are the "listitems" text split at '/'. Item numbers exist only with
            // "use_list_values_as_int" and at least one item, one parsed number per item.
            for (const kq::Text& item : kq::splitText(description->textAt(kListItems), U'/'))
                p.listItems.push_back(toStdString(item));
            if (description->boolAt(kAsInt, false) && !p.listItems.empty())
                for (const std::string& item : p.listItems)
                    p.itemNumbers.push_back(
                        static_cast<float>(kq::textToNaturalNumber(kq::Text(item.c_str()))));
        }
        mParams.push_back(std::move(p));
    }
}

const HostParam* HostParamList::find(uint32_t id) const
{
    const auto it = mIdMap.find(id);
    return it == mIdMap.end() ? nullptr : &mParams[static_cast<size_t>(it->second)];
}

int HostParamList::indexOfPath(const kq::Path& path) const
{
    if (path.empty()) return -1;
    const int stored = mPathIndex.valueAt(path);
    return stored > 0 ? stored - 1 : -1;
}

int clampedListIndex(double hostValue, size_t count)
{
    // Zero, negative and NaN host values all select item 0.
    if (count == 0 || !(hostValue > 0.)) return 0;
    const double r = std::round(hostValue); // halves away from zero
    // With 8 items, 2.5 rounds to 3, while 7.6 rounds to 8 and is held at 7.
    if (r >= static_cast<double>(count - 1)) return static_cast<int>(count - 1);
    return static_cast<int>(r);
}

double hostValueToReal(const HostParam& param, const kq::ParameterTree& tree, double hostValue)
{
    // For items 1 to 8, the host value 2.4 selects index 2 and gives the real value 3.
    if (!param.itemNumbers.empty())
        return param.itemNumbers[static_cast<size_t>(
            clampedListIndex(hostValue, param.itemNumbers.size()))];
    if (!param.listItems.empty())
        return static_cast<double>(clampedListIndex(hostValue, param.listItems.size()));
    if (!param.hostNormalized)
    {
        const double low = param.rangeLow, high = param.rangeHigh;
        // Both comparisons are false for NaN, which therefore takes low.
        const double x = hostValue >= low ? (hostValue <= high ? hostValue : high) : low; // NaN: low
        return param.integerValues ? std::trunc(x) : x;
    }
    // Narrowed to float before clamping, since the projection works in single precision.
    float x = static_cast<float>(hostValue);
    if (!(x > 0.f)) x = 0.f; // NaN included
    if (x > 1.f) x = 1.f;
    return tree.normalizedToReal(param.path, kq::Value(x));
}

double realToHostValue(const HostParam& param, const kq::ParameterTree& tree, double real)
{
    if (!param.itemNumbers.empty())
    {
        // Finds the nearest item by distance. The strict comparison keeps the lower index on a
        // tie, so 3.5 among items 1 to 8 gives index 2, and NaN matches no item and gives 0.
        size_t best = 0;
        double bestDistance = HUGE_VAL;
        for (size_t i = 0; i < param.itemNumbers.size(); ++i)
        {
            const double d = std::fabs(static_cast<double>(param.itemNumbers[i]) - real);
            if (d < bestDistance)
            {
                bestDistance = d;
                best = i;
            }
        }
        return static_cast<double>(best);
    }
    // Plain lists and ranged values go back unchanged, without clamping.
    if (!param.hostNormalized) return real;
    float n = tree.realToNormalized(param.path, kq::Value(static_cast<float>(real)));
    // The normalized result is clamped to [0, 1], with NaN giving 0.
    if (!(n > 0.f)) n = 0.f;
    if (n > 1.f) n = 1.f;
    return n;
}
