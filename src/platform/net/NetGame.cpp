/*
 * Runs a multiplayer session as a mesh of ENet connections, in which members are linked directly
 * to each other and one of them, the host, admits newcomers and answers searches. GameSearch finds
 * sessions with plain datagrams, which the host picks out of the traffic on its ENet socket. A
 * joiner dials the host, gets a member number and the list of the others, then dials each of
 * those; join() returns when all have answered. A service thread feeds ENet events through the
 * handlers into an inbox, which the program empties with receive(). One mutex guards the session
 * state shared by that thread and the public methods.
 */
#include "platform/net/NetGame.h"

#include "platform/net/NetGameWire.h"

#include <arpa/inet.h>
#include <enet/enet.h>

#include <algorithm>
#include <charconv>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <type_traits>

namespace trevok::platform {

namespace {

// What a connecting peer passes with its connection request: "TV" and the
// protocol version, so that a peer of another version is turned away before
// any frame is read.
constexpr enet_uint32 kConnectData = 0x54560000u | wire::kVersion;
// The data of a disconnection: a member leaving in good order, or a peer
// turned away.
constexpr enet_uint32 kOrderlyLeave = 1;
// The receiver compares only with kOrderlyLeave, so this value counts there like a lost
// connection.
constexpr enet_uint32 kTurnedAway = 2;

constexpr size_t kMaxPeers = wire::kMaxMembers;
// Set on the ENet host, where it limits a single packet to 4 MiB.
constexpr size_t kMaxPacket = 4u << 20;
// Messages the program has not read yet; beyond this, new data messages
// are dropped as a lost datagram would be.
constexpr size_t kMaxQueuedBytes = 64u << 20;
constexpr uint16_t kStandardGamePort = 2350;
// A player id holds the member number in its upper 16 bits and a running number in the lower 16,
// so this limit serves for members as well as for players.
constexpr uint32_t kPlayersPerMember = 0xFFFF;
// How long a member that leaves goes on delivering what it queued.
constexpr std::chrono::milliseconds kLeaveWait{3000};

struct HostDeleter {
    void operator()(ENetHost* host) const { enet_host_destroy(host); }
};
using HostPtr = std::unique_ptr<ENetHost, HostDeleter>;

// The member number is stored in ENet's user pointer as a plain integer, not as an address. 0
// marks a stranger; real numbers start at 1.
uint32_t memberOf(const ENetPeer* peer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(peer->data));
}

void setMember(ENetPeer* peer, uint32_t member) {
    peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(member));
}

// SocketAddress keeps the ip in host byte order while ENet wants network order. The port is in
// host order on both sides and must not be swapped.
ENetAddress toENet(const SocketAddress& address) {
    ENetAddress raw{};
    raw.host = htonl(address.ip);
    raw.port = address.port;
    return raw;
}

SocketAddress fromENet(const ENetAddress& raw) { return {ntohl(raw.host), raw.port}; }

// Never answers 0, drawing again if the device yields it.
uint32_t randomWord() {
    std::random_device source;
    uint32_t value = 0;
    while (value == 0) value = source();
    return value;
}

std::string cutName(const std::string& name) { return name.substr(0, wire::kMaxName); }

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduced without the guide since C++20, but not by every tool that reads
// the code (clang 14).
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// Accepts the text only when all of it is a number from 1 to 65535: "2350" passes, while "", "0",
// "2350x" and "70000" do not.
std::optional<uint16_t> portNumber(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

// A value in the environment that is not a valid port is ignored in favour of the standard one.
uint16_t defaultGamePort() {
    const char* chosen = std::getenv("TREVOK_NETGAME_PORT");
    if (chosen) {
        if (auto port = portNumber(chosen)) return *port;
    }
    return kStandardGamePort;
}

std::vector<SocketAddress> gameSearchTargets() {
    uint16_t port = defaultGamePort();
    const char* listed = std::getenv("TREVOK_NETGAME_FIND");
    // Without a list the search goes to the local network by broadcast and to this machine by
    // loopback.
    if (!listed || !*listed) return {{0xFFFFFFFFu, port}, {(127u << 24) | 1u, port}};
    std::vector<SocketAddress> targets;
    // Walks a comma-separated list of hosts, each with an optional port. With "alpha:2400,beta",
    // alpha is asked on 2400 and beta on the default port. Entries that cannot be understood or
    // resolved are skipped, so the result may be empty; the broadcast default does not come back
    // then.
    std::string_view rest = listed;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        std::string entry(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        uint16_t entryPort = port;
        if (size_t colon = entry.find(':'); colon != std::string::npos) {
            auto chosen = portNumber(std::string_view(entry).substr(colon + 1));
            if (!chosen) continue;
            entryPort = *chosen;
            // Cuts the port off so that only the host part is looked up.
            entry.resize(colon);
        }
        std::optional<uint32_t> ip = parseDottedAddress(entry);
        if (!ip) {
            // A name may resolve to several addresses; only the first is asked.
            std::vector<uint32_t> resolved = resolveHost(entry);
            if (resolved.empty()) continue;
            ip = resolved.front();
        }
        targets.push_back({*ip, entryPort});
    }
    return targets;
}

std::vector<GameListing> findGames(const std::vector<SocketAddress>& targets,
                                   std::chrono::milliseconds wait, bool firstOnly) {
    std::unique_ptr<GameSearch> search = GameSearch::open(targets);
    if (!search) return {};
    // Datagrams get lost (a host's full socket buffer drops them too), so
    // the query goes out again every quarter second until the time is up.
    auto deadline = std::chrono::steady_clock::now() + wait;
    // With a wait of 600 ms the query goes out at about 0, 250 and 500 ms, and the last round
    // listens for the remaining 100. A wait of zero or less sends nothing and finds nothing.
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        search->ask();
        search->collect(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(250)),
                        firstOnly);
        if (firstOnly && !search->heardWithin(wait + std::chrono::seconds(1)).empty()) break;
    }
    // The extra second makes the age limit longer than the whole search, so nothing heard during
    // it is filtered out.
    return search->heardWithin(wait + std::chrono::seconds(1));
}

