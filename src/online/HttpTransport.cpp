#include "online/HttpTransport.h"

#include "readers/BoundedFile.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace ivra::online
{
namespace
{
constexpr int maxRedirects = 5;

class ActiveRequest;

struct RequestRegistry
{
    std::mutex mutex;
    bool stopped = false;
    std::vector<ActiveRequest*> active;
};

RequestRegistry& registry()
{
    // Never destroyed: a request may still run on the online thread while the process exits.
    static auto& r = *new RequestRegistry();
    return r;
}

bool statusAccepted (int status) noexcept
{
    return status == 0 || status == 200;
}

// A request under way, reachable from stopRequests and from its own deadline, either of which
// aborts it wherever it waits: connecting, for the headers, or in the middle of the body. The
// framework's stream gives up by itself only while fewer than 100 bytes a second arrive, so an
// answer that drips slowly would hold the worker for as long as the server likes.
//
// The framework's cancel clears the handle that the stream's error check reads without a lock,
// and every call but the first read makes that check: the request is made with that one read,
// and the stream is asked for its error and status only once the request has ended, under the
// registry's lock, which every abort takes.
class ActiveRequest
{
public:
    ActiveRequest (juce::WebInputStream& streamToWatch, int timeoutMs)
        : stream (streamToWatch), deadline (*this, timeoutMs)
    {
        auto& r = registry();
        const std::lock_guard<std::mutex> lock (r.mutex);
        if (r.stopped || ! deadline.startThread())
            return;
        r.active.push_back (this);
        admitted = true;
    }

    ~ActiveRequest()
    {
        {
            auto& r = registry();
            const std::lock_guard<std::mutex> lock (r.mutex);
            ended = true;
            r.active.erase (std::remove (r.active.begin(), r.active.end(), this), r.active.end());
        }
        deadline.signalThreadShouldExit();
        deadline.notify();
        deadline.stopThread (-1); // woken, it ends at once
    }

    bool isAdmitted() const noexcept { return admitted; }

    // Ends the request: from here on nothing aborts it. True when it ran to its end by itself,
    // without a transfer error (its time-out included), with a status that counts.
    bool end()
    {
        const std::lock_guard<std::mutex> lock (registry().mutex);
        ended = true;
        return ! aborted && ! stream.isError() && statusAccepted (stream.getStatusCode());
    }

    // Called with the registry's lock held.
    void abort()
    {
        if (ended)
            return;
        aborted = true;
        stream.cancel();
    }

private:
    class Deadline : public juce::Thread
    {
    public:
        Deadline (ActiveRequest& ownerIn, int timeoutMsIn)
            : juce::Thread ("KROB online deadline"), owner (ownerIn), timeoutMs (std::max (0, timeoutMsIn))
        {
        }

        void run() override
        {
            if (wait (timeoutMs))
                return; // the request ended in time

            const std::lock_guard<std::mutex> lock (registry().mutex);
            owner.abort();
        }

    private:
        ActiveRequest& owner;
        const int timeoutMs;
    };

    juce::WebInputStream& stream;
    Deadline deadline;
    bool admitted = false, aborted = false, ended = false;
};

juce::String asText (const juce::MemoryBlock& data)
{
    return juce::String::createStringFromData (data.getData(), (int) data.getSize());
}
} // namespace

juce::String userAgent()
{
    return juce::String (JucePlugin_Name) + "/" + JucePlugin_VersionString + " ("
           + juce::SystemStats::getOperatingSystemName() + ")";
}

juce::String fetchUrlText (const juce::URL& address, const juce::String& body, int timeoutMs)
{
    // The framework would read a "file:" address straight from disk, a device or a pipe included.
    if (address.isLocalFile())
    {
        const auto data = readers::readRegularFile (address.getLocalFile(), maxAnswerBytes);
        return data.has_value() ? asText (*data) : juce::String();
    }

    // The address can come from the settings file, and the framework's transfer library speaks
    // many more protocols than a feed needs; some of them (gopher, telnet, dict) send whatever the
    // address spells to any port.
    const auto scheme = address.getScheme().toLowerCase();
    if (scheme != "https" && scheme != "http")
        return {};

    const bool isPost = body.isNotEmpty();
    const auto request = isPost ? address.withPOSTData (juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8()))
                                : address;

    auto headers = "User-Agent: " + userAgent();
    if (isPost)
        headers << "\r\nContent-Type: application/json";

    // The same request URL::createInputStream would make, but on a stream we hold, so that a
    // shutdown or the deadline can cancel it.
    juce::WebInputStream stream (request, isPost);
    stream.withExtraHeaders (headers)
        .withConnectionTimeout (timeoutMs)
        .withNumRedirectsToFollow (maxRedirects);

    ActiveRequest active (stream, timeoutMs);
    if (! active.isAdmitted())
        return {};

    // Connects and reads up to one byte past the cap, which is enough to know the answer is too
    // large. An answer cut short by the deadline, a stall or a shutdown is no answer.
    juce::MemoryBlock answer (maxAnswerBytes + 1);
    const auto got = stream.read (answer.getData(), (int) answer.getSize());
    if (! active.end() || got < 0 || (size_t) got > maxAnswerBytes)
        return {};

    answer.setSize ((size_t) got);
    return asText (answer);
}

void prepareRequests()
{
    // A stream that never connects starts the HTTP library and makes JUCE's lock around it.
    static const bool prepared = []
    {
        const juce::WebInputStream unused (juce::URL ("http://127.0.0.1/"), false);
        return true;
    }();
    juce::ignoreUnused (prepared);
}

void stopRequests()
{
    auto& r = registry();
    const std::lock_guard<std::mutex> lock (r.mutex);
    r.stopped = true;
    for (auto* request : r.active)
        request->abort();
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
