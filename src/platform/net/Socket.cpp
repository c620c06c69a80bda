/*
 * Wraps non-blocking IPv4 sockets in an owning, movable object and turns system call results into
 * Transfer and Readiness values. Addresses and ports are in host byte order outside and are
 * swapped on the way to and from sockaddr_in. Transfers retry when a signal interrupts them and
 * report WouldBlock instead of waiting; a caller then uses waitReadable or waitWritable and tries
 * again. A connection is begun with startConnect, awaited with waitWritable and settled with
 * finishConnect.
 */
#include "platform/net/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

namespace trevok::platform {

namespace {

sockaddr_in toSockaddr(const SocketAddress& address) {
    sockaddr_in raw{};
    raw.sin_family = AF_INET;
    raw.sin_addr.s_addr = htonl(address.ip);
    raw.sin_port = htons(address.port);
    return raw;
}

SocketAddress fromSockaddr(const sockaddr_in& raw) {
    return {ntohl(raw.sin_addr.s_addr), ntohs(raw.sin_port)};
}

// Counts from an arbitrary start and ignores changes to the wall clock, so only differences mean
// something. 12 s and 345,678,901 ns give 12345.
int64_t monotonicMillis() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

// Reads errno, so it must directly follow the system call, with nothing between that could
// overwrite it.
Transfer transferred(ssize_t result) {
    if (result >= 0) return {Transfer::Status::Done, static_cast<int32_t>(result)};
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {Transfer::Status::WouldBlock, 0};
    return {Transfer::Status::Failed, 0};
}

// Counts above what one command can move are cut to what an int holds.
size_t clampCount(size_t count) { return count > INT_MAX ? INT_MAX : count; }

// Both flags are set as the socket is created, leaving no moment in which another thread's exec
// could inherit it. On failure the result is -1, which close() skips.
int newSocket(int type) { return ::socket(AF_INET, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

}  // namespace

Socket::~Socket() { close(); }

Socket::Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, or it would leak; the self-assignment check
        // keeps this from closing the one being moved.
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

void Socket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Socket Socket::datagram() { return Socket(newSocket(SOCK_DGRAM)); }

Socket Socket::stream() { return Socket(newSocket(SOCK_STREAM)); }

void Socket::reuseAddress() {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

void Socket::allowBroadcast() {
    int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

// Port 0 lets the system choose a free port, which localAddress then reports.
bool Socket::bindAny(uint16_t port) {
    sockaddr_in raw = toSockaddr({INADDR_ANY, port});
    return ::bind(fd_, reinterpret_cast<sockaddr*>(&raw), sizeof raw) == 0;
}

bool Socket::listenWithLongestQueue() { return ::listen(fd_, SOMAXCONN) == 0; }

std::optional<SocketAddress> Socket::localAddress() const {
    sockaddr_in raw{};
    socklen_t length = sizeof raw;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&raw), &length) != 0) return std::nullopt;
    return fromSockaddr(raw);
}

// Fixes a deadline up front so that interruptions do not lengthen the wait: with 500 ms asked and
// a signal after 200, the next poll gets 300. Zero or negative ms polls once without waiting.
Readiness Socket::waitFor(short events, int32_t ms) const {
    int64_t deadline = monotonicMillis() + (ms > 0 ? ms : 0);
    for (;;) {
        pollfd entry{fd_, events, 0};
        int64_t left = deadline - monotonicMillis();
        int result = ::poll(&entry, 1, left > 0 ? static_cast<int>(left) : 0);
        // Errors and hang-ups also count as Ready, so the caller's next transfer is what reports
        // them; POLLNVAL means the descriptor is not open.
        if (result > 0) return (entry.revents & POLLNVAL) ? Readiness::Failed : Readiness::Ready;
        if (result == 0) return Readiness::TimedOut;
        if (errno != EINTR) return Readiness::Failed;
    }
}

Readiness Socket::waitReadable(int32_t ms) const { return waitFor(POLLIN, ms); }

Readiness Socket::waitWritable(int32_t ms) const { return waitFor(POLLOUT, ms); }

int32_t Socket::queuedBytes() const {
    int count = 0;
    if (::ioctl(fd_, FIONREAD, &count) != 0) return -1;
    return count;
}

Transfer Socket::receive(void* buffer, size_t count) {
    for (;;) {
        ssize_t result = ::recv(fd_, buffer, clampCount(count), 0);
        if (result < 0 && errno == EINTR) continue;
        // Zero bytes mean the other end finished sending, unless the caller asked for zero, which
        // is an ordinary Done.
        if (result == 0 && count > 0) return {Transfer::Status::Closed, 0};
        return transferred(result);
    }
}

Transfer Socket::receiveFrom(void* buffer, size_t count, SocketAddress& sender) {
    for (;;) {
        sockaddr_in raw{};
        socklen_t length = sizeof raw;
        ssize_t result = ::recvfrom(fd_, buffer, clampCount(count), 0,
                                    reinterpret_cast<sockaddr*>(&raw), &length);
        if (result < 0 && errno == EINTR) continue;
        // Here zero bytes are an empty datagram and count as Done. The sender is written only on
        // success, so a failed call leaves the caller's value alone.
        if (result >= 0) sender = fromSockaddr(raw);
        return transferred(result);
    }
}

Transfer Socket::send(const void* buffer, size_t count) {
    for (;;) {
        // MSG_NOSIGNAL turns a write to a broken connection into a Failed result instead of a
        // SIGPIPE that could end the process. Done may cover fewer bytes than count, so the caller
        // must send the rest.
        ssize_t result = ::send(fd_, buffer, clampCount(count), MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) continue;
        return transferred(result);
    }
}

Transfer Socket::sendTo(const void* buffer, size_t count, const SocketAddress& to) {
    sockaddr_in raw = toSockaddr(to);
    for (;;) {
        ssize_t result = ::sendto(fd_, buffer, clampCount(count), MSG_NOSIGNAL,
                                  reinterpret_cast<sockaddr*>(&raw), sizeof raw);
        if (result < 0 && errno == EINTR) continue;
        return transferred(result);
    }
}

Transfer Socket::startConnect(const SocketAddress& to) {
    sockaddr_in raw = toSockaddr(to);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&raw), sizeof raw) == 0)
        return {Transfer::Status::Done, 0};
    // An interrupted connect goes on in the background, as one under way.
    if (errno == EINPROGRESS || errno == EINTR) return {Transfer::Status::WouldBlock, 0};
    return {Transfer::Status::Failed, 0};
}

