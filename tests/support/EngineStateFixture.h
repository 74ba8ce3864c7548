#pragma once

// Test fixture for the engine's state handling: a temporary user data folder
// (HOME and XDG_DATA_HOME point into a scratch folder), an in-memory clipboard,
// and engines whose listener records every message. Header only: the tests
// that include it link the synth layer.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/files/Clipboard.h"
#include "core/files/MemoryClipboard.h"
#include "core/messages/Message.h"
#include "core/text/Path.h"
#include "core/values/Value.h"
#include "synth/engine/RodezEruvi.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/ValuePrinting.h"

namespace kq::test
{

class EngineStateFixture : public ::testing::Test
{
protected:
    EngineStateFixture()
        : dataFolder(scratch.path() / "home" / "data"),
          home("HOME", (scratch.path() / "home").c_str()),
          xdgDataHome("XDG_DATA_HOME", dataFolder.c_str())
    {
        std::filesystem::create_directories(dataFolder);
        previousClipboard = setClipboardBackend(&clipboard);
    }
    ~EngineStateFixture() override { setClipboardBackend(previousClipboard); }

    // A new engine whose messages are appended to `sent`.
    std::unique_ptr<RodezEruvi> makeEngine()
    {
        auto engine = std::make_unique<RodezEruvi>();
        engine->listener = [this](Message m) { sent.push_back(std::move(m)); };
        return engine;
    }

    static void setParam(RodezEruvi& engine, const char* path, Value value, int flags = 0)
    {
        engine.handleMessage(Message(Path("set_param") + Path(path), std::move(value), flags));
    }
    static void command(RodezEruvi& engine, const char* name, Value value = Value())
    {
        engine.handleMessage(Message(Path("do") + Path(name), std::move(value)));
    }
    static Value real(const RodezEruvi& engine, const char* path)
    {
        return engine.params.getRealValue(Path(path));
    }

    // The messages sent to the address, oldest first.
    std::vector<Message> sentTo(const char* address) const
    {
        std::vector<Message> found;
        const Path a(address);
        for (const Message& m : sent)
            if (m.address == a) found.push_back(m);
        return found;
    }
    static std::vector<float> floats(const Message& m) { return m.value.getFloatVector(); }

    std::filesystem::path presetsFolder() const { return dataFolder / "Revozur Labs" / "Rovov 2"; }

    // Every file and folder below the scratch folder, as relative paths.
    std::set<std::string> scratchContents() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(scratch.path()))
            names.insert(std::filesystem::relative(entry.path(), scratch.path()).string());
        return names;
    }

    ScratchFolder scratch;
    std::filesystem::path dataFolder;
    ScopedEnvironment home;
    ScopedEnvironment xdgDataHome;
    MemoryClipboard clipboard;
    ClipboardBackend* previousClipboard{nullptr};
    std::vector<Message> sent;
};

} // namespace kq::test
