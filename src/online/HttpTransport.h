#pragma once

#include <juce_core/juce_core.h>

namespace ivra::online
{
// "KROB/<version> (<operating system>)", sent with every request.
juce::String userAgent();

// One blocking request on the calling (worker) thread. An empty body makes a GET; any other body
// is sent as a JSON POST. Returns the answer's body, or empty for no connection, a time-out, too
// many redirects, a status other than 200, or requests stopped. A "file:" address reads the file.
juce::String fetchUrlText (const juce::URL& address, const juce::String& body, int connectionTimeoutMs);

// For the plug-in's shutdown: aborts the request under way and makes every later request return
// empty at once, until requests are allowed again.
void stopRequests();
void allowRequests();
bool requestsStopped();
} // namespace ivra::online
