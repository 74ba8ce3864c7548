#pragma once

// The host's view of the engine's parameters: one flat list in host order with
// a 32-bit id per parameter computed from its path alone, so that a parameter
// has the same id in every instance and every run.
//
// Host value: what the host reads and writes for a parameter, a double:
// - hostNormalized: the normalized value in [0, 1] ("log" or "bisquare" and not a list);
// - a list whose items are numbers ("use_list_values_as_int", such as
//   "input/voices" with items "1/2/.../8"): the item index 0 .. n-1, while the
//   engine's real value is the item's number;
// - anything else: the real value (for a plain list its item index).
// Every host value is kept inside its parameter's range on the way in, so no
// host can store a value the engine was not made for.
//
// Built once on the main thread (init) and only read afterwards, from both
// threads; lookups allocate nothing.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/params/ParameterTree.h"
#include "core/text/Path.h"
#include "core/values/Tree.h"

struct HostParam
{
    kq::Path path;      // "osc/index"
    uint32_t id{0};     // hostParamId of the path text; bit 31 always 0
    std::string module; // the host's group text
    bool hostNormalized{false};

    int paramIndex{-1};                 // the engine's parameter index, -1 when none
    std::vector<std::string> listItems; // the items of a "list" with "listitems", else empty
    std::vector<float> itemNumbers; // the items' numbers for "use_list_values_as_int", else empty
    float rangeLow{0.f};            // the description's "range" ((0, 1) when absent), in real units
    float rangeHigh{1.f};
    bool integerValues{false}; // "integer_values": whole real values only
};

// The record the list is sorted in while it is built.
struct HostParamSortEntry
{
    kq::Path path;
    uint32_t id{0};
    std::string module;
    bool hostNormalized{false};
    int64_t group{0}; // position of module in hostModuleGroups, 20 when absent
    std::string name; // the path's elements joined with '/'
};

// 32-bit FNV-1a of the bytes (taken unsigned) with bit 31 cleared:
// h = 0x811c9dc5; h = (h ^ b) * 0x01000193 per byte; h & 0x7fffffff.
// Must never change: hosts store these ids in their projects.
uint32_t hostParamId(std::string_view name);

// The 20 module texts in host order: "input", "seq", "seq/lfos", ... "master".
std::vector<std::string> hostModuleGroups();

// Host order: group, then module text by unsigned bytes (a prefix first), then
// the name in natural order.
bool hostParamLess(const HostParamSortEntry& a, const HostParamSortEntry& b);

class HostParamList
{
public:
    // Severity (CLAP log severity) and text of a diagnostic.
    using Log = std::function<void(int severity, const std::string& text)>;
    // The engine's parameter index of a path, -1 when none.
    using IndexOf = std::function<int(const kq::Path& path)>;

    // Replaces the content with the "automatable" parameters of the tree, in
    // host order. A parameter whose id an earlier one already has is left out
    // and reported at severity 3. [main-thread]
    void build(const kq::ParameterTree& tree, const IndexOf& indexOf, const Log& log);

    size_t size() const { return mParams.size(); }
    const HostParam& operator[](size_t i) const { return mParams[i]; }
    const std::vector<HostParam>& entries() const { return mParams; }

    // The parameter with the id, null when none. [thread-safe]
    const HostParam* find(uint32_t id) const;
    // The list index of a parameter path, -1 when it is not a host parameter.
    // [thread-safe]
    int indexOfPath(const kq::Path& path) const;

private:
    std::vector<HostParam> mParams;
    std::unordered_map<uint32_t, int> mIdMap;
    kq::PathIndexTree mPathIndex; // list index + 1; 0 or no node: not a host parameter
};

// Conversions between host value and real value (see above). Normalized
// parameters compute in single precision through the tree's projections and
// are clamped to [0, 1]; a list index is rounded half away from zero and kept
// inside the list; any other real value is clamped to the parameter's range
// (and truncated toward zero for "integer_values").
// NaN reads as the lowest value, as it does for normalized parameters. A real value that is no item's number gives the nearest
// item. [thread-safe] (reads descriptions and projections only; allocates
// nothing)
double hostValueToReal(const HostParam& param, const kq::ParameterTree& tree, double hostValue);
double realToHostValue(const HostParam& param, const kq::ParameterTree& tree, double real);

// The item index a host value selects: rounded half away from zero, then kept
// inside 0 .. count-1 (NaN gives 0).
int clampedListIndex(double hostValue, size_t count);
