/*
 * Tests MtsEspConnection, and the tuning helpers built on it, against a shared library that plays
 * the MTS-ESP master. Before each test the fixture opens that library with dlopen, looks up its
 * control functions by name and resets it. Each test then opens its own kq::MtsEspLibrary on the
 * same file and hands it to a connection. It sets the master's presence, scale name, retuning and
 * note filters, and checks what the connection reports, including the neutral answers it gives
 * when there is no library or no registration.
 */
#include "synth/tuning/MtsEspConnection.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "synth/tuning/NoteTuning.h"
#include "synth/tuning/TuningTable.h"

namespace
{

// The stand-in library that the test build makes from tests/synth/modules/MtsEspStandIn.cpp.
std::string standInPath()
{
    // ROVOV_TEST_MODULES, when set, names the directory; otherwise a modules directory beside the
    // running test executable is used, found through the /proc/self/exe link.
    std::filesystem::path dir;
    if (const char* modules = std::getenv("ROVOV_TEST_MODULES"))
        dir = modules;
    else
        dir = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "modules";
    return (dir / "libMtsEspStandIn.so").string();
}

// Plays the MTS-ESP master through the stand-in's control functions.
class MtsEspConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = standInPath();
        // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here
        // rather than at its first call.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // A fatal failure in SetUp skips the test body, so no control function is called through a
        // null handle.
        ASSERT_NE(handle, nullptr) << "stand-in not built (target MtsEspStandIn): " << dlerror();
        reset = find<void (*)()>("StandIn_Reset");
        setMaster = find<void (*)(bool)>("StandIn_SetMaster");
        setRefuseClients = find<void (*)(bool)>("StandIn_SetRefuseClients");
        setScaleName = find<void (*)(const char*)>("StandIn_SetScaleName");
        setRetuning = find<void (*)(int, int, double)>("StandIn_SetRetuning");
        setFilter = find<void (*)(int, int, bool)>("StandIn_SetFilter");
        clientCount = find<int (*)()>("StandIn_ClientCount");
        lastChannel = find<int (*)()>("StandIn_LastChannel");
        // Each test starts from the library's reset state, so the master, scale, retuning and
        // filters are only those the test itself sets.
        reset();
    }

    void TearDown() override
    {
        if (handle) dlclose(handle);
    }

    // Looks up a control function by name and reports a missing symbol as a non-fatal failure that
    // names it.
    template <typename Fn> Fn find(const char* name)
    {
        void* f = dlsym(handle, name);
        EXPECT_NE(f, nullptr) << name;
        return reinterpret_cast<Fn>(f);
    }

    kq::MtsEspLibrary standIn() const
    {
        kq::MtsEspLibrary library(path.c_str());
        EXPECT_TRUE(library.isLoaded());
        return library;
    }

    std::string path;
    void* handle{nullptr};
    void (*reset)(){};
    void (*setMaster)(bool){};
    void (*setRefuseClients)(bool){};
    void (*setScaleName)(const char*){};
    void (*setRetuning)(int, int, double){};
    void (*setFilter)(int, int, bool){};
    int (*clientCount)(){};
    int (*lastChannel)(){};
};

// These are the answers of a connection without a usable library or registration: no master, an
// empty scale name, this fixed hash value, no filtered note and zero retuning.
void expectNeutral(const MtsEspConnection& c)
{
    EXPECT_FALSE(c.hasMaster());
    EXPECT_TRUE(c.scaleName().empty());
    EXPECT_EQ(c.scaleNameHash(), 0x811c9dc5u);
    EXPECT_FALSE(c.shouldFilterNote(60, 0));
    EXPECT_EQ(c.retuning(60.5, -1), 0.f);
}

TEST(MtsEspLibrary, AnswersNeutrallyWithoutTheLibrary)
{
    // The three cases fail in different ways: a path that does not exist, an empty path, and a
    // library that loads but lacks the functions. Each must leave isLoaded false.
    for (const char* path :
         {"/nonexistent/libMTS.so", "", "libc.so.6" /* loads, lacks the functions */})
    {
        kq::MtsEspLibrary library(path);
        EXPECT_FALSE(library.isLoaded()) << path;
        MtsEspConnection c(std::move(library));
        EXPECT_FALSE(c.hasClient());
        // refresh is called to show that asking again does not change the neutral answers.
        c.refresh();
        expectNeutral(c);
    }
}

TEST_F(MtsEspConnectionTest, RegistersForItsLifetime)
{
    {
        MtsEspConnection c(standIn());
        EXPECT_TRUE(c.hasClient());
        // clientCount is the library's own count of registrations, so construction registers and
        // leaving the scope unregisters.
        EXPECT_EQ(clientCount(), 1);
    }
    EXPECT_EQ(clientCount(), 0);
}

TEST_F(MtsEspConnectionTest, DetectsTheMasterOnRefresh)
{
    setMaster(true);
    setScaleName("a");
    MtsEspConnection c(standIn());
    EXPECT_TRUE(c.hasMaster()); // asked at construction
    EXPECT_EQ(c.scaleName(), kq::Text("a"));
    EXPECT_EQ(c.scaleNameHash(), 0xe40c292cu); // FNV-1a 32 of "a"

    setMaster(false);
    // hasMaster keeps the answer from construction or the last refresh; only refresh asks the
    // library again.
    EXPECT_TRUE(c.hasMaster()); // the last answer until asked anew
    c.refresh();
    EXPECT_FALSE(c.hasMaster());
    EXPECT_EQ(c.scaleName(), kq::Text("12-TET")); // the client's own name without a master

    setMaster(true);
    setScaleName("A rather long master scale name");
    c.refresh();
    EXPECT_TRUE(c.hasMaster());
    EXPECT_EQ(c.scaleName(), kq::Text("A rather long master scale name"));
    EXPECT_NE(c.scaleNameHash(), 0xe40c292cu);
}

