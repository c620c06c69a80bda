// Net games on loopback: finding and joining games, players and messages
// between members, leaving in good order, and peers that do not keep to the
// protocol.
#include "net/NetGame.h"
#include "net/NetGameWire.h"
#include "platform/net/PeerEndpoint.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace trevok::testing {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kLoopback = (127u << 24) | 1u;

// Waits (in real time, generously: the machine may be loaded) until the
// session hands over a message, which it answers.
std::optional<NetGame::Incoming> nextMessage(NetGame& session,
                                             std::vector<uint8_t>* bytes = nullptr,
                                             std::chrono::milliseconds wait = 20s) {
    // The largest message read through this helper has 2000 bytes. One above 4096 would answer
    // BufferTooSmall at each poll and stay queued, so it would show up as a timeout.
    std::vector<uint8_t> buffer(4096);
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        NetGame::Incoming message;
        if (session.receive(buffer, message) == NetGame::Received::Message) {
            // Only the first message.size bytes belong to the message. Dropping the rest lets
            // callers compare whole vectors.
            if (bytes)
                bytes->assign(buffer.begin(), buffer.begin() + static_cast<long>(message.size));
            return message;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Tests use the empty result both ways: as a failure where a message is due, and with a short
    // wait as proof that nothing came.
    return std::nullopt;
}

std::vector<uint32_t> idsOf(const std::vector<NetGame::Player>& players) {
    std::vector<uint32_t> ids;
    for (const NetGame::Player& player : players) ids.push_back(player.id);
    return ids;
}

// An ASSERT cannot be used in a function that returns a value, so a failed search is recorded by
// EXPECT and answered with an empty listing.
GameListing findAt(uint16_t port) {
    auto games = findGames({{kLoopback, port}}, 10s, true);
    EXPECT_EQ(games.size(), 1u);
    return games.empty() ? GameListing{} : games.front();
}

using Kind = NetGame::Incoming::Kind;

// A host and one joiner with a player each, the host told of the joiner's
// player; a null joiner when the game could not be made.
struct TwoMembers {
    // Members are destroyed in reverse order of declaration, so at the end of a test the joiner
    // leaves before its host.
    std::unique_ptr<NetGame> host, joiner;
    uint32_t hostPlayer = 0, joinerPlayer = 0;
};

// The host's player exists before the join, so the joiner finds it in its player list and has no
// notice about it waiting. The joiner's player comes after the join, so the host does get one.
TwoMembers hostAndJoiner(const std::string& gameName) {
    TwoMembers game;
    game.host = NetGame::host(gameName, 0);
    if (!game.host) return game;
    game.hostPlayer = *game.host->createPlayer("h");
    game.joiner = NetGame::join(findAt(game.host->port()), 20s);
    if (!game.joiner) return game;
    game.joinerPlayer = *game.joiner->createPlayer("j");
    // Taking this notice leaves the host's queue empty: the next message a test reads there is one
    // that the test itself caused.
    auto created = nextMessage(*game.host);
    EXPECT_TRUE(created && created->kind == Kind::PlayerCreated);
    return game;
}

TEST(NetGame, HostAndTwoJoinersMeetAndTalk) {
    std::unique_ptr<NetGame> host = NetGame::host("arena", 0);
    ASSERT_TRUE(host);
    uint32_t hostPlayer = *host->createPlayer("hana");

    GameListing listing = findAt(host->port());
    EXPECT_EQ(listing.name, "arena");
    EXPECT_EQ(listing.players, 1u);
    EXPECT_EQ(listing.host.port, host->port());

    std::unique_ptr<NetGame> first = NetGame::join(listing, 20s);
    ASSERT_TRUE(first);
    uint32_t firstPlayer = *first->createPlayer("finn");
    std::unique_ptr<NetGame> second = NetGame::join(findAt(host->port()), 20s);
    ASSERT_TRUE(second);
    // The newcomer finds every player already in the game, in the order members joined.
    EXPECT_EQ(idsOf(second->players()), (std::vector<uint32_t>{hostPlayer, firstPlayer}));
    // Created only after the list above was compared, since the newcomer's own player would
    // otherwise be in it.
    uint32_t secondPlayer = *second->createPlayer("sid");

    // The host has two notices waiting, finn and then sid. The first joiner has one, for sid,
    // because a member gets no notice of a player it created itself.
    auto created = nextMessage(*host);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, Kind::PlayerCreated);
    EXPECT_EQ(created->from, firstPlayer);
    EXPECT_EQ(created->name, "finn");
    created = nextMessage(*host);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->from, secondPlayer);
    created = nextMessage(*first);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, Kind::PlayerCreated);
    EXPECT_EQ(created->from, secondPlayer);

    // A message to all reaches every other member once; one to a player only its machine.
    std::vector<uint8_t> hello = {'h', 'i'};
    EXPECT_TRUE(second->send(secondPlayer, 0, hello, true));
    EXPECT_TRUE(host->send(hostPlayer, firstPlayer, std::vector<uint8_t>{'p', 'm'}, false));
    for (NetGame* receiver : {host.get(), first.get()}) {
        std::vector<uint8_t> bytes;
        auto data = nextMessage(*receiver, &bytes);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->kind, Kind::Data);
        EXPECT_EQ(data->from, secondPlayer);
        EXPECT_EQ(data->to, 0u);
        EXPECT_EQ(bytes, hello);
    }
    // The direct message carries the id of the player it was meant for, while the message to all
    // arrived with 0 there.
    std::vector<uint8_t> bytes;
    auto direct = nextMessage(*first, &bytes);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->to, firstPlayer);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'p', 'm'}));
    // The second joiner sent the message to all and was not the target of the direct one, so
    // neither may turn up in its own queue.
    EXPECT_FALSE(nextMessage(*second, nullptr, 300ms));

    // Sending for a player that is not ours, or to nobody, is refused.
    EXPECT_FALSE(first->send(hostPlayer, 0, hello, true));
    EXPECT_FALSE(first->send(firstPlayer, 0x7777, hello, true));
}

