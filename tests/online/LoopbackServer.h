#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace krobtest
{
// A small HTTP/1.1 server on 127.0.0.1 and an ephemeral port, run by the test that owns it. It
// records every request and answers each path with a chosen reply; unknown paths get 404.
// Every wait inside it is bounded, and the destructor stops it.
class LoopbackServer
{
public:
    struct Request
    {
        std::string method, path, body;
        std::map<std::string, std::string> headers; // names in lower case
        int headerCount (const std::string& lowerName) const;
        std::string header (const std::string& lowerName) const;
        std::vector<std::string> rawHeaderLines;
    };

    struct Reply
    {
        Reply (int statusToSend = 200, std::string bodyToSend = {}, std::string locationToSend = {},
               bool stallInstead = false, int delayBeforeAnswerMs = 0)
            : status (statusToSend), body (std::move (bodyToSend)), location (std::move (locationToSend)),
              stall (stallInstead), delayMs (delayBeforeAnswerMs)
        {
        }

        int status = 200;
        std::string body;
        std::string location;  // sent as a Location header when not empty
        bool stall = false;    // read the request, then never answer (until the client leaves)
        int delayMs = 0;       // wait before answering

        // Hostile answers. The body is followed by spaces up to padTo bytes, made while they are
        // sent, so that an answer of hundreds of megabytes costs the server nothing.
        size_t padTo = 0;
        bool sendLength = true;                 // without it the answer ends when the connection closes
        size_t dripBytes = 0;                   // when set, the body goes out in pieces this large...
        int dripEveryMs = 0;                    // ...one every this many milliseconds
        size_t stallAfter = std::string::npos;  // after this many bytes of the body, send nothing more
    };

    LoopbackServer();
    ~LoopbackServer();

    bool isRunning() const noexcept { return listenFd >= 0; }
    int port() const noexcept { return boundPort; }
    std::string url (const std::string& path) const;

    void route (const std::string& path, Reply reply);
    std::vector<Request> requests() const;

    // Called on the server's thread for each request, before it is answered.
    void onRequest (std::function<void (const Request&)> callback);

    // A port on 127.0.0.1 where nothing listens: connections to it are refused.
    static int closedPort();

private:
    void acceptLoop();
    void serve (int fd);

    int listenFd = -1;
    int boundPort = 0;
    std::atomic<bool> stopping { false };
    mutable std::mutex mutex;
    std::map<std::string, Reply> routes;
    std::vector<Request> recorded;
    std::function<void (const Request&)> requestCallback;
    std::vector<std::thread> connections;
    std::thread acceptor;
};
} // namespace krobtest
