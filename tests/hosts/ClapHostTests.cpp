/*
 * Drives the plug-in's CLAP side through ClapTestHost and checks what a host sees: the entry and
 * its one factory, parameter info and text conversion, ports, processing in several buffer layouts
 * and without allocation, the message-thread answers (restart requests, latency, parameter changes
 * the plug-in makes itself), host calls made from inside the plug-in's own notices, render mode,
 * and state round trips. Each test builds its own host, creates the plug-in, and steers it with
 * flush, activate, process and pump or pumpUntil; most end by requiring host.hostMisuse to stay
 * zero. The parameterised suites run once with a host that drives JUCE's loop and once with
 * callbacks only.
 */
#include "support/AllocationCounter.h"
#include "ClapTestHost.h"
#include "support/ParameterReference.h"

#include <gtest/gtest.h>

#include <clap/plugin-features.h>

#include <cmath>
#include <set>
#include <string>

using namespace krobtest;

namespace
{
// Shared by every activation here; 48000 / 256 is 187.5, so the one-second loop in ClapAudio runs
// 187 whole blocks.
constexpr double sampleRate = 48000.0;
constexpr uint32_t blockSize = 256;

// The clap_id the plug-in is expected to give the parameter with this string id, so events and
// lookups can name parameters as the reference table does.
clap_id idOf (const char* stringId) { return expectedClapParamId (stringId); }

// A fresh instance on a host of the given loop kind, created and initialised.
struct Instance
{
    // The result of create() is kept rather than asserted, so each test checks `created` with its
    // own ASSERT and stops itself.
    explicit Instance (LoopMode mode = LoopMode::callbacksOnly) : host (mode) { created = host.create(); }
    ClapTestHost host;
    bool created = false;
};

// All values go into one event list handed to host.flush, so they reach the plug-in outside
// process and without an active instance.
void setParams (ClapTestHost& host, std::initializer_list<std::pair<const char*, double>> values)
{
    EventList events;
    for (const auto& [id, value] : values)
        events.add (paramValueEvent (idOf (id), value));
    host.flush (events);
}

// Writes the same sine to every input channel; phase counts samples across calls, so consecutive
// blocks join without a jump. The frame count comes from the first input channel, so the block
// needs at least one. At 220 Hz and 48 kHz one period is about 218 samples.
void fillSine (AudioBlock& block, double frequency, float amplitude, int64_t& phase)
{
    const auto frames = block.in.front().size();
    for (size_t i = 0; i < frames; ++i, ++phase)
    {
        const auto v = amplitude * (float) std::sin (2.0 * M_PI * frequency * (double) phase / sampleRate);
        for (auto& channel : block.in)
            channel[i] = v;
    }
}

// Test-name suffix for each loop kind; the editor tests name their renders with the same words.
std::string loopName (const testing::TestParamInfo<LoopMode>& info)
{
    return info.param == LoopMode::hostDriven ? "HostDrivenLoop" : "HostCallbacksOnly";
}
} // namespace

