/*
 * Wraps one ENet host so that callers deal in peer numbers, spans and SocketAddress values instead
 * of library types. Opening starts the library, binds the port and installs the interceptor, and
 * Host undoes this when destroyed. Incoming traffic is handled in service, which lends the filter
 * to the interceptor for that call and turns at most one library event into a PeerEvent. Packets
 * from send wait for a later service or flush, while sendDatagram writes straight to the socket.
 */
#include "platform/net/PeerEndpoint.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <cstring>
#include <type_traits>
#include <vector>

namespace trevok::platform {

namespace {

// ENet keeps the host in network byte order but the port in host order, so the port is copied
// unswapped.
ENetAddress toENet(const SocketAddress& address) {
    ENetAddress raw{};
    raw.host = htonl(address.ip);
    raw.port = address.port;
    return raw;
}

SocketAddress fromENet(const ENetAddress& raw) { return {ntohl(raw.host), raw.port}; }

}  // namespace

struct PeerEndpoint::Host {
    ENetHost* raw = nullptr;
    // A null raw means open failed to create the host and has already called enet_deinitialize;
    // returning early keeps start and stop calls paired.
    ~Host() {
        if (!raw) return;
        enet_host_destroy(raw);
        enet_deinitialize();
    }
    ENetPeer* peer(Peer peer) const { return &raw->peers[static_cast<uint32_t>(peer)]; }
    // A handle is the peer's index in ENet's array: raw->peers + 3 becomes Peer 3. peer() reverses
    // this without a range check.
    Peer handle(const ENetPeer* peer) const {
        return Peer(static_cast<uint32_t>(peer - raw->peers));
    }
};

namespace {

// ENet hands the event given to enet_host_service on to the datagram
// interceptor, which has no other way to find the endpoint.
struct ServicedEvent {
    ENetEvent event{};
    const PeerEndpoint::DatagramFilter* filter = nullptr;
};
// intercept casts the event pointer back to the whole struct, which needs event to stay the first
// member.
static_assert(std::is_standard_layout_v<ServicedEvent>);

// Runs inside enet_host_service before ENet parses the datagram; 1 makes ENet skip it, 0 lets it
// through. The bytes lie in the host's receive buffer, so a filter must copy what it keeps.
int intercept(ENetHost* host, ENetEvent* event) {
    if (!event) return 0;
    const auto* serviced = reinterpret_cast<const ServicedEvent*>(event);
    if (!serviced->filter || !*serviced->filter) return 0;
    std::span<const uint8_t> bytes(host->receivedData, host->receivedDataLength);
    return (*serviced->filter)(bytes, fromENet(host->receivedAddress)) ? 1 : 0;
}

}  // namespace

void ReceivedPacket::Release::operator()(void* packet) const {
    enet_packet_destroy(static_cast<ENetPacket*>(packet));
}

PeerEndpoint::PeerEndpoint(std::unique_ptr<Host> host) : host_(std::move(host)) {}

PeerEndpoint::~PeerEndpoint() = default;

std::unique_ptr<PeerEndpoint> PeerEndpoint::open(uint16_t port, size_t maxPeers, size_t maxPacket) {
    if (enet_initialize() != 0) return nullptr;
    auto host = std::make_unique<Host>();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    host->raw = enet_host_create(&address, maxPeers, 1, 0, 0);
    if (!host->raw) {
        enet_deinitialize();
        return nullptr;
    }
    host->raw->checksum = enet_crc32;
    host->raw->intercept = &intercept;
    host->raw->maximumPacketSize = maxPacket;
    ENetAddress bound{};
    // From here a plain return cleans up through ~Host. The address is read back because with port
    // 0 the system picks the port.
    if (enet_socket_get_address(host->raw->socket, &bound) != 0) return nullptr;
    std::unique_ptr<PeerEndpoint> endpoint(new PeerEndpoint(std::move(host)));
    endpoint->port_ = bound.port;
    return endpoint;
}

std::optional<Peer> PeerEndpoint::connect(const SocketAddress& to, uint32_t data) {
    ENetAddress address = toENet(to);
    ENetPeer* peer = enet_host_connect(host_->raw, &address, 1, data);
    if (!peer) return std::nullopt;
    return host_->handle(peer);
}

PeerEvent PeerEndpoint::service(uint32_t waitMs) {
    ServicedEvent serviced;
    serviced.filter = &filter_;
    PeerEvent event;
    int result = enet_host_service(host_->raw, &serviced.event, waitMs);
    // On failure or timeout peer stays 0, which is also a real handle, so check kind before using
    // it.
    if (result < 0) event.kind = PeerEvent::Kind::Failed;
    if (result <= 0) return event;
    ENetEvent& raw = serviced.event;
    event.peer = host_->handle(raw.peer);
    event.data = raw.data;
    switch (raw.type) {
        case ENET_EVENT_TYPE_CONNECT: event.kind = PeerEvent::Kind::Connected; break;
        case ENET_EVENT_TYPE_DISCONNECT: event.kind = PeerEvent::Kind::Disconnected; break;
        case ENET_EVENT_TYPE_RECEIVE:
            event.kind = PeerEvent::Kind::Received;
            event.packet.packet_.reset(raw.packet);
            event.packet.bytes_ = {raw.packet->data, raw.packet->dataLength};
            break;
        case ENET_EVENT_TYPE_NONE: event.kind = PeerEvent::Kind::Nothing; break;
    }
    return event;
}

void PeerEndpoint::waitForTraffic(uint32_t waitMs) const {
    enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
    enet_socket_wait(host_->raw->socket, &condition, waitMs);
}

bool PeerEndpoint::send(std::span<const Peer> to, std::span<const uint8_t> head,
                        std::span<const uint8_t> body, bool reliable) {
    ENetPacket* packet = enet_packet_create(nullptr, head.size() + body.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    if (!head.empty()) std::memcpy(packet->data, head.data(), head.size());
    if (!body.empty()) std::memcpy(packet->data + head.size(), body.data(), body.size());
    bool taken = true;
    // &= does not short-circuit, so after one peer refuses, the rest are still offered the packet.
    for (Peer peer : to) taken &= enet_peer_send(host_->peer(peer), 0, packet) == 0;
    // Each successful enet_peer_send adds a reference, and ENet frees the packet with the last
    // one. If no peer took it, or `to` is empty, the count is 0 and it must be freed here.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    return taken;
}

void PeerEndpoint::flush() { enet_host_flush(host_->raw); }

void PeerEndpoint::sendDatagram(const SocketAddress& to, std::span<const uint8_t> bytes) {
    ENetAddress address = toENet(to);
    ENetBuffer buffer{const_cast<uint8_t*>(bytes.data()), bytes.size()};
    enet_socket_send(host_->raw->socket, &address, &buffer, 1);
}

SocketAddress PeerEndpoint::address(Peer peer) const {
    return fromENet(host_->peer(peer)->address);
}

void PeerEndpoint::disconnect(Peer peer, uint32_t data) {
    enet_peer_disconnect(host_->peer(peer), data);
}

size_t PeerEndpoint::disconnectAllWhenDelivered(uint32_t data) {
    size_t waiting = 0;
    for (size_t i = 0; i < host_->raw->peerCount; ++i) {
        ENetPeer* peer = &host_->raw->peers[i];
        if (peer->state == ENET_PEER_STATE_CONNECTED) {
            enet_peer_disconnect_later(peer, data);
            ++waiting;
        } else if (peer->state != ENET_PEER_STATE_DISCONNECTED) {
            // A reset raises no Disconnected event, so these peers are left out of the count a
            // caller waits for.
            enet_peer_reset(peer);
        }
    }
    return waiting;
}

}  // namespace trevok::platform
