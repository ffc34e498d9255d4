// SPDX-License-Identifier: GPL-3.0-or-later
#include "demo/http_server.h"
#include "text/xml_escape.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace quorbel::demo {

namespace {

constexpr size_t kMaxRequestHead = 64 * 1024;
constexpr size_t kSendPiece = 256 * 1024;
constexpr size_t kMostConnections = 512;
// How long a client that has its whole answer may keep the connection open before it is closed.
constexpr auto kCloseWait = std::chrono::seconds(10);
// Descriptors the process must still be able to open besides a new connection's: a process with none left fails in
// every call that opens one (a pipe, a file, the sanitizers' own checks), not only in accept.
constexpr int kSpareDescriptors = 4;
// Out of descriptors, threads or memory: how long the accept loop waits before it tries again, at first and at most.
constexpr auto kFirstBackOff = std::chrono::milliseconds(10);
constexpr auto kLongestBackOff = std::chrono::milliseconds(1000);

// Each connection takes a descriptor: half of what the process may open, so that answers reading files and the
// program around the server still get theirs.
size_t ConnectionsForDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return kMostConnections;
    }
    return std::clamp<size_t>(static_cast<size_t>(limit.rlim_cur / 2), 4, kMostConnections);
}

// Whether the process can open this many more descriptors now.
bool CanOpenDescriptors(int fd, int count) {
    std::vector<int> opened;
    for (int i = 0; i < count; ++i) {
        const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            break;
        }
        opened.push_back(copy);
    }
    for (const int copy : opened) {
        ::close(copy);
    }
    return static_cast<int>(opened.size()) == count;
}

// The text with what HTML would take for markup written as character references, and control bytes as "%XX", so that
// an echo of a request shows what was asked for and nothing else.
std::string Escaped(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", static_cast<unsigned char>(c));
            out += code;
        } else if (c == '\'') {
            out += "&#39;";
        } else {
            AppendXmlEscaped(std::string_view(&c, 1), out);
        }
    }
    return out;
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

bool SendAll(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

const char* ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 206:
            return "Partial Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 404:
            return "Not Found";
        case 416:
            return "Range Not Satisfiable";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

// Reads the request head; false when the client closed, sent something that is not a request, or did not send
// the whole head before the deadline.
bool ReadRequest(int fd, HttpRequest& request, std::chrono::steady_clock::time_point deadline) {
    std::string head;
    char buf[4096];
    while (head.find("\r\n\r\n") == std::string::npos) {
        if (head.size() > kMaxRequestHead)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            return false;
        if (ready <= 0)
            continue;
        const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (got <= 0)
            return false;
        head.append(buf, static_cast<size_t>(got));
    }
    head.resize(head.find("\r\n\r\n") + 2);
    size_t lineEnd = head.find("\r\n");
    const std::string requestLine = head.substr(0, lineEnd);
    const size_t space1 = requestLine.find(' ');
    const size_t space2 = requestLine.find(' ', space1 + 1);
    if (space1 == std::string::npos || space2 == std::string::npos)
        return false;
    request.method = requestLine.substr(0, space1);
    request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
    const size_t question = request.target.find('?');
    request.path = request.target.substr(0, question);
    request.query = question == std::string::npos ? std::string() : request.target.substr(question + 1);
    size_t pos = lineEnd + 2;
    while (pos < head.size()) {
        lineEnd = head.find("\r\n", pos);
        const std::string line = head.substr(pos, lineEnd - pos);
        pos = lineEnd + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        request.headers.emplace_back(line.substr(0, colon), value);
    }
    return true;
}

// The one range of a "bytes=first-last", "bytes=first-" or "bytes=-suffix" header within a body of `length`
// bytes, as [first, end). None for a header it does not understand (several ranges, other units): the whole body is
// sent then. `unsatisfiable` when the range lies wholly beyond the body.
std::optional<std::pair<uint64_t, uint64_t>> ParseRange(const std::string& header, uint64_t length,
                                                        bool& unsatisfiable) {
    unsatisfiable = false;
    const std::string prefix = "bytes=";
    if (header.compare(0, prefix.size(), prefix) != 0 || header.find(',') != std::string::npos) {
        return std::nullopt;
    }
    const std::string bounds = header.substr(prefix.size());
    const size_t dash = bounds.find('-');
    if (dash == std::string::npos) {
        return std::nullopt;
    }
    auto number = [](const std::string& text, uint64_t& value) {
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 19) {
            return false;
        }
        value = std::stoull(text);
        return true;
    };
    const std::string from = bounds.substr(0, dash);
    const std::string to = bounds.substr(dash + 1);
    uint64_t first = 0;
    uint64_t last = 0;
    if (from.empty()) {
        uint64_t suffix = 0;
        if (!number(to, suffix)) {
            return std::nullopt;
        }
        if (suffix == 0 || length == 0) {
            unsatisfiable = true;
            return std::nullopt;
        }
        return std::make_pair(length - std::min(suffix, length), length);
    }
    if (!number(from, first) || (!to.empty() && (!number(to, last) || last < first))) {
        return std::nullopt;
    }
    if (first >= length) {
        unsatisfiable = true;
        return std::nullopt;
    }
    return std::make_pair(first, to.empty() ? length : std::min(last + 1, length));
}

}  // namespace