TEST_F(MtsEspConnectionTest, RefusedClientIsNeutral)
{
    setRefuseClients(true);
    setMaster(true);
    // The master has retuning set, yet a refused client must still answer zero, as expectNeutral
    // checks.
    setRetuning(-1, 60, 1.0);
    MtsEspConnection c(standIn());
    EXPECT_FALSE(c.hasClient());
    c.refresh();
    expectNeutral(c);
}

TEST_F(MtsEspConnectionTest, RetuningInterpolatesBetweenWholeNotes)
{
    setMaster(true);
    setRetuning(-1, 0, 0.75);
    setRetuning(-1, 60, 0.5);
    setRetuning(-1, 61, -0.25);
    setRetuning(-1, 126, 5.0);
    setRetuning(-1, 127, 0.3);
    setRetuning(2, 60, 1.0); // channel 3 only
    MtsEspConnection c(standIn());
    EXPECT_FLOAT_EQ(c.retuning(60, -1), 0.5f);
    // Fractional notes interpolate linearly between whole notes: 60.5 gives 0.5 + 0.5 × (−0.25 −
    // 0.5) = 0.125, and 60.25 gives 0.5 + 0.25 × (−0.75) = 0.3125.
    EXPECT_FLOAT_EQ(c.retuning(60.5, -1), 0.125f);
    EXPECT_FLOAT_EQ(c.retuning(60.25, -1), 0.3125f);
    // Notes past either end take the end note's value, 0.3 at 127 and 0.75 at 0, and NaN gives
    // zero.
    EXPECT_FLOAT_EQ(c.retuning(127.5, -1), 0.3f); // note 127 only
    EXPECT_FLOAT_EQ(c.retuning(500, -1), 0.3f);
    EXPECT_FLOAT_EQ(c.retuning(-4, -1), 0.75f);
    EXPECT_EQ(c.retuning(std::nan(""), -1), 0.f);

    // Channel 2 has its own setting, and lastChannel shows which channel the query passed to the
    // library; 16 reaches it as -1.
    EXPECT_FLOAT_EQ(c.retuning(60, 2), 1.5f);
    EXPECT_EQ(lastChannel(), 2);
    EXPECT_FLOAT_EQ(c.retuning(60, 16), 0.5f); // no particular channel
    EXPECT_EQ(lastChannel(), -1);

    // the voice pitch with the switch on: (retuning + note - 69) / 12 octaves
    TuningTable table;
    // With the switch on, the pitch is (0.5 + 60 − 69) / 12 = −8.5 / 12 octaves; with it off, the
    // table's own pitch is used.
    EXPECT_DOUBLE_EQ(tunedNotePitch(table, c, true, 60.0, -1), (0.5 + 60 - 69) / 12.0);
    EXPECT_DOUBLE_EQ(tunedNotePitch(table, c, false, 60.0, -1), table.pitch[60]);

    // retuning stops at once without a refresh, unlike hasMaster, so it asks the library on each
    // call.
    setMaster(false); // a master that leaves stops retuning
    EXPECT_EQ(c.retuning(60, -1), 0.f);
}

TEST_F(MtsEspConnectionTest, FiltersNotesOnTheEventsChannel)
{
    setMaster(true);
    setFilter(-1, 61, true); // every channel
    setFilter(3, 62, true);  // channel 4 only
    MtsEspConnection c(standIn());
    TuningTable table;
    const bool on = true, mpe = true;

    EXPECT_TRUE(tuningFiltersNote(table, c, on, !mpe, 61, 1));
    EXPECT_FALSE(tuningFiltersNote(table, c, on, !mpe, 60, 1));

    // channel byte 4 is MIDI channel 4, the master's channel 3
    EXPECT_TRUE(tuningFiltersNote(table, c, on, !mpe, 62, 4));
    // The channel byte is counted from 1, so byte 4 reaches the library as channel 3, where note
    // 62 is filtered.
    EXPECT_EQ(lastChannel(), 3);
    EXPECT_FALSE(tuningFiltersNote(table, c, on, !mpe, 62, 5));
    // channel byte 0 and MPE ask for no particular channel
    EXPECT_FALSE(tuningFiltersNote(table, c, on, !mpe, 62, 0));
    EXPECT_EQ(lastChannel(), -1);
    // With MPE no channel is passed, so the filter that applies only to channel 3 does not catch
    // note 62.
    EXPECT_FALSE(tuningFiltersNote(table, c, on, mpe, 62, 4));
    EXPECT_EQ(lastChannel(), -1);

    // notes above 127 never reach the master
    EXPECT_FALSE(c.shouldFilterNote(200, 0));

    // with the switch off the table decides, whatever the master says
    EXPECT_FALSE(tuningFiltersNote(table, c, !on, !mpe, 61, 1));
    // With the switch off, unmapping key 60 in the table is enough to filter it.
    table.mapped[60] = false;
    EXPECT_TRUE(tuningFiltersNote(table, c, !on, !mpe, 60, 1));
}

} // namespace
