#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>

namespace ivra::online
{
// "KROB/<version> (<operating system>)", sent with every request.
juce::String userAgent();

// The largest answer read; the feed is a few hundred bytes.
constexpr size_t maxAnswerBytes = 64 * 1024;

// One blocking request on the calling (worker) thread. The time-out bounds the whole request,
// whatever it waits for: the connection, the headers or the body. An empty body makes a GET; any
// other body is sent as a JSON POST. Returns the answer's body, or empty for no connection, a
// time-out, an answer larger than maxAnswerBytes or cut short, too many redirects, a status other
// than 200, or requests stopped. A "file:" address reads the file when it is a regular one
// within the same size.
juce::String fetchUrlText (const juce::URL& address, const juce::String& body, int timeoutMs);

// Sets up the HTTP library and the framework's objects around it on the calling thread, once:
// what they clean up when the process exits is then registered before anything of ours
// registered after this call, and so is cleaned up after it.
void prepareRequests();

// For the plug-in's shutdown: aborts the request under way and makes every later request return
// empty at once, until requests are allowed again.
void stopRequests();
void allowRequests();
bool requestsStopped();
} // namespace ivra::online
