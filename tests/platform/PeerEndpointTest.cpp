// Peer endpoints on loopback: connections carry their data both ways, one
// packet reaches several peers, the datagram filter sees what reaches the
// port first, and a leave delivers what is queued before it says goodbye.
#include "platform/net/PeerEndpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace trevok::testing {
namespace {

using namespace std::chrono_literals;
using platform::Peer;
using platform::PeerEndpoint;
using platform::PeerEvent;
using Kind = PeerEvent::Kind;

constexpr uint32_t kLoopback = (127u << 24) | 1u;

std::unique_ptr<PeerEndpoint> openEndpoint(uint16_t port = 0) {
    return PeerEndpoint::open(port, 4, 1u << 20);
}

// Services every endpoint in turn until `watched` reports an event of
// `kind` (others' events are dropped); nothing after a generous wait.
std::optional<PeerEvent> serviceUntil(PeerEndpoint& watched, Kind kind,
                                      std::initializer_list<PeerEndpoint*> others) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (PeerEndpoint* other : others) other->service(0);
        PeerEvent event = watched.service(5);
        if (event.kind == kind) return event;
    }
    return std::nullopt;
}

std::string textOf(const PeerEvent& event) {
    std::span<const uint8_t> bytes = event.packet.bytes();
    return {bytes.begin(), bytes.end()};
}

std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// `from` connects to `to`; the peer each of them sees, once both ends have
// heard of the connection.
std::pair<Peer, Peer> connectPair(PeerEndpoint& from, PeerEndpoint& to, uint32_t data) {
    std::optional<Peer> dialed = from.connect({kLoopback, to.port()}, data);
    EXPECT_TRUE(dialed);
    std::optional<PeerEvent> accepted;
    bool answered = false;
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!(accepted && answered) && std::chrono::steady_clock::now() < deadline) {
        PeerEvent event = to.service(0);
        if (event.kind == Kind::Connected) accepted = std::move(event);
        answered |= from.service(5).kind == Kind::Connected;
    }
    EXPECT_TRUE(accepted && answered);
    EXPECT_EQ(accepted ? accepted->data : 0, data);
    return {dialed.value_or(Peer{}), accepted ? accepted->peer : Peer{}};
}

TEST(PeerEndpoint, ConnectionsCarryPacketsAndTheirEndsData) {
    auto server = openEndpoint();
    auto first = openEndpoint();
    auto second = openEndpoint();
    ASSERT_TRUE(server && first && second);
    EXPECT_NE(server->port(), 0);
    auto [toServer1, fromFirst] = connectPair(*first, *server, 0x54560001u);
    auto [toServer2, fromSecond] = connectPair(*second, *server, 7);
    EXPECT_NE(fromFirst, fromSecond);
    EXPECT_EQ(server->address(fromFirst).port, first->port());

    // One packet of a head and a body, to both peers at once.
    Peer both[] = {fromFirst, fromSecond};
    EXPECT_TRUE(server->send(both, bytesOf("head:"), bytesOf("body"), true));
    server->flush();
    for (PeerEndpoint* client : {first.get(), second.get()}) {
        auto got = serviceUntil(*client, Kind::Received, {server.get()});
        ASSERT_TRUE(got);
        EXPECT_EQ(textOf(*got), "head:body");
    }
    EXPECT_TRUE(first->send({&toServer1, 1}, bytesOf("back"), {}, false));
    auto back = serviceUntil(*server, Kind::Received, {first.get()});
    ASSERT_TRUE(back);
    EXPECT_EQ(back->peer, fromFirst);
    EXPECT_EQ(textOf(*back), "back");

    server->disconnect(fromSecond, 2);
    auto gone = serviceUntil(*second, Kind::Disconnected, {server.get()});
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->peer, toServer2);
    EXPECT_EQ(gone->data, 2u);
}

TEST(PeerEndpoint, APortInUseIsRefused) {
    auto one = openEndpoint();
    ASSERT_TRUE(one);
    EXPECT_FALSE(openEndpoint(one->port()));
}

TEST(PeerEndpoint, TheFilterTakesDatagramsBeforeTheConnections) {
    auto server = openEndpoint();
    auto client = openEndpoint();
    ASSERT_TRUE(server && client);
    std::vector<std::string> seen;
    uint16_t senderPort = 0;
    server->setDatagramFilter(
        [&](std::span<const uint8_t> bytes, const platform::SocketAddress& from) {
            std::string text(bytes.begin(), bytes.end());
            if (text.rfind("ASK", 0) != 0) return false;
            seen.push_back(text);
            senderPort = from.port;
            return true;
        });
    client->sendDatagram({kLoopback, server->port()}, bytesOf("ASK1"));
    // What the filter leaves goes on to the connections as before.
    auto [toServer, fromClient] = connectPair(*client, *server, 1);
    ASSERT_EQ(seen, std::vector<std::string>{"ASK1"});
    EXPECT_EQ(senderPort, client->port());
    EXPECT_TRUE(client->send({&toServer, 1}, bytesOf("packet"), {}, true));
    auto got = serviceUntil(*server, Kind::Received, {client.get()});
    ASSERT_TRUE(got);
    EXPECT_EQ(textOf(*got), "packet");
}

// More than goes out at once: most of it is still queued when the leave starts.
TEST(PeerEndpoint, LeavingDeliversWhatIsQueuedFirst) {
    auto server = openEndpoint();
    auto client = openEndpoint();
    ASSERT_TRUE(server && client);
    auto [toServer, fromClient] = connectPair(*client, *server, 1);
    std::string chunk(2000, 'x');
    constexpr int kPackets = 300;
    for (int i = 0; i < kPackets; ++i)
        ASSERT_TRUE(client->send({&toServer, 1}, bytesOf(chunk), {}, true));
    EXPECT_EQ(client->disconnectAllWhenDelivered(5), 1u);

    int received = 0;
    auto deadline = std::chrono::steady_clock::now() + 20s;
    std::optional<PeerEvent> goodbye;
    while (!goodbye && std::chrono::steady_clock::now() < deadline) {
        client->service(0);
        PeerEvent event = server->service(5);
        if (event.kind == Kind::Received) ++received;
        if (event.kind == Kind::Disconnected) goodbye = std::move(event);
    }
    EXPECT_EQ(received, kPackets);
    ASSERT_TRUE(goodbye);
    EXPECT_EQ(goodbye->data, 5u);
}

}  // namespace
}  // namespace trevok::testing