// Call this after waitWritable returns Ready: while the connect is still under way no error is
// pending, and the result would be true too early. Reading SO_ERROR also clears it, so a second
// call does not see the same failure.
bool Socket::finishConnect() {
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

Transfer::Status Socket::accept(Socket& connection) {
    for (;;) {
        int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            // The move assignment closes whatever descriptor connection held before.
            connection = Socket(fd);
            return Transfer::Status::Done;
        }
        if (errno == EINTR) continue;
        // A connection the peer withdrew before we took it leaves nothing to
        // accept; that is no fault of the listening socket.
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED || errno == EPROTO)
            return Transfer::Status::WouldBlock;
        return Transfer::Status::Failed;
    }
}

// Turns off Nagle's algorithm, so small writes are not held back to be merged with later ones.
void Socket::sendWithoutDelay() {
    int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Socket::lingerOff() {
    // Lingering switched on with zero seconds makes close discard unsent data and reset a TCP
    // connection.
    linger option{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &option, sizeof option);
}

std::optional<uint32_t> parseDottedAddress(const std::string& text) {
    in_addr address{};
    if (::inet_aton(text.c_str(), &address) == 0) return std::nullopt;
    return ntohl(address.s_addr);
}

// Blocks while the resolver works. An empty result covers both a failed lookup and one without
// IPv4 addresses.
std::vector<uint32_t> resolveHost(const std::string& name) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    std::vector<uint32_t> addresses;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return addresses;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry->ai_family != AF_INET) continue;
        addresses.push_back(ntohl(reinterpret_cast<sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr));
    }
    ::freeaddrinfo(found);
    return addresses;
}

}  // namespace trevok::platform
