#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "processor/PresetIdentity.h"

#include <atomic>
#include <optional>

namespace solbrak
{
// The instance's state as the host stores it: one XML document (parameter values, preset name and
// bank, window scale, MIDI map) in the framework's binary XML block. It remembers the document it
// last restored, so that values of ids this version does not know survive the next save, and a
// restored value keeps its exact text through save cycles while the parameter still holds it.
class HostState
{
public:
    HostState (juce::AudioProcessor& processor, juce::AudioProcessorValueTreeState& apvts);

    // What a readable state block holds besides the parameter values.
    struct Document
    {
        juce::ValueTree parameters; // the cleaned tree that restoreParameters takes
        juce::String presetName;
        PresetBank bank = PresetBank::factory;
        // The user preset file's own name less ".krob", in its bytes, where the state names one:
        // the name alone may be one the folder gives another file later.
        std::string presetFile;
        juce::ValueTree midiMap;
    };

    void write (juce::MemoryBlock& destination, const PresetIdentity& identity, const std::string& presetFile,
                const juce::ValueTree& midiMap) const;

    // Reads a block (the window scale it holds is taken at once); empty when the block is not
    // ours or not readable, which leaves everything as it was.
    std::optional<Document> read (const void* data, int sizeInBytes);

    // Remembers the document and moves the parameters to its values; a parameter the document
    // does not mention stays where it is.
    void restoreParameters (juce::ValueTree parameters);

    // What a state carries back besides this version's own values: a later version's values (it
    // adds tens of parameters) whose id and value are short texts. Anything beyond is dropped on
    // reading, and a known parameter's value text that long is taken as its number, so that
    // whatever is read and written again stays far below what the reader takes.
    static constexpr int maxCarriedValues = 256;
    static constexpr int maxCarriedTextChars = 64;

    // The longest block write() can give the host (worked out in HostState.cpp).
    static const size_t worstCaseBlockBytes;

    // The editor's scale of this instance, clamped to 0.75..2; 0 until set.
    void setUiScale (float scale);
    float getUiScale() const noexcept { return uiSize.load(); }

private:
    juce::AudioProcessor& processor;
    juce::AudioProcessorValueTreeState& apvts;
    juce::Identifier stateType;

    juce::CriticalSection lock; // guards restoredState
    juce::ValueTree restoredState;
    std::atomic<float> uiSize { 0.0f };
};
} // namespace solbrak