std::string HttpRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (EqualsIgnoreCase(key, name))
            return value;
    }
    return {};
}

HttpResponse HttpResponse::Text(std::string body, std::string contentType) {
    HttpResponse response;
    response.body = std::move(body);
    response.headers.emplace_back("Content-Type", std::move(contentType));
    return response;
}

HttpResponse HttpResponse::Status(int status, std::string body) {
    HttpResponse response = Text(std::move(body));
    response.status = status;
    return response;
}

HttpResponse HttpResponse::Redirect(std::string location, int status) {
    HttpResponse response = Status(status, "moved\n");
    response.headers.emplace_back("Location", std::move(location));
    return response;
}

HttpResponse HttpResponse::Refuse() {
    HttpResponse response;
    response.refuse = true;
    return response;
}

HttpResponse HttpResponse::Silent() {
    HttpResponse response;
    response.silent = true;
    return response;
}

HttpResponse& HttpResponse::Header(std::string name, std::string value) {
    headers.emplace_back(std::move(name), std::move(value));
    return *this;
}

HttpServer::HttpServer(uint16_t port) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        throw std::runtime_error(std::string("cannot open a socket: ") + std::strerror(errno));
    const int yes = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listenFd_, 64) != 0) {
        const std::string reason = std::strerror(errno);
        ::close(listenFd_);
        throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + reason);
    }
    socklen_t length = sizeof address;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    fallback_ = [](const HttpRequest& request) {
        return HttpResponse::Status(404, "no such page: " + Escaped(request.path) + "\n");
    };
    mostConnections_ = ConnectionsForDescriptorLimit();
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

HttpServer::~HttpServer() {
    Stop();
}

std::string HttpServer::Url(const std::string& path) const {
    return "http://" + HostAndPort() + path;
}

std::string HttpServer::HostAndPort() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void HttpServer::SetMostConnections(size_t most) {
    {
        std::lock_guard lock(mutex_);
        mostConnections_ = std::max<size_t>(most, 1);
    }
    connectionEnded_.notify_all();
}

void HttpServer::Handle(const std::string& path, HttpHandler handler) {
    std::lock_guard lock(mutex_);
    handlers_[path] = std::move(handler);
}

void HttpServer::Serve(const std::string& path, HttpResponse response) {
    Handle(path, [response = std::move(response)](const HttpRequest&) { return response; });
}

void HttpServer::ServeSequence(const std::string& path, std::vector<HttpResponse> responses) {
    if (responses.empty())
        throw std::invalid_argument("ServeSequence needs at least one response");
    auto next = std::make_shared<size_t>(0);
    Handle(path, [responses = std::move(responses), next](const HttpRequest&) {
        const size_t index = std::min(*next, responses.size() - 1);
        ++*next;
        return responses[index];
    });
}