GameSearch::GameSearch(Socket socket, std::vector<SocketAddress> targets, uint32_t nonce)
    : socket_(std::move(socket)), targets_(std::move(targets)), nonce_(nonce) {}

// Any free port will do, because hosts answer to the address a query came from.
std::unique_ptr<GameSearch> GameSearch::open(std::vector<SocketAddress> targets) {
    Socket socket = Socket::datagram();
    if (!socket.valid() || !socket.bindAny(0)) return nullptr;
    // Sending to the broadcast address fails on a socket that has not been given permission for
    // it.
    socket.allowBroadcast();
    return std::unique_ptr<GameSearch>(
        new GameSearch(std::move(socket), std::move(targets), randomWord()));
}

// True when at least one target could be sent to. The |= does not short-circuit, so a target that
// works does not keep the later ones from being asked.
bool GameSearch::ask() {
    std::vector<uint8_t> datagram = wire::encodeQuery({nonce_});
    bool reached = false;
    for (const SocketAddress& target : targets_)
        reached |= socket_.sendTo(datagram.data(), datagram.size(), target).status ==
                   Transfer::Status::Done;
    return reached;
}

// Answers come over the network in real time, whatever clock the program runs on.
void GameSearch::collect(std::chrono::milliseconds wait, bool untilFirst) {
    auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<uint8_t> buffer(1024);
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Clamped because the remaining time turns negative once the deadline has passed.
        int32_t waitMs = static_cast<int32_t>(std::max<int64_t>(left.count(), 0));
        if (socket_.waitReadable(waitMs) != Readiness::Ready) return;
        SocketAddress sender;
        Transfer got = socket_.receiveFrom(buffer.data(), buffer.size(), sender);
        if (got.status != Transfer::Status::Done) continue;
        auto answer = wire::decodeAnswer({buffer.data(), static_cast<size_t>(got.bytes)});
        // The nonce ties an answer to this search; answers to somebody else's query are dropped.
        if (!answer || answer->nonce != nonce_) continue;
        GameListing game{answer->name, answer->instance, answer->players, sender};
        auto now = std::chrono::steady_clock::now();
        // The same game may answer more than once, through broadcast and loopback or to a repeated
        // query. The instance identifies it, and the latest answer replaces the earlier one with
        // its player count, address and time.
        auto known = std::find_if(heard_.begin(), heard_.end(), [&](const Heard& entry) {
            return entry.game.instance == game.instance;
        });
        if (known != heard_.end()) *known = {game, now};
        else heard_.push_back({game, now});
        if (untilFirst) return;
    }
}

// Entries are filtered by age but never removed from heard_, so a game that falls silent drops out
// of the result and returns if it answers again.
std::vector<GameListing> GameSearch::heardWithin(std::chrono::milliseconds age) const {
    auto since = std::chrono::steady_clock::now() - age;
    std::vector<GameListing> games;
    for (const Heard& entry : heard_)
        if (entry.when >= since) games.push_back(entry.game);
    return games;
}

// ---- the session --------------------------------------------------------------

struct NetGame::Impl {
    // Another machine in the session. The peer belongs to the ENet host and must not be used after
    // that is destroyed.
    struct Member {
        ENetPeer* peer = nullptr;
        std::vector<wire::PlayerEntry> players;
    };
    // A message waiting for the program; `bytes` is filled for Data alone.
    struct Queued {
        Incoming message;
        std::vector<uint8_t> bytes;
    };
    // ENet hands the event given to enet_host_service on to the datagram
    // interceptor; wrapping it lets the interceptor find the session.
    struct ServicedEvent {
        // Must stay the first member: intercept() gets a pointer to this event and casts it to the
        // enclosing ServicedEvent.
        ENetEvent event{};
        Impl* session = nullptr;
    };
    // The cast from the first member to the whole struct is valid only for a standard-layout type.
    static_assert(std::is_standard_layout_v<ServicedEvent>);

