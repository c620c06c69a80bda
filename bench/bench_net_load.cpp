// A line echo server under a crowd: 100 client threads connect at once and
// each sends 200 lines of varying length in bursts, reads every echo back
// and says "bye" (tests/net/LineClient.h, the clients of the load tests).
// The compiled server (tests/net/modules/line_server.c: a game's loop that
// polls each stream with ReadAvail, echoes with ReadLine/WriteLine and
// rests a millisecond when idle) runs beside a plain C server on one thread
// with poll, both on loopback in the same run. Timed from the moment the
// server listens until the last client is done. Target: the module's time
// at most twice the plain server's.
#include "net/LineClient.h"
#include "runtime/SilentDebugger.h"
#include "trevok/runtime.h"

#include <benchmark/benchmark.h>
#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace trevok {
namespace {

using testing::LineClientCrowd;
using testing::LineClientOutcome;

constexpr int kClients = 100;
constexpr int kLines = 200;

// Seconds of the fastest run of each server, by name.
std::map<std::string, double>& measured() {
    static std::map<std::string, double> seconds;
    return seconds;
}

uint16_t freeTcpPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = testing::loopbackAddress(0);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

// Empty when every client had every line echoed and its "bye" answered.
std::string clientFailure(const std::vector<LineClientOutcome>& outcomes) {
    for (const LineClientOutcome& outcome : outcomes) {
        if (!outcome.failure.empty()) return outcome.failure;
        if (outcome.echoed != kLines || outcome.wrong != 0 || outcome.bye != "bye 200")
            return "lines lost";
    }
    return {};
}

void finishRun(benchmark::State& state, const char* name, LineClientCrowd& crowd,
               const std::string& serverFailure) {
    std::string failure = clientFailure(crowd.finish());
    if (failure.empty()) failure = serverFailure;
    if (!failure.empty()) return state.SkipWithError(failure.c_str());
    state.SetIterationTime(crowd.seconds());
    auto [best, first] = measured().try_emplace(name, crowd.seconds());
    if (!first) best->second = std::min(best->second, crowd.seconds());
}

// ---- the module -------------------------------------------------------------------

class ServerLog : public SilentDebugger {
public:
    void onLog(const char* text) override { log_ = text; }
    void onError(const char* text) override { failure_ = text; }
    // Empty when the server ended with every count right.
    std::string failure() const {
        if (!failure_.empty()) return failure_;
        return log_ == "served 100 echoed 20000 byes 100" ? "" : "server logged: " + log_;
    }

private:
    std::string log_, failure_;
};

uint32_t linkServerModule(std::string& failure) {
    std::ifstream file(TREVOK_BENCH_MODULE_DIR "/bench_line_server.tbm", std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const char* reason = nullptr;
    uint32_t entry = bytes.empty() ? 0 : runtimeLinkModule(bytes.data(), bytes.size(), &reason);
    if (!entry) failure = reason ? reason : "cannot read bench_line_server.tbm";
    return entry;
}

void ModuleLineServer(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    std::string failure;
    static const uint32_t entry = linkServerModule(failure);
    if (!entry) return state.SkipWithError(failure.c_str());
    for (auto _ : state) {
        uint16_t port = freeTcpPort();
        LineClientCrowd crowd(port, kClients, kLines);
        ServerLog log;
        runtimeGetRuntime()->runProgram(entry, std::to_string(port).c_str(), &log, false, 0);
        finishRun(state, "module", crowd, log.failure());
    }
}
BENCHMARK(ModuleLineServer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// ---- the plain server ---------------------------------------------------------------

// One client of the plain server: what came in and is not yet a whole line,
// what waits to go out, and the lines echoed.
struct PlainClient {
    int fd = -1;
    std::string in, out;
    int echoed = 0;
};

void answerLines(PlainClient& client) {
    for (size_t end; (end = client.in.find('\n')) != std::string::npos;) {
        std::string line = client.in.substr(0, end);
        client.in.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line == "bye") {
            client.out += "bye " + std::to_string(client.echoed) + "\r\n";
        } else {
            client.out += line + "\r\n";
            ++client.echoed;
        }
    }
}

// Reads what is there and sends what it can; false once the client is gone.
bool serveClient(PlainClient& client, short events) {
    if (events & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[65536];
        ssize_t got = recv(client.fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        client.in.append(chunk, static_cast<size_t>(got));
        answerLines(client);
    }
    while (!client.out.empty()) {
        ssize_t put = send(client.fd, client.out.data(), client.out.size(), MSG_NOSIGNAL);
        if (put <= 0) break;
        client.out.erase(0, static_cast<size_t>(put));
    }
    return true;
}

// Serves `clients` clients on `port` with one poll loop, until all have gone.
void plainServer(uint16_t port, int clients) {
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = testing::loopbackAddress(port);
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, SOMAXCONN);
    std::vector<PlainClient> open;
    int accepted = 0;
    while (accepted < clients || !open.empty()) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const PlainClient& client : open)
            fds.push_back(
                {client.fd, static_cast<short>(POLLIN | (client.out.empty() ? 0 : POLLOUT)), 0});
        if (poll(fds.data(), fds.size(), 1000) <= 0) continue;
        for (size_t i = open.size(); i-- > 0;) {
            if (fds[i + 1].revents == 0 || serveClient(open[i], fds[i + 1].revents)) continue;
            close(open[i].fd);
            open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        }
        if (fds[0].revents & POLLIN) {
            for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK)) >= 0;
                 ++accepted) {
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                open.push_back({fd, {}, {}, 0});
            }
        }
    }
    close(listener);
}

void PlainPollServer(benchmark::State& state) {
    for (auto _ : state) {
        uint16_t port = freeTcpPort();
        LineClientCrowd crowd(port, kClients, kLines);
        plainServer(port, kClients);
        finishRun(state, "plain", crowd, "");
    }
}
BENCHMARK(PlainPollServer)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void printRatio() {
    double module = measured()["module"], plain = measured()["plain"];
    if (module <= 0 || plain <= 0) return;
    std::printf(
        "\n100 clients x 200 lines, fastest run: module server %.3f s, plain poll server %.3f s, "
        "ratio %.2f (target <= 2)\n",
        module, plain, module / plain);
}

}  // namespace
}  // namespace trevok

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    trevok::printRatio();
    return 0;
}