int HttpServer::RequestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto found = counts_.find(path);
    return found == counts_.end() ? 0 : found->second;
}

std::vector<HttpRequest> HttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HttpServer::Stop() {
    if (stopping_.exchange(true))
        return;
    {
        // Under the lock, so that the accept loop cannot miss the wake-up between its check and its wait.
        std::lock_guard lock(mutex_);
    }
    connectionEnded_.notify_all();
    ::shutdown(listenFd_, SHUT_RDWR);
    if (acceptThread_.joinable())
        acceptThread_.join();
    ::close(listenFd_);
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard lock(mutex_);
        for (auto& connection : connections_) {
            if (!connection->done)
                ::shutdown(connection->fd, SHUT_RDWR);
        }
        connections.swap(connections_);
    }
    for (auto& connection : connections)
        connection->thread.join();
}

void HttpServer::ReapFinished() {
    std::lock_guard lock(mutex_);
    for (auto it = connections_.begin(); it != connections_.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = connections_.erase(it);
        } else {
            ++it;
        }
    }
}

bool HttpServer::WaitForRoom() {
    std::unique_lock lock(mutex_);
    connectionEnded_.wait(lock, [this] { return stopping_ || serving_ < mostConnections_; });
    return !stopping_;
}

void HttpServer::Pause(std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    if (!stopping_) {
        connectionEnded_.wait_for(lock, time);
    }
}

// A server must outlive its clients: short of descriptors (EMFILE, ENFILE, or too few left to spare), threads or
// memory it waits, longer each time, for connections to end and tries again, instead of giving up; the clients
// meanwhile wait in the listening queue.
void HttpServer::AcceptLoop() {
    std::chrono::milliseconds backOff{0};
    const auto tryAgainLater = [&] {
        ReapFinished();
        backOff = std::min<std::chrono::milliseconds>(std::max(backOff * 2, kFirstBackOff), kLongestBackOff);
        Pause(backOff);
    };
    while (WaitForRoom()) {
        if (!CanOpenDescriptors(listenFd_, kSpareDescriptors + 1)) {
            tryAgainLater();
            continue;
        }
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (stopping_ || errno == EBADF || errno == EINVAL || errno == ENOTSOCK)
                return;  // the listening socket was shut down
            if (errno != EINTR && errno != ECONNABORTED)
                tryAgainLater();
            continue;
        }
        ReapFinished();
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        Connection& ref = *connection;
        std::unique_lock lock(mutex_);
        if (stopping_) {
            ::close(fd);
            return;
        }
        try {
            connection->thread = std::thread([this, &ref] { ServeConnection(ref); });
        } catch (const std::system_error&) {
            lock.unlock();
            ::close(fd);
            tryAgainLater();
            continue;
        }
        ++serving_;
        connections_.push_back(std::move(connection));
        backOff = std::chrono::milliseconds(0);
    }
}

void HttpServer::ServeConnection(Connection& connection) {
    const int fd = connection.fd;
    HttpRequest request;
    // A client that sent no whole request in time, or none at all, has no answer to wait for.
    bool closeQuietly = false;
    if (ReadRequest(fd, request, std::chrono::steady_clock::now() + requestTimeout_.load())) {
        HttpHandler handler;
        {
            std::lock_guard lock(mutex_);
            ++counts_[request.path];
            requests_.push_back(request);
            const auto found = handlers_.find(request.path);
            handler = found != handlers_.end() ? found->second : fallback_;
        }
        HttpResponse response;
        try {
            response = handler(request);
        } catch (const std::exception& e) {
            response = HttpResponse::Status(500, "handler failed: " + Escaped(e.what()) + "\n");
        }
        closeQuietly = SendResponse(fd, request, std::move(response));
    }
    if (closeQuietly) {
        ::shutdown(fd, SHUT_WR);
        WaitForCloseOrStop(fd, std::chrono::steady_clock::now() + kCloseWait);
    }
    {
        // Stop() shuts down only connections that are not done, so the descriptor is closed under the lock.
        std::lock_guard lock(mutex_);
        ::close(fd);
        connection.done = true;
        --serving_;
    }
    connectionEnded_.notify_all();
}

