// The frames members of a net game exchange and the datagrams that find
// games: what is sent comes back as it was, and what is malformed is refused
// whole.
#include "net/NetGameWire.h"

#include <gtest/gtest.h>

namespace trevok::testing {
namespace {

// Encodes and decodes in memory, without opening a socket. Round trips compare the decoded value
// with the one that went in, while the refused frames are mostly written out byte by byte so that
// they can break one rule at a time. Those bytes also show the layout: a version, a kind, then
// fields with the low byte first. A decoder answers bad input with an empty optional.
constexpr uint32_t kLoopback = (127u << 24) | 1u;

TEST(NetGameWire, EveryKindComesBackAsItWasSent) {
    // The values sit at the edges: an empty name and one of 255 characters, empty lists, data that
    // contains 0 and 255, and data with no bytes.
    std::vector<wire::Frame> frames = {
        wire::Join{7},
        wire::Welcome{7, 3, 1, {{2, kLoopback, 4000}}, {{0x10001, "ann"}, {0x10002, ""}}},
        wire::Hello{7, 3, true, {{0x30001, "bob"}}},
        wire::Hello{7, 2, false, {}},
        wire::PlayerCreated{{0x20001, std::string(255, 'x')}},
        wire::PlayerDestroyed{0x20001},
        wire::Data{0x10001, 0, {1, 2, 3, 0, 255}},
        wire::Data{0x10001, 0x20001, {}},
    };
    for (const wire::Frame& frame : frames) {
        std::vector<uint8_t> bytes = wire::encode(frame);
        EXPECT_EQ(bytes[0], wire::kVersion);
        std::optional<wire::Frame> back = wire::decode(bytes);
        ASSERT_TRUE(back) << "kind " << frame.index();
        EXPECT_EQ(*back, frame) << "kind " << frame.index();
    }
}

TEST(NetGameWire, LongNamesAreCutWhenSent) {
    // A name's length travels in one byte, so 255 is the most it can state. Without the cut, 300
    // would wrap to 44 and the frame would no longer match its length.
    auto back = wire::decode(wire::encode(wire::PlayerCreated{{5, std::string(300, 'n')}}));
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<wire::PlayerCreated>(*back).player.name, std::string(255, 'n'));
}

std::vector<uint8_t> bytesOf(std::initializer_list<int> values) {
    std::vector<uint8_t> bytes;
    for (int value : values) bytes.push_back(static_cast<uint8_t>(value));
    return bytes;
}

TEST(NetGameWire, MalformedFramesAreRefusedWhole) {
    std::vector<uint8_t> join = wire::encode(wire::Join{7});
    std::vector<uint8_t> created = wire::encode(wire::PlayerCreated{{5, "abc"}});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    // A valid join is 1, 1, 7, 0, 0, 0, and several cases change or add a single byte of it. List
    // counts take two bytes, low byte first: 0x01, 0x04 claims 1025 players and 65, 0 claims 65
    // members. With three letters left, a name length of 4 runs past the end and one of 2 leaves a
    // letter over.
    std::vector<Case> cases = {
        {"empty", {}},
        {"version only", {1}},
        {"another version", bytesOf({2, 1, 7, 0, 0, 0})},
        {"kind 0", bytesOf({1, 0, 7, 0, 0, 0})},
        {"unknown kind", bytesOf({1, 9, 7, 0, 0, 0})},
        {"short join", bytesOf({1, 1, 7, 0, 0})},
        {"join with a byte too many", bytesOf({1, 1, 7, 0, 0, 0, 0})},
        {"instance 0", bytesOf({1, 1, 0, 0, 0, 0})},
        {"player id 0", bytesOf({1, 4, 0, 0, 0, 0, 0})},
        {"name past the end", bytesOf({1, 4, 5, 0, 0, 0, 4, 'a', 'b', 'c'})},
        {"name short of the end", bytesOf({1, 4, 5, 0, 0, 0, 2, 'a', 'b', 'c'})},
        {"hello reply flag 2", bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0})},
        {"hello list longer than the frame",
         bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 5, 0, 0, 0, 0})},
        {"player list over its bound", bytesOf({1, 3, 7, 0, 0, 0, 2, 0, 0, 0, 0, 0x01, 0x04})},
        {"member list over its bound", bytesOf({1, 2, 7, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 65, 0})},
        {"member port 0", bytesOf({1, 2, 7, 0, 0, 0, 2, 0, 0, 0,   1, 0, 0, 0,
                                   1, 0, 3, 0, 0, 0, 1, 0, 0, 127, 0, 0, 0, 0})},
        {"data without its header", bytesOf({1, 6, 1, 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : cases) EXPECT_FALSE(wire::decode(c.bytes)) << c.what;
}

TEST(NetGameWire, QueriesAndAnswersAreCheckedLikeFrames) {
    wire::Answer answer{99, 7, 3, "the game"};
    // An empty optional is unequal to any value, so a refused datagram fails the comparison
    // instead of being read.
    EXPECT_EQ(wire::decodeAnswer(wire::encodeAnswer(answer)), answer);
    EXPECT_EQ(wire::decodeQuery(wire::encodeQuery({42})), wire::Query{42});
    EXPECT_FALSE(wire::decodeQuery(wire::encodeAnswer(answer)));
    EXPECT_FALSE(wire::decodeAnswer(wire::encodeQuery({42})));

    std::vector<uint8_t> query = wire::encodeQuery({42});
    EXPECT_TRUE(wire::isDiscovery(query));
    query[5] = 2;  // another version
    EXPECT_FALSE(wire::decodeQuery(query));
    // The version is put right again first, so that the extra byte is the only thing wrong with
    // the datagram.
    query[5] = 1;
    query.push_back(0);
    EXPECT_FALSE(wire::decodeQuery(query));

    std::vector<uint8_t> long_answer = wire::encodeAnswer(answer);
    long_answer.pop_back();
    EXPECT_FALSE(wire::decodeAnswer(long_answer));
}

}  // namespace
}  // namespace trevok::testing
