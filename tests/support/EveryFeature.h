#pragma once

#include "engine/EngineParams.h"

namespace krobtest
{
// Every feature on: drive into the compressor, grit, floor, core, bloom, detector high-pass, low
// keep, tone on both sides (high-pass on the mid, low-pass on the side), M/S with split side
// values, sync, dry blend below full mix and auto gain. The stress case for invariance, numerical
// safety and speed, shared by the engine and drive stage tests and the engine benchmark.
inline solbrak::EngineParams everyFeatureOn (int factor, bool corePre = false)
{
    solbrak::EngineParams p;
    p.smash = 7.0f;
    p.grit = 6.0f;
    p.floor = 5.0f;
    p.core = 6.0f;
    p.corePre = corePre;
    p.bloom = 6.0f;
    p.tone = 2.0f;
    p.scHpfHz = 90.0f;
    p.lowKeepHz = 80.0f;
    p.sync = true;
    p.syncTimeSec = 0.25f;
    p.dryDb = -6.0f;
    p.mix = 0.8f;
    p.autoGain = true;
    p.stereoMode = 2;
    p.split = true;
    p.sideSmash = 5.0f;
    p.sideGrit = 4.0f;
    p.sideTone = -2.0f;
    p.sideFloor = 3.0f;
    p.sideCore = 4.0f;
    p.sideRange = 2;
    p.sideBiteMs = 5.0f;
    p.sideMix = 0.6f;
    p.sideOutputDb = -1.0f;
    p.oversampling = factor;
    return p;
}
} // namespace krobtest
