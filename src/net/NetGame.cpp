/*
 * Runs a net game in which the members are connected directly with one another. A service thread
 * turns connection events into changes of the members and their players and into inbox messages;
 * the program's calls read and change the same state under one mutex. A joiner dials the host,
 * gets a member number and the others' addresses in a welcome, says hello to each of them, and is
 * in the game when all have replied. If the host goes, the remaining member with the lowest number
 * takes its place without any vote.
 */
#include "net/NetGame.h"

#include "net/NetGameWire.h"
#include "platform/net/PeerEndpoint.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace trevok {

using platform::Peer;
using platform::PeerEndpoint;
using platform::PeerEvent;
using platform::SocketAddress;

namespace {

// What a connecting peer passes with its connection request: "TV" and the
// protocol version, so that a peer of another version is turned away before
// any frame is read.
constexpr uint32_t kConnectData = 0x54560000u | wire::kVersion;
// The data of a disconnection: a member leaving in good order, or a peer
// turned away.
constexpr uint32_t kOrderlyLeave = 1;
// Reaches the other side as the data of its disconnect event, where it does not count as an
// orderly leave.
constexpr uint32_t kTurnedAway = 2;

constexpr size_t kMaxPeers = wire::kMaxMembers;
constexpr size_t kMaxPacket = 4u << 20;
// Messages the program has not read yet; beyond this, new data messages
// are dropped as a lost datagram would be.
constexpr size_t kMaxQueuedBytes = 64u << 20;
// A player id holds the member number in its upper 16 bits and the member's own count in the lower
// 16, so this limit holds for both: member 3's second player is 0x00030002.
constexpr uint32_t kPlayersPerMember = 0xFFFF;
// How long a member that leaves goes on delivering what it queued.
constexpr std::chrono::milliseconds kLeaveWait{3000};

std::string cutName(const std::string& name) { return name.substr(0, wire::kMaxName); }

// Joins several lambdas into one visitor; `std::visit` then picks the one whose parameter fits the
// frame best.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Deduced without the guide since C++20, but not by every tool that reads
// the code (clang 14).
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

}  // namespace

// Once the service thread runs, the state below is read and changed under `mutex`. The exceptions
// are `boundPort` and `gameName`, which are set before the thread starts and stay as they are, and
// the thread's wait on the endpoint.
struct NetGame::Impl {
    struct Member {
        Peer peer{};
        std::vector<wire::PlayerEntry> players;
    };
    // `bytes` is filled for data messages; the size in `message` is set when the program receives
    // it.
    struct Queued {
        Incoming message;
        std::vector<uint8_t> bytes;
    };
    ~Impl() { leave(); }

    static std::unique_ptr<Impl> open(uint16_t port);
    // Comes after the session's first fields are set, since the thread reads them at once.
    void startService() {
        service = std::jthread([this](const std::stop_token& stop) { serviceLoop(stop); });
    }
    void serviceLoop(const std::stop_token& stop);
    void pump();
    void handle(const PeerEvent& event);
    bool takeDatagram(std::span<const uint8_t> bytes, const SocketAddress& from);

    void onConnect(Peer peer, uint32_t data);
    void onDisconnect(Peer peer, uint32_t data);
    void onFrame(Peer peer, wire::Frame& frame);
    void onStrangerFrame(Peer peer, wire::Frame& frame);
    void admit(Peer peer);
    void acceptWelcome(Peer peer, wire::Welcome& welcome);
    void addMember(Peer peer, uint32_t number, const std::vector<wire::PlayerEntry>& players);
    void playerCreated(uint32_t member, Member& owner, const wire::PlayerEntry& player);
    void playerDestroyed(Member& owner, uint32_t id);
    void dataArrived(Member& owner, wire::Data& data);
    void electHost();
    void turnAway(Peer peer);
    void leave();
    uint32_t memberOf(Peer peer) const;
    void setMember(Peer peer, uint32_t member);

    void send(Peer peer, const wire::Frame& frame, bool reliable = true);
    void sendToAll(const wire::Frame& frame);
    void queue(Incoming message, std::vector<uint8_t> bytes = {});
    bool knowsPlayer(uint32_t id) const;
    bool isLocal(uint32_t id) const;
    size_t playerCount() const;