// ---------------------------------------------------------------------------------------------
TEST (ClapEntry, OffersOnePluginWithTheProductIdentity)
{
    const auto& entry = clapEntry();
    EXPECT_TRUE (clap_version_is_compatible (entry.clap_version));
    // An unknown factory id must give null rather than some other factory.
    EXPECT_EQ (entry.get_factory ("clap.no-such-factory"), nullptr);

    const auto& factory = clapFactory();
    // Exactly one plug-in; index 1 is already past the end and must give null, not a stray
    // descriptor.
    ASSERT_EQ (factory.get_plugin_count (&factory), 1u);
    EXPECT_EQ (factory.get_plugin_descriptor (&factory, 1), nullptr);

    const auto* d = factory.get_plugin_descriptor (&factory, 0);
    ASSERT_NE (d, nullptr);
    EXPECT_STREQ (d->id, "com.ivradsp.krob");
    EXPECT_STREQ (d->name, "KROB");
    EXPECT_STREQ (d->vendor, "Ivra DSP");
    EXPECT_STREQ (d->version, "1.1.4");
    // The link fields are empty strings, not null pointers, so a host can print them as they are.
    EXPECT_STREQ (d->url, "");
    EXPECT_STREQ (d->manual_url, "");
    EXPECT_STREQ (d->support_url, "");
    ASSERT_NE (d->description, nullptr);
    EXPECT_GT (std::strlen (d->description), 0u);
    // The description must be non-empty and a single line.
    EXPECT_EQ (std::strchr (d->description, '\n'), nullptr);

    std::set<std::string> features;
    // The feature list ends at a null pointer; collecting it into a set makes the comparison
    // ignore order.
    for (const char* const* f = d->features; *f != nullptr; ++f)
        features.insert (*f);
    EXPECT_EQ (features, (std::set<std::string> { CLAP_PLUGIN_FEATURE_AUDIO_EFFECT, CLAP_PLUGIN_FEATURE_COMPRESSOR,
                                                   CLAP_PLUGIN_FEATURE_DISTORTION, CLAP_PLUGIN_FEATURE_STEREO }));

    ClapTestHost host;
    // A factory call with no host must refuse; the host.create() after it shows the refusal left
    // the factory usable.
    EXPECT_EQ (factory.create_plugin (&factory, nullptr, d->id), nullptr);
    EXPECT_TRUE (host.create());
}

TEST (ClapParams, ListsEveryParameterInHostOrderWithItsFlagsAndRange)
{
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    // The count and the order of get_info must match the reference table entry for entry.
    ASSERT_EQ (host.params->count (host.plugin), (uint32_t) numExpectedParameters);
    std::set<clap_id> ids;
    for (int i = 0; i < numExpectedParameters; ++i)
    {
        const auto& expected = expectedParameters[i];
        SCOPED_TRACE (expected.id);
        clap_param_info_t info {};
        ASSERT_TRUE (host.params->get_info (host.plugin, (uint32_t) i, &info));

        EXPECT_EQ (info.id, idOf (expected.id));
        ids.insert (info.id);
        EXPECT_STREQ (info.name, expected.name);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0, expected.automatable);
        // Every kind other than real is reported as stepped, and only the parameter with id
        // "bypass" carries the bypass flag.
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_STEPPED) != 0, expected.kind != Kind::real);
        EXPECT_EQ ((info.flags & CLAP_PARAM_IS_BYPASS) != 0, std::string (expected.id) == "bypass");
        EXPECT_NEAR (info.min_value, expected.min, 1e-6);
        EXPECT_NEAR (info.max_value, expected.max, 1e-6);
        EXPECT_NEAR (info.default_value, expected.defaultValue, 1e-6);
        // On a fresh instance each current value is its default.
        EXPECT_NEAR (host.paramValue (expected.id), expected.defaultValue, 1e-6);

        char text[CLAP_NAME_SIZE] {};
        // The default's display text must equal the table's, which covers each parameter's
        // formatting at least once.
        ASSERT_TRUE (host.params->value_to_text (host.plugin, info.id, info.default_value, text, sizeof (text)));
        EXPECT_STREQ (text, expected.defaultText);
    }
    // A set as large as the count proves no two parameters share an id.
    EXPECT_EQ (ids.size(), (size_t) numExpectedParameters);

    clap_param_info_t info {};
    // An index one past the last and an arbitrary id that no listed parameter is expected to have
    // must both fail rather than answer.
    EXPECT_FALSE (host.params->get_info (host.plugin, (uint32_t) numExpectedParameters, &info));
    double value = 0.0;
    EXPECT_FALSE (host.params->get_value (host.plugin, 0xdeadbeef, &value));
}

