// The built Krob.clap in the hands of a host that breaks the rules or feeds it garbage: audio
// calls before activation, samples that are not numbers or absurdly loud, state blocks that are
// not ours. The plug-in refuses what it cannot do, says so, and keeps its output and its state.

#include "ClapTestHost.h"

#include "support/HostileStates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace krobtest;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 512;

void setParams (ClapTestHost& host, std::initializer_list<std::pair<const char*, double>> values)
{
    EventList events;
    for (const auto& [id, value] : values)
        events.add (paramValueEvent (expectedClapParamId (id), value));
    host.flush (events);
}

// Uniform noise peaking at -12 dBFS on both channels.
struct Noise
{
    std::mt19937 gen { 17 };
    std::uniform_real_distribution<float> u { -0.25f, 0.25f };

    void fill (AudioBlock& block)
    {
        for (auto& channel : block.in)
            for (float& v : channel)
                v = u (gen);
    }
};

double energyOf (const AudioBlock& block)
{
    double sum = 0.0;
    for (const auto& channel : block.out)
        for (float v : channel)
            sum += (double) v * v;
    return sum;
}

bool isFinite (const AudioBlock& block)
{
    for (const auto& channel : block.out)
        for (float v : channel)
            if (! std::isfinite (v))
                return false;
    return true;
}
} // namespace

TEST (ClapHostileHost, AudioCallsOutsideActivationAreRefused)
{
    ClapTestHost host;
    ASSERT_TRUE (host.create());

    AudioBlock block (2, (int) blockSize);
    EventList in, out;
    auto refused = [&] (const char* when)
    {
        SCOPED_TRACE (when);
        EXPECT_FALSE (host.plugin->start_processing (host.plugin));
        host.plugin->reset (host.plugin);
        EXPECT_EQ (host.process (block, false, in, out), CLAP_PROCESS_ERROR);
    };

    refused ("before the first activation");
    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    EXPECT_TRUE (host.plugin->start_processing (host.plugin));
    EXPECT_EQ (host.process (block, false, in, out), CLAP_PROCESS_CONTINUE);
    host.plugin->stop_processing (host.plugin);
    host.deactivate();
    refused ("after deactivation");
}

TEST (ClapHostileHost, BadSamplesNeverOutliveTheirBlockAndResetForgetsThem)
{
    // Two instances in step on the same noise; one of them gets the bad input, one kind after
    // another with 300 ms of noise in between. Its output is finite throughout, 100 ms after each
    // bad stretch its level is within 1 dB of the other's, and after a reset of both their
    // outputs are the same to the bit.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Hostile { const char* name; float value; };
    const Hostile hostile[] = { { "NaN", nan },     { "+Inf", inf },      { "-Inf", -inf },    { "+1e20", 1e20f },
                                { "-1e20", -1e20f }, { "+1e30", 1e30f }, { "-1e30", -1e30f }, { "+1e4", 1e4f } };
    const int blocksBetween = (int) (0.3 * sampleRate / blockSize) + 1;
    const int levelAfter = (int) (0.1 * sampleRate / blockSize) + 1;

    for (const int os : { 0, 1, 2, 3 })
    {
        SCOPED_TRACE ("os " + std::to_string (os));
        ClapTestHost clean, hit;
        ASSERT_TRUE (clean.create() && hit.create());
        for (auto* host : { &clean, &hit })
        {
            setParams (*host, { { "os", (double) os } });
            ASSERT_TRUE (host->activate (sampleRate, blockSize));
        }

        AudioBlock a (2, (int) blockSize), b (2, (int) blockSize);
        EventList in, out;
        Noise noise;
        auto step = [&] (auto&& spoil)
        {
            noise.fill (a);
            b.in = a.in;
            spoil (b);
            EXPECT_EQ (clean.process (a, false, in, out), CLAP_PROCESS_CONTINUE);
            EXPECT_EQ (hit.process (b, false, in, out), CLAP_PROCESS_CONTINUE);
        };
        auto noSpoil = [] (AudioBlock&) {};

        for (int i = 0; i < blocksBetween; ++i)
            step (noSpoil);

        for (const auto& h : hostile)
            for (const bool wholeBlock : { false, true })
            {
                SCOPED_TRACE (std::string (wholeBlock ? "block of " : "one sample of ") + h.name);
                step ([&] (AudioBlock& block)
                {
                    for (auto& channel : block.in)
                        for (size_t i = wholeBlock ? 0 : 200; i < (wholeBlock ? channel.size() : 201); ++i)
                            channel[i] = h.value;
                });
                ASSERT_TRUE (isFinite (b));
                for (int i = 1; i <= blocksBetween; ++i)
                {
                    step (noSpoil);
                    ASSERT_TRUE (isFinite (b)) << "block " << i << " after";
                    if (i == levelAfter)
                    {
                        EXPECT_NEAR (10.0 * std::log10 (energyOf (b) / energyOf (a)), 0.0, 1.0);
                    }
                }
            }

        // A last poisoned block, then the host's reset of both: they sound the same at once.
        step ([&] (AudioBlock& block)
        {
            for (auto& channel : block.in)
                for (size_t i = 0; i < channel.size(); ++i)
                    channel[i] = (i & 1) != 0 ? nan : 1e30f;
        });
        clean.plugin->reset (clean.plugin);
        hit.plugin->reset (hit.plugin);
        for (int i = 0; i < 8; ++i)
        {
            step (noSpoil);
            ASSERT_EQ (a.out, b.out) << "block " << i << " after the reset";
        }
        EXPECT_EQ (hit.hostMisuse, 0);
    }
}

