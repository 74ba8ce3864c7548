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

void RovovVoice::clearAudioState()
{
    env1.reset();
    env2.reset();
    osc.reset();
    gate.clear();
    delay.clear();
    filter.clear();
    for (kq::OnePoleLowpass* p : {&panXSmoother, &panYSmoother, &cutoffInputSmoother,
                                  &qInputSmoother, &outInputSmoother})
        p->y = 0.f;
    rows.gateOut.fill(0.f);
    rows.delayOut.fill(0.f);
    rows.filterOut.fill(0.f);
}
