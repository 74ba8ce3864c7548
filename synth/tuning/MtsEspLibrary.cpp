/*
 * Loads the MTS-ESP client library with dlopen and resolves its six functions; a library missing
 * any of them is closed, so a loaded object always has every pointer set. Each query checks the
 * handle and client first and answers neutrally otherwise, so callers need not test isLoaded.
 * Moves hand the handle over and leave the source unloaded.
 */
#include "synth/tuning/MtsEspLibrary.h"

#include <dlfcn.h>

#include <cmath>
#include <utility>

namespace kq
{

namespace
{

template <typename Fn> Fn lookUp(void* handle, const char* name)
{
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// Channels 0-15 pass unchanged; anything else means no particular channel.
char clientChannel(int channel)
{
    // Example: channel 16 or -5 both become -1.
    return static_cast<char>(channel >= 0 && channel <= 15 ? channel : -1);
}

} // namespace

MtsEspLibrary::MtsEspLibrary(const char* path)
{
    // A null or empty path leaves everything null, the same state as the default constructor.
    if (!path || !*path) return;
    // RTLD_LOCAL keeps the library's symbols out of the global namespace, so they are reached only
    // through dlsym.
    mHandle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!mHandle) return;
    mRegisterClient = lookUp<RegisterClientFn>(mHandle, "MTS_RegisterClient");
    mDeregisterClient = lookUp<DeregisterClientFn>(mHandle, "MTS_DeregisterClient");
    mHasMaster = lookUp<HasMasterFn>(mHandle, "MTS_HasMaster");
    mShouldFilterNote = lookUp<ShouldFilterNoteFn>(mHandle, "MTS_ShouldFilterNote");
    mRetuning = lookUp<RetuningFn>(mHandle, "MTS_RetuningInSemitones");
    mScaleName = lookUp<ScaleNameFn>(mHandle, "MTS_GetScaleName");
    if (!mRegisterClient || !mDeregisterClient || !mHasMaster || !mShouldFilterNote || !mRetuning ||
        !mScaleName)
        close();
}

MtsEspLibrary MtsEspLibrary::openDefault()
{
    for (const char* path : kDefaultPaths)
    {
        // A path that fails yields an unloaded object whose destructor does nothing, so failed
        // tries leave no handle open.
        MtsEspLibrary library(path);
        if (library.isLoaded()) return library;
    }
    return MtsEspLibrary();
}

// Members start null, so the close inside the delegated assignment finds nothing to release.
MtsEspLibrary::MtsEspLibrary(MtsEspLibrary&& other) noexcept
{
    *this = std::move(other);
}

MtsEspLibrary& MtsEspLibrary::operator=(MtsEspLibrary&& other) noexcept
{
    // A self-move would otherwise close the handle and then take it back as null.
    if (this != &other)
    {
        close();
        mHandle = std::exchange(other.mHandle, nullptr);
        mRegisterClient = std::exchange(other.mRegisterClient, nullptr);
        mDeregisterClient = std::exchange(other.mDeregisterClient, nullptr);
        mHasMaster = std::exchange(other.mHasMaster, nullptr);
        mShouldFilterNote = std::exchange(other.mShouldFilterNote, nullptr);
        mRetuning = std::exchange(other.mRetuning, nullptr);
        mScaleName = std::exchange(other.mScaleName, nullptr);
    }
    return *this;
}

MtsEspLibrary::~MtsEspLibrary()
{
    close();
}

void MtsEspLibrary::close()
{
    if (mHandle) dlclose(mHandle);
    mHandle = nullptr;
    mRegisterClient = nullptr;
    mDeregisterClient = nullptr;
    mHasMaster = nullptr;
    mShouldFilterNote = nullptr;
    mRetuning = nullptr;
    mScaleName = nullptr;
}

MtsEspLibrary::Client* MtsEspLibrary::registerClient() const
{
    return mHandle ? mRegisterClient() : nullptr;
}

void MtsEspLibrary::deregisterClient(Client* client) const
{
    if (mHandle && client) mDeregisterClient(client);
}

bool MtsEspLibrary::hasMaster(Client* client) const
{
    return mHandle && client && mHasMaster(client);
}

bool MtsEspLibrary::shouldFilterNote(Client* client, int note, int channel) const
{
    if (!mHandle || !client || note < 0 || note > 127) return false;
    return mShouldFilterNote(client, static_cast<char>(note), clientChannel(channel));
}

double MtsEspLibrary::retuningInSemitones(Client* client, int note, int channel) const
{
    if (!mHandle || !client || note < 0 || note > 127) return 0.0;
    const double r = mRetuning(client, static_cast<char>(note), clientChannel(channel));
    // A non-finite retuning from the library becomes 0, so no NaN or infinity reaches pitch math.
    return std::isfinite(r) ? r : 0.0;
}

const char* MtsEspLibrary::scaleName(Client* client) const
{
    return (mHandle && client) ? mScaleName(client) : nullptr;
}

} // namespace kq