TEST (ClapHostileHost, StateLoadSaysWhetherItRestoredAndOtherwiseChangesNothing)
{
    ClapTestHost host;
    ASSERT_TRUE (host.create());
    setParams (host, { { "smash", 7.5 }, { "tone", -2.0 }, { "os", 3.0 } });
    const auto saved = host.saveState();
    ASSERT_GT (saved.size(), 16u);

    auto withByte = [&] (size_t index, uint8_t value)
    {
        auto copy = saved;
        copy[index] = value;
        return copy;
    };
    auto otherRoot = []
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("NOTKROB"), block);
        const auto* bytes = static_cast<const uint8_t*> (block.getData());
        return std::vector<uint8_t> (bytes, bytes + block.getSize());
    };
    std::vector<uint8_t> random (1u << 20);
    std::mt19937 gen (99);
    for (auto& byte : random)
        byte = (uint8_t) gen();

    struct Case { const char* name; std::vector<uint8_t> data; };
    std::vector<Case> refused {
        { "empty", {} },
        { "header only", std::vector<uint8_t> (saved.begin(), saved.begin() + 8) },
        { "truncated to half", std::vector<uint8_t> (saved.begin(), saved.begin() + (long) saved.size() / 2) },
        { "broken magic number", withByte (0, 'X') },
        { "length of zero", withByte (4, 0) },
        { "another plug-in's root", otherRoot() },
        { "1 MiB of random bytes", random },
    };
    for (const auto& hostile : hostileStateBlocks())
        refused.push_back ({ hostile.name, std::vector<uint8_t> (hostile.bytes.begin(), hostile.bytes.end()) });

    // The values a refused block must leave alone are not the defaults.
    ASSERT_NE (host.paramValue ("smash"), 4.0);
    for (const auto& c : refused)
    {
        const int rescans = (int) host.rescans.size();
        EXPECT_FALSE (host.loadState (c.data, 4096)) << c.name;
        EXPECT_EQ (host.saveState(), saved) << c.name;
        EXPECT_EQ ((int) host.rescans.size(), rescans) << c.name << ": nothing changed, nothing to rescan";
    }

    // What the plug-in saved, it restores and says so, also into an instance at its defaults.
    ClapTestHost fresh;
    ASSERT_TRUE (fresh.create());
    EXPECT_TRUE (fresh.loadState (saved));
    EXPECT_EQ (fresh.saveState(), saved);
    EXPECT_TRUE (host.loadState (saved));
}

