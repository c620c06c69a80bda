// Messages per second between two processes on loopback: 64-byte messages,
// reliable and unreliable, through our session service (a game of two
// members, each message in the multiplayer frame), beside a plain ENet
// sender and receiver doing the same work (one packet per message on one
// channel, the receiver servicing its host in a loop). Each round sends a
// batch, then a reliable end marker; the receiving process answers the
// marker with the number of messages it got, so the rate counts messages
// delivered. The ratio (plain / ours) is printed at the end.
//
// The receivers are this program started again: bench_multiplay --receive
// ours|enet, which prints its port and serves until its standard input closes.
#include "net/NetGame.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trevok {
namespace {

using namespace std::chrono_literals;

// Counts only the text of a message. With the 9 bytes in front of it a frame is 9 + 64 = 73 bytes,
// and PlainENet sends packets of that same size so that both sides carry equal loads.
constexpr size_t kMessageBytes = 64;
// Messages in one benchmark iteration, without the end marker. record() divides by it, so the two
// must keep the same meaning.
constexpr int kBatch = 2000;
// Receivers tell the marker from a message by one byte, so it must differ from the type 1 that
// Ours sends and from the 'm' that starts each plain packet.
constexpr uint8_t kEndMarker = 0xFF;
constexpr uint32_t kLoopback = (127u << 24) | 1u;

// Rates by name, such as "ours/reliable". The library may call a benchmark several times while it
// settles on an iteration count; each call overwrites the entry, so the last one stands.
std::map<std::string, double>& measured() {
    static std::map<std::string, double> rates;
    return rates;
}

// A message as the multiplayer commands frame it: from, to, type, text.
std::vector<uint8_t> frameOf(uint32_t from, uint32_t to, uint8_t type) {
    // Bytes 0 to 3 hold the sender, 4 to 7 the addressee, 8 the type, and the text starts at 9.
    // The numbers are copied in the machine's own byte order, which is enough since both processes
    // run on one machine.
    std::vector<uint8_t> frame(9 + kMessageBytes, 'm');
    std::memcpy(frame.data(), &from, 4);
    std::memcpy(frame.data() + 4, &to, 4);
    frame[8] = type;
    return frame;
}

// ---- the receiving process --------------------------------------------------------

bool inputClosed() {
    // A pipe whose writing end is gone makes poll return at once with a hang-up, even though only
    // POLLIN is asked for. Input would count as closed too, so the parent must never write to this
    // pipe. The timeout of 0 keeps the check from holding up the receive loop.
    pollfd input{STDIN_FILENO, POLLIN, 0};
    return poll(&input, 1, 0) > 0;
}

// Hosts the game, prints the port and counts data messages until a marker asks for the count.
// Failing to host returns before a port is printed, which the parent sees as port 0.
int receiveOurs() {
    std::unique_ptr<NetGame> session = NetGame::host("bench", 0);
    if (!session) return 1;
    uint32_t self = *session->createPlayer("receiver");
    std::printf("%u\n", session->port());
    // Standard output is a pipe here and so fully buffered; without the flush the parent would
    // wait in fscanf for a port that never leaves this process.
    std::fflush(stdout);
    std::vector<uint8_t> buffer(4096);
    uint32_t counted = 0;
    while (!inputClosed()) {
        NetGame::Incoming message;
        if (session->receive(buffer, message) != NetGame::Received::Message) {
            session->waitForMessage(10ms);
            continue;
        }
        // Other kinds are passed over before byte 8 is looked at, because only data messages carry
        // the frame.
        if (message.kind != NetGame::Incoming::Kind::Data) continue;
        if (buffer[8] != kEndMarker) {
            ++counted;
            continue;
        }
        // The answer is a frame back to whoever sent the marker, with the count over the first
        // four text bytes, 9 to 12, where oursAwaitCount reads it.
        std::vector<uint8_t> answer = frameOf(self, message.from, kEndMarker);
        std::memcpy(answer.data() + 9, &counted, 4);
        session->send(self, message.from, answer, true);
        // Each batch is counted from zero, since the sender adds up the answers itself.
        counted = 0;
    }
    return 0;
}

int receiveENet() {
    ENetAddress address{ENET_HOST_ANY, 0};
    ENetHost* host = enet_host_create(&address, 4, 1, 0, 0);
    if (!host) return 1;
    ENetAddress bound{};
    // The host was created with port 0, so the system chose one; it is read back from the socket
    // to be printed.
    enet_socket_get_address(host->socket, &bound);
    std::printf("%u\n", bound.port);
    std::fflush(stdout);
    uint32_t counted = 0;
    ENetEvent event;
    while (!inputClosed()) {
        // Connects and disconnects end up here as well and need no handling: they bring no packet
        // to destroy. The wait of 1 ms also bounds how long a closed input goes unnoticed.
        if (enet_host_service(host, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
            continue;
        // Must be worked out before the packet is destroyed, as its data goes with it.
        bool end = event.packet->dataLength > 0 && event.packet->data[0] == kEndMarker;
        enet_packet_destroy(event.packet);
        if (!end) {
            ++counted;
            continue;
        }
        // One marker byte and four bytes of count. PlainENet recognises the answer by this length
        // of 5.
        uint8_t answer[5] = {kEndMarker};
        std::memcpy(answer + 1, &counted, 4);
        enet_peer_send(event.peer, 0,
                       enet_packet_create(answer, sizeof answer, ENET_PACKET_FLAG_RELIABLE));
        // enet_peer_send only queues the packet; the flush puts it on the wire now, while the
        // sender's clock is running.
        enet_host_flush(host);
        counted = 0;
    }
    enet_host_destroy(host);
    return 0;
}

// ---- the sending side ---------------------------------------------------------------

class Receiver {
public:
    // Starts this program again as a receiver and blocks until it has printed its port. If any
    // step fails port() stays 0.
    explicit Receiver(const char* kind) {
        int toChild[2], fromChild[2];
        if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(toChild[0], STDIN_FILENO);
            dup2(fromChild[1], STDOUT_FILENO);
            // The child must not keep the writing end of its own input, or that input would never
            // close and it would serve for ever.
            close(toChild[1]);
            close(fromChild[0]);
            char self[4096] = {};
            // readlink adds no terminating zero; the byte held back from the zeroed buffer
            // supplies it.
            ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
            if (length > 0) execl(self, self, "--receive", kind, static_cast<char*>(nullptr));
            // Reached only if exec failed. _exit skips the exit handlers and stdio buffers copied
            // from the parent, which would otherwise run or be printed twice.
            _exit(127);
        }
        close(toChild[0]);
        // With this end still open here, fscanf would see no end of file when the child dies
        // before printing a port.
        close(fromChild[1]);
        control_ = toChild[1];
        FILE* answers = fdopen(fromChild[0], "r");
        unsigned port = 0;
        if (answers && std::fscanf(answers, "%u", &port) == 1) port_ = static_cast<uint16_t>(port);
        if (answers) std::fclose(answers);
    }
    ~Receiver() {
        // Closing the pipe is what tells the child to stop, so it has to come before the wait; the
        // other way round both would wait for ever.
        if (control_ >= 0) close(control_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    uint16_t port() const { return port_; }

private:
    pid_t pid_ = -1;
    int control_ = -1;
    uint16_t port_ = 0;
};

void record(benchmark::State& state, const std::string& name, int64_t delivered, double seconds) {
    state.SetItemsProcessed(delivered);
    // The share that arrived: 5400 messages over 3 iterations give 5400 / 6000 = 0.9. Unreliable
    // runs may fall below 1.
    state.counters["delivered"] =
        static_cast<double>(delivered) / static_cast<double>(state.iterations() * kBatch);
    if (seconds > 0) measured()[name] = static_cast<double>(delivered) / seconds;
}

// Waits for the receiver's count after an end marker; -1 if none comes.
int64_t oursAwaitCount(NetGame& session) {
    std::vector<uint8_t> buffer(4096);
    // Bounds the wait so that a receiver that died ends the benchmark with an error instead of
    // hanging it.
    auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline) {
        NetGame::Incoming message;
        if (session.receive(buffer, message) != NetGame::Received::Message) {
            session.waitForMessage(10ms);
            continue;
        }
        if (message.kind == NetGame::Incoming::Kind::Data && buffer[8] == kEndMarker) {
            uint32_t count = 0;
            std::memcpy(&count, buffer.data() + 9, 4);
            return count;
        }
    }
    return -1;
}

void Ours(benchmark::State& state) {
    bool reliable = state.range(0) != 0;
    Receiver receiver("ours");
    // The receiver's port is known, so the search goes straight to it. Finding no game and failing
    // to join both leave the session null and share one error path.
    auto games = findGames({{kLoopback, receiver.port()}}, 10s, true);
    std::unique_ptr<NetGame> session = games.empty() ? nullptr : NetGame::join(games.front(), 10s);
    if (!session) {
        state.SkipWithError("cannot join the receiver's game");
        return;
    }
    uint32_t self = *session->createPlayer("sender");
    uint32_t target = session->players().back().id;
    std::vector<uint8_t> message = frameOf(self, target, 1);
    std::vector<uint8_t> end = frameOf(self, target, kEndMarker);
    int64_t delivered = 0;
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) session->send(self, target, message, reliable);
        // The marker is reliable even in the unreliable run: if it were lost, no count would come
        // back and the round would time out.
        session->send(self, target, end, true);
        int64_t count = oursAwaitCount(*session);
        if (count < 0) {
            state.SkipWithError("the receiver did not answer");
            return;
        }
        delivered += count;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    record(state, std::string("ours/") + (reliable ? "reliable" : "unreliable"), delivered,
           seconds);
}
// Arg 1 is reliable, 0 unreliable. Real time is used because much of the work happens in the other
// process, which this one's CPU time leaves out.
BENCHMARK(Ours)->Arg(1)->Arg(0)->UseRealTime()->MinTime(2.0);

// The plain pair: the sender services its host only to flush and to read
// the receiver's answer.
void PlainENet(benchmark::State& state) {
    bool reliable = state.range(0) != 0;
    Receiver receiver("enet");
    ENetHost* host = enet_host_create(nullptr, 1, 1, 0, 0);
    ENetAddress address{htonl(kLoopback), receiver.port()};
    ENetPeer* peer = enet_host_connect(host, &address, 1, 0);
    ENetEvent event;
    bool connected = false;
    // At most 1000 waits of 10 ms, about 10 seconds in all.
    for (int i = 0; i < 1000 && !connected; ++i)
        connected =
            enet_host_service(host, &event, 10) > 0 && event.type == ENET_EVENT_TYPE_CONNECT;
    if (!connected) {
        state.SkipWithError("cannot connect to the receiver");
        enet_host_destroy(host);
        return;
    }
    std::vector<uint8_t> message(9 + kMessageBytes, 'm');
    uint8_t end[1] = {kEndMarker};
    enet_uint32 flags = reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
    int64_t delivered = 0;
    auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            enet_peer_send(peer, 0, enet_packet_create(message.data(), message.size(), flags));
            // Flushed per message, so that packets go out as they are made and do not pile up
            // until the batch ends.
            enet_host_flush(host);
        }
        enet_peer_send(peer, 0, enet_packet_create(end, 1, ENET_PACKET_FLAG_RELIABLE));
        int64_t count = -1;
        auto deadline = std::chrono::steady_clock::now() + 30s;
        while (count < 0 && std::chrono::steady_clock::now() < deadline) {
            if (enet_host_service(host, &event, 1) <= 0 || event.type != ENET_EVENT_TYPE_RECEIVE)
                continue;
            uint32_t got = 0;
            if (event.packet->dataLength == 5) std::memcpy(&got, event.packet->data + 1, 4);
            enet_packet_destroy(event.packet);
            count = got;
        }
        if (count < 0) {
            state.SkipWithError("the receiver did not answer");
            break;
        }
        delivered += count;
    }
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    record(state, std::string("enet/") + (reliable ? "reliable" : "unreliable"), delivered,
           seconds);
    // Tells the receiver without waiting for a reply. The peer belongs to the host, so this must
    // precede the host's destruction.
    enet_peer_disconnect_now(peer, 0);
    enet_host_destroy(host);
}
BENCHMARK(PlainENet)->Arg(1)->Arg(0)->UseRealTime()->MinTime(2.0);

void printRatios() {
    std::printf(
        "\n64-byte messages delivered per second between two processes (ratio = ENet / ours; "
        "target <= 1.5)\n");
    for (const char* kind : {"reliable", "unreliable"}) {
        double ours = measured()[std::string("ours/") + kind];
        double plain = measured()[std::string("enet/") + kind];
        // A benchmark left out by a filter has no entry and reads as 0, so its line is dropped.
        // For example, 200000 for ours and 260000 for ENet print a ratio of 1.30.
        if (ours <= 0 || plain <= 0) continue;
        std::printf("%-10s  ours %10.0f   enet %10.0f   ratio %.2f\n", kind, ours, plain,
                    plain / ours);
    }
}

}  // namespace
}  // namespace trevok

int main(int argc, char** argv) {
    // Checked before the benchmark library sees the arguments, so a child only receives and never
    // starts benchmarks of its own.
    if (argc == 3 && std::strcmp(argv[1], "--receive") == 0) {
        // The parent closes its end of the child's output once it has the port; a later write
        // there must not kill the receiver.
        signal(SIGPIPE, SIG_IGN);
        return std::strcmp(argv[2], "ours") == 0 ? trevok::receiveOurs() : trevok::receiveENet();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    trevok::printRatios();
    return 0;
}
