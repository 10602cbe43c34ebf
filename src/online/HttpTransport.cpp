#include "online/HttpTransport.h"

#include <mutex>

namespace ivra::online
{
namespace
{
constexpr int maxRedirects = 5;

struct RequestRegistry
{
    std::mutex mutex;
    bool stopped = false;
    juce::WebInputStream* active = nullptr;
};

RequestRegistry& registry()
{
    static RequestRegistry r;
    return r;
}

// Keeps the stream reachable from stopRequests while it connects and reads, so a shutdown can
// abort it instead of waiting out the server.
class ActiveRequest
{
public:
    explicit ActiveRequest (juce::WebInputStream& stream)
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> lock (r.mutex);
        if (! r.stopped)
        {
            r.active = &stream;
            admitted = true;
        }
    }

    ~ActiveRequest()
    {
        if (! admitted)
            return;
        auto& r = registry();
        const std::lock_guard<std::mutex> lock (r.mutex);
        r.active = nullptr;
    }

    bool isAdmitted() const noexcept { return admitted; }

private:
    bool admitted = false;
};

bool statusAccepted (int status) noexcept
{
    return status == 0 || status == 200;
}
} // namespace

juce::String userAgent()
{
    return juce::String (JucePlugin_Name) + "/" + JucePlugin_VersionString + " ("
           + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String fetchUrlText (const juce::URL& address, const juce::String& body, int connectionTimeoutMs)
{
    const bool isPost = body.isNotEmpty();
    const auto request = isPost ? address.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()))
                                : address;

    auto headers = "User-Agent: " + userAgent();
    if (isPost)
        headers << "\r\nContent-Type: application/json";

    if (request.isLocalFile())
    {
        // JUCE reads a "file:" address straight from disk and reports no status.
        int status = 0;
        const auto options = juce::URL::InputStreamOptions (isPost ? juce::URL::ParameterHandling::inPostData
                                                                   : juce::URL::ParameterHandling::inAddress)
                                 .withConnectionTimeoutMs (connectionTimeoutMs)
                                 .withStatusCode (&status)
                                 .withExtraHeaders (headers);
        auto stream = request.createInputStream (options);
        if (stream == nullptr || ! statusAccepted (status))
            return {};
        return stream->readEntireStreamAsString();
    }

    // The same request URL::createInputStream would make, but on a stream we hold, so that a
    // shutdown can cancel it.
    juce::WebInputStream stream (request, isPost);
    stream.withExtraHeaders (headers)
        .withConnectionTimeout (connectionTimeoutMs)
        .withNumRedirectsToFollow (maxRedirects);

    const ActiveRequest active (stream);
    if (! active.isAdmitted())
        return {};

    if (! stream.connect (nullptr) || stream.isError() || ! statusAccepted (stream.getStatusCode()))
        return {};

    const auto text = stream.readEntireStreamAsString();
    return requestsStopped() ? juce::String() : text;
}

void stopRequests()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    r.stopped = true;
    if (r.active != nullptr)
        r.active->cancel();
}

void allowRequests()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    r.stopped = false;
}

bool requestsStopped()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    return r.stopped;
}
} // namespace ivra::online
