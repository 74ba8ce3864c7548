#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/text/Symbol.h"
#include "core/text/Text.h"

namespace kq
{

// The process-wide map from symbol hash to the text first registered under it. Entries are never
// removed and a stored text never moves or changes, so a returned reference stays valid for the
// life of the registry (the process, for instance()).
//
// Lookups take no lock and may run while another thread registers: the map is an open-addressing
// table of atomically published entry pointers. Registering a text that is already there takes no
// lock either; a new text takes the mutex; when the table is half full it is copied into one twice
// the size and the new table is published, while the old one is kept (never freed) so that a
// lookup still walking it stays valid. Registration costs amortised constant time. The audio
// thread never registers (it may allocate and lock); it only compares hashes.
class SymbolRegistry
{
public:
    // The single registry, made on first use and destroyed with the static objects of the
    // program (or of the library that holds it). [thread-safe]
    static SymbolRegistry& instance();

    // Frees the smaller tables kept for lookups that were still walking them when the table
    // grew. Only while no other thread can be looking up (a plug-in's entry deinit).
    void releaseRetiredTables();

    // Records the bytes under their symbol hash when the hash is new and returns the hash. The
    // same text again records nothing. A different text under a registered hash throws
    // std::runtime_error("Symbol hash collision detected!") and leaves the registry unchanged.
    // [thread-safe]
    uint64_t registerText(const char* bytes, size_t count);
    Symbol registerText(const Text& text)
    {
        return Symbol::fromHash(registerText(text.getText(), text.lengthInBytes()));
    }

    // The registered text, or the shared text "?" when the hash was never registered. Lock-free.
    // [thread-safe]
    const Text& textForHash(uint64_t hash) const;
    // The registered text, or null when the hash was never registered: a look-up that never
    // registers, for names read from outside the program. Lock-free. [thread-safe]
    const Text* findText(uint64_t hash) const;

    // Number of registered texts. [thread-safe]
    size_t size() const { return mCount.load(std::memory_order_acquire); }

    SymbolRegistry(const SymbolRegistry&) = delete;
    SymbolRegistry& operator=(const SymbolRegistry&) = delete;

protected:
    SymbolRegistry();
    ~SymbolRegistry();

    // Registration under a given hash (tests use it to provoke a collision).
    uint64_t registerTextWithHash(uint64_t hash, const char* bytes, size_t count);

private:
    struct Entry
    {
        uint64_t hash;
        Text text;
    };
    struct Table
    {
        explicit Table(size_t capacity);
        size_t mask;
        std::vector<std::atomic<const Entry*>> slots;
    };

    static size_t slotIndex(uint64_t hash, size_t mask);
    const Entry* find(const Table& table, uint64_t hash) const;
    static void insert(Table& table, const Entry* entry);
    // The hash when the entry holds exactly these bytes; throws the collision error otherwise.
    static uint64_t checkedHash(const Entry& entry, uint64_t hash, const char* bytes,
                                size_t count);

    static constexpr size_t kInitialCapacity = 1024;

    std::mutex mMutex;                   // guards registration
    std::atomic<Table*> mTable{nullptr}; // written under mMutex, read by lookups
    std::vector<Table*> mTables;         // every table made (under mMutex), freed with the registry
    std::vector<Entry*> mEntries;        // every entry (under mMutex), freed with the registry
    std::atomic<size_t> mCount{0};       // written under mMutex
    const Text mFallback{"?"};
};

} // namespace kq