TEST (ClapParams, ConvertsValuesAndTextsThroughTheParameters)
{
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    struct ToText { const char* id; double value; const char* text; };
    // Cases chosen for rounding and edge texts: tone -0.04 shows "0.0" with no minus sign, mix
    // 35.5 rounds up to "36 %", and schpf 0.4 is below the filter's range and reads "Off".
    const ToText toText[] = {
        { "tone", 1.5, "+1.5" },    { "tone", -0.04, "0.0" }, { "mix", 35.5, "36 %" },  { "output", -12.0, "-12.0 dB" },
        { "schpf", 90.0, "90 Hz" }, { "schpf", 0.4, "Off" },  { "bite", 10.0, "10.0 ms" }, { "range", 2.0, "FAR" },
        { "os", 3.0, "8x" },        { "bypass", 1.0, "On" },
    };
    for (const auto& c : toText)
    {
        char text[CLAP_NAME_SIZE] {};
        ASSERT_TRUE (host.params->value_to_text (host.plugin, idOf (c.id), c.value, text, sizeof (text))) << c.id;
        EXPECT_STREQ (text, c.text) << c.id << " " << c.value;
    }

    struct FromText { const char* id; const char* text; double value; };
    // Parsing forgives case, spaces and units ("off", " OFF ", "120 Hz"), and out-of-range text is
    // clamped: output "-20" gives -12.0.
    const FromText fromText[] = {
        { "tone", "+1.5", 1.5 }, { "tone", "+3", 3.0 },     { "output", "-20", -12.0 }, { "schpf", "off", 0.0 },
        { "schpf", " OFF ", 0.0 }, { "schpf", "120 Hz", 120.0 }, { "mix", "35 %", 35.0 },  { "range", "FAR", 2.0 },
        { "bypass", "On", 1.0 },
    };
    for (const auto& c : fromText)
    {
        // Seeded with a value no case expects, so a call that reports success without writing is
        // caught.
        double value = -1000.0;
        ASSERT_TRUE (host.params->text_to_value (host.plugin, idOf (c.id), c.text, &value)) << c.id;
        EXPECT_NEAR (value, c.value, 1e-4) << c.id << " '" << c.text << "'";
    }

    // A short display buffer gets a terminated prefix, never an overrun.
    char small[5];
    // The buffer is filled with 'x' and the call is given a size of 4 of its 5 bytes: "-12.0 dB"
    // must shrink to "-12" plus its terminator, and byte 4 must remain 'x'.
    std::memset (small, 'x', sizeof (small));
    ASSERT_TRUE (host.params->value_to_text (host.plugin, idOf ("output"), -12.0, small, 4));
    EXPECT_STREQ (small, "-12");
    EXPECT_EQ (small[4], 'x');
}

TEST (ClapPorts, OneStereoAudioPortEachWayAndOneMidiInput)
{
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    // Both directions have one main stereo port named Input or Output; index 1 must fail.
    for (const bool isInput : { true, false })
    {
        ASSERT_EQ (host.audioPorts->count (host.plugin, isInput), 1u);
        clap_audio_port_info_t info {};
        ASSERT_TRUE (host.audioPorts->get (host.plugin, 0, isInput, &info));
        EXPECT_STREQ (info.name, isInput ? "Input" : "Output");
        EXPECT_EQ (info.channel_count, 2u);
        EXPECT_STREQ (info.port_type, CLAP_PORT_STEREO);
        EXPECT_NE (info.flags & CLAP_AUDIO_PORT_IS_MAIN, 0u);
        EXPECT_FALSE (host.audioPorts->get (host.plugin, 1, isInput, &info));
    }

    // One note input, no note output, and the input takes both MIDI and CLAP note events.
    ASSERT_EQ (host.notePorts->count (host.plugin, true), 1u);
    EXPECT_EQ (host.notePorts->count (host.plugin, false), 0u);
    clap_note_port_info_t note {};
    ASSERT_TRUE (host.notePorts->get (host.plugin, 0, true, &note));
    EXPECT_NE (note.supported_dialects & CLAP_NOTE_DIALECT_MIDI, 0u);
    EXPECT_NE (note.supported_dialects & CLAP_NOTE_DIALECT_CLAP, 0u);
}

