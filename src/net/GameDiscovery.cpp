/*
 * Finds net games by sending a query datagram to a set of addresses and gathering the answers. The
 * targets come from the environment or from defaults; a search owns one socket and one nonce, and
 * an answer counts when it carries that nonce. Asking and collecting are separate steps, so a
 * caller can repeat them and read the games heard lately at any time. The one-shot search is a
 * loop over the same two steps with a deadline.
 */
#include "net/GameDiscovery.h"

#include "net/NetGameWire.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <random>
#include <string_view>

namespace trevok {

using platform::Readiness;
using platform::Socket;
using platform::SocketAddress;
using platform::Transfer;

namespace {

constexpr uint16_t kStandardGamePort = 2350;

// The whole text must be a decimal number from 1 to 65535: "2350" passes, while "", "0", "70000",
// " 2350" and "2350x" give nothing.
std::optional<uint16_t> portNumber(std::string_view text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

}  // namespace

uint32_t randomNonzeroWord() {
    std::random_device source;
    uint32_t value = 0;
    while (value == 0) value = source();
    return value;
}

uint16_t defaultGamePort() {
    const char* chosen = std::getenv("TREVOK_NETGAME_PORT");
    if (chosen) {
        // A value that is no port number is passed over and the standard port holds.
        if (auto port = portNumber(chosen)) return *port;
    }
    return kStandardGamePort;
}

std::vector<SocketAddress> gameSearchTargets() {
    uint16_t port = defaultGamePort();
    const char* listed = std::getenv("TREVOK_NETGAME_FIND");
    if (!listed || !*listed) return {{0xFFFFFFFFu, port}, {(127u << 24) | 1u, port}};
    std::vector<SocketAddress> targets;
    std::string_view rest = listed;
    while (!rest.empty()) {
        size_t comma = rest.find(',');
        // With port 2350 as the default, "a:2400,b" gives host a at 2400 and host b at 2350.
        // Without a further comma, `substr` takes all that is left.
        std::string entry(rest.substr(0, comma));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        uint16_t entryPort = port;
        if (size_t colon = entry.find(':'); colon != std::string::npos) {
            auto chosen = portNumber(std::string_view(entry).substr(colon + 1));
            // An entry with a bad port or an unknown name is left out; the others still count.
            if (!chosen) continue;
            entryPort = *chosen;
            entry.resize(colon);
        }
        std::optional<uint32_t> ip = platform::parseDottedAddress(entry);
        if (!ip) {
            std::vector<uint32_t> resolved = platform::resolveHost(entry);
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
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        search->ask();
        // Rounds last a quarter second at most and the last one just what is left, so a wait of
        // 600 ms asks about three times.
        search->collect(std::min<std::chrono::milliseconds>(left, std::chrono::milliseconds(250)),
                        firstOnly);
        if (firstOnly && !search->heardWithin(wait + std::chrono::seconds(1)).empty()) break;
    }
    // The age reaches a second further back than the search lasted, so an answer to the very first
    // query still counts.
    return search->heardWithin(wait + std::chrono::seconds(1));
}

GameSearch::GameSearch(Socket socket, std::vector<SocketAddress> targets, uint32_t nonce)
    : socket_(std::move(socket)), targets_(std::move(targets)), nonce_(nonce) {}

std::unique_ptr<GameSearch> GameSearch::open(std::vector<SocketAddress> targets) {
    Socket socket = Socket::datagram();
    // Port 0 lets the system choose a free port; the answers come back to it.
    if (!socket.valid() || !socket.bindAny(0)) return nullptr;
    // The system refuses to send to the broadcast address without this.
    socket.allowBroadcast();
    return std::unique_ptr<GameSearch>(
        new GameSearch(std::move(socket), std::move(targets), randomNonzeroWord()));
}

bool GameSearch::ask() {
    std::vector<uint8_t> datagram = wire::encodeQuery({nonce_});
    bool reached = false;
    // `|=` does not stop at the first success, so each target gets the query.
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
        // Not below 0: once the time is up, or with a wait of 0, datagrams that have already come
        // are still taken.
        int32_t waitMs = static_cast<int32_t>(std::max<int64_t>(left.count(), 0));
        if (socket_.waitReadable(waitMs) != Readiness::Ready) return;
        SocketAddress sender;
        Transfer got = socket_.receiveFrom(buffer.data(), buffer.size(), sender);
        // One failed receive does not end the collecting; the next wait decides.
        if (got.status != Transfer::Status::Done) continue;
        auto answer = wire::decodeAnswer({buffer.data(), static_cast<size_t>(got.bytes)});
        if (!answer || answer->nonce != nonce_) continue;
        GameListing game{answer->name, answer->instance, answer->players, sender};
        auto now = std::chrono::steady_clock::now();
        // A host can answer more than once, by broadcast and by loopback or to repeated queries.
        // The instance tells that it is the same game, whose entry is renewed in place and so
        // keeps its rank.
        auto known = std::find_if(heard_.begin(), heard_.end(), [&](const Heard& entry) {
            return entry.game.instance == game.instance;
        });
        if (known != heard_.end()) *known = {game, now};
        else heard_.push_back({game, now});
        if (untilFirst) return;
    }
}

std::vector<GameListing> GameSearch::heardWithin(std::chrono::milliseconds age) const {
    auto since = std::chrono::steady_clock::now() - age;
    std::vector<GameListing> games;
    // Old entries are passed over, not removed; a game that answers again shows up at its former
    // place.
    for (const Heard& entry : heard_)
        if (entry.when >= since) games.push_back(entry.game);
    return games;
}

}  // namespace trevok