    ~Impl() { leave(); }

    static std::unique_ptr<Impl> open(uint16_t port);
    // Kept apart from open() so that host() and join() can fill in the session without the lock
    // before a second thread exists.
    void startService() {
        service = std::jthread([this](const std::stop_token& stop) { serviceLoop(stop); });
    }
    void serviceLoop(const std::stop_token& stop);
    void pump();
    void handle(ENetEvent& event);
    static int intercept(ENetHost* host, ENetEvent* event);
    void answerQuery(std::span<const uint8_t> bytes, const ENetAddress& from);

    void onConnect(ENetPeer* peer, enet_uint32 data);
    void onDisconnect(ENetPeer* peer, enet_uint32 data);
    void onFrame(ENetPeer* peer, wire::Frame& frame);
    void onStrangerFrame(ENetPeer* peer, wire::Frame& frame);
    void admit(ENetPeer* peer);
    void acceptWelcome(ENetPeer* peer, wire::Welcome& welcome);
    void addMember(ENetPeer* peer, uint32_t number, const std::vector<wire::PlayerEntry>& players);
    void playerCreated(uint32_t member, Member& owner, const wire::PlayerEntry& player);
    void playerDestroyed(Member& owner, uint32_t id);
    void dataArrived(Member& owner, wire::Data& data);
    void electHost();
    void turnAway(ENetPeer* peer);
    void leave();

    void send(ENetPeer* peer, const wire::Frame& frame, bool reliable = true);
    void sendToAll(const wire::Frame& frame);
    void queue(Incoming message, std::vector<uint8_t> bytes = {});
    bool knowsPlayer(uint32_t id) const;
    bool isLocal(uint32_t id) const;
    size_t playerCount() const;

    // Held by the service thread while it pumps and by public methods that touch changing state.
    // The private methods expect it to be held already and do not lock.
    mutable std::mutex mutex;
    // Signalled both for new messages and for progress of a join, so a waiter has to check its own
    // condition.
    std::condition_variable changed;
    HostPtr host;
    uint16_t boundPort = 0;
    std::string gameName;
    uint32_t instance = 0;
    // Stays 0 in a joiner until the welcome assigns a number.
    uint32_t self = 0;
    // Starts at 2 because the member that opens the session takes 1.
    uint32_t nextMember = 2;
    bool isHost = false;
    // In the game: news of players is queued for the program from here on
    // (before, what arrives is what the join enumerates).
    bool joined = false;
    bool welcomed = false;
    bool joinFailed = false;
    // The connection to the host that join() opened. It stays set after the welcome, until that
    // connection ends.
    ENetPeer* hostDial = nullptr;
    std::map<ENetPeer*, uint32_t>
        dialing;  // our connections not yet answered, by the member expected
    // Members already dialed whose reply to our Hello is still due.
    std::set<uint32_t> awaitingHello;
    // Starts at 1 and only grows, so the id of a destroyed player is not given out again.
    uint32_t nextPlayer = 1;
    std::vector<wire::PlayerEntry> localPlayers;
    std::map<uint32_t, Member> members;  // by member number, so by order of joining
    std::deque<Queued> inbox;
    // The sum of the sizes of `bytes` in the inbox; queue() adds and receive() subtracts.
    size_t queuedBytes = 0;
    std::jthread service;  // last: it stops before anything above goes
};

// Creates the ENet host but starts no thread. Port 0 lets the system choose one, as a joiner does.
std::unique_ptr<NetGame::Impl> NetGame::Impl::open(uint16_t port) {
    if (enet_initialize() != 0) return nullptr;
    auto impl = std::make_unique<Impl>();
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = port;
    // One channel, and no bandwidth limit in either direction.
    impl->host.reset(enet_host_create(&address, kMaxPeers, 1, 0, 0));
    if (!impl->host) return nullptr;
    ENetHost* host = impl->host.get();
    // Both ends must use the same checksum, or ENet discards the other side's packets.
    host->checksum = enet_crc32;
    host->intercept = &Impl::intercept;
    host->maximumPacketSize = kMaxPacket;
    // Asks the socket for its real port, which with port 0 is known only after binding.
    ENetAddress bound{};
    if (enet_socket_get_address(host->socket, &bound) != 0) return nullptr;
    impl->boundPort = bound.port;
    return impl;
}