// ---------------------------------------------------------------------------------------------
struct AudioCase
{
    // Suffix that names each instantiated layout test.
    const char* name;
    int channels;
    // Passed to host.process as its in-place flag, so input and output may share buffers.
    bool inPlace;
};

// Empty fixture that only carries the AudioCase parameter.
class ClapAudio : public testing::TestWithParam<AudioCase>
{
};

TEST_P (ClapAudio, SignalPassesAndStaysFinite)
{
    const auto c = GetParam();
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;
    ASSERT_TRUE (host.activate (sampleRate, blockSize));

    // A playing transport at 96 BPM with tempo and beat timeline flags, passed to every block.
    clap_event_transport_t transport {};
    // Header fields: size, time 0, core event space, type, no flags.
    transport.header = { sizeof (transport), 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0 };
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 96.0;

    AudioBlock block (c.channels, (int) blockSize);
    EventList in, out;
    int64_t phase = 0;
    std::vector<double> energy ((size_t) c.channels, 0.0);
    // 187 blocks, one second less the half block lost to truncation.
    const int numBlocks = (int) (sampleRate / blockSize); // one second
    for (int b = 0; b < numBlocks; ++b)
    {
        in.clear();
        // A control change on MIDI channel 1 (status 0xb0), controller 20, at frame 3 of each
        // block.
        clap_event_midi_t cc {};
        cc.header = { sizeof (cc), 3, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0 };
        cc.data[0] = 0xb0;
        cc.data[1] = 20;
        // Cycles 0..127 so the value stays within MIDI's seven bits.
        cc.data[2] = (uint8_t) (b % 128);
        in.add (cc);
        fillSine (block, 220.0, 0.25f, phase);
        // ASSERT stops the test at the first block that fails to continue.
        ASSERT_EQ (host.process (block, c.inPlace, in, out, &transport), CLAP_PROCESS_CONTINUE);

        for (int ch = 0; ch < c.channels; ++ch)
            for (float v : block.out[(size_t) ch])
            {
                ASSERT_TRUE (std::isfinite (v)) << "block " << b;
                // Energy is summed only from block 93 on (numBlocks / 2), 94 blocks or 24064
                // frames per channel.
                if (b >= numBlocks / 2)
                    energy[(size_t) ch] += (double) v * v;
            }
    }

    // The second half second, after the oversampler's delay and the smoothers: the output level is
    // within 24 dB of the input's (0.25 peak, RMS about 0.18) on every channel.
    const double frames = (double) (numBlocks - numBlocks / 2) * blockSize;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        // A 0.25-peak sine has RMS 0.25 / sqrt(2), about 0.177; a factor of 16 either way is about
        // 24 dB, so each channel must fall between about 0.011 and 2.83.
        const double rms = std::sqrt (energy[(size_t) ch] / frames);
        EXPECT_GT (rms, 0.177 / 16.0) << "channel " << ch;
        EXPECT_LT (rms, 0.177 * 16.0) << "channel " << ch;
    }
    EXPECT_EQ (host.hostMisuse, 0);
}

INSTANTIATE_TEST_SUITE_P (Layouts, ClapAudio,
                          testing::Values (AudioCase { "StereoSeparateBuffers", 2, false }, AudioCase { "StereoInPlace", 2, true },
                                           AudioCase { "Mono", 1, false }),
                          [] (const auto& test) { return std::string (test.param.name); });