    mutable std::mutex mutex;
    // Notified both when the inbox grows and when a join gets further or fails, so a waiter must
    // test its own condition.
    std::condition_variable changed;
    std::unique_ptr<PeerEndpoint> endpoint;
    uint16_t boundPort = 0;
    std::string gameName;
    uint32_t instance = 0;
    // This machine's member number: 1 for the one that opened the game, 0 in a joiner until its
    // welcome.
    uint32_t self = 0;
    // Starts at 2 because the first host is 1. Each member keeps it above the numbers it has seen,
    // not just the host, so that one who becomes host later does not hand out a number twice.
    uint32_t nextMember = 2;
    bool isHost = false;
    // In the game: news of players is queued for the program from here on
    // (before, what arrives is what the join enumerates).
    bool joined = false;
    bool welcomed = false;
    // Stays set once set; the waiting `join` then gives up.
    bool joinFailed = false;
    std::optional<Peer> hostDial;
    std::map<Peer, uint32_t> dialing;  // our connections not yet answered, by the member expected
    std::map<Peer, uint32_t> memberOfPeer;  // the connections of members, by member number
    // Members named in the welcome whose reply is still due.
    std::set<uint32_t> awaitingHello;
    // Counts up and is not turned back when a player goes, so an old id does not come to mean a
    // new player.
    uint32_t nextPlayer = 1;
    std::vector<wire::PlayerEntry> localPlayers;
    std::map<uint32_t, Member> members;  // by member number, so by order of joining
    std::deque<Queued> inbox;
    // The sum of the `bytes` in the inbox: `queue` adds to it and `receive` takes off, and the
    // limit on waiting data rests on both.
    size_t queuedBytes = 0;
    std::jthread service;  // last: it stops before anything above goes
};

std::unique_ptr<NetGame::Impl> NetGame::Impl::open(uint16_t port) {
    auto impl = std::make_unique<Impl>();
    impl->endpoint = PeerEndpoint::open(port, kMaxPeers, kMaxPacket);
    if (!impl->endpoint) return nullptr;
    impl->boundPort = impl->endpoint->port();
    // The filter holds a plain pointer. That is sound because the Impl keeps its place on the heap
    // when its `unique_ptr` moves, and because it owns the endpoint that holds the filter.
    Impl* session = impl.get();
    impl->endpoint->setDatagramFilter(
        [session](std::span<const uint8_t> bytes, const SocketAddress& from) {
            return session->takeDatagram(bytes, from);
        });
    return impl;
}

void NetGame::Impl::serviceLoop(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        {
            std::lock_guard lock(mutex);
            pump();
        }
        // The socket never changes while the thread runs; waiting outside
        // the lock lets the program send meanwhile.
        endpoint->waitForTraffic(5);
    }
}

// Handles events until none is left, without waiting. The caller holds `mutex`; the handlers it
// reaches must not lock it again.
void NetGame::Impl::pump() {
    for (;;) {
        PeerEvent event = endpoint->service(0);
        if (event.kind == PeerEvent::Kind::Nothing || event.kind == PeerEvent::Kind::Failed) return;
        handle(event);
    }
}

void NetGame::Impl::handle(const PeerEvent& event) {
    switch (event.kind) {
        case PeerEvent::Kind::Connected: onConnect(event.peer, event.data); break;
        case PeerEvent::Kind::Disconnected: onDisconnect(event.peer, event.data); break;
        case PeerEvent::Kind::Received: {
            std::optional<wire::Frame> frame = wire::decode(event.packet.bytes());
            // A packet that cannot be decoded costs a stranger its connection; from a member it is
            // just ignored.
            if (frame) {
                onFrame(event.peer, *frame);
            } else if (memberOf(event.peer) == 0) {
                turnAway(event.peer);  // a stranger that cannot even frame its first words
            }
            break;
        }
        case PeerEvent::Kind::Nothing:
        case PeerEvent::Kind::Failed: break;
    }
}

