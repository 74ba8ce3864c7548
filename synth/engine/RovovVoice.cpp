#include "synth/engine/RovovVoice.h"

void RovovVoice::reset()
{
    env1.reset();
    env2.reset();
    delay.clear();
    sequencer.reset();
    // a sleeping voice stays asleep: with its modules cleared it has nothing to
    // finish, and the sleep test wakes it once its input sounds
    sleepCounter = 0;
    fresh = true;
    freshValue = 0.f;
}
