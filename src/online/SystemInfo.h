#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// What a support request needs to know about this build, the host and the machine.
namespace ivra::online
{
// Six lines: product and build, host, operating system, processor and memory, audio, layout.
juce::StringArray systemInfoText (juce::AudioProcessor& processor, int build);

// The wrapper's name; "CLAP" for our CLAP wrapper, which leaves the wrapper type undefined.
juce::String wrapperTypeName (juce::AudioProcessor& processor);

// "Nov 6 2026" from the compiler's date text, which pads days 1 to 9 with a second space.
juce::String buildDateText (const char* compilerDate);

// The processor's 48-character brand string, trimmed; empty where the processor has none.
juce::String cpuBrandText();
} // namespace ivra::online