TEST (ClapAudio, ProcessAllocatesNothing)
{
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    {
        // The counter sees the plug-in's allocations at all: activation allocates.
        AllocationCounter counter;
        ASSERT_TRUE (host.activate (sampleRate, blockSize));
        ASSERT_GT (counter.count(), 0);
    }

    AudioBlock block (2, (int) blockSize);
    EventList in, out;
    int64_t phase = 0;
    fillSine (block, 1000.0, 0.5f, phase);
    // One block is processed before counting so any first-call work stays outside the counter.
    host.process (block, false, in, out);

    // Parameter events at frames 0, 10 and 20, all before the note events that follow.
    in.add (paramValueEvent (idOf ("smash"), 8.0, 0));
    in.add (paramValueEvent (idOf ("tone"), -2.5, 10));
    in.add (paramValueEvent (idOf ("mix"), 60.0, 20));
    // 200 alternating note-ons and note-offs at frames 0..199, all inside one 256-frame block.
    for (uint32_t i = 0; i < 200; ++i)
    {
        clap_event_note_t note {};
        note.header = { sizeof (note), i, CLAP_CORE_EVENT_SPACE_ID, (uint16_t) (i % 2 == 0 ? CLAP_EVENT_NOTE_ON : CLAP_EVENT_NOTE_OFF), 0 };
        // -1 is CLAP's wildcard note id.
        note.note_id = -1;
        note.channel = 0;
        note.key = 60;
        note.velocity = 0.8;
        in.add (note);
    }
    clap_event_transport_t transport {};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 140.0;

    // The same event list is replayed in each of the eight blocks, since `in` is never cleared
    // inside the loop.
    AllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        fillSine (block, 1000.0, 0.5f, phase);
        host.process (block, false, in, out, &transport);
    }
    EXPECT_EQ (counter.count(), 0);
}

// ---------------------------------------------------------------------------------------------
// What the plug-in does on its message thread arrives whenever a loaded machine (or the thread
// sanitizer) lets that thread run: the waits below poll for it, and their bound is only there for
// a plug-in that never answers.
constexpr int answerBoundMs = 20000;

// Empty fixture carrying the loop mode.
class ClapMessageLoop : public testing::TestWithParam<LoopMode>
{
};

