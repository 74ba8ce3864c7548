#include "core/text/SymbolRegistry.h"

#include <cstring>
#include <memory>
#include <stdexcept>

namespace kq
{

SymbolRegistry& SymbolRegistry::instance()
{
    // Made on first use under the thread-safe static initialisation, before any static object
    // that registers a text is complete, so it is destroyed after all of them: at exit, or when
    // a plug-in library holding it is unloaded, which then leaves nothing behind.
    static SymbolRegistry registry;
    return registry;
}

void SymbolRegistry::releaseRetiredTables()
{
    std::lock_guard<std::mutex> lock(mMutex);
    Table* current = mTable.load(std::memory_order_relaxed);
    for (Table* t : mTables)
        if (t != current) delete t;
    mTables.assign(1, current);
}

SymbolRegistry::Table::Table(size_t capacity) : mask(capacity - 1), slots(capacity)
{
    for (auto& slot : slots)
        slot.store(nullptr, std::memory_order_relaxed);
}

SymbolRegistry::SymbolRegistry()
{
    auto* table = new Table(kInitialCapacity);
    mTables.push_back(table);
    mTable.store(table, std::memory_order_release);
}

SymbolRegistry::~SymbolRegistry()
{
    for (Table* t : mTables)
        delete t;
    for (Entry* e : mEntries)
        delete e;
}

size_t SymbolRegistry::slotIndex(uint64_t hash, size_t mask)
{
    // The low bits of an FNV product are weak for texts that differ only in their last byte;
    // fold the high half in.
    return static_cast<size_t>(hash ^ (hash >> 32)) & mask;
}

const SymbolRegistry::Entry* SymbolRegistry::find(const Table& table, uint64_t hash) const
{
    // The table is never more than half full, so the probe always meets an empty slot.
    for (size_t i = slotIndex(hash, table.mask);; i = (i + 1) & table.mask)
    {
        const Entry* e = table.slots[i].load(std::memory_order_acquire);
        if (!e || e->hash == hash) return e;
    }
}

void SymbolRegistry::insert(Table& table, const Entry* entry)
{
    size_t i = slotIndex(entry->hash, table.mask);
    while (table.slots[i].load(std::memory_order_relaxed))
        i = (i + 1) & table.mask;
    // Release: a lookup that sees the pointer sees the finished entry.
    table.slots[i].store(entry, std::memory_order_release);
}

const Text& SymbolRegistry::textForHash(uint64_t hash) const
{
    const Table* table = mTable.load(std::memory_order_acquire);
    const Entry* e = find(*table, hash);
    return e ? e->text : mFallback;
}

uint64_t SymbolRegistry::registerText(const char* bytes, size_t count)
{
    if (!bytes) count = 0;
    return registerTextWithHash(symbolHash(bytes, count), bytes, count);
}

uint64_t SymbolRegistry::registerTextWithHash(uint64_t hash, const char* bytes, size_t count)
{
    // A text registered before needs no lock: entries never change once published.
    if (const Entry* e = find(*mTable.load(std::memory_order_acquire), hash))
        return checkedHash(*e, hash, bytes, count);

    std::lock_guard<std::mutex> lock(mMutex);
    Table* table = mTable.load(std::memory_order_relaxed);
    if (const Entry* e = find(*table, hash)) return checkedHash(*e, hash, bytes, count);

    // Everything that may throw comes before the table changes: an exception leaves the
    // registry as it was.
    const size_t count1 = mCount.load(std::memory_order_relaxed) + 1;
    Table* bigger = nullptr;
    if (count1 * 2 > table->slots.size())
    {
        mTables.reserve(mTables.size() + 1);
        bigger = new Table(table->slots.size() * 2);
    }
    std::unique_ptr<Table> biggerOwner(bigger);
    auto entry = std::make_unique<Entry>(Entry{hash, Text(bytes, count)});
    mEntries.push_back(entry.get()); // amortised constant: the vector grows geometrically
    const Entry* published = entry.release();

    if (bigger)
    {
        // Publish the fresh table; keep the old one for lookups still inside it.
        for (size_t i = 0; i < table->slots.size(); ++i)
            if (const Entry* old = table->slots[i].load(std::memory_order_relaxed))
                insert(*bigger, old);
        mTables.push_back(biggerOwner.release());
        mTable.store(bigger, std::memory_order_release);
        table = bigger;
    }
    insert(*table, published);
    mCount.store(count1, std::memory_order_release);
    return hash;
}

uint64_t SymbolRegistry::checkedHash(const Entry& entry, uint64_t hash, const char* bytes,
                                     size_t count)
{
    const Text& stored = entry.text;
    if (stored.lengthInBytes() == count &&
        (count == 0 || std::memcmp(stored.getText(), bytes, count) == 0))
        return hash;
    throw std::runtime_error("Symbol hash collision detected!");
}

const Text* SymbolRegistry::findText(uint64_t hash) const
{
    const Entry* e = find(*mTable.load(std::memory_order_acquire), hash);
    return e ? &e->text : nullptr;
}

} // namespace kq
