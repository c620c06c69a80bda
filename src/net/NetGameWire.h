// The frames peers of a multiplayer session exchange, and the datagrams that
// find games (docs/session-protocol.md). Everything that arrives from the
// network goes through decode first: a frame of the wrong version, kind or
// length, with counts or names beyond their bounds, or with a zero id, is
// refused whole, so nothing malformed ever reaches the session's state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace trevok::wire {

constexpr uint8_t kVersion = 1;
// Names (of games and players) longer than this are cut on the sending side.
constexpr size_t kMaxName = 255;
// Bounds that keep a hostile frame from making a peer allocate much.
constexpr size_t kMaxMembers = 64;
constexpr size_t kMaxPlayersInList = 1024;

struct PlayerEntry {
    uint32_t id = 0;
    std::string name;
    bool operator==(const PlayerEntry&) const = default;
};

struct MemberEntry {
    uint32_t member = 0;
    uint32_t ip = 0;  // host order
    uint16_t port = 0;
    bool operator==(const MemberEntry&) const = default;
};

// A new peer asks the host of `instance` to let it in.
struct Join {
    uint32_t instance = 0;
    bool operator==(const Join&) const = default;
};

// The host's answer: the newcomer's member number, where the other members
// listen, and the host's own players.
struct Welcome {
    uint32_t instance = 0;
    uint32_t yourMember = 0;
    uint32_t senderMember = 0;
    std::vector<MemberEntry> members;
    std::vector<PlayerEntry> players;
    bool operator==(const Welcome&) const = default;
};

// Two members meeting: each tells its number and its players. `reply` marks
// the answer, which is never answered again.
struct Hello {
    uint32_t instance = 0;
    uint32_t senderMember = 0;
    bool reply = false;
    std::vector<PlayerEntry> players;
    bool operator==(const Hello&) const = default;
};

struct PlayerCreated {
    PlayerEntry player;
    bool operator==(const PlayerCreated&) const = default;
};

struct PlayerDestroyed {
    uint32_t id = 0;
    bool operator==(const PlayerDestroyed&) const = default;
};

// A program's message from one player to another (0: every player).
struct Data {
    uint32_t from = 0;
    uint32_t to = 0;
    std::vector<uint8_t> bytes;
    bool operator==(const Data&) const = default;
};

using Frame = std::variant<Join, Welcome, Hello, PlayerCreated, PlayerDestroyed, Data>;

std::vector<uint8_t> encode(const Frame& frame);
std::optional<Frame> decode(std::span<const uint8_t> bytes);

// The size of a Data frame's header, before the program's bytes.
constexpr size_t kDataHeader = 10;
// Writes a Data frame's header into the first kDataHeader bytes of `out`.
void writeDataHeader(std::span<uint8_t, kDataHeader> out, uint32_t from, uint32_t to);

// ---- finding games: plain datagrams to a host's port ---------------------

struct Query {
    uint32_t nonce = 0;
    bool operator==(const Query&) const = default;
};

struct Answer {
    uint32_t nonce = 0;
    uint32_t instance = 0;
    uint16_t players = 0;
    std::string name;
    bool operator==(const Answer&) const = default;
};

std::vector<uint8_t> encodeQuery(const Query& query);
std::vector<uint8_t> encodeAnswer(const Answer& answer);
// True when a datagram carries the discovery prefix (whatever else is wrong
// with it): such datagrams are never handed to the transport.
bool isDiscovery(std::span<const uint8_t> bytes);
std::optional<Query> decodeQuery(std::span<const uint8_t> bytes);
std::optional<Answer> decodeAnswer(std::span<const uint8_t> bytes);

}  // namespace trevok::wire
