// The session service on loopback: the frame codec, finding and joining
// games, players and messages between members, leaving in good order, and
// peers that do not keep to the protocol.
#include "platform/net/NetGame.h"
#include "platform/net/NetGameWire.h"

#include <arpa/inet.h>
#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace trevok::testing {
namespace {

using namespace std::chrono_literals;
using platform::NetGame;
namespace wire = platform::wire;

// The address as a number with its first part in the highest byte: 127 shifted up by 24 bits plus
// 1 is 0x7F000001, that is 127.0.0.1. RawPeer turns it into network order itself before handing it
// to ENet.
constexpr uint32_t kLoopback = (127u << 24) | 1u;

// ---- frames -------------------------------------------------------------------

TEST(SessionFrames, EveryKindComesBackAsItWasSent) {
    // The samples lean on the edges of the format: an empty name and one of 255 characters, an
    // empty player list, a payload that contains zero bytes and one with no bytes.
    std::vector<wire::Frame> frames = {
        wire::Join{7},
        wire::Welcome{7, 3, 1, {{2, kLoopback, 4000}}, {{0x10001, "ann"}, {0x10002, ""}}},
        wire::Hello{7, 3, true, {{0x30001, "bob"}}},
        wire::Hello{7, 2, false, {}},
        wire::PlayerCreated{{0x20001, std::string(255, 'x')}},
        wire::PlayerDestroyed{0x20001},
        wire::Data{0x10001, 0, {1, 2, 3, 0, 255}},
        wire::Data{0x10001, 0x20001, {}},
    };
    for (const wire::Frame& frame : frames) {
        std::vector<uint8_t> bytes = wire::encode(frame);
        EXPECT_EQ(bytes[0], wire::kVersion);
        std::optional<wire::Frame> back = wire::decode(bytes);
        // Stops the test here, as the next line reads through the optional. The number printed is
        // the frame's place in the variant, which tells the two samples of one kind no further
        // apart.
        ASSERT_TRUE(back) << "kind " << frame.index();
        EXPECT_EQ(*back, frame) << "kind " << frame.index();
    }
}

TEST(SessionFrames, LongNamesAreCutWhenSent) {
    // A name's length travels in one byte, so 255 is the longest that can be sent. A length of 300
    // squeezed into that byte would read as 44 and leave the rest of the name as stray bytes; the
    // encoder cuts the name instead.
    auto back = wire::decode(wire::encode(wire::PlayerCreated{{5, std::string(300, 'n')}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<wire::PlayerCreated>(*back).player.name, std::string(255, 'n'));
}

// Takes ints so that numbers and character literals can stand in one list; the low eight bits of
// each are kept.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

TEST(SessionFrames, MalformedFramesAreRefusedWhole) {
    std::vector<uint8_t> join = wire::encode(wire::Join{7});
    std::vector<uint8_t> created = wire::encode(wire::PlayerCreated{{5, "abc"}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // Fields of several bytes go low byte first: 1, 1, 7, 0, 0, 0 is version 1, kind 1 (a join)
    // and instance 7, so one byte fewer or more must make the decoder refuse it. In the cases
    // about bounds, 0x01, 0x04 is a count of 1025 players and 65, 0 a count of 65 members.
    std::vector<Case> cases = {
        {"empty", {}},
        {"version only", {1}},
        {"another version", bytesOf({2, 1, 7, 0, 0, 0})},
        {"kind 0", bytesOf({1, 0, 7, 0, 0, 0})},
        {"unknown kind", bytesOf({1, 9, 7, 0, 0, 0})},
        {"short join", bytesOf({1, 1, 7, 0, 0})},
        {"join with a byte too many", bytesOf({1, 1, 7, 0, 0, 0, 0})},
        {"instance 0", bytesOf({1, 1, 0, 0, 0, 0})},
        {"player id 0", bytesOf({1, 4, 0, 0, 0, 0, 0})},
        {"name past the end", bytesOf({1, 4, 5, 0, 0, 0, 4, 'a', 'b', 'c'})},
        {"name short of the end", bytesOf({1, 4, 5, 0, 0, 0, 2, 'a', 'b', 'c'})},
        {"hello reply flag 2", bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0})},
        {"hello list longer than the frame",
         bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 5, 0, 0, 0, 0})},
        {"player list over its bound", bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0x01, 0x04})},
        {"member list over its bound", bytesOf({1, 2, 7, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 65, 0})},
        {"member port 0", bytesOf({1, 2, 7, 0, 0, 0, 2, 0, 0, 0,   1, 0, 0, 0,
                                   1, 0, 3, 0, 0, 0, 1, 0, 0, 127, 0, 0, 0, 0})},
        {"data without its header", bytesOf({1, 6, 1, 0, 0, 0, 0, 0, 0})},
    };
    // EXPECT and not ASSERT, so one frame wrongly accepted does not hide the cases after it.
    for (const Case& c : cases) EXPECT_FALSE(wire::decode(c.bytes)) << c.what;
}

