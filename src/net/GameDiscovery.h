// Finding net games: a query datagram to a host's game port, and the answers
// of the games hosted there (docs/session-protocol.md).
#pragma once

#include "platform/net/Socket.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trevok {

// A game that answered a query.
struct GameListing {
    std::string name;
    uint32_t instance = 0;
    uint32_t players = 0;
    platform::SocketAddress host;
};

// The UDP port games are hosted on: TREVOK_NETGAME_PORT when it holds a port
// number, else 2350.
uint16_t defaultGamePort();

// Where the set-up dialog looks for games: the addresses listed in
// TREVOK_NETGAME_FIND (comma-separated; a name is resolved), else the local
// network's broadcast address; each at the game port.
std::vector<platform::SocketAddress> gameSearchTargets();

// Asks every target for the games it hosts and collects the answers that
// arrive within `wait` (sooner when `firstOnly` and one has come).
std::vector<GameListing> findGames(const std::vector<platform::SocketAddress>& targets,
                                   std::chrono::milliseconds wait, bool firstOnly = false);

// A search that goes on: it asks again whenever told to and remembers when
// each game last answered, so a list can show the games heard lately
// without waiting for the newest answers.
class GameSearch {
public:
    // Null when no socket can be had.
    static std::unique_ptr<GameSearch> open(std::vector<platform::SocketAddress> targets);
    // Sends the query to every target; false when it reached none.
    bool ask();
    // Takes the answers that have come, waiting up to `wait` (real time) for
    // them; with `untilFirst`, only until one has.
    void collect(std::chrono::milliseconds wait, bool untilFirst = false);
    // The games that answered within `age`, in the order first heard.
    std::vector<GameListing> heardWithin(std::chrono::milliseconds age) const;

private:
    struct Heard {
        GameListing game;
        std::chrono::steady_clock::time_point when;
    };
    GameSearch(platform::Socket socket, std::vector<platform::SocketAddress> targets,
               uint32_t nonce);
    platform::Socket socket_;
    std::vector<platform::SocketAddress> targets_;
    uint32_t nonce_;
    std::vector<Heard> heard_;
};

// A nonzero random number, for game instances and query nonces.
uint32_t randomNonzeroWord();

}  // namespace trevok