TEST_P (ClapMessageLoop, LatencyChangeRequestsARestartAndIsReportedOnReactivation)
{
    Instance instance (GetParam());
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    // The plug-in hooks JUCE's message loop into the host's reactor exactly when the host offers it.
    if (GetParam() == LoopMode::hostDriven)
    {
        // With the host's loop offered, the plug-in registers file descriptors and exactly one
        // timer with it; with callbacks only it registers neither.
        EXPECT_FALSE (host.fds.empty());
        EXPECT_EQ (host.timers.size(), 1u);
    }
    else
    {
        EXPECT_TRUE (host.fds.empty());
        EXPECT_TRUE (host.timers.empty());
    }

    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    int reported = (int) host.latency->get (host.plugin);
    // Activation without changes reports the latency of os index 1.
    EXPECT_EQ (reported, latencyForOs[1]);

    AudioBlock block (2, (int) blockSize);
    EventList out;
    // Each value differs from the one before (1 to 0 to 2 to 3 and back to 1), so each step must
    // bring a new restart request.
    for (const int os : { 0, 2, 3, 1 })
    {
        SCOPED_TRACE ("os " + std::to_string (os));
        const int restartsBefore = host.restartRequests;
        const int changesBefore = host.latencyChanges;

        EventList in;
        in.add (paramValueEvent (idOf ("os"), os));
        host.process (block, false, in, out);
        // The request comes from the plug-in's message thread, so the test polls for it.
        ASSERT_TRUE (host.pumpUntil ([&] { return host.restartRequests > restartsBefore; }, answerBoundMs));
        // While active the host keeps the latency it was given.
        EXPECT_EQ ((int) host.latency->get (host.plugin), reported);

        // The host's restart: the new latency is reported on reactivation, told exactly once, and
        // matches the new os.
        host.deactivate();
        ASSERT_TRUE (host.activate (sampleRate, blockSize));
        EXPECT_EQ (host.latencyChanges, changesBefore + 1);
        reported = (int) host.latency->get (host.plugin);
        EXPECT_EQ (reported, latencyForOs[os]);
    }
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST_P (ClapMessageLoop, ChangesThePluginMakesReachTheHostAsEventsWithGestures)
{
    Instance instance (GetParam());
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;

    // Choosing "R / Side" makes the processor turn the split on and leave linked stereo, each as
    // one gesture; the host's own change is not echoed back.
    setParams (host, { { "stereoEdit", 2.0 } });

    // Collects, in arrival order, the value and gesture events the host received for one id;
    // gestures are stored with 0.0 so the result compares directly with oneGesture.
    auto events = [&] (clap_id id) {
        std::vector<std::pair<uint16_t, double>> seen;
        for (uint32_t i = 0; i < host.receivedEvents.size(); ++i)
        {
            const auto* h = host.receivedEvents.get (i);
            if (h->type == CLAP_EVENT_PARAM_VALUE)
            {
                const auto* e = reinterpret_cast<const clap_event_param_value_t*> (h);
                if (e->param_id == id)
                    seen.emplace_back (h->type, e->value);
            }
            else if (h->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || h->type == CLAP_EVENT_PARAM_GESTURE_END)
            {
                if (reinterpret_cast<const clap_event_param_gesture_t*> (h)->param_id == id)
                    seen.emplace_back (h->type, 0.0);
            }
        }
        return seen;
    };

    // A begin, the value 1.0 and an end, for each of the two parameters the processor changes
    // itself.
    const std::vector<std::pair<uint16_t, double>> oneGesture { { CLAP_EVENT_PARAM_GESTURE_BEGIN, 0.0 },
                                                                { CLAP_EVENT_PARAM_VALUE, 1.0 },
                                                                { CLAP_EVENT_PARAM_GESTURE_END, 0.0 } };
    // Waits until both have at least three events; the exact comparisons then reject anything
    // extra.
    ASSERT_TRUE (host.pumpUntil ([&] { return events (idOf ("stereoSplit")).size() >= 3 && events (idOf ("stmode")).size() >= 3; }, answerBoundMs));
    EXPECT_EQ (events (idOf ("stereoSplit")), oneGesture);
    EXPECT_EQ (events (idOf ("stmode")), oneGesture);
    // The host's own change to stereoEdit must not come back to it.
    EXPECT_TRUE (events (idOf ("stereoEdit")).empty());
    EXPECT_EQ (host.paramValue ("stereoSplit"), 1.0);
    EXPECT_EQ (host.paramValue ("stmode"), 1.0);
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST (ClapHostLoop, WhenTheInstanceOnTheHostLoopGoesTheNextOneTakesItOver)
{
    // JUCE's descriptors are registered with one host loop at a time.
    auto first = std::make_unique<Instance> (LoopMode::hostDriven);
    // Both instances offer the host loop, but only the first is registered with it, since JUCE's
    // descriptors follow one loop at a time.
    Instance second (LoopMode::hostDriven);
    ASSERT_TRUE (first->created && second.created);
    EXPECT_FALSE (first->host.fds.empty());
    EXPECT_TRUE (second.host.fds.empty());

    auto& host = second.host;
    // Destroying the first hands the loop to the second: its host now holds descriptors and one
    // timer.
    first.reset();
    EXPECT_FALSE (host.fds.empty());
    EXPECT_EQ (host.timers.size(), 1u);

    // The survivor's loop now carries the processor's latency timer.
    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    AudioBlock block (2, (int) blockSize);
    EventList in, out;
    // A change of os must bring a restart request through the survivor's loop.
    in.add (paramValueEvent (idOf ("os"), 3.0));
    host.process (block, false, in, out);
    EXPECT_TRUE (host.pumpUntil ([&] { return host.restartRequests > 0; }, answerBoundMs));
    EXPECT_EQ (host.hostMisuse, 0);
}

// The calls a host may make into the plug-in from inside the plug-in's own calls into it, and which
// hosts in use make: an activation inside latency.changed(), a deactivation and activation inside
// request_restart, reads of values and state inside params.rescan (and, in the editor's tests,
// inside state.mark_dirty). request_callback is answered later by every host, as CLAP asks.
TEST_P (ClapMessageLoop, ARestartTheHostMakesInsideTheRequestEndsActiveWithTheNewLatencyToldOnce)
{
    // restartInsideRequest makes the host deactivate and reactivate from inside request_restart;
    // activateInsideLatencyChanged makes it activate from inside latency.changed as well.
    HostShape shape;
    shape.restartInsideRequest = true;
    shape.activateInsideLatencyChanged = 64;
    ClapTestHost host (GetParam(), HostLock::none, shape);
    ASSERT_TRUE (host.create());
    ASSERT_TRUE (host.activate (sampleRate, blockSize));
    EXPECT_EQ ((int) host.latency->get (host.plugin), latencyForOs[1]);

    AudioBlock block (2, (int) blockSize);
    EventList in, out;
    in.add (paramValueEvent (idOf ("os"), 3.0));
    ASSERT_EQ (host.process (block, false, in, out), CLAP_PROCESS_CONTINUE);
    // Waits for the restart made inside the request; the extra pump lets any further queued
    // callbacks run.
    ASSERT_TRUE (host.pumpUntil ([&] { return host.restartsInsideRequests > 0; }, answerBoundMs));
    host.pump (100);

    EXPECT_TRUE (host.isActive());
    // However the calls nest, the host is asked to restart once, told of the latency once, never
    // nests deeper than two activations, and ends active with os 3's latency and able to process.
    EXPECT_EQ (host.restartRequests, 1);
    EXPECT_EQ (host.latencyChanges, 1);
    EXPECT_LE (host.deepestActivation, 2);
    EXPECT_EQ ((int) host.latency->get (host.plugin), latencyForOs[3]);
    EXPECT_EQ (host.process (block, false, EventList(), out), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ (host.hostMisuse, 0);
}

INSTANTIATE_TEST_SUITE_P (Loops, ClapMessageLoop, testing::Values (LoopMode::callbacksOnly, LoopMode::hostDriven), loopName);

TEST (ClapReentry, AnActivationFromInsideTheLatencyNoticeNeitherAnnouncesAgainNorNests)
{
    struct Case { const char* id; double value; int latency; };
    // Three changes that move latency: os 3 to its own value, zerolat on to 0, os 0 to 0; each
    // case gets a fresh host.
    for (const auto& c : { Case { "os", 3.0, latencyForOs[3] }, Case { "zerolat", 1.0, 0 }, Case { "os", 0.0, 0 } })
    {
        SCOPED_TRACE (std::string (c.id) + " " + std::to_string (c.value));
        HostShape shape;
        shape.activateInsideLatencyChanged = 64;
        ClapTestHost host (LoopMode::callbacksOnly, HostLock::none, shape);
        ASSERT_TRUE (host.create());
        ASSERT_TRUE (host.activate (sampleRate, blockSize));
        EXPECT_EQ ((int) host.latency->get (host.plugin), latencyForOs[1]);
        // The value is set while inactive, so the next activation is the one that finds the new
        // latency.
        host.deactivate();

        setParams (host, { { c.id, c.value } });
        // Reset so only the activation below is measured.
        host.deepestActivation = 0;
        ASSERT_TRUE (host.activate (sampleRate, blockSize));
        EXPECT_EQ (host.latencyChanges, 1);
        // A depth of exactly 2 shows the host did activate inside the notice, so the single
        // latency change below is meaningful.
        EXPECT_EQ (host.deepestActivation, 2) << "activations nested inside the notice";
        EXPECT_TRUE (host.isActive());
        EXPECT_EQ ((int) host.latency->get (host.plugin), c.latency);

        AudioBlock block (2, (int) blockSize);
        EventList out;
        EXPECT_EQ (host.process (block, false, EventList(), out), CLAP_PROCESS_CONTINUE);
        EXPECT_EQ (host.hostMisuse, 0);
    }
}

TEST (ClapReentry, AHostThatReadsEverythingInsideARescanGetsItsAnswers)
{
    // A source instance with non-default values provides the state to load.
    Instance source;
    ASSERT_TRUE (source.created);
    setParams (source.host, { { "smash", 6.0 }, { "os", 3.0 } });
    const auto saved = source.host.saveState();

    HostShape shape;
    shape.readInsideNotices = true;
    // This host reads every value and the whole state from inside each notice, including the
    // rescan the load triggers.
    ClapTestHost host (LoopMode::callbacksOnly, HostLock::none, shape);
    ASSERT_TRUE (host.create());
    const auto rescansBefore = host.rescans.size();
    ASSERT_TRUE (host.loadState (saved));
    // The load must announce itself by a rescan, answer every read made inside it, save back to
    // the same bytes, and mark nothing dirty.
    EXPECT_GT (host.rescans.size(), rescansBefore);
    EXPECT_EQ (host.failedReadsInsideNotices, 0);
    EXPECT_EQ (host.saveState(), saved);
    EXPECT_EQ (host.dirtyMarks, 0) << "a state the host loaded is not a change to save";
    EXPECT_EQ (host.hostMisuse, 0);
}

TEST (ClapRender, OfflineRenderingUsesTheRenderFactor)
{
    Instance instance;
    ASSERT_TRUE (instance.created);
    auto& host = instance.host;
    ASSERT_NE (host.render, nullptr);
    // The plug-in accepts offline rendering.
    EXPECT_FALSE (host.render->has_hard_realtime_requirement (host.plugin));

    // With render at "8x", offline activation uses os index 3's latency and realtime falls back to
    // index 1's.
    setParams (host, { { "render", 2.0 } }); // "8x"
    struct Case { int32_t mode; int latency; };
    for (const auto& c : { Case { clapRenderOffline, latencyForOs[3] }, Case { clapRenderRealtime, latencyForOs[1] } })
    {
        // The mode is set before each activation because latency is reported at activation.
        ASSERT_TRUE (host.render->set (host.plugin, c.mode));
        ASSERT_TRUE (host.activate (sampleRate, blockSize));
        EXPECT_EQ ((int) host.latency->get (host.plugin), c.latency) << "mode " << c.mode;
        host.deactivate();
    }
}

// ---------------------------------------------------------------------------------------------
TEST (ClapState, SaveLoadIntoAFreshInstanceAndSaveAgainGivesTheSameBytes)
{
    Instance a;
    ASSERT_TRUE (a.created);
    // Every value set differs from its default, so the round trip below is not passing on
    // defaults.
    setParams (a.host, { { "smash", 7.5 }, { "tone", -2.0 }, { "range", 0.0 }, { "schpf", 120.0 }, { "os", 3.0 }, { "bypass", 1.0 } });

    // Streams that move a few bytes per call make the plug-in loop until everything is through.
    const auto saved = a.host.saveState (5);
    // Saved five bytes per write call; the result must be more than a header's worth.
    ASSERT_GT (saved.size(), 8u);

    Instance b;
    ASSERT_TRUE (b.created);
    const auto rescansBefore = b.host.rescans.size();
    // Loaded seven bytes per read call, a chunking different from the save.
    ASSERT_TRUE (b.host.loadState (saved, 7));
    // The restored values are announced by one rescan, not echoed back as changes.
    ASSERT_GT (b.host.rescans.size(), rescansBefore);
    EXPECT_NE (b.host.rescans.back() & CLAP_PARAM_RESCAN_VALUES, 0u);
    // A rescan with the values flag announces the restored values, and no flush request shows they
    // were not echoed back as changes.
    EXPECT_EQ (b.host.flushRequests, 0);

    // Every parameter matches the source, and saving again gives the source's bytes exactly.
    for (const auto& p : expectedParameters)
        EXPECT_NEAR (b.host.paramValue (p.id), a.host.paramValue (p.id), 1e-6) << p.id;
    EXPECT_NEAR (b.host.paramValue ("smash"), 7.5, 1e-6);
    EXPECT_EQ (b.host.saveState(), saved);
}