TEST(NetGame, TheHostLeavingInGoodOrderHandsTheGameToTheEarliestJoiner) {
    std::unique_ptr<NetGame> host = NetGame::host("handover", 0);
    ASSERT_TRUE(host);
    uint32_t hostPlayer = *host->createPlayer("h");
    std::unique_ptr<NetGame> first = NetGame::join(findAt(host->port()), 20s);
    ASSERT_TRUE(first);
    std::unique_ptr<NetGame> second = NetGame::join(findAt(host->port()), 20s);
    ASSERT_TRUE(second);
    uint32_t secondPlayer = *second->createPlayer("s");
    // Must be read now, or it would be taken for the first message after the host has left.
    ASSERT_TRUE(nextMessage(*first));  // s created

    host.reset();
    auto gone = nextMessage(*first);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
    EXPECT_EQ(gone->from, hostPlayer);
    // The order is part of the check: the host's player goes first, and only then does the
    // earliest joiner learn of its new role.
    auto promoted = nextMessage(*first);
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->kind, Kind::HostChanged);

    gone = nextMessage(*second);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
    // The later joiner is not the host, and the game goes on between the two.
    uint32_t firstPlayer = *first->createPlayer("f");
    // Read straight after the PlayerDestroyed, so a HostChanged wrongly queued for this member
    // would come out here and fail the check of the kind.
    auto created = nextMessage(*second);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, Kind::PlayerCreated);
    EXPECT_TRUE(first->send(firstPlayer, secondPlayer, std::vector<uint8_t>{1}, true));
    auto data = nextMessage(*second);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->kind, Kind::Data);

    // An orderly leave of the last peer is no lost game: its player goes and
    // the one left becomes the host.
    first.reset();
    gone = nextMessage(*second);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
    EXPECT_EQ(gone->from, firstPlayer);
    promoted = nextMessage(*second);
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->kind, Kind::HostChanged);
    // The longer silence gives a late report of a lost connection time to appear after the orderly
    // leave.
    EXPECT_FALSE(nextMessage(*second, nullptr, 1500ms));
}

