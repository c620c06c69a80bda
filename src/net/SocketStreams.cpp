/*
 * Moves bytes between programs and the platform's sockets for datagrams, TCP connections and
 * listening servers. Each object is built by a factory that returns null if a set-up step fails,
 * and then carries a state that gates its transfers and, once it has left good, never returns
 * there. A call that would block waits through a Deadline and tries again. Datagrams are held
 * whole in memory between receive and read, and between write and send, while TCP reads share one
 * read-ahead buffer. Timeouts are held by reference, so a changed value applies to the next wait
 * of a stream already open.
 */
#include "net/SocketStreams.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <optional>

namespace trevok {

namespace {

using platform::Readiness;
using platform::Socket;
using platform::SocketAddress;
using platform::Transfer;

// Checked on the full 32-bit value before any cast to uint16_t, where 65536 would turn into 0.
// Port 0 passes, because callers give it a meaning of its own.
bool isPort(int32_t port) { return port >= 0 && port <= 65535; }

// A receive that keeps failing while the socket reports itself readable
// would otherwise spin for as long as the wait allows; past this many in a
// row the socket counts as failed.
constexpr int kReceiveRetries = 64;

// Closing a failed socket drops what it still holds instead of lingering.
void closeFailed(Socket& socket, int32_t state) {
    // This must run in the owner's destructor body, since the socket member is destroyed only
    // after that body ends. A stream closed by its peer is left as it is.
    if (state == socket_state::kFailed && socket.valid()) socket.lingerOff();
}

}  // namespace

// ---- trUDPStream ------------------------------------------------------------

trUDPStream::trUDPStream(Socket socket, SocketAddress local, const SocketTimeouts& timeouts)
    : socket_(std::move(socket)),
      localAddress_(local),
      messageSource_(local),
      destination_(local),
      timeouts_(timeouts) {}

trUDPStream::~trUDPStream() { closeFailed(socket_, state_); }

std::unique_ptr<trUDPStream> trUDPStream::create(int32_t port, const SocketTimeouts& timeouts) {
    if (!isPort(port)) return nullptr;
    Socket socket = Socket::datagram();
    if (!socket.valid() || !socket.bindAny(static_cast<uint16_t>(port))) return nullptr;
    // Asked back from the system because port 0 lets it choose the port, and send() later needs
    // the real number.
    std::optional<SocketAddress> local = socket.localAddress();
    if (!local) return nullptr;
    return std::unique_ptr<trUDPStream>(new trUDPStream(std::move(socket), *local, timeouts));
}

// One deadline covers all the attempts, so failing receives cannot stretch the wait. A timeout
// leaves the state good, and the program may simply call again. With a timeout of 0, each attempt
// only tests the socket.
uint32_t trUDPStream::receive() {
    if (state_ != socket_state::kGood) return 0;
    Deadline deadline(timeouts_.udpRecv);
    for (int attempt = 0; attempt < kReceiveRetries; ++attempt) {
        Readiness seen = waitReadable(socket_, deadline);
        if (seen == Readiness::TimedOut) return 0;
        // A count of 0 is not a failure: an empty datagram is still received, and its sender's IP
        // is returned with nothing to read.
        int32_t queued = seen == Readiness::Ready ? socket_.queuedBytes() : -1;
        if (queued < 0) {
            state_ = socket_state::kFailed;
            return 0;
        }
        inBuffer_.assign(static_cast<size_t>(queued), 0);
        readPosition_ = 0;
        SocketAddress sender;
        Transfer got = socket_.receiveFrom(inBuffer_.data(), inBuffer_.size(), sender);
        // A failed receive (such as the report that an earlier datagram
        // found no listener) consumes that report; wait for the next one.
        if (got.status != Transfer::Status::Done) continue;
        // Cut to what really arrived, because unread() counts the whole buffer. With 300 bytes
        // queued and 120 received, the other 180 would otherwise be read as zeros.
        inBuffer_.resize(static_cast<size_t>(got.bytes));
        messageSource_ = sender;
        return sender.ip;
    }
    state_ = socket_state::kFailed;
    return 0;
}

// A port out of range fails the stream for good, not just this call. With nothing written
// beforehand, an empty datagram is sent.
void trUDPStream::send(uint32_t ip, int32_t port) {
    if (state_ != socket_state::kGood) return;
    if (!isPort(port)) {
        state_ = socket_state::kFailed;
        return;
    }
    destination_ = {ip, port == 0 ? localAddress_.port : static_cast<uint16_t>(port)};
    Transfer sent = socket_.sendTo(outBuffer_.data(), outBuffer_.size(), destination_);
    // The wait has no time limit, but the send is repeated only once. If the second try would
    // block too, the stream fails below.
    if (sent.status == Transfer::Status::WouldBlock &&
        waitWritable(socket_, Deadline::untilAnswered()) == Readiness::Ready)
        sent = socket_.sendTo(outBuffer_.data(), outBuffer_.size(), destination_);
    // A datagram has to go out whole, so a smaller count is treated as a failure instead of
    // sending the rest separately.
    if (sent.status == Transfer::Status::Done &&
        static_cast<size_t>(sent.bytes) == outBuffer_.size()) {
        // Emptied only after success, so that the next write starts a new datagram.
        outBuffer_.clear();
    } else {
        state_ = socket_state::kFailed;
    }
}

// Never waits or touches the socket; it only uses up the held datagram. After 4 bytes of a 10-byte
// datagram are read, asking for 8 gives the last 6, and the next call gives 0.
int32_t trUDPStream::read(void* buffer, int32_t count) {
    if (state_ != socket_state::kGood || count <= 0) return 0;
    int32_t taken = std::min(count, unread());
    std::memcpy(buffer, inBuffer_.data() + readPosition_, static_cast<size_t>(taken));
    readPosition_ += taken;
    return taken;
}

int32_t trUDPStream::write(const void* buffer, int32_t count) {
    if (state_ != socket_state::kGood || count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    outBuffer_.insert(outBuffer_.end(), bytes, bytes + count);
    return count;
}

int32_t trUDPStream::avail() { return state_ != socket_state::kGood ? 0 : unread(); }

// The 1 is not final: it means the held datagram is used up, or that none has come yet, and a
// later receive() with bytes brings back 0.
int32_t trUDPStream::eof() {
    if (state_ != socket_state::kGood) return socket_state::kFailed;
    return unread() == 0 ? 1 : 0;
}

// ---- trTCPStream ------------------------------------------------------------

trTCPStream::trTCPStream(Socket socket, trTCPServer* server, const SocketTimeouts& timeouts)
    : socket_(std::move(socket)),
      server_(server),
      readAhead_(kReadAheadBytes),
      timeouts_(timeouts) {
    socket_.sendWithoutDelay();
    if (std::optional<SocketAddress> local = socket_.localAddress()) {
        localIP_ = local->ip;
        localPort_ = local->port;
    }
}

// The server is a plain pointer, so it must still be alive when a stream it accepted is destroyed.
// Forgetting the handle changes the server's set, so code that closes streams while walking that
// set needs a copy of it.
trTCPStream::~trTCPStream() {
    if (server_) server_->forget(handle());
    closeFailed(socket_, state_);
}

std::unique_ptr<trTCPStream> trTCPStream::connect(const std::string& server, int32_t serverPort,
                                                  int32_t localPort,
                                                  const SocketTimeouts& timeouts) {
    if (!isPort(serverPort) || !isPort(localPort)) return nullptr;
    // A dotted address is tried first and spares the host lookup. For a name, only the first
    // address found is tried, with no fallback to the others.
    std::optional<uint32_t> address = platform::parseDottedAddress(server);
    if (!address) {
        std::vector<uint32_t> found = platform::resolveHost(server);
        if (found.empty()) return nullptr;
        address = found.front();
    }
    Socket socket = Socket::stream();
    if (!socket.valid()) return nullptr;
    if (localPort != 0 && !socket.bindAny(static_cast<uint16_t>(localPort))) return nullptr;
    Transfer started = socket.startConnect({*address, static_cast<uint16_t>(serverPort)});
    if (started.status == Transfer::Status::Failed) return nullptr;
    if (started.status == Transfer::Status::WouldBlock) {
        // Until the system answers, as a blocking connect would, but never
        // past a request to end the program.
        if (waitWritable(socket, Deadline::untilAnswered()) != Readiness::Ready) return nullptr;
        // A writable socket only shows that the attempt has ended; this call tells whether it
        // succeeded.
        if (!socket.finishConnect()) return nullptr;
    }
    // No server is given, so the destructor has no set to leave.
    return std::make_unique<trTCPStream>(std::move(socket), nullptr, timeouts);
}

// Bytes come through a read-ahead buffer: a program reading a line byte by
// byte would otherwise make one system call per byte. Only what the system
// already holds is read ahead, so nothing waits for more than was asked.
int32_t trTCPStream::read(void* buffer, int32_t count) {
    if (state_ != socket_state::kGood || count <= 0) return 0;
    auto* bytes = static_cast<uint8_t*>(buffer);
    // Bytes read ahead are older than any still in the system, so they must go first to keep the
    // order.
    int32_t received = takeReadAhead(bytes, count);
    // Shared by every pass of the loop, so the timeout covers the whole read and not each piece
    // that arrives.
    std::optional<Deadline> deadline;
    while (received < count) {
        int32_t wanted = count - received;
        // The read-ahead buffer is empty here, so a large remainder can go straight to the caller.
        // For 20000 bytes with 100 read ahead, 19900 are asked for directly; if 16000 arrive, the
        // last 3900 come through the buffer.
        if (wanted >= kReadAheadBytes) {
            int32_t got = receiveSome(bytes + received, wanted, deadline);
            if (got == 0) break;
            received += got;
        } else {
            if (!fillReadAhead(deadline)) break;
            received += takeReadAhead(bytes + received, wanted);
        }
    }
    return received;
}

// A line may span several refills. If the peer closes or the read fails first, the part gathered
// so far is returned, so an empty result can be a blank line or the end; the state tells which.
std::string trTCPStream::readLine() {
    std::string line;
    if (state_ != socket_state::kGood) return line;
    std::optional<Deadline> deadline;
    for (;;) {
        if (readAheadStart_ == readAheadEnd_ && !fillReadAhead(deadline)) return line;
        const uint8_t* start = readAhead_.data() + readAheadStart_;
        const uint8_t* end = readAhead_.data() + readAheadEnd_;
        const auto* feed =
            static_cast<const uint8_t*>(std::memchr(start, '\n', static_cast<size_t>(end - start)));
        const uint8_t* stop = feed ? feed : end;
        std::copy_if(start, stop, std::back_inserter(line),
                     [](uint8_t byte) { return byte != '\r'; });
        // Steps over the line feed, which is not returned. With "ab\r\ncd" in the buffer, the line
        // is "ab" and the next read starts at index 4, the "c".
        readAheadStart_ = static_cast<int32_t>(stop - readAhead_.data()) + (feed ? 1 : 0);
        if (feed) return line;
    }
}

int32_t trTCPStream::takeReadAhead(uint8_t* bytes, int32_t count) {
    int32_t taken = std::min(count, readAheadEnd_ - readAheadStart_);
    if (taken <= 0) return 0;
    std::memcpy(bytes, readAhead_.data() + readAheadStart_, static_cast<size_t>(taken));
    readAheadStart_ += taken;
    return taken;
}

// Call only when the buffer is empty, since new bytes overwrite it from index 0. When nothing
// comes, both positions become 0 and it stays empty.
bool trTCPStream::fillReadAhead(std::optional<Deadline>& deadline) {
    int32_t got = receiveSome(readAhead_.data(), kReadAheadBytes, deadline);
    readAheadStart_ = 0;
    readAheadEnd_ = got;
    return got > 0;
}

int32_t trTCPStream::receiveSome(uint8_t* bytes, int32_t count, std::optional<Deadline>& deadline) {
    for (;;) {
        // Receiving comes before waiting, so bytes already delivered are taken even when the
        // timeout is 0.
        Transfer got = socket_.receive(bytes, static_cast<size_t>(count));
        if (got.status == Transfer::Status::Done) return got.bytes;
        if (got.status == Transfer::Status::Closed) {
            state_ = socket_state::kClosedByPeer;
            return 0;
        }
        if (!deadline) deadline.emplace(timeouts_.tcpRead);
        if (got.status == Transfer::Status::Failed ||
            waitReadable(socket_, *deadline) != Readiness::Ready) {
            // A read that times out leaves the stream failed for good.
            state_ = socket_state::kFailed;
            return 0;
        }
    }
}

// Sends everything, waiting while the system's buffer is full, as a blocking
// send does; the count the system took.
int32_t trTCPStream::write(const void* buffer, int32_t count) {
    if (state_ != socket_state::kGood || count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int32_t sent = 0;
    while (sent < count) {
        Transfer put = socket_.send(bytes + sent, static_cast<size_t>(count - sent));
        if (put.status == Transfer::Status::Done) {
            sent += put.bytes;
        } else if (put.status != Transfer::Status::WouldBlock ||
                   waitWritable(socket_, Deadline::untilAnswered()) != Readiness::Ready) {
            state_ = socket_state::kFailed;
            return 0;
        }
    }
    return sent;
}

int32_t trTCPStream::avail() {
    int32_t queued = socket_.queuedBytes();
    // Both places count: 500 bytes in the system and 116 read ahead give 616.
    if (queued >= 0) return queued + (readAheadEnd_ - readAheadStart_);
    state_ = socket_state::kFailed;
    return 0;
}

int32_t trTCPStream::eof() {
    if (state_ != socket_state::kGood) return state_;
    // Bytes read ahead are still owed to the program, so a close by the peer is not reported until
    // they are read.
    if (readAheadEnd_ > readAheadStart_) return 0;
    Readiness seen = socket_.waitReadable(0);
    if (seen == Readiness::TimedOut) return 0;
    // Readable with nothing queued is how a TCP socket shows that its peer has closed.
    int32_t queued = seen == Readiness::Ready ? socket_.queuedBytes() : -1;
    if (queued < 0) {
        state_ = socket_state::kFailed;
    } else if (queued == 0) {
        state_ = socket_state::kClosedByPeer;
    }
    return state_;
}

// ---- trTCPServer ------------------------------------------------------------

std::unique_ptr<trTCPServer> trTCPServer::create(int32_t port) {
    if (!isPort(port)) return nullptr;
    Socket socket = Socket::stream();
    if (!socket.valid()) return nullptr;
    // Has to come before bindAny, as the setting only affects a later bind.
    socket.reuseAddress();
    // The longest queue of pending connections the system allows, not a
    // handful: a burst of clients (every player of a game joining at the
    // start) would overflow a short queue, and the system completes those
    // connections anyway, so each client believes it is connected, is reset
    // later and loses everything it sent.
    if (!socket.bindAny(static_cast<uint16_t>(port)) || !socket.listenWithLongestQueue())
        return nullptr;
    return std::unique_ptr<trTCPServer>(new trTCPServer(std::move(socket)));
}

trTCPServer::~trTCPServer() { closeFailed(socket_, state_); }

std::unique_ptr<trTCPStream> trTCPServer::accept(int32_t timeoutMs,
                                                 const SocketTimeouts& timeouts) {
    if (state_ != socket_state::kGood) return nullptr;
    Readiness seen = waitReadable(socket_, Deadline(timeoutMs));
    if (seen == Readiness::TimedOut) return nullptr;
    Socket connection;
    Transfer::Status taken =
        seen == Readiness::Ready ? socket_.accept(connection) : Transfer::Status::Failed;
    // The pending connection can be gone by the time it is taken, so this counts as no client and
    // the server stays good.
    if (taken == Transfer::Status::WouldBlock) return nullptr;
    if (taken != Transfer::Status::Done) {
        state_ = socket_state::kFailed;
        return nullptr;
    }
    // The stream gets this server so that it can leave the accepted set when destroyed. Its handle
    // is not entered here; the caller does that with adopt().
    return std::make_unique<trTCPStream>(std::move(connection), this, timeouts);
}

int32_t trTCPServer::port() const {
    std::optional<SocketAddress> local = socket_.localAddress();
    return local ? local->port : 0;
}

}  // namespace trevok