// Alternates between handling what has arrived, under the lock, and a short wait without it.
void NetGame::Impl::serviceLoop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        {
            std::lock_guard lock(mutex);
            pump();
        }
        // The socket never changes while the thread runs; waiting outside
        // the lock lets the program send meanwhile.
        enet_uint32 condition = ENET_SOCKET_WAIT_RECEIVE;
        // The 5 ms limit also matters when nothing arrives: ENet resends and detects timeouts only
        // while it is serviced, and a stop request is noticed between waits.
        enet_socket_wait(host->socket, &condition, 5);
    }
}

// Drains the events without blocking. The host must be serviced with the event inside a
// ServicedEvent, since the interceptor relies on that wrapper.
void NetGame::Impl::pump() {
    ServicedEvent serviced;
    serviced.session = this;
    while (enet_host_service(host.get(), &serviced.event, 0) > 0) handle(serviced.event);
}

void NetGame::Impl::handle(ENetEvent& event) {
    switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT: onConnect(event.peer, event.data); break;
        case ENET_EVENT_TYPE_DISCONNECT: onDisconnect(event.peer, event.data); break;
        case ENET_EVENT_TYPE_RECEIVE: {
            std::optional<wire::Frame> frame =
                wire::decode({event.packet->data, event.packet->dataLength});
            // A received packet belongs to the receiver, so it is freed here, once decoding has
            // read it and before the frame is acted on.
            enet_packet_destroy(event.packet);
            if (frame) {
                onFrame(event.peer, *frame);
            } else if (memberOf(event.peer) == 0) {
                turnAway(event.peer);  // a stranger that cannot even frame its first words
            }
            break;
        }
        case ENET_EVENT_TYPE_NONE: break;
    }
}

// ENet calls this for each raw datagram before its own parsing. Answering 0 passes the datagram on
// to ENet, 1 keeps it away.
int NetGame::Impl::intercept(ENetHost* host, ENetEvent* event) {
    std::span<const uint8_t> bytes(host->receivedData, host->receivedDataLength);
    if (!wire::isDiscovery(bytes)) return 0;
    // ENet can also be serviced without an event; the session cannot be found then, and the query
    // is swallowed unanswered.
    if (event)
        reinterpret_cast<ServicedEvent*>(event)->session->answerQuery(bytes, host->receivedAddress);
    return 1;
}

void NetGame::Impl::answerQuery(std::span<const uint8_t> bytes, const ENetAddress& from) {
    std::optional<wire::Query> query = wire::decodeQuery(bytes);
    // Only the host answers, so that a session is not reported once per member.
    if (!query || !isHost || !joined) return;
    wire::Answer answer{query->nonce, instance,
                        static_cast<uint16_t>(std::min<size_t>(playerCount(), 0xFFFF)), gameName};
    std::vector<uint8_t> datagram = wire::encodeAnswer(answer);
    ENetBuffer buffer{datagram.data(), datagram.size()};
    // Goes out directly on ENet's socket, as the searcher is no ENet peer. A lost answer is made
    // up for by the next query.
    enet_socket_send(host->socket, &from, &buffer, 1);
}

void NetGame::Impl::onConnect(ENetPeer* peer, enet_uint32 data) {
    // A connection we opened: we speak first, asking the host to let us in or introducing
    // ourselves to another member. Hello carries `self`, so it depends on the welcome having come
    // before.
    if (dialing.contains(peer)) {
        if (peer == hostDial) send(peer, wire::Join{instance});
        else send(peer, wire::Hello{instance, self, false, localPlayers});
        return;
    }
    setMember(peer, 0);  // a stranger until it says who it is
    if (data != kConnectData) turnAway(peer);
}

// Covers members, connections still being dialed and strangers. The number is read first and then
// cleared, because ENet reuses the peer slot for later connections.
void NetGame::Impl::onDisconnect(ENetPeer* peer, enet_uint32 data) {
    uint32_t number = memberOf(peer);
    setMember(peer, 0);
    if (auto dialed = dialing.find(peer); dialed != dialing.end()) {
        // A dialed connection that ends unanswered fails the join, because the joiner must be
        // linked to all members it was told of.
        if (peer == hostDial || !joined) joinFailed = true;
        dialing.erase(dialed);
        changed.notify_all();
    }
    if (peer == hostDial) hostDial = nullptr;
    auto found = members.find(number);
    if (number == 0 || found == members.end()) return;
    // Moved out before erasing, so that the players can still be reported while the member no
    // longer counts for the election.
    Member gone = std::move(found->second);
    members.erase(found);
    if (!joined) {
        // A member leaving while we join: one fewer to meet; the host leaving ends the attempt.
        awaitingHello.erase(number);
        if (!welcomed) joinFailed = true;
        changed.notify_all();
        return;
    }
    // The program hears of the departed players first, then of a change of host, then of the loss
    // of the session.
    for (const wire::PlayerEntry& player : gone.players)
        queue({Incoming::Kind::PlayerDestroyed, player.id, 0, {}, 0});
    electHost();
    // Being left alone by an orderly goodbye is no loss; only a last connection that broke or was
    // refused is reported.
    if (members.empty() && data != kOrderlyLeave) queue({Incoming::Kind::SessionLost, 0, 0, {}, 0});
}