// Far more than ENet sends at once: most of it is still queued when the
// member leaves, and all of it arrives before its player leaves.
TEST(NetGame, AMemberThatLeavesRightAfterSendingDeliversEverything) {
    TwoMembers game = hostAndJoiner("last words");
    ASSERT_TRUE(game.joiner);
    // At 2000 bytes each this makes 2,000,000 bytes, sent in one go without the host reading
    // anything in between.
    constexpr int kMessages = 1000;
    for (int i = 0; i < kMessages; ++i) {
        // Each message is filled with the low byte of its number, so message 255 holds 255 and
        // message 256 holds 0 again. Neighbours always differ, which makes a lost, repeated or
        // swapped message visible.
        std::vector<uint8_t> bytes(2000, static_cast<uint8_t>(i));
        ASSERT_TRUE(game.joiner->send(game.joinerPlayer, game.hostPlayer, bytes, true));
    }
    game.joiner.reset();

    for (int i = 0; i < kMessages; ++i) {
        std::vector<uint8_t> bytes;
        auto data = nextMessage(*game.host, &bytes);
        ASSERT_TRUE(data) << "message " << i;
        ASSERT_EQ(data->kind, Kind::Data) << "message " << i;
        EXPECT_EQ(bytes, std::vector<uint8_t>(2000, static_cast<uint8_t>(i)));
    }
    // Exactly 1000 messages have been read by now, so the leave must be the very next thing in the
    // queue.
    auto gone = nextMessage(*game.host);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
}

TEST(NetGame, AMessageLargerThanTheBufferWaitsWithItsSize) {
    std::unique_ptr<NetGame> host = NetGame::host("sizes", 0);
    ASSERT_TRUE(host);
    uint32_t a = *host->createPlayer("a");
    uint32_t b = *host->createPlayer("b");
    std::vector<uint8_t> big(3000, 'x');
    ASSERT_TRUE(host->send(a, b, big, true));  // to a player of this machine: delivered here
    std::vector<uint8_t> small(1024);
    // Both players belong to this session, so the message is there as soon as send returns and
    // receive can be called directly, without polling. The first try with 1024 bytes reports 3000
    // and leaves the message in place, the second takes it whole, and the third shows that it was
    // handed over only once.
    NetGame::Incoming message;
    EXPECT_EQ(host->receive(small, message), NetGame::Received::BufferTooSmall);
    EXPECT_EQ(message.size, 3000u);
    std::vector<uint8_t> large(4500);
    EXPECT_EQ(host->receive(large, message), NetGame::Received::Message);
    EXPECT_EQ(message.size, 3000u);
    EXPECT_EQ(host->receive(large, message), NetGame::Received::Nothing);
}

TEST(NetGame, TwoGamesCannotShareAPort) {
    std::unique_ptr<NetGame> host = NetGame::host("one", 0);
    ASSERT_TRUE(host);
    // The first session is still alive and holds the port; hosting reports the failure as a null
    // pointer.
    EXPECT_FALSE(NetGame::host("two", host->port()));
}

TEST(NetGame, AJoinAtAnAddressWithNoGameFindsNothing) {
    std::unique_ptr<NetGame> host = NetGame::host("gone", 0);
    ASSERT_TRUE(host);
    // The number has to be read while the session exists, since the search below runs after it is
    // gone.
    uint16_t port = host->port();
    host.reset();
    EXPECT_TRUE(findGames({{kLoopback, port}}, 500ms).empty());
}

// A peer that says what it likes.
class RawPeer {
public:
    // Works on the endpoint beneath NetGame, so it can connect with any number it is given and
    // send bytes that a session would not.
    explicit RawPeer(uint16_t port, uint32_t connectData = 0x54560001u)
        : endpoint_(platform::PeerEndpoint::open(0, 1, 1u << 20)) {
        peer_ = endpoint_->connect({kLoopback, port}, connectData).value();
    }

    bool connected(std::chrono::milliseconds wait = 10s) {
        return waitFor(platform::PeerEvent::Kind::Connected, wait);
    }
    bool disconnected(std::chrono::milliseconds wait = 10s) {
        return waitFor(platform::PeerEvent::Kind::Disconnected, wait);
    }
    void send(const std::vector<uint8_t>& bytes) {
        endpoint_->send({&peer_, 1}, bytes, {}, true);
        endpoint_->flush();
    }

private:
    // Events of another kind that arrive during the wait are dropped. Callers therefore wait for
    // Connected first; waiting for Disconnected straight away would swallow it.
    bool waitFor(platform::PeerEvent::Kind kind, std::chrono::milliseconds wait) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < deadline)
            if (endpoint_->service(10).kind == kind) return true;
        return false;
    }
    std::unique_ptr<platform::PeerEndpoint> endpoint_;
    platform::Peer peer_{};
};

