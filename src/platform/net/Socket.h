// IPv4 sockets over the kernel's POSIX interface. Every socket is
// non-blocking and close-on-exec: the layer above decides how long to wait
// (through waitFor) so that no call can hold the program's thread for good.
// Addresses and ports are in host order throughout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace trevok::platform {

struct SocketAddress {
    uint32_t ip = 0;
    uint16_t port = 0;
};

// What a wait for a socket saw.
enum class Readiness { Ready, TimedOut, Failed };

// The outcome of one transfer call: `bytes` moved, or why none were.
struct Transfer {
    enum class Status { Done, WouldBlock, Closed, Failed };
    Status status = Status::Failed;
    int32_t bytes = 0;
};

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // A new socket, or one that is not valid when the system refuses.
    static Socket datagram();
    static Socket stream();

    bool valid() const { return fd_ >= 0; }

    // Lets a listening socket take its port again while connections of an
    // earlier one on it are still winding down.
    void reuseAddress();
    // Lets a datagram socket send to a broadcast address.
    void allowBroadcast();
    // Binds to every local interface; port 0 lets the system choose.
    bool bindAny(uint16_t port);
    // Listens with the longest queue of pending connections the system allows.
    bool listenWithLongestQueue();
    // The address the system reports for this end of the socket.
    std::optional<SocketAddress> localAddress() const;

    // Waits up to `ms` milliseconds (0: only tests) for the socket to be
    // readable (or writable); an error or hang-up condition counts as ready
    // so that the next transfer reports it. Interrupted waits resume with
    // the time that remains.
    Readiness waitReadable(int32_t ms) const;
    Readiness waitWritable(int32_t ms) const;

    // Bytes queued for reading (for a datagram socket: the size of the next
    // datagram), or -1 on error.
    int32_t queuedBytes() const;

    Transfer receive(void* buffer, size_t count);
    Transfer receiveFrom(void* buffer, size_t count, SocketAddress& sender);
    // Never raises SIGPIPE: a broken connection is a failed transfer.
    Transfer send(const void* buffer, size_t count);
    Transfer sendTo(const void* buffer, size_t count, const SocketAddress& to);

    // Starts a connection; Done when it is made at once, WouldBlock while it
    // is under way (wait for writability, then finishConnect).
    Transfer startConnect(const SocketAddress& to);
    bool finishConnect();

    // The next pending connection (a new non-blocking socket). WouldBlock
    // when none is pending any more (it may have been withdrawn by the peer).
    Transfer::Status accept(Socket& connection);

    // Small writes go out at once instead of waiting to be merged.
    void sendWithoutDelay();
    // Closing then drops unsent data and resets the connection at once.
    void lingerOff();

private:
    explicit Socket(int fd) : fd_(fd) {}
    Readiness waitFor(short events, int32_t ms) const;
    void close();

    int fd_ = -1;
};

// "a.b.c.d" (and the shorter forms the classic parser takes) as a host-order
// address; nothing if the text is no address.
std::optional<uint32_t> parseDottedAddress(const std::string& text);

// The host's IPv4 addresses in the order the system resolver lists them;
// empty when the name cannot be resolved.
std::vector<uint32_t> resolveHost(const std::string& name);

}  // namespace trevok::platform
