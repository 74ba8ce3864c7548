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

void RovovVoice::clearAudioState()
{
    env1.reset();
    env2.reset();
    osc.reset();
    gate.clear();
    delay.clear();
    filter.clear();
    outputHighpass.clear();
    for (kq::OnePoleLowpass* p : {&panXSmoother, &panYSmoother, &cutoffInputSmoother,
                                  &qInputSmoother, &outInputSmoother})
        p->y = 0.f;
    rows.gateOut.fill(0.f);
    rows.delayOut.fill(0.f);
    rows.filterOut.fill(0.f);
}
