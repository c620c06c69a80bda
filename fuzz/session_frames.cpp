// libFuzzer target for everything a session reads off the network: frames
// of connected peers and the discovery datagrams. Whatever the bytes, the
// decoders must neither crash nor read out of bounds (the target is built
// with the address and undefined-behaviour sanitizers), and whatever they
// accept must encode and decode back to the same value.
#include "net/NetGameWire.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace wire = trevok::wire;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    if (auto frame = wire::decode(bytes)) {
        auto again = wire::decode(wire::encode(*frame));
        if (!again || !(*again == *frame)) std::abort();
    }
    if (auto query = wire::decodeQuery(bytes)) {
        if (wire::decodeQuery(wire::encodeQuery(*query)) != query) std::abort();
    }
    if (auto answer = wire::decodeAnswer(bytes)) {
        if (wire::decodeAnswer(wire::encodeAnswer(*answer)) != answer) std::abort();
    }
    return 0;
}
