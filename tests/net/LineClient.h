// A crowd of line clients for a line echo server on loopback: threads that
// all connect at once, as soon as the server listens, and then each
// send their lines in bursts of 1 to 16, check every echo, and end with
// "bye". The load tests and the load benchmark drive servers with it.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <latch>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace trevok::testing {

// Line `index` of client `client`: its length (0 to 5999) and its letters
// depend on both. A burst of such lines often takes several segments, as a
// game's burst of messages does. Keep in step with
// tests/net/modules/line_clients.c.
inline std::string loadLine(int client, int index) {
    std::string line(static_cast<size_t>((client * 37 + index * 101) % 6000), ' ');
    for (size_t k = 0; k < line.size(); ++k)
        line[k] = static_cast<char>('a' + (client + index + k) % 26);
    return line;
}

inline sockaddr_in loopbackAddress(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Waits (up to a minute) until some socket listens on `port`, without
// connecting to it: a probe connection would count as a client. The probe
// reuses addresses as the servers do, so its bind fails only once the
// server listens, and never stands in the way of the server's own bind.
inline void waitUntilListening(uint16_t port) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < deadline) {
        int probe = socket(AF_INET, SOCK_STREAM, 0);
        int on = 1;
        setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address = loopbackAddress(port);
        bool taken = bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 &&
                     errno == EADDRINUSE;
        close(probe);
        if (taken) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// A blocking connection that reads lines; every wait is cut at a minute.
class LineClient {
public:
    explicit LineClient(uint16_t port) {
        // A refusal is tried again: the test's port may still be free, the
        // server yet to take it.
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            fd_ = socket(AF_INET, SOCK_STREAM, 0);
            timeval limit{60, 0};
            setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            int on = 1;
            setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            sockaddr_in address = loopbackAddress(port);
            if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) break;
            close(fd_);
            fd_ = -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~LineClient() {
        if (fd_ >= 0) close(fd_);
    }
    LineClient(const LineClient&) = delete;
    LineClient& operator=(const LineClient&) = delete;

    bool connected() const { return fd_ >= 0; }

    bool send(const std::string& text) {
        for (size_t sent = 0; sent < text.size();) {
            ssize_t put = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (put <= 0) return false;
            sent += static_cast<size_t>(put);
        }
        return true;
    }

    // The next line without its CR LF; nothing when the connection ends first.
    std::optional<std::string> readLine() {
        for (;;) {
            size_t end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return line;
            }
            char chunk[65536];
            ssize_t got = recv(fd_, chunk, sizeof chunk, 0);
            if (got <= 0) return std::nullopt;
            pending_.append(chunk, static_cast<size_t>(got));
        }
    }

private:
    int fd_ = -1;
    std::string pending_;
};

struct LineClientOutcome {
    int echoed = 0;
    int wrong = 0;
    std::string bye;
    std::string failure;
};

// Client `client`'s whole exchange of `lines` lines.
inline LineClientOutcome talkInLines(int client, uint16_t port, int lines) {
    LineClientOutcome outcome;
    LineClient connection(port);
    if (!connection.connected()) {
        outcome.failure = "no connection";
        return outcome;
    }
    std::mt19937 bursts(static_cast<unsigned>(client));
    for (int sent = 0; sent < lines && outcome.failure.empty();) {
        int burst = std::min(lines - sent, static_cast<int>(bursts() % 16) + 1);
        std::string text;
        for (int k = 0; k < burst; ++k) text += loadLine(client, sent + k) + "\r\n";
        if (!connection.send(text)) outcome.failure = "send failed";
        for (int k = 0; k < burst && outcome.failure.empty(); ++k) {
            std::optional<std::string> echo = connection.readLine();
            if (!echo)
                outcome.failure =
                    "connection lost after " + std::to_string(outcome.echoed) + " lines";
            else if (*echo == loadLine(client, sent + k)) ++outcome.echoed;
            else ++outcome.wrong;
        }
        sent += burst;
    }
    if (outcome.failure.empty() && connection.send("bye\r\n"))
        outcome.bye = connection.readLine().value_or("");
    return outcome;
}

// `clients` threads, each one client, started at once when `port` listens.
class LineClientCrowd {
public:
    LineClientCrowd(uint16_t port, int clients, int lines)
        : outcomes_(static_cast<size_t>(clients)) {
        watcher_ = std::jthread([this, port] {
            waitUntilListening(port);
            started_ = std::chrono::steady_clock::now();
            listening_.count_down();
        });
        for (int i = 0; i < clients; ++i)
            threads_.emplace_back([this, i, port, lines] {
                listening_.wait();
                outcomes_[static_cast<size_t>(i)] = talkInLines(i, port, lines);
            });
    }

    // Every client's outcome once all have finished.
    const std::vector<LineClientOutcome>& finish() {
        threads_.clear();
        finished_ = std::chrono::steady_clock::now();
        return outcomes_;
    }

    // From the moment the server listened until the last client finished.
    double seconds() const { return std::chrono::duration<double>(finished_ - started_).count(); }

private:
    std::latch listening_{1};
    std::chrono::steady_clock::time_point started_, finished_;
    std::vector<LineClientOutcome> outcomes_;
    std::jthread watcher_;
    std::vector<std::jthread> threads_;
};

}  // namespace trevok::testing
