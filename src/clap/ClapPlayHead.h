#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/events.h>

namespace solbrak
{
// The host's transport at the start of the current block, as JUCE's play head. Set and read on the
// audio thread only; a free-running host (no transport) reports no position.
class ClapPlayHead : public juce::AudioPlayHead
{
public:
    void setTransport (const clap_event_transport_t* t) noexcept { transport = t; }
    juce::Optional<PositionInfo> getPosition() const override;

private:
    const clap_event_transport_t* transport = nullptr;
};
} // namespace solbrak