TEST(SessionFrames, QueriesAndAnswersAreCheckedLikeFrames) {
    wire::Answer answer{99, 7, 3, "the game"};
    EXPECT_EQ(wire::decodeAnswer(wire::encodeAnswer(answer)), answer);
    EXPECT_EQ(wire::decodeQuery(wire::encodeQuery({42})), wire::Query{42});
    // The two kinds of discovery datagram must not pass for each other, or a searcher could take
    // another searcher's question for a game.
    EXPECT_FALSE(wire::decodeQuery(wire::encodeAnswer(answer)));
    EXPECT_FALSE(wire::decodeAnswer(wire::encodeQuery({42})));

    std::vector<uint8_t> query = wire::encodeQuery({42});
    EXPECT_TRUE(wire::isDiscovery(query));
    // The version follows four fixed letters and the letter of the kind, so it sits at index 5.
    query[5] = 2;  // another version
    EXPECT_FALSE(wire::decodeQuery(query));
    // Puts the right version back, so that the extra byte is the only thing left to refuse.
    query[5] = 1;
    query.push_back(0);
    EXPECT_FALSE(wire::decodeQuery(query));

    std::vector<uint8_t> long_answer = wire::encodeAnswer(answer);
    // One byte short, the answer must be refused whole and not come back with a shortened name.
    long_answer.pop_back();
    EXPECT_FALSE(wire::decodeAnswer(long_answer));
}

// ---- sessions -----------------------------------------------------------------

// Waits (in real time, generously: the machine may be loaded) until the
// session hands over a message, which it answers.
std::optional<NetGame::Incoming> nextMessage(NetGame& session,
                                             std::vector<uint8_t>* bytes = nullptr,
                                             std::chrono::milliseconds wait = 20s) {
    // Polls until the deadline, sleeping 2 ms between tries. Messages of up to 4096 bytes fit; for
    // a larger one receive would report a buffer too small, which counts here as no message, and
    // the wait would end with nothing.
    std::vector<uint8_t> buffer(4096);
    auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
        NetGame::Incoming message;
        if (session.receive(buffer, message) == NetGame::Received::Message) {
            // The buffer keeps its full 4096 bytes from one try to the next, so only the first
            // message.size bytes belong to this message.
            if (bytes)
                bytes->assign(buffer.begin(), buffer.begin() + static_cast<long>(message.size));
            return message;
        }
        std::this_thread::sleep_for(2ms);
    }
    // Running out of time is a result too: tests pass a short wait and expect nothing, which shows
    // silence for just that long.
    return std::nullopt;
}

// Keeps the order of the list, so comparing the result also checks the order of the players.
std::vector<uint32_t> idsOf(const std::vector<NetGame::Player>& players) {
    std::vector<uint32_t> ids;
    for (const NetGame::Player& player : players) ids.push_back(player.id);
    return ids;
}

platform::GameListing findAt(uint16_t port) {
    // This blocks the only thread of the test, so a host has to answer the search without the test
    // calling receive on it meanwhile.
    auto games = platform::findGames({{kLoopback, port}}, 10s, true);
    EXPECT_EQ(games.size(), 1u);
    // The EXPECT above lets the function go on, and front() of an empty vector is undefined, so a
    // failed search yields an empty listing.
    return games.empty() ? platform::GameListing{} : games.front();
}

using Kind = NetGame::Incoming::Kind;

// A host and one joiner with a player each, the host told of the joiner's
// player; a null joiner when the game could not be made.
struct TwoMembers {
    // Members are destroyed in reverse order, so when a test ends the joiner leaves first, while
    // its host is still there.
    std::unique_ptr<NetGame> host, joiner;
    uint32_t hostPlayer = 0, joinerPlayer = 0;
};

// Builds the pair step by step and returns early with what it has when a step fails, which is why
// callers check joiner before using either member.
TwoMembers hostAndJoiner(const std::string& gameName) {
    TwoMembers game;
    // Port 0 lets the system pick a free port, read back through port(), so tests running side by
    // side do not collide.
    game.host = NetGame::host(gameName, 0);
    if (!game.host) return game;
    game.hostPlayer = *game.host->createPlayer("h");
    game.joiner = NetGame::join(findAt(game.host->port()), 20s);
    if (!game.joiner) return game;
    game.joinerPlayer = *game.joiner->createPlayer("j");
    // Takes the news of the joiner's player off the host's queue, so that the first message a test
    // reads from the host is one the test itself caused.
    auto created = nextMessage(*game.host);
    EXPECT_TRUE(created && created->kind == Kind::PlayerCreated);
    return game;
}

