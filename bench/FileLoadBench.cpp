// Loads of outside data at their size caps, full of names the program does not know: a host
// state of 16 MiB (about 600,000 made-up names and the sound's one value) and a JSON preset of
// 4 MiB (about 300,000). Each should take well under a second; "registry_growth" counts the
// symbols a load left in the process-wide registry (0 expected). Also the registration of new
// names, which must cost the same per name however many there are.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/text/SymbolRegistry.h"
#include "plugin/StateExtension.h"
#include "synth/engine/Presets.h"
#include "synth/engine/RodezEruvi.h"

namespace
{

namespace fs = std::filesystem;

// The 4-byte length and the binary form of a state filling the cap: "osc/index", then
// "made/up/<i>" for as long as there is room.
std::vector<uint8_t> stateAtTheCap()
{
    std::vector<uint8_t> out(4 + kMaxStateBytes, 0);
    const uint32_t length = kMaxStateBytes;
    std::memcpy(out.data(), &length, 4);
    uint8_t* body = out.data() + 4;
    size_t at = 32;
    uint64_t entries = 0;
    const auto entry = [&](const std::string& path)
    {
        if (at + 8 + path.size() + 4 + 16 > kMaxStateBytes) return false;
        const uint32_t pathHeader = static_cast<uint32_t>(path.size() << 8) | 'P';
        const uint32_t valueHeader = (4u << 4) | 1u;
        const float value = 3.5f;
        std::memcpy(body + at, &pathHeader, 4);
        std::memcpy(body + at + 4, path.data(), path.size());
        std::memcpy(body + at + 4 + path.size(), &valueHeader, 4);
        std::memcpy(body + at + 8 + path.size(), &value, 4);
        at += 12 + path.size();
        ++entries;
        return true;
    };
    entry("osc/index");
    for (size_t i = 0; entry("made/up/" + std::to_string(i)); ++i)
    {
    }
    const uint64_t header[4] = {0, 1, entries, kMaxStateBytes};
    std::memcpy(body, header, sizeof header);
    return out;
}

struct ByteStream
{
    clap_istream stream{this, &ByteStream::read};
    const std::vector<uint8_t>* bytes;
    size_t position = 0;

    static int64_t read(const clap_istream* s, void* buffer, uint64_t size)
    {
        auto* self = static_cast<ByteStream*>(s->ctx);
        const size_t n = std::min<size_t>(size, self->bytes->size() - self->position);
        std::memcpy(buffer, self->bytes->data() + self->position, n);
        self->position += n;
        return static_cast<int64_t>(n);
    }
};

void stateLoadAtTheCap(benchmark::State& state)
{
    const std::vector<uint8_t> bytes = stateAtTheCap();
    RodezEruvi engine;
    const auto loadOnce = [&]
    {
        ByteStream in;
        in.bytes = &bytes;
        return loadEngineState(&engine, &in.stream, {}, {});
    };
    if (!loadOnce()) state.SkipWithError("the state did not load");
    const size_t registered = kq::SymbolRegistry::instance().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadOnce());
    state.counters["registry_growth"] =
        static_cast<double>(kq::SymbolRegistry::instance().size() - registered);
}
BENCHMARK(stateLoadAtTheCap)->Unit(benchmark::kMillisecond);

void presetLoadAtTheCap(benchmark::State& state)
{
    const fs::path folder = fs::temp_directory_path() / "rovov-file-load-bench";
    fs::create_directories(folder / "data" / "Revozur Labs" / "Rovov 2");
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
    std::string json = "{\"osc/index\": 3.5";
    for (size_t i = 0; json.size() + 40 < kMaxPresetFileBytes; ++i)
        json += ", \"made/up/" + std::to_string(i) + "\": 1";
    json += "}";
    std::ofstream(folder / "data" / "Revozur Labs" / "Rovov 2" / "flood.kqpreset",
                  std::ios::binary)
        << json;

    RodezEruvi engine;
    if (!loadPresetByName(engine, kq::Text("flood"), true))
        state.SkipWithError("the preset did not load");
    const size_t registered = kq::SymbolRegistry::instance().size();
    for (auto _ : state)
        benchmark::DoNotOptimize(loadPresetByName(engine, kq::Text("flood"), true));
    state.counters["registry_growth"] =
        static_cast<double>(kq::SymbolRegistry::instance().size() - registered);
    fs::remove_all(folder);
}
BENCHMARK(presetLoadAtTheCap)->Unit(benchmark::kMillisecond);

// Registers Arg new names per iteration; the time per name should not rise with Arg.
void registerNewNames(benchmark::State& state)
{
    static size_t next = 0;
    const auto count = static_cast<size_t>(state.range(0));
    for (auto _ : state)
        for (size_t i = 0; i < count; ++i)
        {
            const std::string name = "bench-name-" + std::to_string(next++);
            benchmark::DoNotOptimize(kq::SymbolRegistry::instance().registerText(name.data(),
                                                                                 name.size()));
        }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}
BENCHMARK(registerNewNames)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