// A fresh instance and the state of another one, whose smash differs, to load into it through
// streams a host makes.
struct ClapStateStreams : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (source.create());
        setParams (source, { { "smash", 9.0 } });
        other = source.saveState();
        ASSERT_TRUE (host.create());
        saved = host.saveState();
        ASSERT_NE (saved, other);
    }

    ClapTestHost source, host;
    std::vector<uint8_t> other, saved;
};

// A host's stream that says it read more than the plug-in asked for has not put that much into
// the plug-in's buffer: taking it at its word would read past the buffer's end. Such a stream, and
// one answering with a negative count, fails the load and changes nothing.
TEST_F (ClapStateStreams, AStreamAnsweringMoreThanAskedIsRefused)
{

    struct Stream
    {
        const std::vector<uint8_t>* data;
        size_t position;
        int64_t (*answer) (uint64_t asked, size_t delivered);
    };
    struct Case { const char* name; int64_t (*answer) (uint64_t, size_t); };
    const Case cases[] = {
        { "one byte more than asked", [] (uint64_t asked, size_t delivered) { return delivered == 0 ? int64_t (0) : (int64_t) asked + 1; } },
        { "a terabyte", [] (uint64_t, size_t delivered) { return delivered == 0 ? int64_t (0) : int64_t (1) << 40; } },
        { "a negative count", [] (uint64_t, size_t delivered) { return delivered == 0 ? int64_t (0) : int64_t (-2); } },
    };
    for (const auto& c : cases)
    {
        Stream in { &other, 0, c.answer };
        const clap_istream_t stream { &in, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& from = *static_cast<Stream*> (s->ctx);
            const auto n = (size_t) std::min<uint64_t> (size, from.data->size() - from.position);
            std::memcpy (buffer, from.data->data() + from.position, n);
            from.position += n;
            return from.answer (size, n);
        } };
        const int rescans = (int) host.rescans.size();
        EXPECT_FALSE (host.state->load (host.plugin, &stream)) << c.name;
        EXPECT_EQ (host.saveState(), saved) << c.name;
        EXPECT_EQ ((int) host.rescans.size(), rescans) << c.name;
    }
}

// No state the plug-in can use is longer than the state reader's cap and the block around it
// (1 MiB of text, its 8-byte header and its NUL): the load stops reading a longer stream there
// and fails, and changes nothing. A block of exactly that length, its text followed by bytes the
// reader never looks at, is still taken.
TEST_F (ClapStateStreams, AStreamLongerThanAnyStateIsRefusedWithoutReadingItAll)
{
    constexpr uint64_t longestUsable = 8 + 1024 * 1024 + 1;

    // Another instance's state followed by zeros up to a length, made as it is read.
    struct Stream
    {
        const std::vector<uint8_t>* state;
        uint64_t length, position = 0;
    };
    struct Case
    {
        const char* name;
        uint64_t length;
        bool taken;
    };
    const Case cases[] = {
        { "64 MiB", uint64_t (64) << 20, false },
        { "one byte longer than any state", longestUsable + 1, false },
        { "the longest usable block", longestUsable, true },
    };
    for (const auto& c : cases)
    {
        Stream in { &other, c.length };
        const clap_istream_t stream { &in, [] (const clap_istream_t* s, void* buffer, uint64_t size) -> int64_t
        {
            auto& from = *static_cast<Stream*> (s->ctx);
            const auto n = std::min (size, from.length - from.position);
            auto* out = static_cast<uint8_t*> (buffer);
            for (uint64_t i = 0; i < n; ++i, ++from.position)
                out[i] = from.position < from.state->size() ? (*from.state)[from.position] : 0;
            return (int64_t) n;
        } };
        EXPECT_EQ (host.state->load (host.plugin, &stream), c.taken) << c.name;
        EXPECT_LE (in.position, longestUsable + 1) << c.name << ": read past what any state can use";
        EXPECT_EQ (host.saveState(), c.taken ? other : saved) << c.name;
        ASSERT_TRUE (host.loadState (saved));
    }
}