// Known members may announce players and send data. Frames from anyone else go through the
// introduction rules of onStrangerFrame().
void NetGame::Impl::onFrame(ENetPeer* peer, wire::Frame& frame) {
    uint32_t number = memberOf(peer);
    auto found = members.find(number);
    if (number == 0 || found == members.end()) {
        onStrangerFrame(peer, frame);
        return;
    }
    Member& owner = found->second;
    std::visit(
        Overloaded{
            [&](wire::PlayerCreated& created) { playerCreated(number, owner, created.player); },
            [&](wire::PlayerDestroyed& destroyed) { playerDestroyed(owner, destroyed.id); },
            [&](wire::Data& data) { dataArrived(owner, data); },
            [](auto&) {},  // introductions from a member already known are out of place
        },
        frame);
}

// Decides whether a peer without a member number becomes a member. On a connection we dialed it
// must give the answer we expect; on one it opened it must ask to join or introduce itself.
// Anything else gets it turned away.
void NetGame::Impl::onStrangerFrame(ENetPeer* peer, wire::Frame& frame) {
    auto dialed = dialing.find(peer);
    if (dialed != dialing.end()) {
        uint32_t expected = dialed->second;
        // Only the host we dialed can welcome us, only once, and only into the game we asked for.
        if (auto* welcome = std::get_if<wire::Welcome>(&frame);
            welcome && peer == hostDial && !welcomed && welcome->instance == instance) {
            dialing.erase(dialed);
            acceptWelcome(peer, *welcome);
            return;
        }
        // The reply must come from the very member the welcome listed under this address.
        if (auto* hello = std::get_if<wire::Hello>(&frame);
            hello && hello->reply && hello->instance == instance &&
            hello->senderMember == expected && !members.contains(expected)) {
            dialing.erase(dialed);
            awaitingHello.erase(expected);
            addMember(peer, expected, hello->players);
            changed.notify_all();
            return;
        }
        // The wrong answer on a dialed connection. The entry is removed before turning the peer
        // away, and join() is woken to give up.
        dialing.erase(dialed);
        if (!joined) joinFailed = true;
        changed.notify_all();
        turnAway(peer);
        return;
    }
    // Admission is the host's alone, since it hands out the member numbers.
    if (auto* join = std::get_if<wire::Join>(&frame);
        join && isHost && joined && join->instance == instance) {
        admit(peer);
        return;
    }
    // A newcomer that the host has already numbered introduces itself. The reply flag separates
    // this from an answer, so two members do not keep greeting each other.
    if (auto* hello = std::get_if<wire::Hello>(&frame);
        hello && !hello->reply && hello->instance == instance && hello->senderMember != self &&
        !members.contains(hello->senderMember)) {
        addMember(peer, hello->senderMember, hello->players);
        send(peer, wire::Hello{instance, self, true, localPlayers});
        return;
    }
    turnAway(peer);
}

// Gives a newcomer its number and tells it whom to dial. If the founder has members 2 and 3, the
// newcomer becomes 4, learns the addresses of 2 and 3 and gets the founder's own players with the
// welcome.
void NetGame::Impl::admit(ENetPeer* peer) {
    // A larger number would not fit the upper half of a player id.
    if (nextMember > kPlayersPerMember) {
        turnAway(peer);
        return;
    }
    wire::Welcome welcome{instance, nextMember, self, {}, localPlayers};
    // Listed before addMember(), so the newcomer is not told to dial itself. The addresses are the
    // ones the host sees.
    for (const auto& [number, member] : members) {
        SocketAddress address = fromENet(member.peer->address);
        welcome.members.push_back({number, address.ip, address.port});
    }
    addMember(peer, nextMember, {});
    send(peer, welcome);
}

// Second stage of joining: takes on the assigned number, records the host as a member and dials
// the others. Their players arrive with their replies.
void NetGame::Impl::acceptWelcome(ENetPeer* peer, wire::Welcome& welcome) {
    self = welcome.yourMember;
    welcomed = true;
    addMember(peer, welcome.senderMember, welcome.players);
    for (const wire::MemberEntry& entry : welcome.members) {
        // Skips ourselves, members already met and repeated entries, so no member is dialed twice.
        if (entry.member == self || members.contains(entry.member) ||
            awaitingHello.contains(entry.member))
            continue;
        ENetAddress address = toENet({entry.ip, entry.port});
        ENetPeer* dialed = enet_host_connect(host.get(), &address, 1, kConnectData);
        if (!dialed) {
            joinFailed = true;
            break;
        }
        // It stays a stranger until its Hello, so that its first frame goes to onStrangerFrame().
        setMember(dialed, 0);
        dialing[dialed] = entry.member;
        awaitingHello.insert(entry.member);
        nextMember = std::max(nextMember, entry.member + 1);
    }
    // With no other members to meet, the join is complete at this point.
    changed.notify_all();
}

