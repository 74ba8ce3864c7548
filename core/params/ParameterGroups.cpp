/*
 * Derives group membership from each parameter description's flags. It uses that membership to
 * list a group's parameter paths and to strip non-persistent values from a property tree. The
 * ParameterTree overloads forward the tree's descriptions.
 */
#include "core/params/ParameterGroups.h"

#include <cstdio>

namespace kq
{

namespace
{

const Path& persistentKey()
{
    // One key object, built on first use, is shared by the membership test and the filtering.
    static const Path key("persistent");
    return key;
}

} // namespace

bool paramIsInGroup(const ParameterDescription& description, Symbol group)
{
    static const Path kViewParam("view_param"), kAutomatable("automatable"), kLfoable("lfoable"),
        kLearnable("learnable");
    const bool viewParam = description.boolAt(kViewParam, false);
    const bool automatable = description.boolAt(kAutomatable, true);
    const bool persistent = description.boolAt(persistentKey(), true);
    const bool lfoable = description.boolAt(kLfoable, false);
    const bool learnable = description.boolAt(kLearnable, false);

    // Example: a parameter with view_param 1 and no other flags is only in view_state; with no
    // flags at all, it is in automatable and processor_state.
    if (group == kAutomatableGroup) return !viewParam && persistent && automatable;
    if (group == kProcessorStateGroup) return !viewParam && persistent;
    if (group == kViewStateGroup) return viewParam && persistent;
    if (group == kLearnableGroup) return learnable;
    if (group == kLfoableGroup) return lfoable;
    if (group == kLearnableOrLfoableGroup) return learnable || lfoable;
    std::fputs("paramIsInGroup: unknown mode! \n", stdout);
    return false;
}

std::vector<Path> paramsInGroup(const ParameterDescriptionTree& descriptions, Symbol group)
{
    static const Path kName("name");
    std::vector<Path> paths;
    for (auto it = descriptionTreeBegin(descriptions); it != descriptions.end(); ++it)
    {
        const ParameterDescription& description = **it;
        if (paramIsInGroup(description, group))
            paths.push_back(pathFromText(description.textAt(kName)));
    }
    return paths;
}

std::vector<Path> paramsInGroup(const ParameterTree& tree, Symbol group)
{
    return paramsInGroup(tree.descriptions, group);
}

PropertyTree filterPersistentValues(const ParameterDescriptionTree& descriptions,
                                    const PropertyTree& values)
{
    PropertyTree kept;
    for (auto it = values.begin(); it != values.end(); ++it)
    {
        const Path path = it.getCurrentPath();
        // Looked up at the value's own path; a value with no description there gives null and is
        // kept.
        const ParameterDescription* description = descriptions.valueAt(path).get();
        // Example: a value whose description has persistent 0 is dropped; an absent persistent
        // flag reads as 1 and keeps the value.
        if (!description || description->boolAt(persistentKey(), true)) kept.setProperty(path, *it);
    }
    return kept;
}

PropertyTree filterPersistentValues(const ParameterTree& tree, const PropertyTree& values)
{
    return filterPersistentValues(tree.descriptions, values);
}

} // namespace kq
