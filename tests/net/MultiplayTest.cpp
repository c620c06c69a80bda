// The multiplay commands: in a launched program through the registry (errors,
// buffers, a game of one machine), and as compiled modules in three runner
// processes on loopback, one of them killed outright.
#include "net/NetGame.h"
#include "net/NetGameCommands.h"
#include "net/NetTestSupport.h"
#include "net/RunnerProcess.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

namespace trevok::testing {
namespace {

// ---- in a launched program -------------------------------------------------------------

TEST(Multiplay, CommandsThatNeedAGameSayThereIsNone) {
    runProgram([] {
        for (auto [name, args] :
             std::initializer_list<std::pair<const char*, std::vector<uint32_t>>>{
                 {"_fcreatenetplayer", {str("p")}},
                 {"_fdeletenetplayer", {1}},
                 {"_fsendnetmsg", {1, str("m"), 1, 0, 1}},
                 {"_frecvnetmsg", {}}}) {
            const RegistryEntry* entry = findCommand(name);
            ASSERT_TRUE(entry);
            std::vector<uint32_t> words = args;
            words.resize(16, 0);
            EXPECT_EQ(raised([&] { invokeEntry(*entry, words.data()); }),
                      "Multiplayer game not started")
                << name;
        }
        // Names and the last message read work without a game.
        EXPECT_EQ(takeText(call("_fnetplayername", {0})), "<all>");
        EXPECT_EQ(takeText(call("_fnetplayername", {12345})), "<unknown>");
        EXPECT_EQ(callInt("_fnetplayerlocal", {12345}), 0);
        EXPECT_EQ(callInt("_fnetmsgtype"), 0);
        EXPECT_EQ(takeText(call("_fnetmsgdata")), "");
    });
}

TEST(Multiplay, ASecondStartIsRefusedWhileAGameIsOpen) {
    GamePort port;
    std::vector<std::string> events = runProgram([] {
        EXPECT_EQ(callInt("_fhostnetgame", {str("first")}), 2);
        EXPECT_EQ(raised([] {
                      call("_fjoinnetgame", {str("first"), str("127.0.0.1")});
                  }),
                  "Multiplayer game already started");
        EXPECT_EQ(raised([] { call("_fstartnetgame"); }), "Multiplay game already in progress");
        EXPECT_EQ(raised([] { call("_fhostnetgame", {str("second")}); }),
                  "Multiplayer game already started");
    });
    EXPECT_EQ(events.back(), "error Multiplayer game already started");
}

TEST(Multiplay, AGameOfOneMachineKeepsItsOwnMessagesToItself) {
    GamePort port;
    runProgram([] {
        ASSERT_EQ(callInt("_fhostnetgame", {str("solo")}), 2);
        int32_t one = callInt("_fcreatenetplayer", {str("one")});
        int32_t two = callInt("_fcreatenetplayer", {str("two")});
        ASSERT_NE(one, 0);
        ASSERT_NE(two, 0);
        EXPECT_EQ(callInt("_fnetplayerlocal", {word(one)}), 1);
        EXPECT_EQ(takeText(call("_fnetplayername", {word(two)})), "two");

        // 2000 characters need 2009 bytes: the send buffer grows to half again as much.
        EXPECT_EQ(multiplaySendBufferSize(), 1024u);
        EXPECT_EQ(
            callInt("_fsendnetmsg", {5, str(std::string(2000, 'x')), word(one), word(two), 1}), 1);
        EXPECT_EQ(multiplaySendBufferSize(), 3013u);
        // A message between two players of this machine is never reported here.
        EXPECT_EQ(callInt("_frecvnetmsg"), 0);
        EXPECT_EQ(callInt("_fnetmsgfrom"), -1);
        EXPECT_EQ(multiplayReceiveBufferSize(), 3013u);  // grown to take it all the same
        // Sending for a player that is not this machine's fails.
        EXPECT_EQ(callInt("_fsendnetmsg", {5, str("x"), 0x7777, 0, 1}), 0);

        call("_fdeletenetplayer", {word(two)});
        EXPECT_EQ(takeText(call("_fnetplayername", {word(two)})), "<unknown>");
        call("_fdeletenetplayer", {0x7777});  // not a player: nothing happens
        call("_fstopnetgame");
        EXPECT_EQ(takeText(call("_fnetplayername", {word(one)})), "<unknown>");
        EXPECT_EQ(raised([] { call("_frecvnetmsg"); }), "Multiplayer game not started");
        // A new game may start once the old one is stopped.
        EXPECT_EQ(callInt("_fhostnetgame", {str("again")}), 2);
    });
}

TEST(Multiplay, JoiningWhereNoGameIsFailsQuietly) {
    GamePort port;
    runProgram([] {
        EXPECT_EQ(callInt("_fjoinnetgame", {str("nothing"), str("127.0.0.1")}), 0);
        EXPECT_EQ(callInt("_fjoinnetgame", {str("nothing"), str("127.0.0.1:0")}), 0);
        EXPECT_EQ(raised([] { call("_frecvnetmsg"); }), "Multiplayer game not started");
    });
}

TEST(Multiplay, AGameIsJoinedOnlyUnderItsExactName) {
    GamePort port;
    std::unique_ptr<NetGame> other = NetGame::host("Exact", port.port());
    ASSERT_TRUE(other);
    uint32_t theirs = *other->createPlayer("them");
    runProgram([&] {
        EXPECT_EQ(callInt("_fjoinnetgame", {str("exact"), str("127.0.0.1")}), 0);
        ASSERT_EQ(callInt("_fjoinnetgame",
                          {str("Exact"), str("localhost:" + std::to_string(port.port()))}),
                  1);
        EXPECT_EQ(callInt("_frecvnetmsg"), 1);
        EXPECT_EQ(callInt("_fnetmsgtype"), 100);
        EXPECT_EQ(call("_fnetmsgfrom"), theirs);
        EXPECT_EQ(callInt("_fnetplayerlocal", {theirs}), 0);
        EXPECT_EQ(takeText(call("_fnetplayername", {theirs})), "them");
    });
}

// ---- three runner processes ------------------------------------------------------

size_t count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

TEST(MultiplayProcesses, AGameOfThreeSurvivesItsHostAndIsLostWithItsLastPeer) {
    ScratchDirectory dir("trevok-multiplay");
    GamePort port;
    Runner host(dir.path(), "net_mp_peer", {"host"});
    ASSERT_TRUE(host.logs("ready")) << host.errors();
    Runner first(dir.path(), "net_mp_peer", {"first"});
    ASSERT_TRUE(first.logs("ready")) << first.errors();
    Runner second(dir.path(), "net_mp_peer", {"second"});
    ASSERT_TRUE(second.logs("ready")) << second.errors();

    // Type 200 arrives as -56, from hana to everyone.
    ASSERT_TRUE(first.logs("msg -56 hana <all> all")) << first.errors();
    ASSERT_TRUE(second.logs("msg -56 hana <all> all")) << second.errors();

    host.killOutright();
    ASSERT_TRUE(first.logs("102")) << first.errors();
    ASSERT_TRUE(first.logs("msg 9 bea ann ack")) << first.errors();
    ASSERT_TRUE(second.logs("msg 8 ann <all> after")) << second.errors();
    first.killOutright();
    EXPECT_EQ(second.wait(), 0) << second.errors();

    std::vector<std::string> hostLog = host.lines();
    EXPECT_EQ(std::vector<std::string>(hostLog.begin(), hostLog.begin() + 2),
              (std::vector<std::string>{"hosted 2", "ready"}));
    EXPECT_EQ(count(hostLog, "100 ann") + count(hostLog, "100 amy") + count(hostLog, "100 bea"),
              3u);
    EXPECT_EQ(count(hostLog, "msg 7 ann <all> ping"), 1u);
    EXPECT_EQ(count(hostLog, "msg 7 bea <all> ping"), 1u);
    // hana's message to everyone is not reported to hana's own machine.
    EXPECT_EQ(count(hostLog, "msg -56 hana <all> all"), 0u);

    // Joining a game of two players reports both before anything else;
    // NetPlayerName 0 is "<all>"; the host's players are remote here.
    std::vector<std::string> firstLog = first.lines();
    ASSERT_GE(firstLog.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(firstLog.begin(), firstLog.begin() + 5),
        (std::vector<std::string>{"joined 1", "100 hana", "100 hal", "names <all> 1 0", "ready"}));
    EXPECT_EQ(count(firstLog, "100 bea"), 1u);
    EXPECT_EQ(count(firstLog, "msg 7 bea <all> ping"), 1u);
    EXPECT_EQ(count(firstLog, "msg 7 ann <all> ping"),
              0u);  // its own broadcast, with amy here to receive it
    // The host's two players left; their ids now name no one.
    EXPECT_EQ(count(firstLog, "101 <unknown>"), 2u);
    EXPECT_EQ(count(firstLog, "102"), 1u);

    std::vector<std::string> secondLog = second.lines();
    ASSERT_GE(secondLog.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(secondLog.begin(), secondLog.begin() + 6),
              (std::vector<std::string>{"joined 1", "100 hana", "100 hal", "100 ann", "100 amy",
                                        "ready"}));
    EXPECT_EQ(count(secondLog, "msg 7 ann <all> ping"), 1u);
    EXPECT_EQ(count(secondLog, "msg 7 bea <all> ping"), 0u);
    // The later joiner became the host only once it was alone, then the game was lost.
    EXPECT_EQ(count(secondLog, "101 <unknown>"), 4u);
    ASSERT_GE(secondLog.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(secondLog.end() - 2, secondLog.end()),
              (std::vector<std::string>{"102", "200"}));
    EXPECT_EQ(count(secondLog, "102"), 1u);
}

}  // namespace
}  // namespace trevok::testing
