#include "synth/engine/RovovVoice.h"

void RovovVoice::reset()
{
    env1.reset();
    env2.reset();
    delay.clear();
    sequencer.reset();
    awake = true;
    sleepCounter = 0;
    fresh = true;
    freshValue = 0.f;
}