// Discovery datagrams share the game's port: a query is answered here (by
// the host), and none of them reaches the connections.
bool NetGame::Impl::takeDatagram(std::span<const uint8_t> bytes, const SocketAddress& from) {
    if (!wire::isDiscovery(bytes)) return false;
    std::optional<wire::Query> query = wire::decodeQuery(bytes);
    // A broken query, or one to a member that is not the host, is still swallowed, so it gets no
    // answer and goes no further.
    if (!query || !isHost || !joined) return true;
    wire::Answer answer{query->nonce, instance,
                        static_cast<uint16_t>(std::min<size_t>(playerCount(), 0xFFFF)), gameName};
    endpoint->sendDatagram(from, wire::encodeAnswer(answer));
    return true;
}

void NetGame::Impl::onConnect(Peer peer, uint32_t data) {
    // A connection we dialed has been answered, and we speak first: to the host with a request to
    // join, to another member with a hello that asks for a reply.
    if (dialing.contains(peer)) {
        if (peer == hostDial) send(peer, wire::Join{instance});
        else send(peer, wire::Hello{instance, self, false, localPlayers});
        return;
    }
    setMember(peer, 0);  // a stranger until it says who it is
    if (data != kConnectData) turnAway(peer);
}

void NetGame::Impl::onDisconnect(Peer peer, uint32_t data) {
    // Read before the next line forgets it; the rest needs to know whose connection this was.
    uint32_t number = memberOf(peer);
    setMember(peer, 0);
    if (auto dialed = dialing.find(peer); dialed != dialing.end()) {
        // While joining, any dial that fails ends the attempt, for a member must be connected with
        // all the others.
        if (peer == hostDial || !joined) joinFailed = true;
        dialing.erase(dialed);
        changed.notify_all();
    }
    if (peer == hostDial) hostDial = std::nullopt;
    auto found = members.find(number);
    // A stranger or a dial that never became a member leaves nothing more to clean up.
    if (number == 0 || found == members.end()) return;
    Member gone = std::move(found->second);
    // Removed before the election and the test for an empty game below, which must both see the
    // members without it.
    members.erase(found);
    if (!joined) {
        // A member leaving while we join: one fewer to meet; the host leaving ends the attempt.
        awaitingHello.erase(number);
        if (!welcomed) joinFailed = true;
        changed.notify_all();
        return;
    }
    for (const wire::PlayerEntry& player : gone.players)
        queue({Incoming::Kind::PlayerDestroyed, player.id, 0, {}, 0});
    electHost();
    // For instance, if the host of a game of two drops out without a goodbye, the other gets the
    // host's players destroyed, then the change of host, then the lost session. After an orderly
    // leave the last of these is missing.
    if (members.empty() && data != kOrderlyLeave) queue({Incoming::Kind::SessionLost, 0, 0, {}, 0});
}

