/*
 * Thin wrappers over the base tree that own monitors by path and look them up.
 */
#include "synth/processor/PublishedSignalTree.h"

#include <utility>

namespace kq
{

PublishedSignalTree::Base& PublishedSignalTree::add(const Path& path,
                                                    std::unique_ptr<SignalMonitor> monitor)
{
    return Base::add(path, std::move(monitor));
}

SignalMonitor* PublishedSignalTree::find(const Path& path) const
{
    // findNode creates nothing, and a node left empty by operator[] still yields null.
    const Base* node = findNode(path);
    return node ? node->getValue().get() : nullptr;
}

} // namespace kq