TEST(NetGame, HostAndTwoJoinersMeetAndTalk) {
    std::unique_ptr<NetGame> host = NetGame::host("arena", 0);
    ASSERT_TRUE(host);
    uint32_t hostPlayer = *host->createPlayer("hana");

    platform::GameListing listing = findAt(host->port());
    EXPECT_EQ(listing.name, "arena");
    // Counts players and not members: the host has made one player by now.
    EXPECT_EQ(listing.players, 1u);
    EXPECT_EQ(listing.host.port, host->port());

    std::unique_ptr<NetGame> first = NetGame::join(listing, 20s);
    ASSERT_TRUE(first);
    uint32_t firstPlayer = *first->createPlayer("finn");
    std::unique_ptr<NetGame> second = NetGame::join(findAt(host->port()), 20s);
    ASSERT_TRUE(second);
    // The newcomer finds every player already in the game, in the order members joined.
    EXPECT_EQ(idsOf(second->players()), (std::vector<uint32_t>{hostPlayer, firstPlayer}));
    uint32_t secondPlayer = *second->createPlayer("sid");

    auto created = nextMessage(*host);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, Kind::PlayerCreated);
    EXPECT_EQ(created->from, firstPlayer);
    EXPECT_EQ(created->name, "finn");
    created = nextMessage(*host);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->from, secondPlayer);
    // The first joiner hears of sid only. Its own player is not announced to it, nor is the
    // host's, which was there before it joined.
    created = nextMessage(*first);
    ASSERT_TRUE(created);
    EXPECT_EQ(created->kind, Kind::PlayerCreated);
    EXPECT_EQ(created->from, secondPlayer);

    // A message to all reaches every other member once; one to a player only its machine.
    std::vector<uint8_t> hello = {'h', 'i'};
    EXPECT_TRUE(second->send(secondPlayer, 0, hello, true));
    EXPECT_TRUE(host->send(hostPlayer, firstPlayer, std::vector<uint8_t>{'p', 'm'}, false));
    // A message to all keeps 0 as its destination at each receiver; it is not rewritten to the
    // receiver's own player.
    for (NetGame* receiver : {host.get(), first.get()}) {
        std::vector<uint8_t> bytes;
        auto data = nextMessage(*receiver, &bytes);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->kind, Kind::Data);
        EXPECT_EQ(data->from, secondPlayer);
        EXPECT_EQ(data->to, 0u);
        EXPECT_EQ(bytes, hello);
    }
    std::vector<uint8_t> bytes;
    auto direct = nextMessage(*first, &bytes);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->to, firstPlayer);
    EXPECT_EQ(bytes, (std::vector<uint8_t>{'p', 'm'}));
    // The sender gets no copy of its own message to all, and nothing of the private one between
    // the other two.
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
    // The first joiner has no player of its own yet, but still hears of others'. Taking this
    // message now leaves the host's departure as the next one.
    ASSERT_TRUE(nextMessage(*first));  // s created

    // Destroying the session is the orderly leave. The players of the member that left go first,
    // and the change of host is reported after them.
    host.reset();
    auto gone = nextMessage(*first);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
    EXPECT_EQ(gone->from, hostPlayer);
    auto promoted = nextMessage(*first);
    ASSERT_TRUE(promoted);
    EXPECT_EQ(promoted->kind, Kind::HostChanged);

    // The second joiner gets this message alone. If it were also told that it is the host, that
    // would turn up as the next message and fail the check for PlayerCreated below.
    gone = nextMessage(*second);
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->kind, Kind::PlayerDestroyed);
    // The later joiner is not the host, and the game goes on between the two.
    uint32_t firstPlayer = *first->createPlayer("f");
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
    // Nothing may follow the promotion, in particular no late report of a lost connection, so the
    // wait is longer than in the other checks for silence.
    EXPECT_FALSE(nextMessage(*second, nullptr, 1500ms));
}

