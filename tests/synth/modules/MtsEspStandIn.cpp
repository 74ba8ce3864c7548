// A stand-in for the MTS-ESP library, loaded by the tests in place of the real
// one. It exports the client functions that kq::MtsEspLibrary looks up and a
// few StandIn_ functions through which a test plays the master.

#include <cstring>
#include <string>

namespace
{

constexpr int kAnyChannel = 16; // table row used for every channel

struct Client
{
    int id;
};

struct State
{
    bool master = false;
    bool refuseClients = false;
    std::string masterScaleName;
    double retuning[17][128] = {}; // semitones; rows 0-15 per channel, row 16 for all
    bool filter[17][128] = {};
    int clients = 0;
    int lastChannel = -100; // channel of the last note query, as received
};

State state;

bool validNote(char note)
{
    return note >= 0;
}
int channelRow(char channel)
{
    return channel >= 0 && channel <= 15 ? channel : -1;
}

} // namespace

extern "C"
{

    void* MTS_RegisterClient()
    {
        if (state.refuseClients) return nullptr;
        ++state.clients;
        return new Client{state.clients};
    }

    void MTS_DeregisterClient(void* client)
    {
        if (!client) return;
        --state.clients;
        delete static_cast<Client*>(client);
    }

    bool MTS_HasMaster(void*)
    {
        return state.master;
    }

    bool MTS_ShouldFilterNote(void*, char note, char channel)
    {
        state.lastChannel = channel;
        if (!state.master || !validNote(note)) return false;
        const int row = channelRow(channel);
        return state.filter[kAnyChannel][static_cast<int>(note)] ||
               (row >= 0 && state.filter[row][static_cast<int>(note)]);
    }

    double MTS_RetuningInSemitones(void*, char note, char channel)
    {
        state.lastChannel = channel;
        if (!state.master || !validNote(note)) return 0.0;
        const int row = channelRow(channel);
        return state.retuning[kAnyChannel][static_cast<int>(note)] +
               (row >= 0 ? state.retuning[row][static_cast<int>(note)] : 0.0);
    }

    const char* MTS_GetScaleName(void*)
    {
        return state.master ? state.masterScaleName.c_str() : "12-TET";
    }

    // Test controls. channel -1 stands for every channel.
    void StandIn_Reset()
    {
        state = State();
    }
    void StandIn_SetMaster(bool on)
    {
        state.master = on;
    }
    void StandIn_SetRefuseClients(bool refuse)
    {
        state.refuseClients = refuse;
    }
    void StandIn_SetScaleName(const char* name)
    {
        state.masterScaleName = name ? name : "";
    }
    void StandIn_SetRetuning(int channel, int note, double semitones)
    {
        state.retuning[channel < 0 ? kAnyChannel : channel][note] = semitones;
    }
    void StandIn_SetFilter(int channel, int note, bool filtered)
    {
        state.filter[channel < 0 ? kAnyChannel : channel][note] = filtered;
    }
    int StandIn_ClientCount()
    {
        return state.clients;
    }
    int StandIn_LastChannel()
    {
        return state.lastChannel;
    }

} // extern "C"
