// Networking under load: a module's line server with a hundred clients
// connecting at once (threads of the test, then a client module in a runner
// process of its own), and a multiplayer game of eight runner processes
// whose host is killed half-way through their traffic.
#include "cpu/ModuleFixture.h"
#include "net/LineClient.h"
#include "net/RunnerProcess.h"
#include "support/Recorder.h"
#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace trevok::testing {
namespace {

// Puts compiled modules under heavy traffic and judges them by the lines they log. The two line
// server tests compare whole summary lines, which hold literal totals and so have to change
// together with the two constants here. The game test starts its members one after another, kills
// the first, and then looks in each survivor's log for one summary per sender, found by summaryOf
// and taken apart by countsIn.
constexpr int kClients = 100;
// 100 clients with 200 lines each give the 20000 echoed lines in the expected logs, and the 200 in
// each client's goodbye.
constexpr int kLines = 200;

TEST(NetLoad, AModuleServesAHundredClientsConnectingAtOnceLineByLine) {
    uint16_t port = freePort(SOCK_STREAM);
    LinkedModule module("net_line_server");
    // The crowd is set going before the server runs, because module.run keeps this thread until
    // the program has ended.
    LineClientCrowd clients(port, kClients, kLines);
    RecordingDebugger debugger;
    module.run(debugger, std::to_string(port));
    const std::vector<LineClientOutcome>& outcomes = clients.finish();

    EXPECT_EQ(debugger.events(), (std::vector<std::string>{"log served 100 echoed 20000 byes 100",
                                                           "info Program has ended"}));
    for (int i = 0; i < kClients; ++i) {
        const LineClientOutcome& outcome = outcomes[static_cast<size_t>(i)];
        EXPECT_EQ(outcome.failure, "") << "client " << i;
        EXPECT_EQ(outcome.echoed, kLines) << "client " << i;
        EXPECT_EQ(outcome.wrong, 0) << "client " << i;
        EXPECT_EQ(outcome.bye, "bye 200") << "client " << i;
    }
}

TEST(NetLoad, AClientModuleOfAHundredStreamsAgainstTheServerModule) {
    // Each runner gets a directory of its own, which keeps the files of the two processes apart.
    ScratchDirectory serverDir("trevok-line-server"), clientsDir("trevok-line-clients");
    std::string port = std::to_string(freePort(SOCK_STREAM));
    Runner server(serverDir.path(), "net_line_server", {port});
    Runner clients(clientsDir.path(), "net_line_clients", {port});
    EXPECT_EQ(clients.wait(), 0) << clients.errors();
    EXPECT_EQ(server.wait(), 0) << server.errors();
    EXPECT_EQ(clients.lines(),
              (std::vector<std::string>{"connected 100 wrong 0 byes 100 lines 20000"}));
    EXPECT_EQ(server.lines(), (std::vector<std::string>{"served 100 echoed 20000 byes 100"}));
}

// ---- a game of eight --------------------------------------------------------------

constexpr int kMembers = 8;

std::string player(int member) { return "p" + std::to_string(member); }

// The summary line a member logs for a sender, without its counts.
const std::string* summaryOf(const std::vector<std::string>& log, const std::string& sender) {
    // The space at the end keeps p1 from matching a line about p10.
    std::string start = "from " + sender + " ";
    auto found = std::find_if(log.begin(), log.end(),
                              [&](const std::string& line) { return line.starts_with(start); });
    // The pointer leads into the caller's log and is good only as long as that vector is left
    // unchanged.
    return found == log.end() ? nullptr : &*found;
}

struct SenderCounts {
    // Scanning stops at the first thing that does not fit, and the counts after it stay at -1. As
    // disorder comes last and must be 0, a line cut short anywhere fails the test.
    int reliable = -1, wrong = -1, unreliable = -1, disorder = -1;
};

SenderCounts countsIn(const std::string& summary) {
    SenderCounts counts;
    // 31 characters and the closing zero fill the array. The name is read only to get past it.
    char name[32];
    std::sscanf(summary.c_str(), "from %31s reliable %d wrong %d unreliable %d disorder %d", name,
                &counts.reliable, &counts.wrong, &counts.unreliable, &counts.disorder);
    return counts;
}

TEST(NetLoad, AGameOfEightKeepsEveryReliableMessageInOrderWhenItsHostIsKilled) {
    ScratchDirectory dir("trevok-multiplay-load");
    GamePort port;
    std::vector<std::unique_ptr<Runner>> members;
    // Waiting for "ready" before starting the next member fixes the order of joining, and the
    // later checks rely on p2 being the earliest joiner.
    for (int k = 1; k <= kMembers; ++k) {
        members.push_back(
            std::make_unique<Runner>(dir.path(), "net_mp_load", std::vector{std::to_string(k)}));
        ASSERT_TRUE(members.back()->logs("ready")) << members.back()->errors();
    }
    // All eight must be half-way before the kill, so that the host is lost in the middle of
    // everyone's traffic.
    for (auto& member : members) ASSERT_TRUE(member->logs("half", 120s)) << member->errors();
    members[0]->killOutright();

    // Members count from 1 and the vector from 0, so p2 is members[1]. The killed host is left
    // out, as it can neither finish nor exit normally.
    for (int k = 2; k <= kMembers; ++k) {
        Runner& member = *members[k - 1];
        ASSERT_TRUE(member.logs("finished", 180s)) << player(k) << ": " << member.errors();
        EXPECT_EQ(member.wait(), 0) << player(k) << ": " << member.errors();
        std::vector<std::string> log = member.lines();
        // The earliest joiner took the host's role and told everyone.
        EXPECT_EQ(std::count(log.begin(), log.end(), "102"), k == 2 ? 1 : 0) << player(k);
        if (k != 2) {
            EXPECT_EQ(std::count(log.begin(), log.end(), "host p2"), 1) << player(k);
        }
        for (const char* never : {"200", "stranger"})
            EXPECT_EQ(std::count(log.begin(), log.end(), never), 0)
                << player(k) << " logged " << never;
        for (int sender = 1; sender <= kMembers; ++sender) {
            if (sender == k) continue;
            const std::string* summary = summaryOf(log, player(sender));
            // This includes p1: a survivor must have a summary for the killed host too. Seven
            // survivors with seven senders each make 49 summaries.
            ASSERT_TRUE(summary) << player(k) << " heard nothing of " << player(sender);
            SenderCounts counts = countsIn(*summary);
            EXPECT_EQ(counts.wrong, 0) << player(k) << ": " << *summary;
            EXPECT_EQ(counts.disorder, 0) << player(k) << ": " << *summary;
            // The host got half-way before it was killed; everyone else sent it all.
            if (sender == 1) {
                EXPECT_LE(counts.reliable, 500) << player(k) << ": " << *summary;
            } else {
                EXPECT_EQ(counts.reliable, 1000) << player(k) << ": " << *summary;
            }
            // Unreliable messages may be lost, so there is only an upper bound; more than 1000
            // would mean that some were delivered twice.
            EXPECT_LE(counts.unreliable, 1000) << player(k) << ": " << *summary;
        }
    }
}

}  // namespace
}  // namespace trevok::testing
