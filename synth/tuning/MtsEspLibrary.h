#pragma once

// The MTS-ESP client library, opened at run time.
//
// The library is looked for under its usual name and place; when it is absent,
// or lacks any of the functions below, nothing is loaded and every call
// answers neutrally: no client, no master, no filtering, no retuning, no name.
//
// C functions looked up in the library (client is an opaque pointer made by
// the library; note 0-127; channel 0-15, or -1 for no particular channel):
//   void*       MTS_RegisterClient(void);
//   void        MTS_DeregisterClient(void* client);
//   bool        MTS_HasMaster(void* client);
//   bool        MTS_ShouldFilterNote(void* client, char note, char channel);
//   double      MTS_RetuningInSemitones(void* client, char note, char channel);
//   const char* MTS_GetScaleName(void* client);  // may return null

namespace kq
{

class MtsEspLibrary
{
public:
    using Client = void;

    // Places tried by openDefault, in order.
    static constexpr const char* kDefaultPaths[] = {"/usr/local/lib/libMTS.so", "libMTS.so"};

    // Nothing loaded.
    MtsEspLibrary() = default;

    // Opens the library at path (a file path, or a bare name searched by the
    // dynamic loader). Nothing is loaded when that fails.
    explicit MtsEspLibrary(const char* path);

    // The first of kDefaultPaths that opens with every function.
    static MtsEspLibrary openDefault();

    MtsEspLibrary(MtsEspLibrary&& other) noexcept;
    MtsEspLibrary& operator=(MtsEspLibrary&& other) noexcept;
    MtsEspLibrary(const MtsEspLibrary&) = delete;
    MtsEspLibrary& operator=(const MtsEspLibrary&) = delete;

    // Closes the library. Clients must be deregistered first.
    ~MtsEspLibrary();

    bool isLoaded() const { return mHandle != nullptr; }

    // [main-thread] Null when nothing is loaded or the library refuses.
    Client* registerClient() const;
    // [main-thread] Nothing for a null client.
    void deregisterClient(Client* client) const;

    // [thread-safe] Each answers neutrally (false, 0, null) for a null client
    // or when nothing is loaded. Notes outside 0-127 are never passed on.
    bool hasMaster(Client* client) const;
    bool shouldFilterNote(Client* client, int note, int channel) const;
    double retuningInSemitones(Client* client, int note, int channel) const;
    const char* scaleName(Client* client) const;

private:
    using RegisterClientFn = void* (*)();
    using DeregisterClientFn = void (*)(void*);
    using HasMasterFn = bool (*)(void*);
    using ShouldFilterNoteFn = bool (*)(void*, char, char);
    using RetuningFn = double (*)(void*, char, char);
    using ScaleNameFn = const char* (*)(void*);

    void close();

    void* mHandle{nullptr};
    RegisterClientFn mRegisterClient{nullptr};
    DeregisterClientFn mDeregisterClient{nullptr};
    HasMasterFn mHasMaster{nullptr};
    ShouldFilterNoteFn mShouldFilterNote{nullptr};
    RetuningFn mRetuning{nullptr};
    ScaleNameFn mScaleName{nullptr};
};

} // namespace kq
