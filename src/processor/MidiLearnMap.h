#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace solbrak
{
// Ties MIDI continuous controllers 0..119 (any channel) to processor parameters, addressed by
// their index in the processor's parameter list (the host order). The audio thread reads incoming MIDI, completes
// an armed learn and stores controller values; the message thread applies those values as change
// gestures. Both sides touch only atomics: no lock is taken and nothing is allocated in scanMidi.
class MidiLearnMap
{
public:
    static constexpr int numControllers = 128;
    // 120..127 are channel-mode messages, never learned.
    static constexpr int learnableControllers = 120;

    explicit MidiLearnMap (juce::AudioProcessor& owner);

    MidiLearnMap (const MidiLearnMap&) = delete;
    MidiLearnMap& operator= (const MidiLearnMap&) = delete;
    MidiLearnMap (MidiLearnMap&&) = delete;
    MidiLearnMap& operator= (MidiLearnMap&&) = delete;

    // Any thread.
    juce::String parameterIdAt (int index) const;
    int indexOfParameter (const juce::String& id) const;

    // Message thread.
    std::vector<std::pair<int, juce::String>> getMappings() const;
    int ccOf (const juce::String& id) const;
    juce::String learnTargetId() const;
    void arm (const juce::String& id);
    void cancelLearn();
    void forget (const juce::String& id);
    void clearAll();

    // Audio thread, first thing in every block.
    void scanMidi (const juce::MidiBuffer& midi) noexcept;

    // Message thread, from the platform's timer; returns how many parameters it moved.
    int applyPending();

    juce::ValueTree toTree() const;
    void fromTree (const juce::ValueTree& tree);

    // Map or learn target changed.
    juce::ChangeBroadcaster changes;
    // Message thread: the map changed by a learn completed, a controller forgotten or all of them
    // cleared; not by a map read from a state.
    std::function<void()> mapEdited;

private:
    int parameterCount() const;
    juce::AudioProcessorParameter* parameterAt (int index) const;
    // Removes the parameter from every slot that still names it.
    void releaseParameter (int index) noexcept;

    juce::AudioProcessor& processor;
    std::atomic<std::int32_t> ccMap[numControllers];
    std::atomic<float> pending[numControllers];
    std::atomic<std::uint8_t> flags[numControllers];
    std::atomic<std::int32_t> learnTarget { -1 };
    std::atomic<bool> mapChanged { false };
};
} // namespace solbrak
