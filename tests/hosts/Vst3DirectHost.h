#pragma once

// A small VST3 host of our own on the SDK interfaces that JUCE ships: loads the built Krob.vst3's
// factory, makes its component and controller, connects them and hands the controller a component
// handler that records every call into it with the calling thread. JUCE's own hosting keeps its
// handler to itself, so a test that must see on which thread the plug-in calls its host uses this.

#include <juce_core/juce_core.h>

#define JUCE_VST3HEADERS_INCLUDE_HEADERS_ONLY 1
#include <juce_audio_processors/format_types/juce_VST3Headers.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace krobtest
{
// One call the plug-in made into the host's component handler.
struct HandlerCall
{
    enum class Kind { beginEdit, performEdit, endEdit, restartComponent, setDirty, other };

    Kind kind = Kind::other;
    Steinberg::Vst::ParamID param = 0; // edits
    double value = 0.0;                // performEdit
    Steinberg::int32 flags = 0;        // restartComponent
    std::thread::id thread;
};

class RecordingHandler final : public Steinberg::Vst::IComponentHandler,
                               public Steinberg::Vst::IComponentHandler2
{
public:
    std::vector<HandlerCall> calls() const;
    void clear();

    // Runs inside each call, on the plug-in's calling thread, after it is recorded: a test's
    // stand-in for a host that takes its time to answer.
    void setOnCall (std::function<void (const HandlerCall&)> hook);

    Steinberg::tresult PLUGIN_API beginEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API performEdit (Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
    Steinberg::tresult PLUGIN_API endEdit (Steinberg::Vst::ParamID id) override;
    Steinberg::tresult PLUGIN_API restartComponent (Steinberg::int32 flags) override;
    Steinberg::tresult PLUGIN_API setDirty (Steinberg::TBool) override;
    Steinberg::tresult PLUGIN_API requestOpenEditor (Steinberg::FIDString) override;
    Steinberg::tresult PLUGIN_API startGroupEdit() override;
    Steinberg::tresult PLUGIN_API finishGroupEdit() override;

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override;
    // Lives on the test's stack and outlives the plug-in, which only borrows it.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

private:
    Steinberg::tresult record (HandlerCall::Kind kind, Steinberg::Vst::ParamID id = 0, double value = 0.0, Steinberg::int32 flags = 0);

    mutable std::mutex mutex;
    std::vector<HandlerCall> log;
    std::shared_ptr<const std::function<void (const HandlerCall&)>> onCall;
};

class Vst3DirectHost
{
public:
    Vst3DirectHost();
    ~Vst3DirectHost();

    // Component and controller made, initialised and connected, the controller synchronised with
    // the component's state and given the handler, as a host does when it opens a plug-in.
    bool open();

    RecordingHandler handler;

    // The plug-in's own parameters in host order (the first 38 of the controller's list), and the
    // wrapper's program-change parameter.
    Steinberg::Vst::ParamID paramId (int index) const { return ids[(size_t) index]; }
    int numParams() const { return (int) ids.size(); }
    Steinberg::Vst::ParamID programParamId() const { return programId; }
    int numPrograms() const { return programSteps + 1; }

    // Host-side calls, made on the calling thread.
    void setParam (Steinberg::Vst::ParamID id, double normalised);
    double param (Steinberg::Vst::ParamID id) const;
    void setProgram (int index);
    juce::MemoryBlock saveState();
    // Restores the component from the block, then the controller from the component's state.
    void restoreState (const juce::MemoryBlock& block);
    bool prepare (double sampleRate, int blockSize);
    void processSilence (int numSamples);
    int latencySamples() const;
    void stop();

private:
    Steinberg::IPluginFactory* factory = nullptr;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    std::vector<Steinberg::Vst::ParamID> ids;
    Steinberg::Vst::ParamID programId = 0;
    int programSteps = 0;
    bool active = false;

    struct HostApplication;
    std::unique_ptr<HostApplication> application;
};
} // namespace krobtest
