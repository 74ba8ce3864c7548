// The engine's audio path allocates nothing: every operator new on the
// audio side between arming and disarming is counted.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>

#include "dsp/AudioContext.h"
#include "synth/RodezEruvi.h"
#include "tests/support/ScratchFolder.h"

namespace
{
// Armed only around the audio-side calls of a block, so test setup and main-thread work are not
// counted; relaxed ordering is enough because only the count is read.
std::atomic<bool> gArmed{false};
std::atomic<int> gAllocations{0};

// Counts when armed, then allocates with malloc. A zero size is asked for as one byte so each new
// still returns a distinct non-null pointer, and a failed malloc throws bad_alloc as the default
// operator new does.
void* countedAllocation(std::size_t size)
{
  if (gArmed.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
}  // namespace

// Replacing the global operators sends every plain new in the program, library containers
// included, through the counter.
void* operator new(std::size_t size) { return countedAllocation(size); }
// The nothrow form shares the counter and turns bad_alloc into a null return.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
  try
  {
    return countedAllocation(size);
  }
  catch (...)
  {
    return nullptr;
  }
}
// Forwards to the nothrow scalar form, so nothrow array allocations are counted as well.
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
// Every delete form frees with std::free, matching the malloc and aligned_alloc used by the new
// forms.
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Aligned new counts on its own path; the size is rounded up to a multiple of the alignment
// because aligned_alloc requires one, e.g. size 40 at alignment 32 gives (40 + 31) / 32 × 32 = 64.
void* operator new(std::size_t size, std::align_val_t align)
{
  if (gArmed.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace
{

TEST(EngineAllocation, VectorsAutomationAndParameterSyncAllocateNothing)
{
  // HOME and XDG_DATA_HOME point into the scratch folder for the test's lifetime, so user files
  // looked up under them resolve inside it.
  kq::test::ScratchFolder scratch;
  kq::test::ScopedEnvironment home("HOME", (scratch.path() / "home").c_str());
  kq::test::ScopedEnvironment xdg("XDG_DATA_HOME", (scratch.path() / "data").c_str());

  RodezEruvi engine;
  kq::AudioContext context(0, 4, 1);
  context.setSampleRate(48000.0);
  engine.setSampleRate(48000.0);
  engine.publishing.store(true);
  // Learn source 7 gives the learn map an entry, so the controller 7 message on the first channel
  // sent in each block reaches a learned parameter.
  engine.params.setFromRealValue(kq::Path("osc/index/learn/source"), kq::Value(7.f));
  engine.params.setFromRealValue(kq::Path("osc/index/lfo/amount"), kq::Value(0.5f));
  engine.params.setFromRealValue(kq::Path("seq/quantize"), kq::Value(1.f));

  // Four 64-sample output buffers; outs is the pointer array the context writes into.
  float out[4][64]{};
  float* outs[4] = {out[0], out[1], out[2], out[3]};
  // One block in host order: take main-side changes, apply host automation and a MIDI controller,
  // set the transport, process, then publish audio-side changes.
  auto block = [&](int b) {
    engine.receiveParamChanges();
    engine.setParamFromHost(kq::Path("osc/timbre"), static_cast<float>(b % 50) / 50.f);
    // b % 8 / 7 steps through 0 to 1, e.g. b = 7 gives 1.0; seq/steps tops out at 15 / 16.
    engine.setParamFromHost(kq::Path("input/voices"), static_cast<float>(b % 8) / 7.f);  // number list
    engine.setParamFromHost(kq::Path("seq/steps"), static_cast<float>(b % 16) / 16.f);   // integer values
    // b & 127 keeps the controller value within the MIDI data range 0..127.
    const HostMidiMessage cc{{0xB0, 7, static_cast<uint8_t>(b & 127)}};
    engine.handleHostMidiEvents(&cc, 1);
    context.updateTime(static_cast<double>(b) * 0.0267, 120.0, true);
    context.process(nullptr, outs, 64, [&engine](kq::AudioContext* c) {
      engine.processVector(c->inputs(), c->outputs(), c);
    });
    engine.publishParamChanges();
  };

  // the counter sees an allocation
  gArmed.store(true);
  // One make_unique while armed must count exactly one, proving the replaced operator is in use;
  // exchange(0) resets the count for the real check.
  auto probe = std::make_unique<int>(1);
  gArmed.store(false);
  ASSERT_EQ(gAllocations.exchange(0), 1);

  // The first sync and four blocks run unarmed, so one-time work such as building the learn map is
  // left out of the count.
  engine.syncParams();
  for (int b = 0; b < 4; ++b) block(b);  // the first vector builds the learn map

  for (int b = 4; b < 400; ++b)
  {
    // main-thread changes arriving through the ring (not counted)
    engine.params.setFromRealValue(kq::Path("filter/cutoff"), kq::Value(300.f + static_cast<float>(b)));
    // Pushing main-side changes stays outside the armed window; only block(b) is measured.
    engine.syncParams();
    gArmed.store(true);
    block(b);
    gArmed.store(false);
  }
  // Zero across all 396 armed blocks.
  EXPECT_EQ(gAllocations.load(), 0);
  // A non-empty learn map shows the learned-controller path really ran during the counted blocks.
  EXPECT_FALSE(engine.learnMap.empty());
}

}  // namespace
