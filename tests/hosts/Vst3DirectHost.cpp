/*
 * Loads the built bundle's shared object once per process and takes the first audio-effect class
 * from its factory. It creates that class's component and controller, connects their connection
 * points, and gives the controller a handler that logs each call with its thread. open must return
 * true before any other host call, because those calls use the component, controller and processor
 * without checking them. prepare comes before processSilence, and stop undoes it. The destructor
 * stops, disconnects, terminates and then releases, in that order.
 */
#include "Vst3DirectHost.h"

#include <dlfcn.h>

#include <cstring>

using namespace Steinberg;

namespace krobtest
{
namespace
{
// The built bundle's module, opened once per test process (a host keeps its modules).
IPluginFactory* moduleFactory()
{
    // The function-local static runs this lambda once, even across threads. A failure is cached as
    // nullptr and not retried. The handle is never closed, so the module stays loaded.
    static IPluginFactory* const factory = []() -> IPluginFactory*
    {
        const juce::String path = juce::String (KROB_VST3_PATH) + "/Contents/x86_64-linux/Krob.so";
        void* handle = ::dlopen (path.toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            return nullptr;
        // ModuleEntry has to succeed with the handle before the factory is asked for; a false
        // return yields no factory.
        auto entry = reinterpret_cast<bool (*) (void*)> (::dlsym (handle, "ModuleEntry"));
        auto getFactory = reinterpret_cast<IPluginFactory* (PLUGIN_API*) ()> (::dlsym (handle, "GetPluginFactory"));
        if (entry == nullptr || getFactory == nullptr || ! entry (handle))
            return nullptr;
        return getFactory();
    }();
    return factory;
}

template <typename Interface>
Interface* queryFrom (FUnknown* object)
{
    void* result = nullptr;
    // On success, queryInterface hands back a reference of its own, which releaseAndClear later
    // drops.
    if (object == nullptr || object->queryInterface (Interface::iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}

template <typename Interface>
void releaseAndClear (Interface*& object)
{
    if (object != nullptr)
        object->release();
    object = nullptr;
}
} // namespace

// ---------------------------------------------------------------------------------------------
std::vector<HandlerCall> RecordingHandler::calls() const
{
    // A copy is returned under the lock, so a test can read the log while the plug-in keeps
    // calling from other threads.
    const std::lock_guard<std::mutex> sl (mutex);
    return log;
}

void RecordingHandler::clear()
{
    const std::lock_guard<std::mutex> sl (mutex);
    log.clear();
}

tresult RecordingHandler::record (HandlerCall::Kind kind, Vst::ParamID id, double value, int32 flags)
{
    HandlerCall call;
    call.kind = kind;
    call.param = id;
    call.value = value;
    call.flags = flags;
    call.thread = std::this_thread::get_id();
    // The hook is copied under the lock and run after unlocking. A slow hook, or one that calls
    // calls() or setOnCall(), then neither blocks nor deadlocks other calls. The shared_ptr keeps
    // the function alive if it is replaced mid-call.
    std::shared_ptr<const std::function<void (const HandlerCall&)>> hook;
    {
        const std::lock_guard<std::mutex> sl (mutex);
        log.push_back (call);
        hook = onCall;
    }
    if (hook != nullptr)
        (*hook) (call);
    return kResultOk;
}

void RecordingHandler::setOnCall (std::function<void (const HandlerCall&)> hook)
{
    const std::lock_guard<std::mutex> sl (mutex);
    // An empty function is stored as nullptr, so record skips the hook.
    onCall = hook ? std::make_shared<const std::function<void (const HandlerCall&)>> (std::move (hook)) : nullptr;
}

tresult RecordingHandler::beginEdit (Vst::ParamID id) { return record (HandlerCall::Kind::beginEdit, id); }

tresult RecordingHandler::performEdit (Vst::ParamID id, Vst::ParamValue value)
{
    return record (HandlerCall::Kind::performEdit, id, value);
}

tresult RecordingHandler::endEdit (Vst::ParamID id) { return record (HandlerCall::Kind::endEdit, id); }
tresult RecordingHandler::restartComponent (int32 flags) { return record (HandlerCall::Kind::restartComponent, 0, 0.0, flags); }
tresult RecordingHandler::setDirty (TBool) { return record (HandlerCall::Kind::setDirty); }
tresult RecordingHandler::requestOpenEditor (FIDString) { return record (HandlerCall::Kind::other); }
tresult RecordingHandler::startGroupEdit() { return record (HandlerCall::Kind::other); }
tresult RecordingHandler::finishGroupEdit() { return record (HandlerCall::Kind::other); }

tresult RecordingHandler::queryInterface (const TUID wanted, void** obj)
{
    // FUnknown and IComponentHandler share one pointer. IComponentHandler2 gets its own cast,
    // because each base is a separate subobject.
    if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler::iid))
    {
        *obj = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }
    if (FUnknownPrivate::iidEqual (wanted, Vst::IComponentHandler2::iid))
    {
        *obj = static_cast<Vst::IComponentHandler2*> (this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// ---------------------------------------------------------------------------------------------
struct Vst3DirectHost::HostApplication final : public Vst::IHostApplication
{
    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The text is 16 characters plus the terminator: 17 char16_t, 34 bytes, which fits within
        // String128.
        const char16_t text[] = u"krob direct host";
        std::memcpy (name, text, sizeof (text));
        return kResultOk;
    }

    // The wrapper's component and controller find each other through their connection points;
    // nothing needs the host's message objects.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kNotImplemented;
    }

    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (FUnknownPrivate::iidEqual (wanted, FUnknown::iid) || FUnknownPrivate::iidEqual (wanted, Vst::IHostApplication::iid))
        {
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    // The object is owned by the host's unique_ptr, so reference counts are ignored.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
};

Vst3DirectHost::Vst3DirectHost() : application (std::make_unique<HostApplication>()) {}

Vst3DirectHost::~Vst3DirectHost()
{
    // The handler is detached before the controller terminates, so no call reaches it during
    // teardown. Each member is released even if open failed partway.
    stop();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        componentPoint->disconnect (controllerPoint);
        controllerPoint->disconnect (componentPoint);
    }
    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
    }
    if (component != nullptr)
        component->terminate();
    releaseAndClear (componentPoint);
    releaseAndClear (controllerPoint);
    releaseAndClear (processor);
    releaseAndClear (controller);
    releaseAndClear (component);
}

bool Vst3DirectHost::open()
{
    factory = moduleFactory();
    if (factory == nullptr)
        return false;

    // The loop ends at the first audio-effect class whose instance creation filled component.
    for (int32 i = 0; i < factory->countClasses() && component == nullptr; ++i)
    {
        PClassInfo info;
        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
    }
    // An early false leaves whatever was created for the destructor to terminate and release.
    if (component == nullptr || component->initialize (application.get()) != kResultOk)
        return false;

    TUID controllerClass {};
    if (component->getControllerClassId (controllerClass) != kResultOk
        || factory->createInstance (controllerClass, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr || controller->initialize (application.get()) != kResultOk)
        return false;

    processor = queryFrom<Vst::IAudioProcessor> (component);
    componentPoint = queryFrom<Vst::IConnectionPoint> (component);
    controllerPoint = queryFrom<Vst::IConnectionPoint> (controller);
    if (processor == nullptr || componentPoint == nullptr || controllerPoint == nullptr)
        return false;
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);

    controller->setComponentHandler (&handler);
    // This round trip sets the component from its own state, then syncs the controller from the
    // same bytes.
    restoreState (saveState());

    // Only parameters listed before the first program-change one go into ids, and the loop stops
    // there. If none is flagged, programSteps stays 0 and open fails.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        if ((info.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
        {
            programId = info.id;
            programSteps = info.stepCount;
            break;
        }
        ids.push_back (info.id);
    }
    return programSteps > 0;
}

void Vst3DirectHost::setParam (Vst::ParamID id, double normalised) { controller->setParamNormalized (id, normalised); }

double Vst3DirectHost::param (Vst::ParamID id) const { return controller->getParamNormalized (id); }

// For example, with 4 steps (5 programs), index 2 gives 2/4 = 0.5.
void Vst3DirectHost::setProgram (int index) { setParam (programId, (double) index / (double) programSteps); }

juce::MemoryBlock Vst3DirectHost::saveState()
{
    // The stream starts with one reference, and the release frees it after its bytes are copied
    // into the block.
    auto* stream = new MemoryStream();
    component->getState (stream);
    juce::MemoryBlock block (stream->getData(), (size_t) stream->getSize());
    stream->release();
    return block;
}

void Vst3DirectHost::restoreState (const juce::MemoryBlock& block)
{
    // The component is restored first, then the controller. Each gets a fresh stream seeked to 0,
    // because reading advances the position.
    for (const bool toController : { false, true })
    {
        auto* stream = new MemoryStream();
        stream->write (const_cast<void*> (block.getData()), (int32) block.getSize(), nullptr);
        stream->seek (0, IBStream::kIBSeekSet, nullptr);
        if (toController)
            controller->setComponentState (stream);
        else
            component->setState (stream);
        stream->release();
    }
}

bool Vst3DirectHost::prepare (double sampleRate, int blockSize)
{
    // The fields are, in order: process mode, sample size, maximum samples per block and sample
    // rate.
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
    component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
    component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    // active is set only once the component is active, so stop undoes only that. It stays true
    // even if setProcessing fails.
    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
        return false;
    active = true;
    return processor->setProcessing (true) == kResultOk;
}

void Vst3DirectHost::processSilence (int numSamples)
{
    // These are zero-filled stereo buffers for one input bus and one output bus. numSamples should
    // not exceed the block size given to prepare.
    std::vector<float> in[2] { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    std::vector<float> out[2] { std::vector<float> ((size_t) numSamples), std::vector<float> ((size_t) numSamples) };
    float* inPointers[2] { in[0].data(), in[1].data() };
    float* outPointers[2] { out[0].data(), out[1].data() };
    Vst::AudioBusBuffers inputs, outputs;
    inputs.numChannels = outputs.numChannels = 2;
    inputs.channelBuffers32 = inPointers;
    outputs.channelBuffers32 = outPointers;

    Vst::ProcessData data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = numSamples;
    data.numInputs = data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
    processor->process (data);
}

int Vst3DirectHost::latencySamples() const { return (int) processor->getLatencySamples(); }

// The active flag makes repeated calls harmless; the destructor relies on this.
void Vst3DirectHost::stop()
{
    if (! active)
        return;
    processor->setProcessing (false);
    component->setActive (false);
    active = false;
}
} // namespace krobtest
