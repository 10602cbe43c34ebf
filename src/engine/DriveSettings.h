#pragma once

namespace solbrak
{
// What the engine hands the drive stage for one channel, once per block.
struct DriveSettings
{
    float smash = 4.0f;
    float grit = 3.0f;
    float floor = 2.0f;
    int range = 1;
    float bloom = 5.0f;
    float core = 3.0f;
    bool corePre = false;
    float biteMs = 1.3f;
    float scHpfHz = 0.0f;
    float syncReleaseSec = 0.0f;
    int stereoMode = 0;
    float link = 1.0f;
};
} // namespace solbrak