TEST(NetGame, StrangersThatDoNotIntroduceThemselvesAreTurnedAway) {
    std::unique_ptr<NetGame> host = NetGame::host("guarded", 0);
    ASSERT_TRUE(host);
    uint32_t hostPlayer = *host->createPlayer("h");
    struct Case {
        const char* what;
        uint32_t connectData;
        std::vector<uint8_t> first;
    };
    // The middle three frames are well formed and wrong only in context: data from a peer that has
    // not joined, a player announced by a stranger, and a join that names a different game.
    std::vector<Case> cases = {
        {"another protocol version", 0x54560002u, {}},
        {"data before joining", 0x54560001u, wire::encode(wire::Data{hostPlayer, 0, {1, 2, 3}})},
        {"a player for nobody", 0x54560001u, wire::encode(wire::PlayerCreated{{0x50001, "ghost"}})},
        {"a join for another game", 0x54560001u, wire::encode(wire::Join{12345})},
        {"garbage", 0x54560001u, {0xde, 0xad, 0xbe, 0xef}},
    };
    for (const Case& c : cases) {
        RawPeer peer(host->port(), c.connectData);
        // Even a peer with the wrong version gets connected first; being turned away shows as a
        // disconnect that follows.
        ASSERT_TRUE(peer.connected()) << c.what;
        // The version case sends nothing at all, so the number given on connecting must be enough
        // to have it turned away.
        if (!c.first.empty()) peer.send(c.first);
        EXPECT_TRUE(peer.disconnected()) << c.what;
    }
    // No attempt may leave a trace: the list holds the host's player alone, without the ghost, and
    // no message reached the queue.
    EXPECT_EQ(idsOf(host->players()), std::vector<uint32_t>{hostPlayer});
    EXPECT_FALSE(nextMessage(*host, nullptr, 200ms));
}

TEST(NetGame, GarbageDatagramsAtTheGamePortChangeNothing) {
    TwoMembers game = hostAndJoiner("noise");
    ASSERT_TRUE(game.joiner);
    NetGame& host = *game.host;
    NetGame& joiner = *game.joiner;
    uint32_t hostPlayer = game.hostPlayer, joinerPlayer = game.joinerPlayer;

    platform::Socket noise = platform::Socket::datagram();
    ASSERT_TRUE(noise.bindAny(0));
    // The fixed seed gives the same datagrams in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    // The handmade ones grow from nothing at all, through a bare four-letter prefix, to ones with
    // a kind letter and further fields. The random ones are added behind them, 2006 in all.
    std::vector<std::vector<uint8_t>> datagrams = {
        {},
        {0},
        {'T', 'R', 'V', 'K'},
        {'T', 'R', 'V', 'K', 'Q'},
        {'T', 'R', 'V', 'K', 'Q', 9, 0, 0, 0, 0},
        {'T', 'R', 'V', 'K', 'A', 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    };
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 1399 bytes, so empty datagrams occur here too.
        std::vector<uint8_t> bytes(random() % 1400);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        // Some look like ENet headers addressed to the first peers.
        if (bytes.size() >= 2 && i % 2) bytes[0] = 0, bytes[1] = static_cast<uint8_t>(i % 4);
        datagrams.push_back(std::move(bytes));
    }
    for (const auto& bytes : datagrams)
        noise.sendTo(bytes.data(), bytes.size(), {kLoopback, host.port()});

    // The joiner has no notice waiting, so the first message it reads must be this one, sent over
    // a link that has just been through the noise.
    EXPECT_TRUE(host.send(hostPlayer, joinerPlayer, std::vector<uint8_t>{'o', 'k'}, true));
    std::vector<uint8_t> received;
    auto data = nextMessage(joiner, &received);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->kind, Kind::Data);
    EXPECT_EQ(received, (std::vector<uint8_t>{'o', 'k'}));
    EXPECT_EQ(idsOf(host.players()), (std::vector<uint32_t>{hostPlayer, joinerPlayer}));
    // Searches are answered on the same port that took the noise, so this has to work afterwards
    // as well.
    EXPECT_EQ(findAt(host.port()).name, "noise");
    EXPECT_FALSE(nextMessage(host, nullptr, 300ms));
}

}  // namespace
}  // namespace trevok::testing
