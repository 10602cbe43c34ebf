/*
 * Holds the parameter snapshot as plain fields with their starting values; it has no behaviour, so
 * a default-constructed instance is already a complete set of values.
 */
#pragma once

namespace solbrak
{
// The parameter snapshot the processor hands the engine once per block. Plain values only.
struct EngineParams
{
    float smash = 4.0f;
    float grit = 3.0f;
    float tone = 0.0f;
    float floor = 2.0f;
    float bloom = 5.0f;
    float core = 3.0f;
    int range = 1;
    bool corePre = false;
    float mix = 1.0f;
    float outputDb = 0.0f;
    bool autoGain = true;
    float scHpfHz = 0.0f;
    float lowKeepHz = 0.0f;
    float biteMs = 1.3f;
    bool sync = false;
    float syncTimeSec = 0.25f;
    float dryDb = 0.0f;
    int stereoMode = 0;
    float link = 1.0f;
    bool split = false;
    // The side-prefixed fields mirror smash through outputDb one for one, with the same defaults
    // as their main counterparts.
    float sideSmash = 4.0f;
    float sideGrit = 3.0f;
    float sideTone = 0.0f;
    float sideFloor = 2.0f;
    float sideBloom = 5.0f;
    float sideCore = 3.0f;
    float sideBiteMs = 1.3f;
    int sideRange = 1;
    float sideMix = 1.0f;
    float sideOutputDb = 0.0f;
    int oversampling = 2;
    bool bypass = false;
    bool delta = false;
    bool scListen = false;
};
} // namespace solbrak
