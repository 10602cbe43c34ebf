/*
 * Runs a small HTTP server on the loopback address for tests. The constructor binds an ephemeral
 * port and starts an accept thread, which starts one thread per connection; each connection thread
 * reads one request, records it, runs the callback, and answers with the reply routed for its
 * path. Routes, recorded requests, the callback and the thread list share one mutex, while the
 * atomic stopping flag ends the wait loops. Padding is made as spaces in pieces while sending, so
 * a reply announced as hundreds of megabytes needs no large buffer.
 */
#include "online/LoopbackServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace krobtest
{
namespace
{
// Longest wait for each further piece of a request, so a silent client frees its thread after
// this.
constexpr int readTimeoutMs = 5000;
// Bounds both a held connection and a whole drip, for clients that never leave.
constexpr int maxStallMs = 15000;

std::string lower (std::string s)
{
    std::transform (s.begin(), s.end(), s.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return s;
}

std::string trim (const std::string& s)
{
    // The end also skips a carriage return, which getline leaves on CRLF header lines; a blank
    // line gives npos and an empty result.
    const auto b = s.find_first_not_of (" \t");
    const auto e = s.find_last_not_of (" \t\r");
    return b == std::string::npos ? std::string() : s.substr (b, e - b + 1);
}

bool waitReadable (int fd, int timeoutMs)
{
    pollfd p { fd, POLLIN, 0 };
    // A time-out (0) and an error (-1) both count as not readable.
    return ::poll (&p, 1, timeoutMs) > 0;
}

bool sendAll (int fd, const char* data, size_t size)
{
    size_t sent = 0;
    while (sent < size)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error rather than a SIGPIPE that
        // would end the test process.
        const auto n = ::send (fd, data + sent, size - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += (size_t) n;
    }
    return true;
}

bool sendAll (int fd, const std::string& data)
{
    return sendAll (fd, data.data(), data.size());
}

const char* reason (int status)
{
    switch (status)
    {
        case 200: return "OK";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default:  return "Status";
    }
}
} // namespace

// Counts the raw lines rather than the map, because the map keeps only the last value of a
// repeated name.
int LoopbackServer::Request::headerCount (const std::string& lowerName) const
{
    int count = 0;
    for (const auto& line : rawHeaderLines)
        if (lower (line.substr (0, line.find (':'))) == lowerName)
            ++count;
    return count;
}

std::string LoopbackServer::Request::header (const std::string& lowerName) const
{
    const auto it = headers.find (lowerName);
    return it == headers.end() ? std::string() : it->second;
}

LoopbackServer::LoopbackServer()
{
    listenFd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd < 0)
        return;

    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname reads it back into address.
    address.sin_port = 0;
    socklen_t length = sizeof (address);

    // On any failure listenFd stays -1, so isRunning is false and no thread is started.
    if (::bind (listenFd, (sockaddr*) &address, sizeof (address)) != 0 || ::listen (listenFd, 16) != 0
        || ::getsockname (listenFd, (sockaddr*) &address, &length) != 0)
    {
        ::close (listenFd);
        listenFd = -1;
        return;
    }

    boundPort = ntohs (address.sin_port);
    acceptor = std::thread ([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    // The acceptor is joined before the connection threads, so no thread is added to connections
    // while they are joined.
    stopping = true;
    if (acceptor.joinable())
        acceptor.join();
    for (auto& t : connections)
        if (t.joinable())
            t.join();
    if (listenFd >= 0)
        ::close (listenFd);
}

std::string LoopbackServer::url (const std::string& path) const
{
    return "http://127.0.0.1:" + std::to_string (boundPort) + path;
}

void LoopbackServer::route (const std::string& path, Reply reply)
{
    const std::lock_guard<std::mutex> lock (mutex);
    routes[path] = std::move (reply);
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    return recorded;
}

void LoopbackServer::onRequest (std::function<void (const Request&)> callback)
{
    const std::lock_guard<std::mutex> lock (mutex);
    requestCallback = std::move (callback);
}

int LoopbackServer::closedPort()
{
    const int fd = ::socket (AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
    socklen_t length = sizeof (address);
    ::bind (fd, (sockaddr*) &address, sizeof (address));
    ::getsockname (fd, (sockaddr*) &address, &length);
    ::close (fd); // bound but never listening, and now closed: nothing answers there
    return ntohs (address.sin_port);
}

void LoopbackServer::acceptLoop()
{
    while (! stopping)
    {
        // The 50 ms poll lets the loop see stopping without a pending connection.
        if (! waitReadable (listenFd, 50))
            continue;
        const int fd = ::accept4 (listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        const std::lock_guard<std::mutex> lock (mutex);
        connections.emplace_back ([this, fd] { serve (fd); ::close (fd); });
    }
}

void LoopbackServer::serve (int fd)
{
    std::string data;
    char buffer[4096];

    const auto readMore = [&]
    {
        if (! waitReadable (fd, readTimeoutMs))
            return false;
        const auto n = ::recv (fd, buffer, sizeof (buffer), 0);
        if (n <= 0)
            return false;
        data.append (buffer, (size_t) n);
        return true;
    };

    size_t headerEnd;
    // Reads until the blank line that ends the headers; a stop, a closed peer or a readTimeoutMs
    // silence drops the connection unanswered.
    while ((headerEnd = data.find ("\r\n\r\n")) == std::string::npos)
        if (stopping || ! readMore())
            return;

    Request request;
    std::istringstream head (data.substr (0, headerEnd));
    std::string line;
    std::getline (head, line);
    std::istringstream requestLine (line);
    // The path keeps any query, so a route must match it exactly.
    requestLine >> request.method >> request.path;

    while (std::getline (head, line))
    {
        line = trim (line);
        const auto colon = line.find (':');
        if (colon == std::string::npos)
            continue;
        request.rawHeaderLines.push_back (line);
        request.headers[lower (trim (line.substr (0, colon)))] = trim (line.substr (colon + 1));
    }

    // A client that sent this waits for the interim answer before sending its body.
    if (lower (request.header ("expect")) == "100-continue")
        sendAll (fd, "HTTP/1.1 100 Continue\r\n\r\n");

    // A missing length reads as 0; if the client stops early, the body is what arrived. With
    // headerEnd 100 and length 20, 124 bytes are needed.
    const auto contentLength = (size_t) std::atol (request.header ("content-length").c_str());
    while (data.size() < headerEnd + 4 + contentLength)
        if (stopping || ! readMore())
            break;
    request.body = data.substr (headerEnd + 4, contentLength);

    Reply reply;
    std::function<void (const Request&)> callback;
    {
        // The reply and callback are copied under the lock and the callback runs outside it, so it
        // may call route or requests without blocking on the same mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        recorded.push_back (request);
        callback = requestCallback;
        const auto it = routes.find (request.path);
        if (it != routes.end())
            reply = it->second;
        else
            reply = Reply { 404, "no such feed", {}, false, 0 };
    }

    if (callback)
        callback (request);

    // Holds the connection until the client gives up or the test ends.
    const auto hold = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (maxStallMs);
        while (! stopping && std::chrono::steady_clock::now() < end)
            if (waitReadable (fd, 50) && ::recv (fd, buffer, sizeof (buffer), 0) <= 0)
                return;
    };

    if (reply.stall)
        return hold();

    // Sleeps in 10 ms steps so a stop cuts the delay short.
    for (int waited = 0; waited < reply.delayMs && ! stopping; waited += 10)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    // With a 900-byte body and padTo 4000, 4000 bytes are announced and 3100 spaces follow the
    // body.
    const auto total = std::max (reply.body.size(), reply.padTo);
    std::string answer = "HTTP/1.1 " + std::to_string (reply.status) + " " + reason (reply.status) + "\r\n";
    if (! reply.location.empty())
        answer += "Location: " + reply.location + "\r\n";
    answer += "Content-Type: application/json\r\n";
    if (reply.sendLength)
        answer += "Content-Length: " + std::to_string (total) + "\r\n";
    answer += "Connection: close\r\n\r\n";
    if (! sendAll (fd, answer))
        return;

    constexpr size_t pieceBytes = 65536;
    std::string piece;
    const auto started = std::chrono::steady_clock::now();
    for (size_t sent = 0; sent < total && ! stopping;)
    {
        // The default stallAfter of npos is never reached.
        if (sent >= reply.stallAfter)
            return hold();

        // Each piece is the smallest of the rest, the piece size and the bytes left before
        // stallAfter; with stallAfter at the feed size plus 10, the last piece ends exactly there
        // before the hold.
        auto size = std::min ({ total - sent, reply.dripBytes > 0 ? reply.dripBytes : pieceBytes, reply.stallAfter - sent });
        piece.assign (size, ' ');
        // The body's bytes in this range overwrite the leading spaces; past the body's end the
        // piece stays all spaces.
        if (sent < reply.body.size())
            piece.replace (0, std::min (size, reply.body.size() - sent), reply.body, sent, size);
        if (! sendAll (fd, piece))
            return; // the client has gone
        sent += size;

        if (reply.dripBytes > 0)
        {
            // 4000 bytes at 20 every 100 ms would take 20 s, so such a drip is cut off at 15 s.
            if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds (maxStallMs))
                return;
            for (int waited = 0; waited < reply.dripEveryMs && ! stopping; waited += 10)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }
    }
}
} // namespace krobtest