// Turns a stranger into a member. The players it brings pass the same checks as players announced
// later.
void NetGame::Impl::addMember(ENetPeer* peer, uint32_t number,
                              const std::vector<wire::PlayerEntry>& players) {
    setMember(peer, number);
    Member& member = members[number];
    member.peer = peer;
    nextMember = std::max(nextMember, number + 1);
    for (const wire::PlayerEntry& player : players) playerCreated(number, member, player);
}

// A member announces only players of its own: their ids carry its number.
void NetGame::Impl::playerCreated(uint32_t number, Member& owner, const wire::PlayerEntry& player) {
    // Member 3 may announce 0x00030005 but not 0x00020005. A player already known is ignored, so a
    // repeated announcement does no harm.
    if (player.id >> 16 != number || knowsPlayer(player.id)) return;
    owner.players.push_back(player);
    // Before the join completes the player is only recorded; the program finds it through
    // players().
    if (joined) queue({Incoming::Kind::PlayerCreated, player.id, 0, player.name, 0});
}

// Searches the sender's own players only, so a member cannot remove those of another.
void NetGame::Impl::playerDestroyed(Member& owner, uint32_t id) {
    auto found = std::find_if(owner.players.begin(), owner.players.end(),
                              [&](const wire::PlayerEntry& player) { return player.id == id; });
    if (found == owner.players.end()) return;
    owner.players.erase(found);
    if (joined) queue({Incoming::Kind::PlayerDestroyed, id, 0, {}, 0});
}

// Only messages from the sender's own players, to everyone or to a player
// of this machine, get through.
void NetGame::Impl::dataArrived(Member& owner, wire::Data& data) {
    bool fromOwner =
        std::any_of(owner.players.begin(), owner.players.end(),
                    [&](const wire::PlayerEntry& player) { return player.id == data.from; });
    if (!fromOwner || (data.to != 0 && !isLocal(data.to))) return;
    // The bytes are moved out of the frame, which is not used after this.
    queue({Incoming::Kind::Data, data.from, data.to, {}, 0}, std::move(data.bytes));
}

// Needs no exchange of messages: the lowest member number wins, and members that know the same
// list reach the same result. If 1 leaves 2 and 3 behind, 2 computes min(2, 3) and becomes host,
// while 3 also gets 2 and does nothing.
void NetGame::Impl::electHost() {
    // The map is ordered by number, so its first entry is the lowest of the others.
    uint32_t earliest = members.empty() ? self : std::min(self, members.begin()->first);
    if (earliest != self || isHost) return;
    isHost = true;
    queue({Incoming::Kind::HostChanged, 0, 0, {}, 0});
}

// Only asks for the disconnection; the end arrives later through onDisconnect(), where number 0
// matches no member.
void NetGame::Impl::turnAway(ENetPeer* peer) {
    setMember(peer, 0);
    enet_peer_disconnect(peer, kTurnedAway);
}

void NetGame::Impl::send(ENetPeer* peer, const wire::Frame& frame, bool reliable) {
    std::vector<uint8_t> bytes = wire::encode(frame);
    ENetPacket* packet =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    // ENet takes over the packet when the send succeeds; after a failure it is still ours to free.
    if (packet && enet_peer_send(peer, 0, packet) != 0) enet_packet_destroy(packet);
}

void NetGame::Impl::sendToAll(const wire::Frame& frame) {
    for (auto& [number, member] : members) send(member.peer, frame);
    // Puts the packets on the wire now instead of at the service thread's next round.
    enet_host_flush(host.get());
}

void NetGame::Impl::queue(Incoming message, std::vector<uint8_t> bytes) {
    // Only data can be dropped. News of players and of the session is queued at any fill level, as
    // the program would otherwise lose track of who is there.
    if (message.kind == Incoming::Kind::Data && queuedBytes + bytes.size() > kMaxQueuedBytes)
        return;
    queuedBytes += bytes.size();
    inbox.push_back({std::move(message), std::move(bytes)});
    changed.notify_all();
}

bool NetGame::Impl::isLocal(uint32_t id) const {
    return std::any_of(localPlayers.begin(), localPlayers.end(),
                       [&](const wire::PlayerEntry& player) { return player.id == id; });
}

// Covers local and remote players alike, since an id must be unique in the whole session.
bool NetGame::Impl::knowsPlayer(uint32_t id) const {
    if (isLocal(id)) return true;
    for (const auto& [number, member] : members)
        for (const wire::PlayerEntry& player : member.players)
            if (player.id == id) return true;
    return false;
}

