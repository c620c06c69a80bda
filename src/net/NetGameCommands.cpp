// Networked games over the session service. Every user message travels in a
// frame of our own: the sending player (4 bytes), the receiving player (4, 0
// for all), the type's low byte, then the text. What the session reports
// about players and the host becomes the message types 100 (a player
// joined), 101 (a player left), 102 (this machine became the host) and 200
// (the game was lost).
#include "net/NetGameCommands.h"

#include "language/String.h"
#include "net/NetGame.h"
#include "net/NetGameState.h"
#include "net/SetupDialog.h"
#include "runtime/Errors.h"
#include "runtime/Run.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <optional>

namespace trevok {

namespace {

// Offsets in a frame: sender at 0, receiver at 4, type at 8, text from 9 on, so a 5-byte text
// makes a 14-byte frame. SendNetMsg and takeUserMessage both depend on this layout.
constexpr size_t kFrameHeader = 9;
constexpr int32_t kPlayerJoined = 100;
constexpr int32_t kPlayerLeft = 101;
constexpr int32_t kBecameHost = 102;
// Lies outside the signed byte that a user type is read back as (-128 to 127), so no user message
// can produce it: a program that sends type 200 has it arrive as -56.
constexpr int32_t kGameLost = 200;
// How long a join waits for the game's members to let this machine in.
constexpr std::chrono::milliseconds kJoinWait{10000};
// How long JoinNetGame waits for the address to answer the query.
constexpr std::chrono::milliseconds kQueryWait{2000};

// Raises when the run has no multiplayer state, so callers use the reference without a test. The
// dereference after it relies on raise not returning.
NetGameState& state() {
    NetGameState* multiplay = runPart<NetGameState>();
    if (!multiplay) raise("Multiplayer is not open");
    return *multiplay;
}

// The open game, for the commands that need one.
NetGame& openGame(NetGameState& multiplay) {
    if (!multiplay.netGame) raise("Multiplayer game not started");
    return *multiplay.netGame;
}

// HostNetGame and JoinNetGame call this after taking their string arguments and before assigning
// netGame, since the assignment would destroy a game already open.
void refuseSecondStart(const NetGameState& multiplay) {
    if (multiplay.netGame) raise("Multiplayer game already started");
}

// Least significant byte first, whatever the machine: 2C 01 00 00 reads as 300. Each byte is
// widened to 32 unsigned bits before its shift, so a top byte of 0x80 or more does not run into
// the sign bit of an int.
uint32_t readWord(const uint8_t* bytes) {
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// The inverse of readWord: 300 is stored as 2C 01 00 00.
void writeWord(uint8_t* bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(value >> (8 * i));
}

// "address" or "address:port"; a name is resolved. Nothing when it names no machine.
std::optional<platform::SocketAddress> gameAddress(const std::string& text) {
    std::string host = text;
    uint16_t port = defaultGamePort();
    if (size_t colon = text.rfind(':'); colon != std::string::npos) {
        std::string digits = text.substr(colon + 1);
        int value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // from_chars stops at the first character that is no digit, so the test of `end` refuses
        // "60x", while "host:" with no digits is an error of its own. The range is checked on the
        // int, before the cast could turn 65536 into 0.
        if (error != std::errc() || end != digits.data() + digits.size() || value < 1 ||
            value > 65535)
            return std::nullopt;
        port = static_cast<uint16_t>(value);
        host.resize(colon);
    }
    // An empty text, or a port alone such as ":6000", means this machine.
    if (host.empty()) host = "127.0.0.1";
    // A dotted address is used as it stands; anything else goes through name resolution, and the
    // first address found is taken.
    if (auto ip = platform::parseDottedAddress(host)) return platform::SocketAddress{*ip, port};
    std::vector<uint32_t> resolved = platform::resolveHost(host);
    if (resolved.empty()) return std::nullopt;
    return platform::SocketAddress{resolved.front(), port};
}

// Takes the next message of the game into the receive buffer, growing it
// by half again over what the message needs when it is too small.
NetGame::Received receiveNext(NetGameState& multiplay, NetGame::Incoming& message) {
    NetGame& game = *multiplay.netGame;
    NetGame::Received result = game.receive(multiplay.recvBuffer, message);
    // The message stays queued when the buffer is too small, so the second call gets that same
    // message. One that needs 2000 bytes makes the buffer 3000, and later messages up to that size
    // fit at the first try.
    if (result == NetGame::Received::BufferTooSmall) {
        multiplay.recvBuffer.assign(message.size * 3 / 2, 0);
        result = game.receive(multiplay.recvBuffer, message);
    }
    return result;
}

// One message of a player: skipped when it comes from one of this
// machine's own players (a broadcast returning home) or is too short to be
// a frame.
void takeUserMessage(NetGameState& multiplay, size_t size) {
    // `size` is the length of this message. The buffer is usually longer and may hold remains of
    // earlier ones, so its own size says nothing here.
    if (size < kFrameHeader) return;
    const uint8_t* frame = multiplay.recvBuffer.data();
    uint32_t from = readWord(frame);
    NetPlayer* sender = multiplay.find(from);
    // A sender that is not in the list is let through; the message is dropped just for a known
    // player made on this machine.
    if (sender && !sender->remote) return;
    // Copied by length, so zero bytes inside the text survive; a frame of exactly 9 bytes gives an
    // empty text.
    multiplay.msgData.assign(reinterpret_cast<const char*>(frame + kFrameHeader),
                             size - kFrameHeader);
    multiplay.msgFrom = static_cast<int32_t>(from);
    multiplay.msgTo = static_cast<int32_t>(readWord(frame + 4));
    // Read back as signed, so 255 becomes -1. A type byte of 0 leaves msgType at 0, which
    // RecvNetMsg takes as nothing to report, and it reads on.
    multiplay.msgType = static_cast<int8_t>(frame[8]);
}

}  // namespace

// The pointer goes straight into `players`, so it holds only until a player is added or removed.
NetPlayer* NetGameState::find(uint32_t id) {
    auto found = std::find_if(players.begin(), players.end(),
                              [&](const NetPlayer& player) { return player.id == id; });
    return found == players.end() ? nullptr : &*found;
}

// The message fields and isHost keep their values: the last message can still be read, and
// started() sets isHost anew for the next game.
void NetGameState::closeGame() {
    netGame.reset();
    players.clear();
    pendingJoins.clear();
}

// `result` is 2 for a game hosted here and 1 for one joined; netGame must already be set. The
// lists are emptied first because enumeratePlayers skips ids it finds there, and entries of an
// earlier game would hide new players.
int32_t NetGameState::started(int32_t result) {
    players.clear();
    pendingJoins.clear();
    enumeratePlayers();
    isHost = result == 2;
    return result;
}

// May be called repeatedly, since known ids are passed over. Whatever is unknown gets marked
// remote, so a player made here must be in `players` before this runs.
void NetGameState::enumeratePlayers() {
    for (const NetGame::Player& player : netGame->players()) {
        if (find(player.id)) continue;
        players.push_back({player.id, player.name, true});
        pendingJoins.push_back(player.id);
    }
}

void NetGameState::forget(uint32_t id) {
    std::erase_if(players, [&](const NetPlayer& player) { return player.id == id; });
    std::erase(pendingJoins, id);
}

namespace cmd {

int32_t StartNetGame() {
    RunHost* host = runHost();
    if (host) host->idle();
    NetGameState& multiplay = state();
    if (multiplay.netGame) raise("Multiplay game already in progress");
    bool programEnding = false;
    int32_t result = runSetupDialog(multiplay, programEnding);
    if (programEnding) raiseSilent();
    Run::requestResume();
    if (host) host->idle();
    // Any other answer means no game was started, so a game left behind by the dialog is dropped.
    // For 1 and 2, started() reads the players through netGame, which must be set by then.
    if (result != 1 && result != 2) {
        multiplay.netGame.reset();
        return 0;
    }
    return multiplay.started(result);
}

int32_t HostNetGame(trString* gameName) {
    std::string name = stringTake(gameName);
    NetGameState& multiplay = state();
    refuseSecondStart(multiplay);
    multiplay.netGame = NetGame::host(name, defaultGamePort());
    return multiplay.netGame ? multiplay.started(2) : 0;
}

// Asks the address for its games and joins the first one of that exact name.
int32_t JoinNetGame(trString* gameName, trString* ipAddress) {
    std::string name = stringTake(gameName);
    std::string address = stringTake(ipAddress);
    NetGameState& multiplay = state();
    refuseSecondStart(multiplay);
    std::optional<platform::SocketAddress> target = gameAddress(address);
    if (!target) return 0;
    for (const GameListing& game : findGames({*target}, kQueryWait, true)) {
        if (game.name != name) continue;
        multiplay.netGame = NetGame::join(game, kJoinWait);
        // The first listing with the right name decides: when that join fails the answer is 0, and
        // no later listing is tried.
        return multiplay.netGame ? multiplay.started(1) : 0;
    }
    return 0;
}

// Harmless when no game is open, but it still raises when the multiplayer state itself is absent.
void StopNetGame() { state().closeGame(); }

int32_t CreateNetPlayer(trString* name) {
    std::string playerName = stringTake(name);
    NetGameState& multiplay = state();
    NetGame& game = openGame(multiplay);
    std::optional<uint32_t> id = game.createPlayer(playerName);
    if (!id) return 0;
    // Recorded as not remote, which is how takeUserMessage recognises this player's own
    // broadcasts.
    multiplay.players.push_back({*id, playerName.substr(0, 255), false});
    // A size of 1 means nobody was known before, so the players of the other members are picked up
    // now. The new player was added first and is therefore not listed again as remote.
    if (multiplay.players.size() == 1) multiplay.enumeratePlayers();
    return static_cast<int32_t>(*id);
}

void DeleteNetPlayer(int32_t player) {
    NetGameState& multiplay = state();
    NetGame& game = openGame(multiplay);
    uint32_t id = static_cast<uint32_t>(player);
    if (!multiplay.find(id)) return;
    game.destroyPlayer(id);
    // Forgotten at once, so a PlayerDestroyed read later for this id finds nobody and is not
    // reported as type 101.
    multiplay.forget(id);
}

trString* NetPlayerName(int32_t player) {
    // 0 is the receiver that stands for everyone, as NetMsgTo gives it. It is answered before
    // state() is asked, so it works without the multiplayer state.
    if (player == 0) return stringNew("<all>");
    NetGameState& multiplay = state();
    NetPlayer* known = multiplay.find(static_cast<uint32_t>(player));
    return stringNew(known ? known->name : "<unknown>");
}

int32_t NetPlayerLocal(int32_t player) {
    NetPlayer* known = state().find(static_cast<uint32_t>(player));
    // An id that nobody has counts as not local and gives 0.
    return known && !known->remote ? 1 : 0;
}

int32_t SendNetMsg(int32_t type, trString* msg, int32_t fromPlayer, int32_t toPlayer,
                   int32_t reliable) {
    std::string text = stringTake(msg);
    NetGameState& multiplay = state();
    NetGame& game = openGame(multiplay);
    size_t needed = text.size() + kFrameHeader;
    // Grows by half over the need: a text of 2000 bytes needs 2009 and makes the buffer 3013. The
    // old contents may go, as the whole frame is written below.
    if (multiplay.sendBuffer.size() < needed) multiplay.sendBuffer.assign(needed + needed / 2, 0);
    uint8_t* frame = multiplay.sendBuffer.data();
    writeWord(frame, static_cast<uint32_t>(fromPlayer));
    writeWord(frame + 4, static_cast<uint32_t>(toPlayer));
    // Only the low byte travels: type 300 is sent, and arrives, as 44.
    frame[8] = static_cast<uint8_t>(type);
    std::memcpy(frame + kFrameHeader, text.data(), text.size());
    // Only the first `needed` bytes are sent, not the whole buffer. The sender and receiver go
    // both inside the frame, for the program at the other end, and to send(), which uses them to
    // check and deliver.
    bool sent = game.send(static_cast<uint32_t>(fromPlayer), static_cast<uint32_t>(toPlayer),
                          {frame, needed}, reliable != 0);
    return sent ? 1 : 0;
}

int32_t RecvNetMsg() {
    NetGameState& multiplay = state();
    openGame(multiplay);
    multiplay.msgType = 0;
    multiplay.msgData.clear();
    multiplay.msgFrom = -1;
    multiplay.msgTo = 0;
    // Each pass reads at most one item from the game. Items that set msgType are returned at the
    // top of the next pass; those that leave it at 0, such as a broadcast coming home, are skipped
    // and reading goes on until the queue is empty.
    for (;;) {
        if (multiplay.msgType != 0) return 1;
        // Waiting joins go out before anything more is read, so the program hears of a player
        // before it gets that player's messages or departure.
        if (!multiplay.pendingJoins.empty()) {
            multiplay.msgFrom = static_cast<int32_t>(multiplay.pendingJoins.front());
            multiplay.pendingJoins.pop_front();
            multiplay.msgType = kPlayerJoined;
            return 1;
        }
        NetGame::Incoming message;
        if (receiveNext(multiplay, message) != NetGame::Received::Message) return 0;
        using Kind = NetGame::Incoming::Kind;
        switch (message.kind) {
            case Kind::Data: takeUserMessage(multiplay, message.size); break;
            case Kind::PlayerCreated:
                // A player already found by enumeratePlayers, or made here, is not announced
                // again. A new one is only queued; the next pass reports it as type 100.
                if (!multiplay.find(message.from)) {
                    multiplay.players.push_back({message.from, message.name, true});
                    multiplay.pendingJoins.push_back(message.from);
                }
                break;
            case Kind::PlayerDestroyed:
                if (multiplay.find(message.from)) {
                    multiplay.forget(message.from);
                    multiplay.msgFrom = static_cast<int32_t>(message.from);
                    multiplay.msgType = kPlayerLeft;
                }
                break;
            case Kind::HostChanged:
                // Reported once at most in a game: a machine that hosted from the start already
                // has isHost set and never gets type 102.
                if (!multiplay.isHost) {
                    multiplay.isHost = true;
                    multiplay.msgType = kBecameHost;
                }
                break;
            // The game stays open after this; closing it is left to StopNetGame.
            case Kind::SessionLost: multiplay.msgType = kGameLost; return 1;
        }
    }
}

// This and the three readers below give the fields of the last RecvNetMsg, which stay until the
// next call resets them.
int32_t NetMsgType() { return state().msgType; }

int32_t NetMsgFrom() { return state().msgFrom; }

int32_t NetMsgTo() { return state().msgTo; }

trString* NetMsgData() { return stringNew(state().msgData); }

}  // namespace cmd

void multiplay_register(RegisterSymbolFn reg) {
    reg("%StartNetGame", handler<&cmd::StartNetGame>());
    reg("%HostNetGame$game_name", handler<&cmd::HostNetGame>());
    reg("%JoinNetGame$game_name$ip_address", handler<&cmd::JoinNetGame>());
    reg("StopNetGame", handler<&cmd::StopNetGame>());
    reg("%CreateNetPlayer$name", handler<&cmd::CreateNetPlayer>());
    reg("DeleteNetPlayer%player", handler<&cmd::DeleteNetPlayer>());
    reg("$NetPlayerName%player", handler<&cmd::NetPlayerName>());
    reg("%NetPlayerLocal%player", handler<&cmd::NetPlayerLocal>());
    reg("%SendNetMsg%type$msg%from_player%to_player=0%reliable=1", handler<&cmd::SendNetMsg>());
    reg("%RecvNetMsg", handler<&cmd::RecvNetMsg>());
    reg("%NetMsgType", handler<&cmd::NetMsgType>());
    reg("%NetMsgFrom", handler<&cmd::NetMsgFrom>());
    reg("%NetMsgTo", handler<&cmd::NetMsgTo>());
    reg("$NetMsgData", handler<&cmd::NetMsgData>());
}

size_t multiplaySendBufferSize() {
    // Asks for the state directly instead of through state(), which would raise outside a run.
    NetGameState* multiplay = runPart<NetGameState>();
    return multiplay ? multiplay->sendBuffer.size() : 0;
}

size_t multiplayReceiveBufferSize() {
    NetGameState* multiplay = runPart<NetGameState>();
    return multiplay ? multiplay->recvBuffer.size() : 0;
}

CommandModule netGameModule() { return partModule<NetGameState>("multiplay", multiplay_register); }

}  // namespace trevok