void NetGame::Impl::onFrame(Peer peer, wire::Frame& frame) {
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

// A peer without a member number may say just one thing. One we dialed must give the answer we
// expect, a welcome or a hello reply; one that dialed us must ask to join or introduce itself.
// Anything else gets it turned away.
void NetGame::Impl::onStrangerFrame(Peer peer, wire::Frame& frame) {
    auto dialed = dialing.find(peer);
    if (dialed != dialing.end()) {
        // Copied out because the entry is erased before the number is used.
        uint32_t expected = dialed->second;
        if (auto* welcome = std::get_if<wire::Welcome>(&frame);
            welcome && peer == hostDial && !welcomed && welcome->instance == instance) {
            dialing.erase(dialed);
            acceptWelcome(peer, *welcome);
            return;
        }
        // The reply must come from the member the welcome named for this address; a different
        // number there means a different peer.
        if (auto* hello = std::get_if<wire::Hello>(&frame);
            hello && hello->reply && hello->instance == instance &&
            hello->senderMember == expected && !members.contains(expected)) {
            dialing.erase(dialed);
            awaitingHello.erase(expected);
            addMember(peer, expected, hello->players);
            changed.notify_all();
            return;
        }
        // A wrong answer from a dialed peer also ends a join still under way, as its member would
        // stay unmet.
        dialing.erase(dialed);
        if (!joined) joinFailed = true;
        changed.notify_all();
        turnAway(peer);
        return;
    }
    if (auto* join = std::get_if<wire::Join>(&frame);
        join && isHost && joined && join->instance == instance) {
        admit(peer);
        return;
    }
    // A newcomer whom the host has admitted introduces itself. `joined` is not asked for here, so
    // two members that join at the same time can still meet.
    if (auto* hello = std::get_if<wire::Hello>(&frame);
        hello && !hello->reply && hello->instance == instance && hello->senderMember != self &&
        !members.contains(hello->senderMember)) {
        addMember(peer, hello->senderMember, hello->players);
        // The reply carries our players; the hello has just brought the newcomer's.
        send(peer, wire::Hello{instance, self, true, localPlayers});
        return;
    }
    turnAway(peer);
}

void NetGame::Impl::admit(Peer peer) {
    // A higher number would not fit the upper half of a player id.
    if (nextMember > kPlayersPerMember) {
        turnAway(peer);
        return;
    }
    // Filled in before `addMember`, which raises `nextMember` and would put the newcomer on its
    // own list. With members 1 and 2 present, the third peer is told that it is 3 and where to
    // find 2; `nextMember` is then 4.
    wire::Welcome welcome{instance, nextMember, self, {}, localPlayers};
    for (const auto& [number, member] : members) {
        SocketAddress address = endpoint->address(member.peer);
        welcome.members.push_back({number, address.ip, address.port});
    }
    // Without players so far: it announces them itself once it creates some.
    addMember(peer, nextMember, {});
    send(peer, welcome);
}

void NetGame::Impl::acceptWelcome(Peer peer, wire::Welcome& welcome) {
    self = welcome.yourMember;
    welcomed = true;
    // The sender needs no dialing, as this connection already is the one to it.
    addMember(peer, welcome.senderMember, welcome.players);
    for (const wire::MemberEntry& entry : welcome.members) {
        if (entry.member == self || members.contains(entry.member) ||
            awaitingHello.contains(entry.member))
            continue;
        // This just starts the connection. When it stands, `onConnect` sends the hello, and the
        // reply makes the peer a member.
        std::optional<Peer> dialed = endpoint->connect({entry.ip, entry.port}, kConnectData);
        if (!dialed) {
            joinFailed = true;
            break;
        }
        setMember(*dialed, 0);
        dialing[*dialed] = entry.member;
        awaitingHello.insert(entry.member);
        nextMember = std::max(nextMember, entry.member + 1);
    }
    // If the welcome named nobody else, the join is complete at this point.
    changed.notify_all();
}

// Enters the member in both maps, which must agree: one leads from connection to number, the other
// from number to connection and players.
void NetGame::Impl::addMember(Peer peer, uint32_t number,
                              const std::vector<wire::PlayerEntry>& players) {
    setMember(peer, number);
    Member& member = members[number];
    member.peer = peer;
    nextMember = std::max(nextMember, number + 1);
    // The players of an introduction pass the same checks as those announced later.
    for (const wire::PlayerEntry& player : players) playerCreated(number, member, player);
}

// A member announces only players of its own: their ids carry its number.
void NetGame::Impl::playerCreated(uint32_t number, Member& owner, const wire::PlayerEntry& player) {
    // From member 3, 0x00030002 is taken and 0x00020001 refused. An id already known is ignored,
    // so a repeated announcement does no harm.
    if (player.id >> 16 != number || knowsPlayer(player.id)) return;
    owner.players.push_back(player);
    if (joined) queue({Incoming::Kind::PlayerCreated, player.id, 0, player.name, 0});
}

void NetGame::Impl::playerDestroyed(Member& owner, uint32_t id) {
    // Searched among the sender's own players, so a member cannot remove another's.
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
    // Unlike news of players, data is queued before `joined` as well and waits for the program
    // until the join is done.
    queue({Incoming::Kind::Data, data.from, data.to, {}, 0}, std::move(data.bytes));
}

void NetGame::Impl::electHost() {
    // The map is sorted, so its first key is the lowest number. If 1 leaves a game of 1, 2 and 3,
    // member 2 compares itself with 3 and takes over, while member 3 sees 2 and stays as it is;
    // both come to the same result without a message.
    uint32_t earliest = members.empty() ? self : std::min(self, members.begin()->first);
    if (earliest != self || isHost) return;
    isHost = true;
    queue({Incoming::Kind::HostChanged, 0, 0, {}, 0});
}

void NetGame::Impl::turnAway(Peer peer) {
    // Forgotten at once, so its frames and its later disconnect event count as a stranger's.
    setMember(peer, 0);
    endpoint->disconnect(peer, kTurnedAway);
}

void NetGame::Impl::send(Peer peer, const wire::Frame& frame, bool reliable) {
    std::vector<uint8_t> bytes = wire::encode(frame);
    endpoint->send({&peer, 1}, bytes, {}, reliable);
}

void NetGame::Impl::sendToAll(const wire::Frame& frame) {
    for (auto& [number, member] : members) send(member.peer, frame);
    endpoint->flush();
}

void NetGame::Impl::queue(Incoming message, std::vector<uint8_t> bytes) {
    // The limit applies to data alone. News of players, host and session is kept even when the
    // inbox is full, as the program's picture of the game would go wrong without it.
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
    // Nothing to do if the endpoint could not be opened or has already been left.
    if (!endpoint) return;
    // The thread ends first, because from here on the endpoint is used without the lock. The
    // caller must not hold `mutex`: the thread may need it for its last pass, and the join would
    // wait forever.
    if (service.joinable()) {
        service.request_stop();
        service.join();
    }
    size_t waiting = endpoint->disconnectAllWhenDelivered(kOrderlyLeave);
    auto deadline = std::chrono::steady_clock::now() + kLeaveWait;
    while (waiting > 0 && std::chrono::steady_clock::now() < deadline) {
        // Only disconnections count now; whatever else arrives is dropped.
        PeerEvent event = endpoint->service(20);
        if (event.kind == PeerEvent::Kind::Failed) break;
        if (event.kind == PeerEvent::Kind::Disconnected) --waiting;
    }
    endpoint.reset();
}

// 0 stands for a stranger, which is why member numbers start at 1.
uint32_t NetGame::Impl::memberOf(Peer peer) const {
    auto found = memberOfPeer.find(peer);
    return found == memberOfPeer.end() ? 0 : found->second;
}

void NetGame::Impl::setMember(Peer peer, uint32_t member) {
    if (member == 0) memberOfPeer.erase(peer);
    else memberOfPeer[peer] = member;
}

// ---- the public face ----------------------------------------------------------

NetGame::NetGame(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Destroying the Impl leaves the game, which can take as long as `kLeaveWait`.
NetGame::~NetGame() = default;

std::unique_ptr<NetGame> NetGame::host(const std::string& gameName, uint16_t port) {
    std::unique_ptr<Impl> impl = Impl::open(port);
    if (!impl) return nullptr;
    impl->gameName = cutName(gameName);
    impl->instance = randomNonzeroWord();
    impl->self = 1;
    impl->isHost = true;
    // The one who opens a game has nobody to meet and is in it from the start.
    impl->joined = true;
    impl->welcomed = true;
    impl->startService();
    return std::unique_ptr<NetGame>(new NetGame(std::move(impl)));
}

std::unique_ptr<NetGame> NetGame::join(const GameListing& game, std::chrono::milliseconds wait) {
    // A joiner can use any free port, since the host passes its address on to later members.
    std::unique_ptr<Impl> impl = Impl::open(0);
    if (!impl) return nullptr;
    impl->gameName = game.name;
    impl->instance = game.instance;
    impl->hostDial = impl->endpoint->connect(game.host, kConnectData);
    if (!impl->hostDial) return nullptr;
    // The host's number is not known yet, hence 0; the welcome brings it.
    impl->dialing[*impl->hostDial] = 0;
    impl->startService();

    // The introductions travel in real time, whatever clock the program runs on.
    std::unique_lock lock(impl->mutex);
    Impl& joining = *impl;
    // The wait gives up the lock, so the service thread can work meanwhile. For a third member the
    // welcome leaves member 2 in both `dialing` and `awaitingHello`, and its reply clears both.
    bool settled = joining.changed.wait_for(lock, wait, [&] {
        return joining.joinFailed ||
               (joining.welcomed && joining.awaitingHello.empty() && joining.dialing.empty());
    });
    if (!settled || joining.joinFailed) {
        lock.unlock();
        return nullptr;
    }
    // Set under the same lock as the test above, so no player falls between the two: those who
    // came before are found by `players`, later ones are announced in the inbox.
    joining.joined = true;
    lock.unlock();
    return std::unique_ptr<NetGame>(new NetGame(std::move(impl)));
}

const std::string& NetGame::gameName() const { return impl_->gameName; }

uint16_t NetGame::port() const { return impl_->boundPort; }

std::optional<uint32_t> NetGame::createPlayer(const std::string& name) {
    std::lock_guard lock(impl_->mutex);
    if (impl_->nextPlayer > kPlayersPerMember || impl_->self > kPlayersPerMember)
        return std::nullopt;
    // Member 2's first player becomes 0x00020001. The new player is told to the other members, but
    // not to the own inbox.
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
    // An unknown id or another member's player is left alone.
    if (found == local.end()) return;
    local.erase(found);
    impl_->sendToAll(wire::PlayerDestroyed{id});
}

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

bool NetGame::send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool reliable) {
    std::lock_guard lock(impl_->mutex);
    Impl& session = *impl_;
    if (!session.isLocal(from)) return false;
    std::optional<Peer> target;
    bool toAll = to == 0;
    // A message to all is also for the other players on this machine, if the sender is not the
    // only one. They share one inbox entry with `to` 0.
    bool hereToo = toAll ? session.localPlayers.size() > 1 : session.isLocal(to);
    if (!toAll && !hereToo) {
        for (auto& [number, member] : session.members)
            for (const wire::PlayerEntry& player : member.players)
                if (player.id == to) target = member.peer;
        if (!target) return false;
    }
    if (hereToo)
        session.queue({Incoming::Kind::Data, from, to, {}, 0}, {bytes.begin(), bytes.end()});
    // The receiver is on this machine, so nothing goes out.
    if (!toAll && !target) return true;

    // The header goes to the endpoint apart from the message, which need not be copied behind it
    // here.
    std::array<uint8_t, wire::kDataHeader> header{};
    wire::writeDataHeader(header, from, to);
    std::vector<Peer> peers;
    if (toAll) {
        for (auto& [number, member] : session.members) peers.push_back(member.peer);
    } else {
        peers.push_back(*target);
    }
    // A message to all counts as sent whatever each member's connection did with it.
    bool sent = session.endpoint->send(peers, header, bytes, reliable) || toAll;
    session.endpoint->flush();
    return sent;
}

NetGame::Received NetGame::receive(std::span<uint8_t> buffer, Incoming& message) {
    std::lock_guard lock(impl_->mutex);
    Impl& session = *impl_;
    if (session.inbox.empty()) return Received::Nothing;
    Impl::Queued& next = session.inbox.front();
    message = next.message;
    if (message.kind == Incoming::Kind::Data) {
        message.size = next.bytes.size();
        // The message stays first in the inbox, and `message.size` tells how large a buffer the
        // next call needs.
        if (next.bytes.size() > buffer.size()) return Received::BufferTooSmall;
        std::copy(next.bytes.begin(), next.bytes.end(), buffer.begin());
        // Before the pop, after which `next` no longer refers to anything.
        session.queuedBytes -= next.bytes.size();
    }
    session.inbox.pop_front();
    return Received::Message;
}

bool NetGame::waitForMessage(std::chrono::milliseconds wait) {
    std::unique_lock lock(impl_->mutex);
    // The message is left in the inbox for `receive`; false means that the time ran out with
    // nothing there.
    return impl_->changed.wait_for(lock, wait, [&] { return !impl_->inbox.empty(); });
}

}  // namespace trevok