size_t NetGame::Impl::playerCount() const {
    size_t count = localPlayers.size();
    for (const auto& [number, member] : members) count += member.players.size();
    return count;
}

// Says goodbye to every peer once everything queued for it has been
// delivered (a program that sends and then ends loses nothing), and waits a
// little for them to hear it; a peer that does not answer in time sees this
// member time out instead.
void NetGame::Impl::leave() {
    if (!host) return;
    // The thread has to end first: from here on ENet is used without the lock. The caller must not
    // hold the mutex, because the thread may need it to finish its round.
    if (service.joinable()) {
        service.request_stop();
        service.join();
    }
    size_t waiting = 0;
    for (size_t i = 0; i < host->peerCount; ++i) {
        ENetPeer* peer = &host->peers[i];
        if (peer->state == ENET_PEER_STATE_CONNECTED) {
            // Unlike a plain disconnect, this one lets packets already queued go out first.
            enet_peer_disconnect_later(peer, kOrderlyLeave);
            ++waiting;
        } else if (peer->state != ENET_PEER_STATE_DISCONNECTED) {
            // Connections half open or already closing are dropped at once and not waited for.
            enet_peer_reset(peer);
        }
    }
    auto deadline = std::chrono::steady_clock::now() + kLeaveWait;
    ServicedEvent serviced;
    serviced.session = this;
    while (waiting > 0 && std::chrono::steady_clock::now() < deadline) {
        int result = enet_host_service(host.get(), &serviced.event, 20);
        if (result < 0) break;
        if (result == 0) continue;
        // Nobody will read these any more, but their packets still have to be freed.
        if (serviced.event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(serviced.event.packet);
        if (serviced.event.type == ENET_EVENT_TYPE_DISCONNECT) --waiting;
    }
    // The ENet host must be destroyed before the library is shut down.
    host.reset();
    enet_deinitialize();
}

// ---- the public face ----------------------------------------------------------

NetGame::NetGame(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Defined here because destroying the unique_ptr needs the complete Impl.
NetGame::~NetGame() = default;

// The founder is member 1 and needs no introduction, so it counts as welcomed and joined at once.
// The fields are set before the service thread starts, and therefore without the lock.
std::unique_ptr<NetGame> NetGame::host(const std::string& gameName, uint16_t port) {
    std::unique_ptr<Impl> impl = Impl::open(port);
    if (!impl) return nullptr;
    impl->gameName = cutName(gameName);
    impl->instance = randomWord();
    impl->self = 1;
    impl->isHost = true;
    impl->joined = true;
    impl->welcomed = true;
    impl->startService();
    return std::unique_ptr<NetGame>(new NetGame(std::move(impl)));
}

// Blocks until the mesh is complete, something fails or the wait runs out; null in the last two
// cases. Destroying the Impl then says goodbye to the members already met, which can take up to
// kLeaveWait longer.
std::unique_ptr<NetGame> NetGame::join(const GameListing& game, std::chrono::milliseconds wait) {
    std::unique_ptr<Impl> impl = Impl::open(0);
    if (!impl) return nullptr;
    impl->gameName = game.name;
    impl->instance = game.instance;
    ENetAddress address = toENet(game.host);
    impl->hostDial = enet_host_connect(impl->host.get(), &address, 1, kConnectData);
    if (!impl->hostDial) return nullptr;
    setMember(impl->hostDial, 0);
    // Expected number 0, because the host's own number is learned only from its welcome.
    impl->dialing[impl->hostDial] = 0;
    impl->startService();

    // The introductions travel in real time, whatever clock the program runs on.
    std::unique_lock lock(impl->mutex);
    Impl& joining = *impl;
    // Done when the host has welcomed us and no dialed member still owes an answer. The wait
    // releases the mutex, so the service thread can carry the introductions forward.
    bool settled = joining.changed.wait_for(lock, wait, [&] {
        return joining.joinFailed ||
               (joining.welcomed && joining.awaitingHello.empty() && joining.dialing.empty());
    });
    if (!settled || joining.joinFailed) {
        // Released before the Impl is destroyed, since leave() waits for a thread that takes this
        // mutex.
        lock.unlock();
        return nullptr;
    }
    // Set under the same lock that saw the join complete, so each player is either already listed
    // by players() or reported as news, without a gap between.
    joining.joined = true;
    lock.unlock();
    return std::unique_ptr<NetGame>(new NetGame(std::move(impl)));
}

// Read without the lock, like the port: neither changes after the service thread has started.
const std::string& NetGame::gameName() const { return impl_->gameName; }

uint16_t NetGame::port() const { return impl_->boundPort; }

std::optional<uint32_t> NetGame::createPlayer(const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    // Both halves of the id have 16 bits; beyond that no id can be formed.
    if (impl_->nextPlayer > kPlayersPerMember || impl_->self > kPlayersPerMember)
        return std::nullopt;
    // The first player of member 2 gets (2 << 16) | 1 = 131073. The name is cut before it is
    // stored, so all machines hold the same one.
    wire::PlayerEntry player{(impl_->self << 16) | impl_->nextPlayer++, cutName(name)};
    impl_->localPlayers.push_back(player);
    impl_->sendToAll(wire::PlayerCreated{player});
    return player.id;
}

void NetGame::destroyPlayer(uint32_t id) {
    std::lock_guard lock(impl_->mutex);
    auto& local = impl_->localPlayers;
    auto found = std::find_if(local.begin(), local.end(),
                              [&](const wire::PlayerEntry& player) { return player.id == id; });
    // Only local players can be destroyed; for a remote or unknown id nothing happens and nothing
    // is sent.
    if (found == local.end()) return;
    local.erase(found);
    impl_->sendToAll(wire::PlayerDestroyed{id});
}

// Local players come first, then those of the other members in order of member number.
std::vector<NetGame::Player> NetGame::players() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Player> all;
    for (const wire::PlayerEntry& player : impl_->localPlayers)
        all.push_back({player.id, player.name, true});
    for (const auto& [number, member] : impl_->members)
        for (const wire::PlayerEntry& player : member.players)
            all.push_back({player.id, player.name, false});
    return all;
}

// Delivers to one player, or with `to` 0 to the whole session. False means an unknown sender or
// receiver, a packet that could not be created, or a single receiver ENet refused; a message to
// everyone does not report members it failed to reach.
bool NetGame::send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool reliable) {
    std::lock_guard lock(impl_->mutex);
    Impl& session = *impl_;
    if (!session.isLocal(from)) return false;
    ENetPeer* target = nullptr;
    bool toAll = to == 0;
    // A message to everyone stays off our own inbox when the sender is the only player here, as
    // nobody else would read it.
    bool hereToo = toAll ? session.localPlayers.size() > 1 : session.isLocal(to);
    if (!toAll && !hereToo) {
        for (auto& [number, member] : session.members)
            for (const wire::PlayerEntry& player : member.players)
                if (player.id == to) target = member.peer;
        if (!target) return false;
    }
    if (hereToo)
        session.queue({Incoming::Kind::Data, from, to, {}, 0}, {bytes.begin(), bytes.end()});
    // The receiver is on this machine, so nothing goes over the network.
    if (!toAll && !target) return true;

    // Created without data, so that header and payload are written straight into the packet rather
    // than joined in a buffer and copied again.
    ENetPacket* packet = enet_packet_create(nullptr, wire::kDataHeader + bytes.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    if (!packet) return false;
    wire::writeDataHeader(std::span<uint8_t, wire::kDataHeader>(packet->data, wire::kDataHeader),
                          from, to);
    // An empty span may hold a null pointer, which memcpy does not allow even for zero bytes.
    if (!bytes.empty()) std::memcpy(packet->data + wire::kDataHeader, bytes.data(), bytes.size());
    bool sent = true;
    if (toAll) {
        // One packet is shared by all members; ENet counts the references and frees it after the
        // last use.
        for (auto& [number, member] : session.members) enet_peer_send(member.peer, 0, packet);
    } else {
        sent = enet_peer_send(target, 0, packet) == 0;
    }
    // No reference means that no peer took it, for instance because there are no members. This
    // must come before the flush, which may send the packet and free it.
    if (packet->referenceCount == 0) enet_packet_destroy(packet);
    enet_host_flush(session.host.get());
    return sent;
}

// Takes the oldest message. If its data does not fit, it stays at the front and message.size tells
// the room needed: 500 bytes offered a buffer of 256 answer BufferTooSmall with size 500, and a
// second call with enough room gets them.
NetGame::Received NetGame::receive(std::span<uint8_t> buffer, Incoming& message) {
    std::lock_guard lock(impl_->mutex);
    Impl& session = *impl_;
    if (session.inbox.empty()) return Received::Nothing;
    Impl::Queued& next = session.inbox.front();
    message = next.message;
    if (message.kind == Incoming::Kind::Data) {
        message.size = next.bytes.size();
        if (next.bytes.size() > buffer.size()) return Received::BufferTooSmall;
        std::copy(next.bytes.begin(), next.bytes.end(), buffer.begin());
        // Frees room under kMaxQueuedBytes; messages of other kinds carry no bytes.
        session.queuedBytes -= next.bytes.size();
    }
    session.inbox.pop_front();
    return Received::Message;
}

// Returns at once if something is already waiting, and false when the time runs out. The message
// stays in the inbox for receive().
bool NetGame::waitForMessage(std::chrono::milliseconds wait) {
    std::unique_lock lock(impl_->mutex);
    return impl_->changed.wait_for(lock, wait, [&] { return !impl_->inbox.empty(); });
}

}  // namespace trevok::platform
