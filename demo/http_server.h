// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small threaded HTTP/1.1 server on loopback for the tests and the demo site. It serves handlers by path and can
// misbehave on purpose the way real servers and networks do: refuse, reset in the middle of a body, stall, send a
// wrong Content-Length, answer with error pages, redirect, send chunked or close-delimited bodies.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorbel::demo {

struct HttpRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // target without the query
    std::string query;   // after "?", empty when none
    std::vector<std::pair<std::string, std::string>> headers;

    // The value of the first header of that name (case-insensitive), empty when absent.
    std::string Header(const std::string& name) const;
};

// Produces the body bytes at offset into buf (n bytes, never past bodySize); for bodies too large to hold.
using BodyGenerator = std::function<void(uint64_t offset, char* buf, size_t n)>;

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // Content-Length and Connection are added
    std::string body;
    // When set, the body is bodySize bytes from the generator instead of body.
    BodyGenerator generator;
    uint64_t bodySize = 0;

    // Failures on purpose.
    bool refuse = false;                      // close the connection without answering
    bool silent = false;                      // send nothing at all until the client gives up
    std::optional<uint64_t> resetAfter;       // send this many body bytes, then reset the connection
    std::optional<uint64_t> stallAfter;       // send this many body bytes, then send nothing until stopped
    std::optional<uint64_t> announcedLength;  // the Content-Length to send instead of the true one
    bool chunked = false;                     // Transfer-Encoding: chunked
    bool noLength = false;                    // no Content-Length: the body ends when the connection closes
    // Answers a request's "Range: bytes=..." with 206 and the part (416 when it lies beyond the body), as servers
    // that let a download resume do; without it the Range header is ignored and the whole body sent.
    bool ranges = false;
    uint64_t rate = 0;  // body bytes per second of this answer (0: the server's limit)

    static HttpResponse Text(std::string body, std::string contentType = "text/html");
    static HttpResponse Status(int status, std::string body);
    static HttpResponse Redirect(std::string location, int status = 302);
    static HttpResponse Refuse();
    static HttpResponse Silent();
    HttpResponse& ResetAfter(uint64_t bytes) {
        resetAfter = bytes;
        return *this;
    }
    HttpResponse& StallAfter(uint64_t bytes) {
        stallAfter = bytes;
        return *this;
    }
    HttpResponse& AnnounceLength(uint64_t bytes) {
        announcedLength = bytes;
        return *this;
    }
    HttpResponse& Chunked() {
        chunked = true;
        return *this;
    }
    HttpResponse& NoLength() {
        noLength = true;
        return *this;
    }
    HttpResponse& AcceptRanges() {
        ranges = true;
        return *this;
    }
    HttpResponse& Drip(uint64_t bytesPerSecond) {
        rate = bytesPerSecond;
        return *this;
    }
    HttpResponse& Header(std::string name, std::string value);

    uint64_t BodyLength() const { return generator ? bodySize : body.size(); }
};

using HttpHandler = std::function<HttpResponse(const HttpRequest&)>;

class HttpServer {
  public:
    // Binds 127.0.0.1 on the port (0: an ephemeral one) and starts serving; throws std::runtime_error when the port
    // cannot be bound.
    explicit HttpServer(uint16_t port = 0);
    ~HttpServer();  // stops: stalled connections end, every thread is joined
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    uint16_t Port() const { return port_; }
    // "http://127.0.0.1:PORT" followed by the path.
    std::string Url(const std::string& path) const;
    // "127.0.0.1:PORT".
    std::string HostAndPort() const;

    // Serves the path (without query) with the handler; replaces an earlier one.
    void Handle(const std::string& path, HttpHandler handler);
    // Serves the path with a fixed response.
    void Serve(const std::string& path, HttpResponse response);
    // The n-th request of the path gets the n-th response; the last one answers every request after it.
    void ServeSequence(const std::string& path, std::vector<HttpResponse> responses);
    // Sends at most this many body bytes per second on each connection, as a real network would (0: no limit).
    void SetRateLimit(uint64_t bytesPerSecond) { rateLimit_ = bytesPerSecond; }
    // How long a connection may take to send its request head before it is closed (10 s unless set), and how many
    // connections are served at once (half the descriptors the process may open, at most 512, unless set); further
    // ones wait in the listening queue until one ends. Together they keep clients that open connections and send
    // nothing from holding the server: each costs a thread and a descriptor only for that long.
    void SetRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
    void SetMostConnections(size_t most);

    // Requests received for the path (without query), whatever was answered.
    int RequestCount(const std::string& path) const;
    // Every request received so far, in order.
    std::vector<HttpRequest> Requests() const;

    void Stop();

  private:
    struct Connection {
        int fd = -1;
        std::atomic<bool> done{false};
        std::thread thread;
    };

    void AcceptLoop();
    void ServeConnection(Connection& connection);
    bool SendResponse(int fd, const HttpRequest& request, HttpResponse response);
    // Sleeps until `sent` bytes are due at the rate since `start`; false when the server stops meanwhile.
    bool WaitForRate(std::chrono::steady_clock::time_point start, uint64_t sent, uint64_t rate);
    // Waits until the server stops or the client closes the connection, or until the deadline when one is given.
    void WaitForCloseOrStop(int fd, std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
    // Waits until a connection may be served: false when the server stops meanwhile.
    bool WaitForRoom();
    // Waits for the time or until the server stops or a connection ends.
    void Pause(std::chrono::milliseconds time);

    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<uint64_t> rateLimit_{0};
    std::atomic<std::chrono::milliseconds> requestTimeout_{std::chrono::seconds(10)};
    mutable std::mutex mutex_;
    size_t mostConnections_ = 0;  // under mutex_, as serving_
    size_t serving_ = 0;          // connections not done
    std::condition_variable connectionEnded_;
    std::map<std::string, HttpHandler> handlers_;
    HttpHandler fallback_;
    std::map<std::string, int> counts_;
    std::vector<HttpRequest> requests_;
    void ReapFinished();

    std::vector<std::unique_ptr<Connection>> connections_;
    std::thread acceptThread_;
};

}  // namespace quorbel::demo
