#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap/ext/params.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace solbrak
{
// The stable CLAP id of a parameter: the 32-bit FNV-1a hash of its string id (never CLAP_INVALID_ID).
constexpr clap_id clapParamIdFor (std::string_view stringId) noexcept
{
    uint32_t hash = 2166136261u;
    for (const char c : stringId)
    {
        hash ^= static_cast<unsigned char> (c);
        hash *= 16777619u;
    }
    return hash == CLAP_INVALID_ID ? hash - 1 : hash;
}

// One host parameter as CLAP sees it. Values cross the CLAP boundary as real (plain) values.
struct ClapParam
{
    juce::AudioProcessorParameter* param = nullptr;
    clap_id id = CLAP_INVALID_ID;
    int index = 0;
    uint32_t flags = 0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double defaultValue = 0.0;

    double toReal (float normalised) const noexcept;
    float toNormalised (double real) const noexcept;
};

// The processor's parameters in host order with their CLAP ids, built once when the instance starts.
class ClapParameterTable
{
public:
    // Returns false when two string ids hash to the same CLAP id.
    bool build (juce::AudioProcessor& processor);

    int size() const noexcept { return (int) params.size(); }
    const ClapParam* at (int index) const noexcept;
    const ClapParam* find (clap_id id) const noexcept;

    bool fillInfo (uint32_t index, clap_param_info_t& info) const noexcept;
    double currentValue (const ClapParam& p) const noexcept;
    bool valueToText (const ClapParam& p, double value, char* display, uint32_t size) const;
    bool textToValue (const ClapParam& p, const char* display, double& value) const;

    // Sets a value that came from the host, telling the processor's own listeners but not the host.
    void applyFromHost (const ClapParam& p, double realValue) const noexcept;

private:
    std::vector<ClapParam> params;
    std::vector<std::pair<clap_id, int>> sortedIds;
};
} // namespace solbrak
