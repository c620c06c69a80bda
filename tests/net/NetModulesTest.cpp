// Compiled modules talking over loopback TCP: two runner processes echoing
// to each other, and one module serving many native clients at once.
#include "cpu/ModuleFixture.h"
#include "net/RunnerProcess.h"
#include "net/SocketsCommands.h"
#include "runtime/Handler.h"
#include "support/Recorder.h"
#include "support/ScratchDirectory.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace trevok::testing {
namespace {

namespace fs = std::filesystem;

// Modules run here in two ways: as forked runner processes whose output goes to files, and linked
// into the test, with handlers through which the module calls back. In the second case the module
// keeps the test thread while another thread drives a hundred sockets through poll. The two
// threads signal each other through listeningPort and serverEnded, both atomic, and the outcomes
// are read only after the join. The client thread gives up once serverEnded is set, so a module
// that stops early does not leave it waiting.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

struct RunnerProcess {
    pid_t pid = -1;
    fs::path out, err;

    // Exit status of trevok-run, -1 if it did not exit normally.
    int wait() {
        // Blocks until the process has ended and reaps it, so call this once per process.
        int raw = 0;
        waitpid(pid, &raw, 0);
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
};

RunnerProcess startRunner(const fs::path& dir, const std::string& module,
                          const std::string& argument) {
    RunnerProcess process{-1, dir / (module + ".out"), dir / (module + ".err")};
    // The paths are put together before the fork, which leaves the child only the redirection and
    // the exec.
    std::string runner = std::string(TREVOK_BUILD_DIR) + "/bin/trevok-run";
    std::string path = modulePath(module);
    process.pid = fork();
    if (process.pid == 0) {
        // The open files survive the exec, so all that the runner prints ends up in them.
        freopen(process.out.c_str(), "w", stdout);
        freopen(process.err.c_str(), "w", stderr);
        execl(runner.c_str(), runner.c_str(), path.c_str(), argument.c_str(),
              static_cast<char*>(nullptr));
        // Reached only if the exec failed. _exit skips the exit handlers and the buffered output
        // that the child copied from the test process; wait() then returns 127.
        _exit(127);
    }
    return process;
}

TEST(NetModules, TwoRunnerProcessesEchoTenThousandLinesAndNumbers) {
    ScratchDirectory dir("trevok-net");
    std::string port = std::to_string(freePort(SOCK_STREAM));
    RunnerProcess server = startRunner(dir.path(), "net_echo_server", port);
    RunnerProcess client = startRunner(dir.path(), "net_echo_client", port);
    EXPECT_EQ(client.wait(), 0) << slurp(client.err);
    EXPECT_EQ(server.wait(), 0) << slurp(server.err);
    // The whole output is compared, so any additional line fails the test as well.
    EXPECT_EQ(slurp(client.out), "wrong 0\n");
    EXPECT_EQ(slurp(server.out), "echoed 10000\n");
}

// ---- one module, many clients ------------------------------------------------

constexpr int kClients = 100;
// 1,048,576 bytes; a hundred clients make the 104,857,600 that the module has to log as echoed.
constexpr size_t kBytesEach = 1 << 20;

// 0 stands for not listening yet. The handler below sets the port while the module runs, and the
// client thread polls for it.
std::atomic<int32_t> listeningPort{0};

void ServerListening(uint32_t server) { listeningPort = tcpServerPort(server); }

int32_t ServerOpenStreams(uint32_t server) {
    return static_cast<int32_t>(tcpServerOpenStreams(server));
}

// The multiplier alone would repeat every 256 bytes; the offset / 251 term shifts the pattern, so
// that a lost or displaced block is noticed. The last term gives each client other bytes at the
// same offset. For client 2 at offset 300: 9300 + 1 + 14 = 9315, whose low byte is 99.
uint8_t patternByte(int client, size_t offset) {
    return static_cast<uint8_t>((offset * 31 + offset / 251 + static_cast<size_t>(client) * 7) &
                                0xFF);
}

struct ClientOutcome {
    size_t received = 0;
    size_t wrong = 0;
    bool failed = false;
};

// Drives every client from one thread: all connect at once, then each sends
// its pattern and checks the echo byte by byte, and closes once everything
// has come back.
std::vector<ClientOutcome> driveClients(int32_t port, const std::atomic<bool>& serverEnded) {
    std::vector<ClientOutcome> outcomes(kClients);
    // poll skips entries with a negative descriptor, which covers clients not yet started and
    // those that finish() has closed.
    std::vector<pollfd> fds(kClients, pollfd{-1, 0, 0});
    std::vector<size_t> sent(kClients, 0);
    std::vector<uint8_t> chunk(65536);
    int started = 0, finished = 0;
    auto finish = [&](int i) {
        close(fds[i].fd);
        fds[i].fd = -1;
        ++finished;
    };
    while (finished < kClients && !serverEnded) {
        // Runs through all hundred in the first round. The sockets do not block, so connect
        // returns at once and its result shows up later through poll.
        while (started < kClients) {
            int& fd = fds[started++].fd;
            fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in address = loopback(static_cast<uint16_t>(port));
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        }
        // Room to write is asked for only while something is left to send; otherwise poll would
        // return at once for nearly every socket and the loop would spin.
        for (int i = 0; i < kClients; ++i)
            fds[i].events = static_cast<short>(POLLIN | (sent[i] < kBytesEach ? POLLOUT : 0));
        // The timeout of 100 ms lets the loop look at serverEnded again even when no socket stirs.
        if (poll(fds.data(), fds.size(), 100) <= 0) continue;
        for (int i = 0; i < started; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            ClientOutcome& outcome = outcomes[i];
            if ((fds[i].revents & POLLOUT) && sent[i] < kBytesEach) {
                size_t count = std::min(chunk.size(), kBytesEach - sent[i]);
                for (size_t k = 0; k < count; ++k) chunk[k] = patternByte(i, sent[i] + k);
                // MSG_NOSIGNAL turns a write to a closed connection into an error; the signal
                // would end the whole test process.
                ssize_t put = send(fds[i].fd, chunk.data(), count, MSG_NOSIGNAL);
                // send may take less than it was offered. If it takes 40000 of 65536 bytes, the
                // next round builds its chunk from offset 40000, so nothing has to be kept.
                if (put > 0) sent[i] += static_cast<size_t>(put);
            }
            if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                ssize_t got = recv(fds[i].fd, chunk.data(), chunk.size(), 0);
                for (ssize_t k = 0; k < got; ++k)
                    if (chunk[k] != patternByte(i, outcome.received + k)) ++outcome.wrong;
                if (got > 0) outcome.received += static_cast<size_t>(got);
                // A close by the server counts as a failure here, because a client with its full
                // megabyte has already finished and reads no more. EAGAIN only means that there is
                // nothing to read yet.
                if (got == 0 || (got < 0 && errno != EAGAIN)) outcome.failed = true;
                if (outcome.failed || outcome.received >= kBytesEach) finish(i);
            }
        }
    }
    // Sockets are left open only if the server ended early; their outcomes then show fewer bytes
    // than expected.
    for (pollfd& entry : fds)
        if (entry.fd >= 0) close(entry.fd);
    return outcomes;
}

TEST(NetModules, OneModuleServesAHundredClientsAMegabyteEach) {
    // The port outlives a test run. When tests are repeated in one process, an old value would
    // send the clients off before the module listens.
    listeningPort = 0;
    LinkedModule module("net_load_server",
                        {{"ServerListening%tcp_server", handler<&ServerListening>()},
                         {"%ServerOpenStreams%tcp_server", handler<&ServerOpenStreams>()}});
    std::atomic<bool> serverEnded{false};
    std::vector<ClientOutcome> outcomes;
    // The clients need their own thread, as module.run below does not return before the program
    // has ended.
    std::thread clients([&] {
        while (listeningPort == 0 && !serverEnded)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!serverEnded) outcomes = driveClients(listeningPort, serverEnded);
    });
    RecordingDebugger debugger;
    module.run(debugger);
    // Has to come before the join: if the module never listened, the client thread would otherwise
    // wait for a port forever.
    serverEnded = true;
    clients.join();

    EXPECT_EQ(debugger.events(),
              (std::vector<std::string>{"log echoed " + std::to_string(kClients * kBytesEach),
                                        "log open 0", "info Program has ended"}));
    // The vector stays empty if the clients never started, so the size is asserted before the loop
    // indexes it.
    ASSERT_EQ(outcomes.size(), static_cast<size_t>(kClients));
    for (int i = 0; i < kClients; ++i) {
        EXPECT_EQ(outcomes[i].received, kBytesEach) << "client " << i;
        EXPECT_EQ(outcomes[i].wrong, 0u) << "client " << i;
        EXPECT_FALSE(outcomes[i].failed) << "client " << i;
    }
}

}  // namespace
}  // namespace trevok::testing
