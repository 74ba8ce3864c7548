/*
 * Wraps one MTS-ESP client for the object's lifetime: the constructor registers it and takes a
 * first master answer, the destructor deregisters it, and each query forwards to the library with
 * that client.
 */
#include "synth/tuning/MtsEspConnection.h"

#include <algorithm>
#include <cmath>
#include <utility>

MtsEspConnection::MtsEspConnection() : MtsEspConnection(kq::MtsEspLibrary::openDefault()) {}

MtsEspConnection::MtsEspConnection(kq::MtsEspLibrary library) : mLibrary(std::move(library))
{
    mClient = mLibrary.registerClient();
    refresh();
}

MtsEspConnection::~MtsEspConnection()
{
    if (mClient) mLibrary.deregisterClient(mClient);
}

void MtsEspConnection::refresh()
{
    mHasMaster.store(mLibrary.hasMaster(mClient), std::memory_order_relaxed);
}

kq::Text MtsEspConnection::scaleName() const
{
    return kq::Text(mLibrary.scaleName(mClient));
}

uint32_t MtsEspConnection::scaleNameHash() const
{
    // FNV-1a over the name's bytes, read in place so nothing is allocated; a null name leaves the
    // offset basis as the result.
    uint32_t h = 0x811c9dc5u;
    if (const char* name = mLibrary.scaleName(mClient))
    {
        for (const char* p = name; *p; ++p)
        {
            h ^= static_cast<unsigned char>(*p);
            h *= 0x01000193u;
        }
    }
    return h;
}

bool MtsEspConnection::shouldFilterNote(int note, int channel) const
{
    return mLibrary.shouldFilterNote(mClient, note, channel);
}

float MtsEspConnection::retuning(double note, int channel) const
{
    if (std::isnan(note) || !mClient) return 0.f;
    // Example: note 60.25 reads notes 60 and 61 and returns r0 + 0.25 * (r1 - r0); note 130 clamps
    // to 127, where j equals i, so one lookup suffices.
    const double x = std::clamp(note, 0.0, 127.0);
    const int i = static_cast<int>(x);
    const int j = std::min(i + 1, 127);
    const double r0 = mLibrary.retuningInSemitones(mClient, i, channel);
    if (x == i || i == j) return static_cast<float>(r0);
    const double r1 = mLibrary.retuningInSemitones(mClient, j, channel);
    return static_cast<float>(r0 + (x - i) * (r1 - r0));
}
