// The socket objects programs hold: UDP datagram streams, TCP connection
// streams and TCP servers. Each is good until its first failure; a TCP
// stream can also be closed by its peer. Neither state ever returns to good:
// a failed or closed object answers reads, writes and receives with 0 until
// the program closes it.
#pragma once

#include "io/Stream.h"
#include "net/SocketWait.h"
#include "platform/net/Socket.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace trevok {

namespace socket_state {
constexpr int32_t kGood = 0;
constexpr int32_t kClosedByPeer = 1;
constexpr int32_t kFailed = -1;
}  // namespace socket_state

// Timeouts in milliseconds, shared by every socket object of a run.
struct SocketTimeouts {
    int32_t udpRecv = 0;
    int32_t tcpRead = 10000;
    int32_t tcpAccept = 0;
};

// A datagram socket read and written as a stream: writes collect the next
// datagram to send; reads take the bytes of the last one received.
class trUDPStream final : public trStream {
public:
    // Bound to `port` on every local interface (0: any free port); null
    // when the socket cannot be made or bound.
    static std::unique_ptr<trUDPStream> create(int32_t port, const SocketTimeouts& timeouts);
    ~trUDPStream() override;

    // Replaces the held datagram with the next one to arrive within the
    // receive timeout; the sender's IP, or 0 when none arrived.
    uint32_t receive();
    // Sends what was written since the last send as one datagram; port 0
    // means this stream's own port number.
    void send(uint32_t ip, int32_t port);

    const platform::SocketAddress& localAddress() const { return localAddress_; }
    const platform::SocketAddress& messageSource() const { return messageSource_; }
    int32_t state() const { return state_; }

    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t avail() override;
    int32_t eof() override;

private:
    trUDPStream(platform::Socket socket, platform::SocketAddress local,
                const SocketTimeouts& timeouts);
    int32_t unread() const { return static_cast<int32_t>(inBuffer_.size()) - readPosition_; }

    platform::Socket socket_;
    std::vector<uint8_t> inBuffer_;
    std::vector<uint8_t> outBuffer_;
    platform::SocketAddress localAddress_;
    platform::SocketAddress messageSource_;
    platform::SocketAddress destination_;
    int32_t readPosition_ = 0;
    int32_t state_ = socket_state::kGood;
    const SocketTimeouts& timeouts_;
};

class trTCPServer;

// One end of a TCP connection, made by connecting or by a server's accept.
class trTCPStream final : public trStream {
public:
    // Connects to `server` (a dotted address or a host name; the first
    // address it resolves to), from `localPort` when it is not 0. Null when
    // anything fails.
    static std::unique_ptr<trTCPStream> connect(const std::string& server, int32_t serverPort,
                                                int32_t localPort, const SocketTimeouts& timeouts);
    trTCPStream(platform::Socket socket, trTCPServer* server, const SocketTimeouts& timeouts);
    ~trTCPStream() override;

    int32_t state() const { return state_; }
    // This end of the connection, as the system reported it when the stream
    // was made (0 if it could not).
    uint32_t localIP() const { return localIP_; }
    int32_t localPort() const { return localPort_; }

    int32_t read(void* buffer, int32_t count) override;
    int32_t write(const void* buffer, int32_t count) override;
    int32_t avail() override;
    int32_t eof() override;
    std::string readLine() override;

private:
    // Reads of fewer bytes than this go through the read-ahead buffer.
    static constexpr int32_t kReadAheadBytes = 16384;
    // Copies up to `count` bytes read ahead; the number copied.
    int32_t takeReadAhead(uint8_t* bytes, int32_t count);
    // Receives at least one byte (at most `count`) into `bytes`, waiting
    // until the read timeout's deadline (made at the first wait); 0 once the
    // peer closed or the stream failed, which sets the state.
    int32_t receiveSome(uint8_t* bytes, int32_t count, std::optional<Deadline>& deadline);
    // Refills the empty read-ahead buffer; false when nothing more can come.
    bool fillReadAhead(std::optional<Deadline>& deadline);

    platform::Socket socket_;
    trTCPServer* server_;
    // Bytes the system delivered that the program has not read yet: those
    // from readAheadStart_ up to readAheadEnd_.
    std::vector<uint8_t> readAhead_;
    int32_t readAheadStart_ = 0;
    int32_t readAheadEnd_ = 0;
    int32_t state_ = socket_state::kGood;
    uint32_t localIP_ = 0;
    int32_t localPort_ = 0;
    const SocketTimeouts& timeouts_;
};

// A listening TCP socket and the streams it accepted that are still open.
class trTCPServer {
public:
    static std::unique_ptr<trTCPServer> create(int32_t port);
    ~trTCPServer();
    trTCPServer(const trTCPServer&) = delete;
    trTCPServer& operator=(const trTCPServer&) = delete;

    // The next pending connection within `timeoutMs`, or null. A failure of
    // the listening socket leaves the server failed.
    std::unique_ptr<trTCPStream> accept(int32_t timeoutMs, const SocketTimeouts& timeouts);

    int32_t state() const { return state_; }
    // Stream handles of the accepted streams still open.
    const std::set<uint32_t>& accepted() const { return accepted_; }
    void adopt(uint32_t streamHandle) { accepted_.insert(streamHandle); }
    void forget(uint32_t streamHandle) { accepted_.erase(streamHandle); }
    // The port the server listens on, as the system reports it.
    int32_t port() const;

private:
    explicit trTCPServer(platform::Socket socket) : socket_(std::move(socket)) {}

    int32_t state_ = socket_state::kGood;
    platform::Socket socket_;
    std::set<uint32_t> accepted_;
};

}  // namespace trevok
