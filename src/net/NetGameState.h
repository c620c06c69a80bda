// The multiplayer module's part of the run: the open game, the players the
// program knows and the last message it read.
#pragma once

#include "net/NetGame.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace trevok {

struct NetPlayer {
    uint32_t id = 0;
    std::string name;
    bool remote = false;  // learned from the game, not made here by CreateNetPlayer
};

// Destroying it leaves the game in good order: the other machines see this
// one's players go before the state does.
struct NetGameState {
    std::unique_ptr<NetGame> netGame;
    bool isHost = false;
    std::vector<NetPlayer> players;     // in order of discovery
    std::deque<uint32_t> pendingJoins;  // remote players not yet reported to the program
    int32_t msgType = 0;
    int32_t msgFrom = 0;
    int32_t msgTo = 0;
    std::string msgData;
    std::vector<uint8_t> sendBuffer = std::vector<uint8_t>(1024);
    std::vector<uint8_t> recvBuffer = std::vector<uint8_t>(1024);

    NetPlayer* find(uint32_t id);
    // Forgets the game and every player.
    void closeGame();
    // After a start that gave `result`: the players already in the game
    // become known and pending joins. Answers `result`.
    int32_t started(int32_t result);
    // Adds every player of the game not known yet as a remote pending join.
    void enumeratePlayers();
    void forget(uint32_t id);
};

}  // namespace trevok
