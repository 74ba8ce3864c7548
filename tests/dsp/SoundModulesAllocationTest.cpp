// process() of the sound-source and tone modules allocates nothing.

#include "dsp/ComplexOscillator.h"
#include "dsp/LowpassGate.h"
#include "dsp/VoiceFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace
{
// Counts every call of the replacement operator new below; relaxed ordering is enough for a plain
// count.
std::atomic<long> gAllocations{0};
}

// Replaces the global allocating new for the whole program: it counts each call, then takes memory
// from malloc. A zero-byte request asks malloc for one byte, so the call does not throw on a null
// result.
void* operator new(std::size_t n)
{
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// the replacement new above takes its memory from malloc
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
// The sized delete also frees with free, to match the malloc in new.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace
{

using kq::SignalVector;

TEST(SoundModules, ProcessDoesNotAllocate)
{
  ComplexOscillator osc;
  osc.setSampleRate(48000.f);
  osc.reset();
  LowpassGate gate;
  gate.setSampleRate(48000.f);
  VoiceFilter filter;
  filter.clear();

  ComplexOscillator::Inputs oscIn;
  ComplexOscillator::Outputs oscOut;
  oscIn.setRow(0, SignalVector(0.5f));
  oscIn.setRow(1, SignalVector(1.5f));
  oscIn.setRow(3, SignalVector(4.f));
  oscIn.setRow(4, SignalVector(0.6f));
  oscIn.setRow(5, SignalVector(0.01f));
  oscIn.setRow(7, SignalVector(0.5f));
  LowpassGate::Inputs gateIn;
  gateIn.setRow(1, SignalVector(1.f));
  VoiceFilter::Inputs filterIn;
  filterIn.setRow(1, SignalVector(0.02f));

  // One new/delete pair first, to show that calls really reach the counting new.
  const long probe = gAllocations.load();
  delete new int(1);
  ASSERT_EQ(gAllocations.load(), probe + 1) << "counter not installed";

  // Counting starts after setup, so only the processing loop is measured.
  const long before = gAllocations.load();
  for (int v = 0; v < 100; ++v)
  {
    for (int mode = 0; mode < 3; ++mode)
    {
      gate.setMode(mode);
      gate.setDecay(0.5f);
      osc.process(oscOut, oscIn);
      // Oscillator row 0 feeds gate input row 0, and the gate writes into the filter's input row
      // 0.
      oscOut.copyRow(0).store(gateIn.row(0));
      gate.process(filterIn.row(0), gateIn);
      float out[kq::kFloatsPerDSPVector];
      filter.process(out, filterIn);
    }
  }
  EXPECT_EQ(gAllocations.load() - before, 0);
}

}  // namespace
