/*
 * Builds the plain-text system report: product and build, host, OS, CPU and memory, audio state,
 * and bus layout. Every value is read from the processor or the system at call time.
 * systemInfoText joins the helpers' output in a fixed order, and nothing is kept between calls.
 */
#include "online/SystemInfo.h"

#include <cstring>
#include <locale>
#include <sstream>

#if defined(__x86_64__) || defined(__i386__)
 #include <cpuid.h>
#endif

namespace ivra::online
{
namespace
{
// A rate of zero or below means the processor has not been prepared, so the line says "not
// playing" and gives no millisecond figure, which also avoids dividing by zero.
juce::String audioLine (const juce::AudioProcessor& processor)
{
    const double rate = processor.getSampleRate();
    const int latency = processor.getLatencySamples();

    juce::String line ("Audio: ");
    if (rate > 0.0)
    {
        std::ostringstream stream; // six significant digits, no trailing zeros
        // The classic locale keeps the decimal point a "." whatever the host's locale is; 44100
        // prints as "44100" and 88200.5 as "88200.5".
        stream.imbue (std::locale::classic());
        stream << rate;
        line << stream.str() << " Hz";
    }
    else
    {
        line << "not playing";
    }

    line << ", buffer " << processor.getBlockSize() << ", latency " << latency << " samples";
    if (rate > 0.0)
        line << " (" << juce::String (latency * 1000.0 / rate, 2) << " ms)";
    if (processor.isNonRealtime())
        line << ", offline render";
    return line;
}

int busChannels (const juce::AudioProcessor& processor, bool isInput, int index)
{
    const auto* bus = processor.getBus (isInput, index);
    // A bus that does not exist counts as zero channels.
    return bus != nullptr ? bus->getCurrentLayout().size() : 0;
}
} // namespace

juce::String cpuBrandText()
{
#if defined(__x86_64__) || defined(__i386__)
    unsigned int regs[4] {};
    // Leaf 0x80000000 reports the highest extended leaf; the brand text needs leaves up to
    // 0x80000004, or the result is empty.
    if (__get_cpuid (0x80000000u, &regs[0], &regs[1], &regs[2], &regs[3]) == 0 || regs[0] < 0x80000004u)
        return {};

    // Three leaves of 16 bytes each fill 48 characters, and the zeroed last byte ends the string.
    char brand[49] {};
    for (unsigned int leaf = 0; leaf < 3; ++leaf)
    {
        __get_cpuid (0x80000002u + leaf, &regs[0], &regs[1], &regs[2], &regs[3]);
        std::memcpy (brand + leaf * 16, regs, sizeof (regs));
    }
    return juce::String (brand).trim();
#else
    return {};
#endif
}

juce::String buildDateText (const char* compilerDate)
{
    juce::StringArray fields;
    // A single-digit day arrives padded with an extra space; splitting and rejoining collapses it
    // to one.
    fields.addTokens (compilerDate, " ", "");
    fields.removeEmptyStrings();
    return fields.joinIntoString (" ");
}

juce::String wrapperTypeName (juce::AudioProcessor& processor)
{
    const juce::String name (juce::AudioProcessor::getWrapperTypeDescription (processor.wrapperType));
    return name == "Undefined" ? juce::String ("CLAP") : name;
}

juce::StringArray systemInfoText (juce::AudioProcessor& processor, int build)
{
    juce::StringArray lines;

    lines.add (juce::String (JucePlugin_Name) + " " + JucePlugin_VersionString + " (build " + juce::String (build) + ", "
               + wrapperTypeName (processor) + ", 64-bit, built " + buildDateText (__DATE__) + ")");

    lines.add ("Host: " + juce::String (juce::PluginHostType().getHostDescription()));
    lines.add ("OS: " + juce::SystemStats::getOperatingSystemName() + " 64-bit");

    // Adding one before dividing turns 16383 MB into 16.0 GB.
    const double memoryGb = (juce::SystemStats::getMemorySizeInMegabytes() + 1) / 1024.0;
    lines.add ("CPU: " + cpuBrandText() + ", " + juce::String (juce::SystemStats::getNumPhysicalCpus()) + " cores / "
               + juce::String (juce::SystemStats::getNumCpus()) + " threads"
               + (juce::SystemStats::hasAVX2() ? ", AVX2" : "") + "; RAM " + juce::String (memoryGb, 1) + " GB");

    lines.add (audioLine (processor));

    // The sidechain counts as on only when a second input bus exists and has channels.
    const bool sidechain = processor.getBusCount (true) > 1 && busChannels (processor, true, 1) > 0;
    lines.add ("Layout: " + juce::String (busChannels (processor, true, 0)) + " in / "
               + juce::String (busChannels (processor, false, 0)) + " out, sidechain " + (sidechain ? "on" : "off"));
    return lines;
}
} // namespace ivra::online