// Far more than ENet sends at once: most of it is still queued when the
// member leaves, and all of it arrives before its player leaves.
TEST(NetGame, AMemberThatLeavesRightAfterSendingDeliversEverything) {
    TwoMembers game = hostAndJoiner("last words");
    ASSERT_TRUE(game.joiner);
    constexpr int kMessages = 1000;
    for (int i = 0; i < kMessages; ++i) {
        // Each message is filled with the low byte of its number, so message 257 is all ones. A
        // lost, repeated or swapped neighbour shows up as the wrong filling.
        std::vector<uint8_t> bytes(2000, static_cast<uint8_t>(i));
        ASSERT_TRUE(game.joiner->send(game.joinerPlayer, game.hostPlayer, bytes, true));
    }
    // About 2 MB have been handed over by now. The destructor has to see them delivered before the
    // connection goes.
    game.joiner.reset();

    // Expects the messages in the order sent with nothing between them; the departure may be
    // reported only after the last.
    for (int i = 0; i < kMessages; ++i) {
        std::vector<uint8_t> bytes;
        auto data = nextMessage(*game.host, &bytes);
        ASSERT_TRUE(data) << "message " << i;
        ASSERT_EQ(data->kind, Kind::Data) << "message " << i;
        EXPECT_EQ(bytes, std::vector<uint8_t>(2000, static_cast<uint8_t>(i)));
    }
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
    NetGame::Incoming message;
    // Making the two local players queued no message, so the first thing to receive is the data.
    // Too small a buffer leaves it in the queue and reports the size needed, 3000.
    EXPECT_EQ(host->receive(small, message), NetGame::Received::BufferTooSmall);
    EXPECT_EQ(message.size, 3000u);
    std::vector<uint8_t> large(4500);
    EXPECT_EQ(host->receive(large, message), NetGame::Received::Message);
    // The size is that of the message and not of the 4500 byte buffer. Once taken, the message is
    // gone, as the next receive shows.
    EXPECT_EQ(message.size, 3000u);
    EXPECT_EQ(host->receive(large, message), NetGame::Received::Nothing);
}

TEST(NetGame, TwoGamesCannotShareAPort) {
    std::unique_ptr<NetGame> host = NetGame::host("one", 0);
    ASSERT_TRUE(host);
    // A taken port gives a null session, not one on some other port.
    EXPECT_FALSE(NetGame::host("two", host->port()));
}

TEST(NetGame, AJoinAtAnAddressWithNoGameFindsNothing) {
    std::unique_ptr<NetGame> host = NetGame::host("gone", 0);
    ASSERT_TRUE(host);
    // Read before the session is destroyed. Hosting and leaving is how the test gets a port number
    // that was in use a moment ago and has no game now.
    uint16_t port = host->port();
    host.reset();
    EXPECT_TRUE(platform::findGames({{kLoopback, port}}, 500ms).empty());
}

// A raw ENet peer that says what it likes.
class RawPeer {
public:
    // Acts as a plain client: no address to bind, one peer, one channel, no bandwidth limits. The
    // default connect data is what the game accepts; a case below changes its last digit to pose
    // as another protocol version.
    explicit RawPeer(uint16_t port, enet_uint32 connectData = 0x54560001u) {
        host_ = enet_host_create(nullptr, 1, 1, 0, 0);
        // ENet adds and checks checksums only when this is set, and both ends must agree, or each
        // drops the other's datagrams.
        host_->checksum = enet_crc32;
        // ENet wants the address in network order but the port in host order.
        ENetAddress address{htonl(kLoopback), port};
        // This only queues the request. The handshake goes on while waitFor services the host, so
        // connected() has to be called before anything is sent.
        peer_ = enet_host_connect(host_, &address, 1, connectData);
    }
    // Frees the peer along with the host that owns it. No disconnect is sent, so to the other end
    // this peer just falls silent.
    ~RawPeer() { enet_host_destroy(host_); }

