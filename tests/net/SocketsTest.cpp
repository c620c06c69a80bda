/*
 * Runs the UDP and TCP stream commands inside launched programs and checks their results, their
 * error texts and what is left open afterwards. Each body given to runProgram works with integer
 * handles, 0 standing for a failed open, and passes them to the socket commands and to the general
 * stream commands for reading, writing and end of file. Timeouts and the list of looked-up hosts
 * are state that a command sets for later ones, so the order of calls within a body matters. End
 * of file reads 0 while a stream is open, 1 at its end and -1 once it has failed.
 */
#include "NetTestSupport.h"
#include "io/Stream.h"
#include "net/SocketsCommands.h"
#include "trevok/runtime.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

namespace trevok::testing {
namespace {

// A server on a port the system chose, a client connected to it and the
// server's end of that connection.
struct Connection {
    uint32_t server = 0, client = 0, accepted = 0;
    int32_t port = 0;
};

// The client can connect before anyone accepts, because the system completes the handshake for a
// listening socket. The second timeout is the one for accepting: it is raised for the one accept
// and set back to 0. The read timeout of 10000 stays in force for the calling test.
Connection connectOnLoopback() {
    Connection c;
    c.server = call("_fcreatetcpserver", {0});
    c.port = tcpServerPort(c.server);
    c.client = call("_fopentcpstream", {str("127.0.0.1"), word(c.port), 0});
    call("_ftcptimeouts", {10000, 5000});
    c.accepted = call("_faccepttcpstream", {c.server});
    call("_ftcptimeouts", {10000, 0});
    // ASSERT cannot be used in a function that returns a value, so after a failure the test goes
    // on with a handle of 0.
    EXPECT_NE(c.server, 0u);
    EXPECT_NE(c.client, 0u);
    EXPECT_NE(c.accepted, 0u);
    return c;
}

// On Linux each entry here is a link named after a descriptor, and for a socket its target starts
// with "socket:". Comparing two such sets shows which sockets were opened or left behind.
std::set<int> openSocketDescriptors() {
    std::set<int> sockets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        // The form with an error code, since a descriptor may be gone by the time its link is
        // read; such an entry is skipped.
        auto target = std::filesystem::read_symlink(entry.path(), error);
        if (!error && target.string().starts_with("socket:"))
            sockets.insert(std::stoi(entry.path().filename().string()));
    }
    return sockets;
}

TEST(Sockets, DottedIPAndHostLookup) {
    auto events = runProgram([] {
        EXPECT_EQ(takeText(call("_fdottedip", {kLoopback})), "127.0.0.1");
        EXPECT_EQ(takeText(call("_fdottedip", {word(-1)})), "255.255.255.255");
        // The highest byte comes first in the text: 0x0A, 0x00, 0x01, 0x02 gives 10.0.1.2.
        EXPECT_EQ(takeText(call("_fdottedip", {0x0A000102})), "10.0.1.2");

        // The count command fills the list that the next command reads, with indexes from 1. The
        // machine may know several addresses for localhost, so only a minimum is checked.
        ASSERT_GE(callInt("_fcounthostips", {str("localhost")}), 1);
        EXPECT_EQ(call("_fhostip", {1}), kLoopback);
        EXPECT_EQ(callInt("_fcounthostips", {str("127.0.0.1")}), 1);
        EXPECT_EQ(call("_fhostip", {1}), kLoopback);

        // A name that cannot be resolved empties the list.
        EXPECT_EQ(callInt("_fcounthostips", {str("no-such-host.invalid")}), 0);
        EXPECT_EQ(raised([] { call("_fhostip", {1}); }), "Host index out of range");
    });
    EXPECT_EQ(events.back(), "error Host index out of range");

    // With debug checks off, an index outside the list gives 0 instead of an error. The list holds
    // one address, so 0, 2 and -1 all miss it.
    runProgram(
        [] {
            callInt("_fcounthostips", {str("127.0.0.1")});
            for (int32_t index : {0, 2, -1})
                EXPECT_EQ(call("_fhostip", {word(index)}), 0u) << index;
        },
        false);
}

TEST(Sockets, UdpDatagramsAreReadAsStreams) {
    runProgram([] {
        uint32_t a = call("_fcreateudpstream", {0});
        uint32_t b = call("_fcreateudpstream", {0});
        ASSERT_NE(a, 0u);
        ASSERT_NE(b, 0u);
        int32_t portA = callInt("_fudpstreamport", {a});
        int32_t portB = callInt("_fudpstreamport", {b});
        EXPECT_NE(portA, 0);
        EXPECT_NE(portA, portB);
        EXPECT_EQ(call("_fudpstreamip", {a}), 0u);  // bound to every interface
        // Until a datagram arrives the sender is the stream's own address.
        EXPECT_EQ(callInt("_fudpmsgport", {a}), portA);

        // With the default timeout of 0 nothing queued means 0 at once.
        EXPECT_EQ(call("_frecvudpmsg", {b}), 0u);
        EXPECT_EQ(callInt("_feof", {b}), 1);

        // From here on receives may wait, as a datagram just sent need not have arrived yet.
        call("_fudptimeouts", {5000});
        // Writes collect in the stream until the send command turns them into one datagram. The
        // number goes out low byte first as 1, 2, 3, 4, so the two shorts read back are 0x0201 and
        // 0x0403.
        call("_fwriteint", {a, 0x04030201});
        call("_fsendudpmsg", {a, kLoopback, word(portB)});
        EXPECT_EQ(call("_frecvudpmsg", {b}), kLoopback);
        EXPECT_EQ(call("_fudpmsgip", {b}), kLoopback);
        EXPECT_EQ(callInt("_fudpmsgport", {b}), portA);
        EXPECT_EQ(callInt("_freadavail", {b}), 4);
        EXPECT_EQ(call("_freadshort", {b}), 0x0201u);
        EXPECT_EQ(callInt("_feof", {b}), 0);
        EXPECT_EQ(call("_freadshort", {b}), 0x0403u);
        EXPECT_EQ(callInt("_feof", {b}), 1);

        // A new datagram replaces the rest of the one being read.
        call("_fwriteint", {a, 11});
        call("_fsendudpmsg", {a, kLoopback, word(portB)});
        call("_fwriteint", {a, 22});
        call("_fsendudpmsg", {a, kLoopback, word(portB)});
        EXPECT_EQ(call("_frecvudpmsg", {b}), kLoopback);
        // Reads one byte of four. The next receive drops the other three, or the number read after
        // it would not be 22.
        EXPECT_EQ(call("_freadbyte", {b}), 11u);
        EXPECT_EQ(call("_frecvudpmsg", {b}), kLoopback);
        EXPECT_EQ(call("_freadint", {b}), 22u);

        // Port 0 sends to the stream's own port number.
        call("_fwritebyte", {a, 5});
        call("_fsendudpmsg", {a, kLoopback, 0});
        EXPECT_EQ(call("_frecvudpmsg", {a}), kLoopback);
        EXPECT_EQ(callInt("_fudpmsgport", {a}), portA);
        EXPECT_EQ(call("_freadbyte", {a}), 5u);

        // Nothing written sends an empty datagram.
        call("_fsendudpmsg", {a, kLoopback, word(portB)});
        // An empty datagram still gives its sender's address, which tells it apart from the 0 for
        // nothing received.
        EXPECT_EQ(call("_frecvudpmsg", {b}), kLoopback);
        EXPECT_EQ(callInt("_freadavail", {b}), 0);
        EXPECT_EQ(callInt("_feof", {b}), 1);

        // A port no stream can have fails the stream for good.
        call("_fsendudpmsg", {a, kLoopback, 70000});
        EXPECT_EQ(callInt("_feof", {a}), -1);
        EXPECT_EQ(callInt("_freadavail", {a}), 0);
        call("_fcloseudpstream", {a});
        call("_fcloseudpstream", {b});
    });
}

TEST(Sockets, UdpStreamSurvivesADatagramThatFoundNoListener) {
    runProgram([] {
        uint32_t a = call("_fcreateudpstream", {0});
        // Opened and closed just to learn a port number on which nobody listens any more.
        uint32_t gone = call("_fcreateudpstream", {0});
        int32_t gonePort = callInt("_fudpstreamport", {gone});
        call("_fcloseudpstream", {gone});
        call("_fwritebyte", {a, 1});
        call("_fsendudpmsg", {a, kLoopback, word(gonePort)});
        // The undeliverable datagram must look like nothing received and not mark the stream as
        // failed; the stream then sends to itself to show that it still works.
        EXPECT_EQ(call("_frecvudpmsg", {a}), 0u);
        call("_fwritebyte", {a, 2});
        call("_fsendudpmsg", {a, kLoopback, 0});
        call("_fudptimeouts", {5000});
        EXPECT_EQ(call("_frecvudpmsg", {a}), kLoopback);
        EXPECT_EQ(call("_freadbyte", {a}), 2u);
    });
}

TEST(Sockets, TcpStreamsReportTheirOwnEnd) {
    runProgram([] {
        uint32_t server = call("_fcreatetcpserver", {0});
        // With the default accept timeout of 0 no waiting client means 0 at once.
        EXPECT_EQ(call("_faccepttcpstream", {server}), 0u);

        Connection c = connectOnLoopback();
        EXPECT_EQ(call("_ftcpstreamip", {c.client}), kLoopback);
        // The client's end has a port of its own chosen by the system, while the accepted end
        // shares the server's port.
        EXPECT_NE(callInt("_ftcpstreamport", {c.client}), c.port);
        EXPECT_NE(callInt("_ftcpstreamport", {c.client}), 0);
        EXPECT_EQ(call("_ftcpstreamip", {c.accepted}), kLoopback);
        EXPECT_EQ(callInt("_ftcpstreamport", {c.accepted}), c.port);

        // Names resolve too; an address nobody listens on gives 0.
        uint32_t byName = call("_fopentcpstream", {str("localhost"), word(c.port), 0});
        EXPECT_NE(byName, 0u);
        EXPECT_EQ(call("_fopentcpstream", {str("no-such-host.invalid"), word(c.port), 0}), 0u);
        call("_fclosetcpserver", {c.server});
        EXPECT_EQ(call("_fopentcpstream", {str("127.0.0.1"), word(c.port), 0}), 0u);
        call("_fclosetcpserver", {server});
    });
}

TEST(Sockets, TcpExchangeAndPeerClose) {
    runProgram([] {
        Connection c = connectOnLoopback();
        // Text and binary values share one stream with no marks between them, so they have to be
        // read in the order and with the types they were written.
        call("_fwriteline", {c.client, str("hello")});
        call("_fwriteint", {c.client, word(-7)});
        call("_fwritefloat", {c.client, word(2.5f)});
        EXPECT_EQ(takeText(call("_freadline", {c.accepted})), "hello");
        EXPECT_EQ(callInt("_freadint", {c.accepted}), -7);
        EXPECT_EQ(asFloat(call("_freadfloat", {c.accepted})), 2.5f);
        // All bytes are read, but the peer is still connected, so this is not the end of the
        // stream.
        EXPECT_EQ(callInt("_feof", {c.accepted}), 0);

        call("_fwritebyte", {c.accepted, 200});
        EXPECT_EQ(callInt("_freadavail", {c.client}), 1);
        EXPECT_EQ(call("_freadbyte", {c.client}), 200u);

        // What a line read took in beyond its line is still there to read.
        call("_fwriteline", {c.client, str("one")});
        call("_fwriteline", {c.client, str("two")});
        EXPECT_EQ(takeText(call("_freadline", {c.accepted})), "one");
        // The three letters of "two" and the two characters that end the line.
        EXPECT_EQ(callInt("_freadavail", {c.accepted}), 5);

        // The peer closes with bytes still unread: Eof reports 1 only once
        // everything sent has been read.
        call("_fwritebyte", {c.client, 9});
        call("_fclosetcpstream", {c.client});
        EXPECT_EQ(callInt("_feof", {c.accepted}), 0);
        EXPECT_EQ(takeText(call("_freadline", {c.accepted})), "two");
        EXPECT_EQ(callInt("_feof", {c.accepted}), 0);
        EXPECT_EQ(call("_freadbyte", {c.accepted}), 9u);
        EXPECT_EQ(callInt("_feof", {c.accepted}), 1);
        // Reading past an orderly end gives 0 and leaves the state at 1; it does not turn into the
        // -1 of a failed stream.
        EXPECT_EQ(call("_freadbyte", {c.accepted}), 0u);
        EXPECT_EQ(callInt("_feof", {c.accepted}), 1);
        // The peer's close does not take the accepted stream off the server's count; only closing
        // this end does.
        EXPECT_EQ(tcpServerOpenStreams(c.server), 1u);
        call("_fclosetcpstream", {c.accepted});
        EXPECT_EQ(tcpServerOpenStreams(c.server), 0u);
    });
}

TEST(Sockets, ShortTcpReadFailsTheStreamForGood) {
    runProgram([] {
        Connection c = connectOnLoopback();
        call("_fwriteshort", {c.client, 0x0102});
        // Shortens the read timeout, so that the wait for the two missing bytes ends soon.
        call("_ftcptimeouts", {200, 0});
        // The bytes that did come fill the low half of the number and the missing ones count as 0.
        EXPECT_EQ(call("_freadint", {c.accepted}), 0x0102u);
        EXPECT_EQ(callInt("_feof", {c.accepted}), -1);

        // Data arriving later does not revive the stream: reads give 0 and writes take no bytes.
        call("_fwriteint", {c.client, 7});
        EXPECT_EQ(call("_freadint", {c.accepted}), 0u);
        EXPECT_EQ(callInt("_feof", {c.accepted}), -1);
        uint32_t bank = call("_fcreatebank", {4});
        EXPECT_EQ(call("_fwritebytes", {bank, c.accepted, 0, 4}), 0u);

        // A read timeout of 0 only tests: nothing there fails at once.
        call("_ftcptimeouts", {0, 0});
        // Uses the client's end, which has not failed so far, to show the effect of the timeout
        // alone.
        EXPECT_EQ(call("_freadbyte", {c.client}), 0u);
        EXPECT_EQ(callInt("_feof", {c.client}), -1);
    });
}

TEST(Sockets, WritingToAClosedConnectionFailsWithoutKillingTheProcess) {
    runProgram([] {
        Connection c = connectOnLoopback();
        call("_fclosetcpstream", {c.client});
        uint32_t bank = call("_fcreatebank", {65536});
        uint32_t written = 65536;
        // The first writes may still succeed, since the system takes the bytes before it learns
        // that the peer is gone. The loop stops at the first write that takes nothing, with about
        // 13 MB as its limit.
        for (int i = 0; i < 200 && written != 0; ++i)
            written = call("_fwritebytes", {bank, c.accepted, 0, 65536});
        EXPECT_EQ(written, 0u);
        EXPECT_EQ(callInt("_feof", {c.accepted}), -1);
    });
}

TEST(Sockets, ClosingAServerClosesTheStreamsItAccepted) {
    auto events = runProgram([] {
        Connection c = connectOnLoopback();
        call("_fclosetcpserver", {c.server});
        // To the client the server's close is an orderly end, 1 and not -1.
        EXPECT_EQ(callInt("_feof", {c.client}), 1);
        // The accepted handle no longer exists for any command; the socket commands and the
        // general stream commands each refuse it with a text of their own.
        EXPECT_EQ(raised([&] { call("_ftcpstreamport", {c.accepted}); }),
                  "TCP Stream does not exist");
        EXPECT_EQ(raised([&] { call("_freadbyte", {c.accepted}); }), "Stream does not exist");
    });
    // The first of the two errors is the one that ends up as the last event.
    EXPECT_EQ(events.back(), "error TCP Stream does not exist");
}

// Handles of another kind, closed ones and made-up ones are refused in
// every mode with the kind's own text.
TEST(Sockets, HandlesAreCheckedInEveryMode) {
    for (bool debugChecks : {true, false}) {
        runProgram(
            [] {
                uint32_t udp = call("_fcreateudpstream", {0});
                Connection c = connectOnLoopback();
                uint32_t closedUdp = call("_fcreateudpstream", {0});
                call("_fcloseudpstream", {closedUdp});
                // The general read and end of file commands say just "Stream", and to them a
                // server handle is no stream either.
                struct Case {
                    const char* command;
                    std::initializer_list<uint32_t> args;
                    const char* error;
                } cases[] = {
                    {"_fcloseudpstream", {c.client}, "UDP Stream does not exist"},
                    {"_fcloseudpstream", {closedUdp}, "UDP Stream does not exist"},
                    {"_fsendudpmsg", {c.server, kLoopback, 1}, "UDP Stream does not exist"},
                    {"_frecvudpmsg", {0}, "UDP Stream does not exist"},
                    {"_fudpstreamip", {c.accepted}, "UDP Stream does not exist"},
                    {"_fudpstreamport", {77777777}, "UDP Stream does not exist"},
                    {"_fudpmsgip", {c.client}, "UDP Stream does not exist"},
                    {"_fudpmsgport", {c.client}, "UDP Stream does not exist"},
                    {"_fclosetcpstream", {udp}, "TCP Stream does not exist"},
                    {"_fclosetcpstream", {0}, "TCP Stream does not exist"},
                    {"_ftcpstreamip", {c.server}, "TCP Stream does not exist"},
                    {"_ftcpstreamport", {udp}, "TCP Stream does not exist"},
                    {"_fclosetcpserver", {c.client}, "TCP Server does not exist"},
                    {"_faccepttcpstream", {udp}, "TCP Server does not exist"},
                    {"_freadint", {closedUdp}, "Stream does not exist"},
                    {"_feof", {c.server}, "Stream does not exist"},
                };
                for (const Case& k : cases)
                    EXPECT_EQ(raised([&] { call(k.command, k.args); }), k.error) << k.command;
            },
            debugChecks);
    }
}

TEST(Sockets, EndOfRunClosesEverySocket) {
    // Taken before the run, because the test process may hold streams and sockets of its own.
    size_t streamsBefore = trStream::liveCount();
    std::set<int> socketsBefore = openSocketDescriptors();
    runProgram([&] {
        call("_fcreateudpstream", {0});
        connectOnLoopback();
        // The UDP stream and both ends of the TCP connection; the server is not a stream.
        EXPECT_EQ(trStream::liveCount(), streamsBefore + 3);
        // Every socket is closed when a program starts another one.
        for (int fd : openSocketDescriptors()) {
            if (socketsBefore.count(fd)) continue;
            EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd;
        }
    });
    // The body closes nothing itself, so it is the end of the run that brings both counts back.
    EXPECT_EQ(trStream::liveCount(), streamsBefore);
    EXPECT_EQ(openSocketDescriptors(), socketsBefore);
}

// A wait in progress gives way to a request to end the program: from another
// thread (as an interrupt of the runner does) or by closing the window.
TEST(Sockets, EndRequestsCutWaitsShort) {
    const std::function<void()> requests[] = {
        [] { runtimeGetRuntime()->requestEnd(); },
        [] {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        },
    };
    for (const auto& request : requests) {
        std::atomic<bool> pastRead{false};
        auto started = std::chrono::steady_clock::now();
        runProgram([&] {
            Connection c = connectOnLoopback();
            // Far longer than the 60 seconds allowed below, so the test can pass only if the
            // request breaks off the read.
            call("_ftcptimeouts", {600000, 0});
            std::thread requester([&] {
                // Gives the program time to be inside the read when the request comes.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                request();
            });
            // The read is not expected to return to this body. A std::thread destroyed while still
            // joinable ends the process, so the join sits in a destructor, which runs before that
            // of requester when the scope is left.
            struct Joiner {
                std::thread& thread;
                ~Joiner() { thread.join(); }
            } joiner{requester};
            call("_freadint", {c.accepted});
            pastRead = true;
        });
        // The request ends the program from within the read; the line after it must not run.
        EXPECT_FALSE(pastRead);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
    }
}

TEST(Sockets, AcceptPumpsTheHostFirstAndEndsWhenAsked) {
    std::atomic<bool> pastAccept{false};
    auto events = runProgram([&] {
        uint32_t server = call("_fcreatetcpserver", {0});
        // Asked for before the accept starts. With the accept timeout at its default of 0 the
        // command would return at once, so the flag stays false only if it looks for the request
        // before returning.
        runtimeGetRuntime()->requestEnd();
        call("_faccepttcpstream", {server});
        pastAccept = true;
    });
    EXPECT_FALSE(pastAccept);
}

}  // namespace
}  // namespace trevok::testing
