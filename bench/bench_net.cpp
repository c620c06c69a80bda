// Loopback TCP throughput: WriteBytes and ReadBytes of a bank on a socket
// stream, each beside a plain send or recv loop of the same block size
// against the same native peer. The ratio (plain / runtime) is printed at the
// end.
#include "io/BankCommands.h"
#include "net/SocketsCommands.h"
#include "runtime/CommandRegistry.h"
#include "runtime/Run.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace trevok {
namespace {

// The name must be a registered one, as the result of the lookup is dereferenced directly.
const RegistryEntry& entry(const char* linkName) {
    return *CommandRegistry::instance().findByLinkName(linkName);
}

// Pads the arguments with zeros to eight words, so {10000, 5000} is followed by six zeros. Meant
// for setup: the timed loops look their entry up once and invoke it directly, which keeps the
// lookup and the vector out of the measurement.
uint32_t call(const char* linkName, std::vector<uint32_t> args) {
    args.resize(8, 0);
    return invokeEntry(entry(linkName), args.data());
}

// Megabytes per second measured by each benchmark, by name.
std::map<std::string, double>& measured() {
    static std::map<std::string, double> rates;
    return rates;
}

// A native peer that drains (or floods) its end of the connection until the
// other end closes.
class Peer {
public:
    // Sink goes with the benchmarks that write, Source with those that read.
    enum class Role { Sink, Source };
    // The thread uses this object through its captured pointer, so a Peer must stay where it was
    // built; RuntimeStream holds it by unique_ptr.
    Peer(int fd, Role role, size_t block) : fd_(fd) {
        thread_ = std::thread([this, role, block] {
            std::vector<char> buffer(block, 'x');
            if (role == Role::Sink) {
                while (recv(fd_, buffer.data(), buffer.size(), 0) > 0) {}
            } else {
                // Once the other end closes, send would raise SIGPIPE and end the whole program.
                // With the flag it returns -1 and the loop finishes.
                while (send(fd_, buffer.data(), buffer.size(), MSG_NOSIGNAL) > 0) {}
            }
        });
    }
    ~Peer() {
        // The thread uses the descriptor until its loop ends, so it is joined before the close.
        // The loop ends only when the other side of the connection is closed, which the owner must
        // do first or this join blocks.
        thread_.join();
        close(fd_);
    }

private:
    int fd_;
    std::thread thread_;
};

// Takes the port in host byte order. It can return before anyone calls accept, since the kernel
// completes connections for a listening socket; that lets one thread set up both ends.
int connectTo(int32_t port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    // Turns off Nagle's algorithm, so that a short last piece of a block is not held back for an
    // acknowledgement. plainPair sets the same on its accepted end.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return fd;
}

// A plain connected pair: the listening side's end and the peer's end.
std::pair<int, int> plainPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    // The address was bound with port 0, so the port the system picked is read back for the peer
    // to connect to.
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    int peer = connectTo(ntohs(address.sin_port));
    int own = accept(listener, nullptr, nullptr);
    int on = 1;
    setsockopt(own, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Only the listener goes; the accepted connection has its own descriptor and lives on.
    close(listener);
    return {own, peer};
}

void record(benchmark::State& state, const std::string& name, double seconds) {
    double bytes = static_cast<double>(state.iterations()) * static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
    // Keys look like "WriteBytes/4096", the form printRatios looks up. Megabytes are millions of
    // bytes: 16000 blocks of 65536 in 0.5 s are 1048576000 bytes, or about 2097 MB/s.
    measured()[name + "/" + std::to_string(state.range(0))] = bytes / seconds / 1e6;
}

// The sockets and bank modules for one benchmark, a server stream accepted
// from a native peer, and a bank of one block.
struct RuntimeStream {
    // The peer connects before the accept command is called because both run on this thread. Its
    // own thread starts last, when the stream and the bank are there.
    RuntimeStream(size_t block, Peer::Role role) : run(Run::begin({})) {
        socketsModule().create();
        bankModule().create();
        call("_ftcptimeouts", {10000, 5000});
        server = call("_fcreatetcpserver", {0});
        int peerFd = connectTo(tcpServerPort(server));
        stream = call("_faccepttcpstream", {server});
        bank = call("_fcreatebank", {static_cast<uint32_t>(block)});
        peer = std::make_unique<Peer>(peerFd, role, block);
    }
    ~RuntimeStream() {
        call("_fclosetcpserver", {server});  // closes the stream; the peer sees the end
        // Joins the peer's thread, which can finish only because the stream was closed just
        // before. The modules are closed after that, in the reverse of the order they were
        // created.
        peer.reset();
        bankModule().close();
        socketsModule().close();
    }
    // Declared first, so it is set up before the modules are created and destroyed after the
    // destructor has closed them.
    std::unique_ptr<Run> run;  // a run without a host or window
    uint32_t server = 0, stream = 0, bank = 0;
    std::unique_ptr<Peer> peer;
};

using Clock = std::chrono::steady_clock;

void WriteBytesToSocket(benchmark::State& state) {
    auto block = static_cast<uint32_t>(state.range(0));
    RuntimeStream s(block, Peer::Role::Sink);
    const RegistryEntry& writeBytes = entry("_fwritebytes");
    // Bank, stream, offset in the bank and byte count: each iteration moves the whole bank once,
    // which is what record() assumes when it multiplies iterations by block size.
    uint32_t args[] = {s.bank, s.stream, 0, block};
    auto started = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(invokeEntry(writeBytes, args));
    // The clock is read here, before the stream's destructor runs, so closing and joining do not
    // count.
    record(state, "WriteBytes", std::chrono::duration<double>(Clock::now() - started).count());
}
// Both block sizes must match the ones listed in printRatios. Wall time is used because a blocked
// transfer takes time but hardly any CPU.
BENCHMARK(WriteBytesToSocket)->Arg(4096)->Arg(65536)->UseRealTime();

void PlainSend(benchmark::State& state) {
    auto block = static_cast<size_t>(state.range(0));
    auto [own, peerFd] = plainPair();
    std::vector<char> buffer(block, 'x');
    {
        Peer peer(peerFd, Peer::Role::Sink, block);
        auto started = Clock::now();
        for (auto _ : state) {
            size_t sent = 0;
            while (sent < block)
                sent += static_cast<size_t>(send(own, buffer.data() + sent, block - sent, 0));
        }
        record(state, "send", std::chrono::duration<double>(Clock::now() - started).count());
        // Has to happen inside this scope: the Peer's destructor at the closing brace waits for
        // its thread, which stops only when this end is closed.
        close(own);
    }
}
BENCHMARK(PlainSend)->Arg(4096)->Arg(65536)->UseRealTime();

void ReadBytesFromSocket(benchmark::State& state) {
    auto block = static_cast<uint32_t>(state.range(0));
    // The source sends without being asked, so data may already be waiting in the socket buffers
    // when the clock starts. PlainRecv begins under the same condition.
    RuntimeStream s(block, Peer::Role::Source);
    const RegistryEntry& readBytes = entry("_freadbytes");
    uint32_t args[] = {s.bank, s.stream, 0, block};
    auto started = Clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(invokeEntry(readBytes, args));
    record(state, "ReadBytes", std::chrono::duration<double>(Clock::now() - started).count());
}
BENCHMARK(ReadBytesFromSocket)->Arg(4096)->Arg(65536)->UseRealTime();

void PlainRecv(benchmark::State& state) {
    auto block = static_cast<size_t>(state.range(0));
    auto [own, peerFd] = plainPair();
    std::vector<char> buffer(block);
    {
        Peer peer(peerFd, Peer::Role::Source, block);
        auto started = Clock::now();
        for (auto _ : state) {
            size_t got = 0;
            while (got < block)
                got += static_cast<size_t>(recv(own, buffer.data() + got, block - got, 0));
        }
        record(state, "recv", std::chrono::duration<double>(Clock::now() - started).count());
        // Makes the flooding peer's send fail, which ends its thread before the destructor joins
        // it.
        close(own);
    }
}
BENCHMARK(PlainRecv)->Arg(4096)->Arg(65536)->UseRealTime();

void printRatios() {
    std::printf("\nthroughput, MB/s (ratio = plain / runtime; target <= 1.5)\n");
    for (const char* block : {"4096", "65536"}) {
        // Pairs each runtime command with the plain call that does the same work, by the names
        // given to record().
        for (auto [runtime, plain] :
             {std::pair{"WriteBytes", "send"}, std::pair{"ReadBytes", "recv"}}) {
            double own = measured()[std::string(runtime) + "/" + block];
            double reference = measured()[std::string(plain) + "/" + block];
            // Nothing is printed for a pair with a missing half, as after a filtered run. The
            // ratio is above 1 when the runtime is slower: 2400 plain against 2000 gives 1.20.
            if (own <= 0 || reference <= 0) continue;
            std::printf("%-10s %6s bytes: %9.1f   %-5s %9.1f   ratio %.2f\n", runtime, block, own,
                        plain, reference, reference / own);
        }
    }
}

}  // namespace
}  // namespace trevok

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Comes after the benchmarks have filled the table of rates, and prints below the library's
    // own report.
    trevok::printRatios();
    return 0;
}