    bool connected(std::chrono::milliseconds wait = 10s) {
        return waitFor(ENET_EVENT_TYPE_CONNECT, wait);
    }
    bool disconnected(std::chrono::milliseconds wait = 10s) {
        return waitFor(ENET_EVENT_TYPE_DISCONNECT, wait);
    }
    void send(const std::vector<uint8_t>& bytes) {
        // ENet copies the bytes into the packet, and a packet that is queued belongs to ENet from
        // then on. The flush puts it on the wire now instead of at the next service call.
        enet_peer_send(peer_, 0,
                       enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(host_);
    }

private:
    // Services the host in slices of 10 ms until the wanted event comes. Other events met on the
    // way are dropped, so a disconnect that arrives during a wait for the connect cannot be waited
    // for afterwards.
    bool waitFor(ENetEventType type, std::chrono::milliseconds wait) {
        auto deadline = std::chrono::steady_clock::now() + wait;
        ENetEvent event;
        while (std::chrono::steady_clock::now() < deadline) {
            if (enet_host_service(host_, &event, 10) <= 0) continue;
            // A received packet belongs to the caller and has to be freed even though its content
            // does not matter here.
            if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
            if (event.type == type) return true;
        }
        return false;
    }
    ENetHost* host_ = nullptr;
    ENetPeer* peer_ = nullptr;
};

TEST(NetGame, StrangersThatDoNotIntroduceThemselvesAreTurnedAway) {
    std::unique_ptr<NetGame> host = NetGame::host("guarded", 0);
    ASSERT_TRUE(host);
    uint32_t hostPlayer = *host->createPlayer("h");
    struct Case {
        const char* what;
        enet_uint32 connectData;
        std::vector<uint8_t> first;
    };
    // Apart from the garbage, the frames are well formed, so the codec alone does not turn them
    // away: the host has to refuse them for coming from a peer that has not joined this game.
    std::vector<Case> cases = {
        {"another protocol version", 0x54560002u, {}},
        {"data before joining", 0x54560001u, wire::encode(wire::Data{hostPlayer, 0, {1, 2, 3}})},
        {"a player for nobody", 0x54560001u, wire::encode(wire::PlayerCreated{{0x50001, "ghost"}})},
        {"a join for another game", 0x54560001u, wire::encode(wire::Join{12345})},
        {"garbage", 0x54560001u, {0xde, 0xad, 0xbe, 0xef}},
    };
    for (const Case& c : cases) {
        RawPeer peer(host->port(), c.connectData);
        // Even the peer with the wrong version gets its ENet connection at first; the refusal
        // reaches it as a disconnect. That case sends no frame, since its connect data is enough.
        ASSERT_TRUE(peer.connected()) << c.what;
        if (!c.first.empty()) peer.send(c.first);
        EXPECT_TRUE(peer.disconnected()) << c.what;
    }
    // None of the strangers may leave a trace: no ghost among the players and no message for the
    // host's program.
    EXPECT_EQ(idsOf(host->players()), std::vector<uint32_t>{hostPlayer});
    EXPECT_FALSE(nextMessage(*host, nullptr, 200ms));
}

TEST(NetGame, GarbageDatagramsAtTheGamePortChangeNothing) {
    TwoMembers game = hostAndJoiner("noise");
    ASSERT_TRUE(game.joiner);
    NetGame& host = *game.host;
    NetGame& joiner = *game.joiner;
    uint32_t hostPlayer = game.hostPlayer, joinerPlayer = game.joinerPlayer;

    // A bare UDP socket, so the bytes reach the game port without any ENet framing around them.
    platform::Socket noise = platform::Socket::datagram();
    ASSERT_TRUE(noise.bindAny(0));
    // A fixed seed, so each run sends the same datagrams and a failure can be repeated.
    std::mt19937 random(1234);
    std::vector<std::vector<uint8_t>> datagrams = {
        {},
        {0},
        {'T', 'R', 'V', 'K'},
        {'T', 'R', 'V', 'K', 'Q'},
        {'T', 'R', 'V', 'K', 'Q', 9, 0, 0, 0, 0},
        {'T', 'R', 'V', 'K', 'A', 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0},
    };
    for (int i = 0; i < 2000; ++i) {
        // Lengths run from 0 to 1399 bytes.
        std::vector<uint8_t> bytes(random() % 1400);
        for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
        // Some look like ENet headers addressed to the first peers.
        if (bytes.size() >= 2 && i % 2) bytes[0] = 0, bytes[1] = static_cast<uint8_t>(i % 4);
        datagrams.push_back(std::move(bytes));
    }
    for (const auto& bytes : datagrams)
        noise.sendTo(bytes.data(), bytes.size(), {kLoopback, host.port()});

    // The connection made before the noise must still carry a message. The checks after it show
    // that the players are unchanged, searches are still answered and none of the noise became a
    // message.
    EXPECT_TRUE(host.send(hostPlayer, joinerPlayer, std::vector<uint8_t>{'o', 'k'}, true));
    std::vector<uint8_t> received;
    auto data = nextMessage(joiner, &received);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->kind, Kind::Data);
    EXPECT_EQ(received, (std::vector<uint8_t>{'o', 'k'}));
    EXPECT_EQ(idsOf(host.players()), (std::vector<uint32_t>{hostPlayer, joinerPlayer}));
    EXPECT_EQ(findAt(host.port()).name, "noise");
    EXPECT_FALSE(nextMessage(host, nullptr, 300ms));
}

}  // namespace
}  // namespace trevok::testing
