// A UDP endpoint that holds reliable, ordered connections to peers (ENet):
// what the net games need of the library and no more. It knows nothing of
// games or members; the layer above gives the bytes their meaning.
//
// An endpoint is used by one thread at a time (the caller holds its lock),
// except waitForTraffic, which only waits on the socket.
#pragma once

#include "platform/net/Socket.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

namespace trevok::platform {

// A connection of an endpoint: valid from connect (or its Connected event)
// until its Disconnected event, after which the number may name a new one.
enum class Peer : uint32_t {};

// A packet that arrived, released with this object.
class ReceivedPacket {
public:
    ReceivedPacket() = default;
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    friend class PeerEndpoint;
    struct Release {
        void operator()(void* packet) const;
    };
    std::unique_ptr<void, Release> packet_;
    std::span<const uint8_t> bytes_;
};

struct PeerEvent {
    enum class Kind { Nothing, Failed, Connected, Disconnected, Received };
    Kind kind = Kind::Nothing;
    Peer peer{};
    uint32_t data = 0;      // Connected, Disconnected: what the other end passed
    ReceivedPacket packet;  // Received
};

class PeerEndpoint {
public:
    // Sees every datagram that reaches the port before the library does;
    // true takes it away from the library.
    using DatagramFilter =
        std::function<bool(std::span<const uint8_t> datagram, const SocketAddress& from)>;

    // An endpoint on `port` (0: any free port) for up to `maxPeers`
    // connections, refusing packets over `maxPacket` bytes; null when the
    // port cannot be had.
    static std::unique_ptr<PeerEndpoint> open(uint16_t port, size_t maxPeers, size_t maxPacket);
    ~PeerEndpoint();
    PeerEndpoint(const PeerEndpoint&) = delete;
    PeerEndpoint& operator=(const PeerEndpoint&) = delete;

    uint16_t port() const { return port_; }
    void setDatagramFilter(DatagramFilter filter) { filter_ = std::move(filter); }

    // Starts a connection, passing `data` to the other end; nothing when no
    // connection is free.
    std::optional<Peer> connect(const SocketAddress& to, uint32_t data);
    // Sends what is due and takes in what came, waiting up to `waitMs` for
    // the next event.
    PeerEvent service(uint32_t waitMs);
    // Waits up to `waitMs` for a datagram to arrive, without taking it.
    void waitForTraffic(uint32_t waitMs) const;

    // Queues one packet of `head` followed by `body` for every peer in `to`
    // (built once, shared); false when some peer did not take it.
    bool send(std::span<const Peer> to, std::span<const uint8_t> head,
              std::span<const uint8_t> body, bool reliable);
    // Sends what is queued now rather than at the next service.
    void flush();
    // A datagram of its own through the endpoint's socket.
    void sendDatagram(const SocketAddress& to, std::span<const uint8_t> bytes);

    SocketAddress address(Peer peer) const;
    // Ends a connection at once, passing `data` to the other end.
    void disconnect(Peer peer, uint32_t data);
    // Ends every connection once what is queued for it has been delivered,
    // passing `data`, and drops the ones not yet made; the number of
    // connections whose Disconnected event is still to come.
    size_t disconnectAllWhenDelivered(uint32_t data);

    struct Host;

private:
    explicit PeerEndpoint(std::unique_ptr<Host> host);
    std::unique_ptr<Host> host_;
    uint16_t port_ = 0;
    DatagramFilter filter_;
};

}  // namespace trevok::platform
