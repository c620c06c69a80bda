// Multiplayer sessions: the members of a game, their players and their
// messages (docs/session-protocol.md), over a platform::PeerEndpoint.
//
// A session is fully connected: every member (one process in the game) holds
// a connection to every other, so a message to a player goes straight to the
// machine that owns it and the game survives its host leaving. The host role
// belongs to the member that joined earliest among those still there. Each
// member's endpoint is serviced on a thread of its own, which keeps the
// connections alive while the program is busy and queues what arrives until
// the program asks for it.
#pragma once

#include "net/GameDiscovery.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace trevok {

class NetGame {
public:
    struct Player {
        uint32_t id = 0;
        std::string name;
        bool local = false;
    };

    // What the program receives: a message of a player, or news of the session.
    struct Incoming {
        enum class Kind { Data, PlayerCreated, PlayerDestroyed, HostChanged, SessionLost };
        Kind kind = Kind::Data;
        uint32_t from = 0;  // Data: the sending player; PlayerCreated/Destroyed: that player
        uint32_t to = 0;    // Data: the receiving player, 0 for all
        std::string name;   // PlayerCreated
        size_t size = 0;    // Data: the bytes copied, or needed when the buffer was small
    };
    enum class Received { Message, BufferTooSmall, Nothing };

    // Hosts a new game on `port` (0: any free port); null when the port
    // cannot be had.
    static std::unique_ptr<NetGame> host(const std::string& gameName, uint16_t port);
    // Joins a game found by findGames; null when its host does not let this
    // machine in or some member cannot be reached within `wait`.
    static std::unique_ptr<NetGame> join(const GameListing& game, std::chrono::milliseconds wait);

    // Leaves the game in good order: the others see this member's players
    // leave, not a lost connection.
    ~NetGame();
    NetGame(const NetGame&) = delete;
    NetGame& operator=(const NetGame&) = delete;

    const std::string& gameName() const;
    uint16_t port() const;

    // A new player of this machine, announced to every member.
    std::optional<uint32_t> createPlayer(const std::string& name);
    // Destroys a player of this machine (others' players are not ours to
    // destroy: nothing happens).
    void destroyPlayer(uint32_t id);
    // Every player in the game: this machine's, then each member's in the
    // order the members joined, each in the order of creation.
    std::vector<Player> players() const;
    // Sends `bytes` from a player of this machine to one player or (to = 0)
    // to every player. False when `from` is no player of this machine or
    // `to` is no player of the game.
    bool send(uint32_t from, uint32_t to, std::span<const uint8_t> bytes, bool reliable);
    // Takes the next message into `buffer`; a data message larger than the
    // buffer stays queued and its size is reported.
    Received receive(std::span<uint8_t> buffer, Incoming& message);
    // Waits up to `wait` (real time) until a message is there to receive.
    bool waitForMessage(std::chrono::milliseconds wait);

    struct Impl;

private:
    explicit NetGame(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace trevok