void HttpServer::WaitForCloseOrStop(int fd, std::optional<std::chrono::steady_clock::time_point> deadline) {
    char buf[4096];
    while (!stopping_ && (!deadline || std::chrono::steady_clock::now() < *deadline)) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 50);
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0) {
            const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
            if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN))
                return;
        }
    }
}

bool HttpServer::WaitForRate(std::chrono::steady_clock::time_point start, uint64_t sent, uint64_t rate) {
    if (rate == 0) {
        return true;
    }
    const auto due = start + std::chrono::microseconds(sent * 1000000 / rate);
    while (!stopping_) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= due) {
            return true;
        }
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(due - now, std::chrono::milliseconds(50)));
    }
    return false;
}

// Returns false when the connection was reset (and must not be shut down in the orderly way).
bool HttpServer::SendResponse(int fd, const HttpRequest& request, HttpResponse response) {
    if (response.refuse)
        return true;
    if (response.silent) {
        WaitForCloseOrStop(fd);
        return false;
    }
    // The part a Range request asks for: the body from `first` on, `length` bytes of it.
    uint64_t first = 0;
    uint64_t length = response.BodyLength();
    if (response.ranges && response.status == 200) {
        response.headers.emplace_back("Accept-Ranges", "bytes");
        const std::string header = request.Header("Range");
        bool unsatisfiable = false;
        const auto range = header.empty() ? std::nullopt : ParseRange(header, length, unsatisfiable);
        if (unsatisfiable) {
            response.status = 416;
            response.headers.emplace_back("Content-Range", "bytes */" + std::to_string(length));
            first = 0;
            length = 0;
        } else if (range) {
            response.status = 206;
            response.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" +
                                                               std::to_string(range->second - 1) + "/" +
                                                               std::to_string(length));
            first = range->first;
            length = range->second - range->first;
        }
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (response.chunked) {
        head += "Transfer-Encoding: chunked\r\n";
    } else if (!response.noLength) {
        head += "Content-Length: " + std::to_string(response.announcedLength.value_or(length)) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!SendAll(fd, head))
        return true;

    uint64_t limit = length;
    if (response.resetAfter)
        limit = std::min(limit, *response.resetAfter);
    if (response.stallAfter)
        limit = std::min(limit, *response.stallAfter);
    std::string piece;
    uint64_t offset = 0;
    // Under a rate limit the body goes out in twentieths of a second's worth, so the pace is even.
    const uint64_t rate = response.rate != 0 ? response.rate : rateLimit_.load();
    const uint64_t pieceSize = rate == 0 ? kSendPiece : std::clamp<uint64_t>(rate / 20, 1, kSendPiece);
    const auto start = std::chrono::steady_clock::now();
    while (offset < limit && !stopping_) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(pieceSize, limit - offset));
        if (!WaitForRate(start, offset, rate)) {
            break;
        }
        const char* data;
        if (response.generator) {
            piece.resize(n);
            response.generator(first + offset, piece.data(), n);
            data = piece.data();
        } else {
            data = response.body.data() + first + offset;
        }
        if (response.chunked) {
            char size[32];
            std::snprintf(size, sizeof size, "%zx\r\n", n);
            if (!SendAll(fd, size))
                return true;
        }
        if (!SendAll(fd, data, n))
            return true;
        if (response.chunked && !SendAll(fd, "\r\n", 2))
            return true;
        offset += n;
    }
    if (response.resetAfter && *response.resetAfter < length) {
        // Let the client take in what was sent before the reset arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        return false;
    }
    if (response.stallAfter && *response.stallAfter < length) {
        WaitForCloseOrStop(fd);
        return false;
    }
    if (response.chunked)
        SendAll(fd, "0\r\n\r\n", 5);
    return true;
}

}  // namespace quorbel::demo
